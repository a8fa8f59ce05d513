// Carrying designs over to another sheet or placement. Designs are copied
// whole, turned by quarter turns or cropped about their centre, never scaled:
// a label that changed size keeps its design at its own resolution.
#include <memory>
#include <vector>

#include "document/label_sheet_model.h"
#include "document/label_sheet_shell.h"
#include "document/shell_helpers.h"
#include "engine/core/err.h"
#include "engine/layers/tree/fbitmap_root.h"

namespace {

// Quarter turns from a sheet of placement old to one of placement new.
constexpr int kTurnTable[4][4] = {{0, 3, 0, 3}, {1, 0, 1, 0}, {0, 3, 0, 3}, {1, 0, 1, 0}};

// A placement outside 0..3, on either sheet, gives no turn at all.
int TurnBetween(std::int32_t from, std::int32_t to) {
    if (from < 0 || from > 3 || to < 0 || to > 3) return 0;
    return kTurnTable[from][to];
}

// Texts compared without regard to ASCII case; a text without storage equals
// only another one without storage.
bool EqualNoCase(const VQ::String& a, const VQ::String& b) {
    // Texts are equal here only when both lack storage; a stored empty text against one without
    // storage is unequal.
    if (!a.Data() || !b.Data()) return !a.Data() && !b.Data();
    const char* x = a.Text();
    const char* y = b.Text();
    for (;; ++x, ++y) {
        unsigned char p = static_cast<unsigned char>(*x), q = static_cast<unsigned char>(*y);
        // Only ASCII a-z are raised to upper case, so "abc" matches "ABC". Every byte above 0x7F
        // is compared as it is.
        if (p >= 'a' && p <= 'z') p -= 32;
        if (q >= 'a' && q <= 'z') q -= 32;
        if (p != q) return false;
        // p equals q at this point, so a zero here ends both texts together.
        if (p == 0) return true;
    }
}

bool SameLabel(const LabelRect& a, const LabelRect& b, bool withPosition) {
    if (a.shape != b.shape) return false;
    // Position is compared only when asked; shape, size and the other attributes always are.
    if (withPosition && (a.x != b.x || a.y != b.y)) return false;
    return a.width == b.width && a.height == b.height && a.bleed == b.bleed && a.hole == b.hole &&
           a.number == b.number && a.partKind == b.partKind && a.orientation == b.orientation && a.extra == b.extra;
}

std::vector<const LabelRect*> Areas(const LFBaseData* sheet) {
    std::vector<const LabelRect*> areas;
    if (!sheet) return areas;
    // Areas are taken from index 0 until Area gives null; the pointers stay owned by the sheet.
    for (std::int32_t i = 0; const LabelRect* r = sheet->Area(i); ++i) areas.push_back(r);
    return areas;
}

VQ::FBitmapRoot* CopyTree(VQ::FBitmapRoot* tree) {
    // The copy is owned here until it proves to be an FBitmapRoot. A copy of any other kind is
    // deleted, and null is returned.
    std::unique_ptr<VQ::FBitmap> copy(tree->DeepCopy({}, nullptr));
    auto* root = dynamic_cast<VQ::FBitmapRoot*>(copy.get());
    if (root) copy.release();
    return root;
}

// The tree as the label needs it: w x h, else a fresh empty tree; null
// stays null (the design could not be carried).
VQ::FBitmapRoot* SizedOrEmpty(VQ::FBitmapRoot* tree, int w, int h) {
    if (!tree) return nullptr;
    // Takes ownership of the tree. It is returned as it is when its size already fits, and
    // otherwise deleted and replaced by an empty tree.
    if (tree->width == w && tree->height == h) return tree;
    delete tree;
    return MakeEmptyLabelTree(w, h);
}

// A turned or cropped copy, or null when the copy could not be made or
// turned whole: a design half made is no design.
VQ::FBitmapRoot* Turned(VQ::FBitmapRoot* tree, int turns) {
    std::unique_ptr<VQ::FBitmapRoot> copy(CopyTree(tree));
    // No turns gives a plain copy. When a turn fails, copy deletes the half-turned tree.
    if (copy && turns != 0 && !FitBitmapToBox(copy.get(), nullptr, nullptr, turns, false, false)) return nullptr;
    return copy.release();
}

VQ::FBitmapRoot* Cropped(VQ::FBitmapRoot* tree, int left, int top, int w, int h, int turns) {
    std::unique_ptr<VQ::FBitmapRoot> copy(CopyTree(tree));
    if (!copy) return nullptr;
    // The crop box lies in the old tree's coordinates, w by h from (left, top). For old 100x60 and
    // new 80x40 it runs from (10, 10) to (90, 50).
    VQ::TmpRect<int> crop;
    crop.x1 = left;
    crop.y1 = top;
    crop.x2 = left + w;
    crop.y2 = top + h;
    if (!FitBitmapToBox(copy.get(), nullptr, &crop, turns, false, false)) return nullptr;
    return copy.release();
}

// The design of a new label w x h from an old label's tree; null when it
// could not be carried whole.
VQ::FBitmapRoot* CarriedDesign(CLabelBitmap* old, int w, int h, int turns) {
    // With no old label, no tree or a blank design, the new label gets a fresh empty design of its
    // size.
    if (!old || !old->tree || old->IsBlank()) return MakeEmptyLabelTree(w, h);
    VQ::FBitmapRoot* tree = old->tree;
    const int wo = tree->width, ho = tree->height;
    // For the same size, the design is turned only when the label is square and there are turns,
    // since only a square keeps its size when turned; otherwise it is copied.
    if (wo == w && ho == h) return SizedOrEmpty(turns != 0 && w == h ? Turned(tree, turns) : CopyTree(tree), w, h);
    // For width and height swapped, the design gets one quarter turn when the old label is wider
    // and three when it is taller, bringing the size into line without cropping.
    if (wo == h && ho == w) return SizedOrEmpty(Turned(tree, wo > ho ? 1 : 3), w, h);
    // The two labels lie the same way when either one is square, or both are wider than tall, or
    // both are taller than wide.
    const bool sameWay = wo == ho || w == h || (wo < ho && w < h) || (ho < wo && h < w);
    // Crops about the centre without turning. A new label larger than the old gives negative
    // offsets: old width 60 and new width 80 give left -10.
    if (sameWay) return SizedOrEmpty(Cropped(tree, (wo - w) / 2, (ho - h) / 2, w, h, 0), w, h);
    // Otherwise a box h by w is cut and turned so that it ends w by h. Old 100x60 to new 40x80
    // gives turn 1 and a box 80x40 from (10, 10).
    const int turn = (ho < wo || w < h) ? 1 : 3;
    return SizedOrEmpty(Cropped(tree, (wo - h) / 2, (ho - w) / 2, h, w, turn), w, h);
}

// Runs the making of a sheet's designs; false when it answers false or runs
// out of memory.
template <class Make>
bool MakeAll(Make make) {
    try {
        // Only engine errors become false. What was made so far is held in the caller's vectors
        // and freed with them.
        return make();
    } catch (const VQ::Err&) {
        return false;
    }
}

CLabelInfoData* TextsOf(const CLabelFormData& model, int oldIndex) {
    // The caller takes ownership. A valid old index copies that label's texts; anything else, such
    // as -1 for no match, gives fresh texts with SetCaptions(0).
    auto* info = new CLabelInfoData;
    if (oldIndex >= 0 && oldIndex < model.labelInfos.Count()) *info = *model.labelInfos[oldIndex];
    else info->SetCaptions(0);
    return info;
}

// Five passes; each gives every new label still without a match the first
// old label not yet taken that passes the test.
std::vector<int> MatchLabels(const std::vector<const LabelRect*>& olds, const std::vector<const LabelRect*>& news,
                             bool samePartKinds) {
    // -1 marks a new label without an old one, and each old label is taken at most once.
    std::vector<int> map(news.size(), -1);
    std::vector<char> taken(olds.size(), 0);
    // A pass goes through the new labels in order, and each takes the first free old label that
    // passes the test, so earlier new labels are served first.
    auto pass = [&](auto test) {
        for (size_t i = 0; i < news.size(); ++i) {
            if (map[i] != -1) continue;
            for (size_t k = 0; k < olds.size(); ++k) {
                if (taken[k] || !test(*olds[k], *news[i])) continue;
                map[i] = static_cast<int>(k);
                taken[k] = 1;
                break;
            }
        }
    };
    // For each new label the whole list is searched for the exact test before the turned one. An
    // old label of the same size anywhere therefore wins over a turned one earlier in the list:
    // olds [50x30, 30x50] and a new 30x50 give the second.
    auto passWithTurn = [&](auto same, auto turned) {
        for (size_t i = 0; i < news.size(); ++i) {
            if (map[i] != -1) continue;
            int found = -1;
            for (size_t k = 0; k < olds.size() && found < 0; ++k)
                if (!taken[k] && same(*olds[k], *news[i])) found = static_cast<int>(k);
            for (size_t k = 0; k < olds.size() && found < 0; ++k)
                if (!taken[k] && turned(*olds[k], *news[i])) found = static_cast<int>(k);
            if (found >= 0) {
                map[i] = found;
                taken[found] = 1;
            }
        }
    };
    // When samePartKinds holds, part kind alone decides first, before shape or size.
    if (samePartKinds) pass([](const LabelRect& o, const LabelRect& n) { return o.partKind == n.partKind; });
    passWithTurn(
        [](const LabelRect& o, const LabelRect& n) {
            return o.shape == n.shape && o.width == n.width && o.height == n.height;
        },
        [](const LabelRect& o, const LabelRect& n) {
            return o.shape == n.shape && n.width == o.height && n.height == o.width;
        });
    // Same size, or swapped size, whatever the shape.
    passWithTurn([](const LabelRect& o, const LabelRect& n) { return o.width == n.width && o.height == n.height; },
                 [](const LabelRect& o, const LabelRect& n) { return n.width == o.height && n.height == o.width; });
    pass([](const LabelRect& o, const LabelRect& n) { return o.shape == n.shape; });
    // Last comes any free old label. New labels beyond the old count stay -1 and get empty
    // designs.
    pass([](const LabelRect&, const LabelRect&) { return true; });
    return map;
}

}  // namespace

