#!/usr/bin/env python3
"""Writes the program's sheet catalogue, resources/Sheet/*.MLS, from the table below.

Sizes are common label-sheet geometry (paper sizes, label sizes, margins and
pitches of widely sold A4 and other sheets, disc outer and hole diameters);
sheet names, numbers and company texts are made by this project. No sheet
here claims to match a particular product.

A file per category word: a head section ("SheetType", "Version=3.0"), then
one section per sheet, FREE (a line per label) or CHAIN (one "Data" line).
Texts are written in CP932 with CR LF line ends, numbers with "%.1f" / "%d".

Usage: make_sheet_catalogue.py [--check] [output folder]
"""
import os
import sys

COMPANY = "ﾏﾛｳﾋﾞｰ標準"  # the project's own company text for every sheet

A4 = ("A4", 210.0, 297.0)
POSTCARD = ("葉書", 100.0, 148.0)


def hole(mm):
    """Orientation bits 8-15 carry the hole diameter of a disc label."""
    return mm << 8


# A free label: (name, shape, x, y, width, height, bleed, part kind, orientation, shape index, turn code)
def L(name, shape, x, y, w, h, bleed=1.0, part=0, orient=0, index=0, turn=1):
    return (name, shape, x, y, w, h, bleed, part, orient, index, turn)


# A grid: (shape, left, top, columns, rows, width, height, column gap, row gap, bleed, part kind, orientation,
#          shape index, turn code)
def G(shape, left, top, cols, rows, w, h, cgap=0.0, rgap=0.0, bleed=0.0, part=0, orient=0, index=0, turn=1):
    return (shape, left, top, cols, rows, w, h, cgap, rgap, bleed, part, orient, index, turn)


def centred(paper_w, w):
    return (paper_w - w) / 2