int CompareSheets(const LFBaseData& a, const LFBaseData& b) {
    // The seven texts are compared without regard to case; any difference in them, as in the
    // fields below, makes the sheets unlike (3).
    const VQ::String* ta[] = {&a.text0, &a.company, &a.text2, &a.sheetNumber, &a.paperName, &a.usage, &a.sectionName};
    const VQ::String* tb[] = {&b.text0, &b.company, &b.text2, &b.sheetNumber, &b.paperName, &b.usage, &b.sectionName};
    for (int i = 0; i < 7; ++i)
        if (!EqualNoCase(*ta[i], *tb[i])) return 3;
    if (a.paperWidth != b.paperWidth || a.paperHeight != b.paperHeight || a.labelCount != b.labelCount ||
        a.category != b.category || a.selection != b.selection || a.layout != b.layout)
        return 3;
    // Labels are compared by sheet type. LFCDData sheets are compared rect by rect with positions
    // and shape codes, and LFChainData sheets by their single rect. One sheet of either type
    // against a sheet of another type is unlike.
    const auto* fa = dynamic_cast<const LFCDData*>(&a);
    const auto* fb = dynamic_cast<const LFCDData*>(&b);
    const auto* ga = dynamic_cast<const LFChainData*>(&a);
    const auto* gb = dynamic_cast<const LFChainData*>(&b);
    if (fa && fb) {
        for (std::int32_t i = 0; i < fa->rects.Count(); ++i) {
            // A rect with no counterpart in b makes the sheets unlike.
            const LabelRect* other = fb->Area(i);
            if (!other) return 3;
            const LabelRect& r = *fa->rects[i];
            if (!SameLabel(r, *other, true) || r.shapeIndex != other->shapeIndex || r.shapeCode2 != other->shapeCode2)
                return 3;
        }
    } else if (ga && gb) {
        if (!SameLabel(ga->rect, gb->rect, true)) return 3;
    } else if (fa || fb || ga || gb) {
        return 3;
    }
    // When all else is alike, the result is 0 for the same placement and 2 when only the placement
    // differs.
    return a.placement == b.placement ? 0 : 2;
}