# Category word -> file name and sheets: (number, usage, paper, FREE labels list or CHAIN grid).
CATALOGUE = [
    ("CD/DVD", "CD_DVD.MLS", [
        ("MW-CD01", "CDラベル2面", A4, [
            L("CD1", "CD", 46.5, 21.5, 117.0, 117.0, 2.0, 4, hole(41)),
            L("CD2", "CD", 46.5, 158.5, 117.0, 117.0, 2.0, 4, hole(41))]),
        ("MW-CD02", "CDラベル2面 小穴", A4, [
            L("CD1", "CD", 47.0, 22.0, 116.0, 116.0, 2.0, 4, hole(17)),
            L("CD2", "CD", 47.0, 159.0, 116.0, 116.0, 2.0, 4, hole(17))]),
        ("MW-CD03", "CDラベル+ジャケット正面", A4, [
            L("CD", "CD", 46.5, 12.0, 117.0, 117.0, 2.0, 4, hole(41)),
            L("Front", "RECT", 44.5, 145.0, 121.0, 120.0, 1.0, 0)]),
        ("MW-CD04", "ジャケット裏面+正面", A4, [
            L("Back", "RECT", 29.5, 14.0, 151.0, 118.0, 1.0, 1),
            L("Front", "RECT", 44.5, 150.0, 121.0, 120.0, 1.0, 0)]),
        ("MW-CD05", "8cmCDラベル6面", A4, [
            L("CD%d" % (i + 1), "CD-8cm", 20.0 + 92.0 * (i % 2), 20.0 + 89.0 * (i // 2), 78.0, 78.0, 1.5, 4,
              hole(22)) for i in range(6)]),
        ("MW-DVD01", "DVDトールケース", A4, [
            L("Jacket", "RECT", 13.5, 12.0, 183.0, 273.0, 1.0, 0)]),
        ("MW-CD06", "CD角型ラベル", A4, [
            L("CD1", "CD-ROUNDRECT", 45.0, 20.0, 120.0, 120.0, 1.0, 4, hole(22)),
            L("CD2", "CD-ROUNDRECT", 45.0, 157.0, 120.0, 120.0, 1.0, 4, hole(22))]),
    ]),
    ("MD", "MD.MLS", [
        ("MW-MD01", "MDラベルセット", A4, [
            *[L("Jacket%d" % (i + 1), "RECT", 15.0 + 72.0 * i, 15.0, 69.0, 69.0, 1.0, 0) for i in range(2)],
            *[L("Disc%d" % (i + 1), "ROUNDRECT", 15.0 + 40.0 * i, 100.0, 37.0, 54.0, 0.5, 1) for i in range(4)],
            *[L("Spine%d" % (i + 1), "RECT", 15.0 + 8.0 * i, 170.0, 4.0, 68.0, 0.0, 2) for i in range(6)]]),
        ("MW-MD02", "MDラベル12面", A4, G("ROUNDRECT", 19.0, 57.5, 4, 3, 37.0, 54.0, 8.0, 10.0, 0.5, 1)),
    ]),
    ("DAT/CASSET", "CASSETTE.MLS", [
        ("MW-CT01", "カセットラベル12面", A4, G("RECT", 14.0, 22.5, 2, 6, 89.0, 42.0, 4.0, 0.0, 0.0, 2)),
        ("MW-CT02", "DAT背ラベル", A4, G("RECT", 20.0, 20.0, 2, 12, 80.0, 20.0, 10.0, 2.0, 0.0, 0)),
    ]),
    ("VIDEO", "VIDEO.MLS", [
        ("MW-VD01", "VHSラベル10面", A4, G("RECT", 22.0, 33.5, 2, 5, 78.0, 46.0, 10.0, 0.0, 0.0, 4)),
        ("MW-VD02", "VHS背ラベル12面", A4, G("RECT", 31.5, 34.5, 1, 12, 147.0, 19.0, 0.0, 0.0, 0.0, 5)),
        ("MW-VD03", "8mm・DVラベル", A4, [
            *[L("V8-%d" % (i + 1), "RECT", 15.0 + 62.0 * i, 20.0, 58.0, 36.0, 0.5, 0) for i in range(3)],
            *[L("DV%d" % (i + 1), "RECT", 15.0 + 48.0 * i, 70.0, 44.0, 24.0, 0.5, 2) for i in range(4)]]),
    ]),
    ("FD/MO", "FD_MO.MLS", [
        ("MW-FD01", "3.5インチFDラベル10面", A4, G("RECT", 30.0, 13.5, 2, 5, 70.0, 54.0, 10.0, 0.0, 0.0, 0)),
    ]),
    ("MEMORY", "MEMORY.MLS", [
        ("MW-MM01", "メモリーカードラベル", A4, [
            *[L("SM%d" % (i + 1), "ROUNDRECT", 20.0 + 40.0 * i, 20.0, 37.0, 45.0, 0.5, 0) for i in range(4)],
            *[L("MS%d" % (i + 1), "RECT", 20.0 + 30.0 * i, 80.0, 21.0, 50.0, 0.5, 1) for i in range(5)]]),
    ]),
    ("NAME", "NAME.MLS", [
        ("MW-NM01", "お名前シール", A4, G("ROUNDRECT", 13.0, 18.5, 4, 20, 44.0, 13.0, 2.0, 0.0, 0.0, 0)),
        ("MW-NM02", "お名前シール 小", A4, G("ROUNDRECT", 10.5, 13.5, 5, 27, 35.0, 10.0, 3.0, 0.0, 0.0, 0)),
    ]),
    ("PHOTO", "PHOTO.MLS", [
        ("MW-PH01", "写真シールL判4面", A4, G("RECT", 13.0, 17.5, 2, 2, 89.0, 127.0, 6.0, 8.0, 0.0, 0)),
        ("MW-PH02", "丸型写真シール", A4, G("OVAL", 15.0, 17.5, 4, 6, 40.0, 40.0, 6.0, 4.0, 0.0, 0)),
    ]),
    # Six tabs read this one word (bottle, gardening, storage, price tag,
    # management card and address labels): every sheet here is listed under
    # all six, so each is a multi-purpose sheet and its usage says so.
    ("COMMON", "COMMON.MLS", [
        ("MW-AD12", "マルチラベル12面", A4, G("RECT", 18.6, 21.5, 2, 6, 86.4, 42.3, 0.0, 0.0)),
        ("MW-AD21", "マルチラベル21面", A4, G("RECT", 0.0, 15.15, 3, 7, 70.0, 38.1, 0.0, 0.0)),
        ("MW-AD24", "マルチラベル24面", A4, G("RECT", 0.0, 12.9, 3, 8, 70.0, 33.9, 0.0, 0.0)),
        ("MW-AD44", "マルチラベル44面", A4, G("RECT", 8.4, 8.8, 4, 11, 48.3, 25.4, 0.0, 0.0)),
        ("MW-ML06", "マルチラベル楕円6面", A4, G("OVAL", 17.0, 22.0, 2, 3, 80.0, 60.0, 16.0, 25.0, 1.0)),
    ]),
    ("FILEBACK", "FILEBACK.MLS", [
        ("MW-FB01", "ファイル背ラベル5面", A4, G("RECT", 10.0, 13.5, 5, 1, 36.0, 270.0, 2.0, 0.0)),
        ("MW-FB02", "ファイル背ラベル 細", A4, G("RECT", 15.0, 13.5, 9, 1, 18.0, 270.0, 2.0, 0.0)),
    ]),
    ("INDEX", "INDEX.MLS", [
        ("MW-IX01", "インデックスラベル", A4, G("ROUNDRECT", 16.0, 15.5, 6, 9, 23.0, 29.0, 7.0, 1.5)),
    ]),
    ("BUSINESSCARD", "CARD_BUSINESS.MLS", [
        ("MW-BC10", "名刺10面", A4, G("RECT", 14.0, 11.0, 2, 5, 91.0, 55.0, 0.0, 0.0)),
        ("MW-BC08", "名刺8面 余白付き", A4, G("RECT", 10.0, 20.0, 2, 4, 91.0, 55.0, 8.0, 10.0)),
    ]),
    ("TICKET", "TICKET.MLS", [
        ("MW-TK01", "チケット5面", A4, G("RECT", 15.0, 11.0, 1, 5, 180.0, 55.0, 0.0, 0.0, 0.0, 0)),
        ("MW-TK02", "チケット8面", A4, G("RECT", 17.0, 16.5, 2, 4, 85.0, 66.0, 6.0, 0.0, 0.0, 1)),
    ]),
    ("CARD", "CARD.MLS", [
        ("MW-CA01", "はがき", POSTCARD, [L("Card", "RECT", 0.0, 0.0, 100.0, 148.0, 0.0, 0)]),
        ("MW-CA02", "二つ折りカード", A4, [L("Card", "RECT", 0.0, 0.0, 210.0, 297.0, 0.0, 3)]),
    ]),
    ("PRESET", "PRESET.MLS", [
        ("MW-PR01", "A4全面", A4, [L("Page", "RECT", 5.0, 5.0, 200.0, 287.0, 0.0, 0)]),
        ("MW-PR02", "A4 2分割", A4, G("RECT", 0.0, 0.0, 1, 2, 210.0, 148.5, 0.0, 0.0)),
    ]),
    ("OTHER", "OTHER.MLS", [
        ("MW-OT01", "型抜きシール", A4, G("OTHER", 15.0, 18.5, 3, 4, 55.0, 55.0, 7.5, 10.0, 1.0, 0, 0, 1)),
        ("MW-OT02", "樽型ラベル", A4, G("BARREL", 20.0, 20.0, 2, 4, 80.0, 55.0, 10.0, 10.0, 1.0)),
        ("MW-OT03", "樽型ラベル48面", A4, G("BARREL", 15.0, 15.0, 4, 12, 40.0, 20.0, 5.0, 3.0)),
    ]),
    ("DELIVERY", "DELIVERY.MLS", [
        ("MW-DL01", "配送ラベル4面", A4, [
            L("Form%d" % (i + 1), "RECT", 105.0 * (i % 2), 148.5 * (i // 2), 105.0, 148.5, 0.0, i)
            for i in range(4)]),
    ]),
]


def f1(v):
    return "%.1f" % v


def sections(word, sheets):
    head = "SHEET"
    lines = ["[%s]" % head, "SheetType=%s" % word, "Version=3.0"]
    for number, usage, (paper_name, pw, ph), body in sheets:
        lines.append("[%s]" % number)
        if isinstance(body, list):
            lines.append("BaseType=FREE")
        else:
            lines.append("BaseType=CHAIN")
        lines.append("Info1=%s,%s,%s" % (COMPANY, number, usage))
        lines.append("Paper=%s,%s,%s" % (paper_name, f1(pw), f1(ph)))
        if isinstance(body, list):
            for n, (name, shape, x, y, w, h, bleed, part, orient, index, turn) in enumerate(body):
                lines.append("%s=%s,%s,%s,%s,%s,%s,%d,%d,%d,%d,%d,%d" % (
                    name, shape, f1(x), f1(y), f1(w), f1(h), f1(bleed), n, part, orient, 0, index, turn))
        else:
            shape, left, top, cols, rows, w, h, cgap, rgap, bleed, part, orient, index, turn = body
            lines.append("Data=%s,%s,%s,%d,%d,%s,%s,%s,%s,%s,%d,%d,%d,%d,%d" % (
                shape, f1(left), f1(top), cols, rows, f1(w), f1(h), f1(cgap), f1(rgap), f1(bleed), part, orient,
                0, index, turn))
    return ("\r\n".join(lines) + "\r\n").encode("cp932")


def check_geometry(number, paper, body):
    _, pw, ph = paper
    boxes = []
    if isinstance(body, list):
        boxes = [(x, y, w, h) for (_, _, x, y, w, h, *_rest) in body]
    else:
        shape, left, top, cols, rows, w, h, cgap, rgap, *_rest = body
        boxes = [(left, top, cols * (w + cgap) - cgap, rows * (h + rgap) - rgap)]
    for x, y, w, h in boxes:
        if x < 0 or y < 0 or x + w > pw + 0.05 or y + h > ph + 0.05:
            raise SystemExit("%s: a label lies outside its paper" % number)


def main(argv):
    check = "--check" in argv
    args = [a for a in argv if a != "--check"]
    out = args[0] if args else os.path.join(os.path.dirname(__file__), "..", "resources", "Sheet")
    os.makedirs(out, exist_ok=True)
    stale = False
    for word, file_name, sheets in CATALOGUE:
        for number, _usage, paper, body in sheets:
            check_geometry(number, paper, body)
        data = sections(word, sheets)
        path = os.path.join(out, file_name)
        if check:
            with open(path, "rb") as f:
                if f.read() != data:
                    print("%s differs" % path)
                    stale = True
        else:
            with open(path, "wb") as f:
                f.write(data)
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