bool CLabelFormData::ChangeSheet(const LFBaseData* newSheet, const LFBaseData* newPlaced) {
    // A missing sheet changes nothing and counts as success.
    if (!newSheet || !newPlaced) return true;
    // Set before the comparison, so it takes effect even when the sheet turns out to be the same.
    if (LabelSheetShell* shell = GetLabelSheetShell()) shell->SetNoFramePrint(newSheet->category == kCourierCategory);
    // With no sheet yet, any new sheet counts as unlike.
    const int same = sheet ? CompareSheets(*newSheet, *sheet) : 3;
    if (same == 0) return true;
    // When only the placement differs, the labels keep their order and their designs are turned.
    if (same == 2) return ChangePlacement(newSheet, newPlaced);

    // A new sheet restarts printing at the first position.
    printStartPosition = 0;
    const std::vector<const LabelRect*> olds = Areas(placedSheet), news = Areas(newPlaced);
    const bool samePartKinds = placedSheet && placedSheet->category == newPlaced->category &&
                               newPlaced->category != 6;
    const std::vector<int> map = MatchLabels(olds, news, samePartKinds);
    // With no old sheet, the turns are counted from placement 0.
    const int turns = TurnBetween(sheet ? sheet->placement : 0, newSheet->placement);

    std::vector<std::unique_ptr<VQ::FBitmapRoot>> designs;
    std::vector<std::unique_ptr<CLabelInfoData>> texts;
    // Every design is made before the sheet changes, so that one that cannot
    // be made leaves the old sheet and its labels.
    const bool made = MakeAll([&] {
        for (size_t i = 0; i < news.size(); ++i) {
            const int w = LabelTreeWidth(*news[i]), h = LabelTreeHeight(*news[i]);
            const int k = map[i];
            // An unmatched new label gets an empty design; a matched one gets the old label's
            // design carried over to the new size.
            designs.emplace_back(k < 0 ? MakeEmptyLabelTree(w, h) : CarriedDesign(GetLabel(k), w, h, turns));
            // A design that could not be made stops the change. The vectors free what was made,
            // and the old sheet and its labels stay.
            if (!designs.back()) return false;
            texts.emplace_back(TextsOf(*this, k));
        }
        return true;
    });
    if (!made) return false;
    // Only now is the sheet replaced. release then leaves each design and its texts to
    // SetLabelBitmapAndInfo.
    SetUpSheet(newSheet, newPlaced, true);
    for (size_t i = 0; i < designs.size(); ++i)
        SetLabelBitmapAndInfo(static_cast<int>(i), designs[i].release(), texts[i].release(), false, 0, true, false,
                              true);
    return true;
}

bool CLabelFormData::ChangePlacement(const LFBaseData* newSheet, const LFBaseData* newPlaced) {
    if (!newSheet || !newPlaced) return true;
    const std::vector<const LabelRect*> news = Areas(newPlaced);
    const int turns = TurnBetween(sheet ? sheet->placement : 0, newSheet->placement);
    std::vector<std::unique_ptr<VQ::FBitmapRoot>> designs;
    std::vector<std::unique_ptr<CLabelInfoData>> texts;
    const bool made = MakeAll([&] {
        for (size_t i = 0; i < news.size(); ++i) {
            const int w = LabelTreeWidth(*news[i]), h = LabelTreeHeight(*news[i]);
            // Labels are kept by index. New places beyond the old label count start empty, with
            // fresh texts.
            CLabelBitmap* old = static_cast<int>(i) < LabelCount() ? GetLabel(static_cast<int>(i)) : nullptr;
            VQ::FBitmapRoot* design = nullptr;
            if (!old || !old->tree || old->IsBlank()) design = MakeEmptyLabelTree(w, h);
            else design = SizedOrEmpty(Turned(old->tree, turns), w, h);
            designs.emplace_back(design);
            // Pushed before the check, so a null design stops the change while the old sheet stays
            // and what was made is freed.
            if (!design) return false;
            texts.emplace_back(TextsOf(*this, old ? static_cast<int>(i) : -1));
        }
        return true;
    });
    if (!made) return false;
    // The sheet is replaced only once every design exists.
    SetUpSheet(newSheet, newPlaced, true);
    for (size_t i = 0; i < designs.size(); ++i)
        SetLabelBitmapAndInfo(static_cast<int>(i), designs[i].release(), texts[i].release(), false, 0, true, false,
                              true);
    return true;
}
