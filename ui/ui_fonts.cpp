/*
 * Keeps one proportional and one fixed UI font in a process-wide pair built by CreateUiFonts.
 * Until that call the accessors answer fallback fonts, and a later call replaces both.
 */
#include "ui/ui_fonts.h"

#include <QFontDatabase>

#include "ui/qt_text.h"
#include "ui/ui_texts.h"

namespace {

struct UiFontPair {
    bool created = false;
    QFont proportional;
    QFont fixed;
};

UiFontPair& Fonts() {
    static UiFontPair fonts;
    return fonts;
}

QFont PointFont(const char* face, int tenths) {
    QFont font(UiText(face));
    font.setPointSizeF(tenths / 10.0);
    return font;
}

}  // namespace

// Integer tenths of a point from 8640 / dpi: 96 dpi gives 90 (9 pt) and 120 gives 72. Zero or
// negative dpi falls back to 90.
int UiFontTenthsOfPoint(int dotsPerInch) { return dotsPerInch > 0 ? 8640 / dotsPerInch : 90; }

void CreateUiFonts(int dotsPerInch) {
    const int tenths = UiFontTenthsOfPoint(dotsPerInch);
    UiFontPair& f = Fonts();
    f.proportional = PointFont(VQ::Texts::UiFontProportionalFace, tenths);
    f.fixed = PointFont(VQ::Texts::UiFontFixedFace, tenths);
    f.fixed.setStyleHint(QFont::Monospace);
    f.created = true;
}

bool UiFontsCreated() { return Fonts().created; }

const QFont& UiFontProportional() {
    static const QFont fallback;
    return Fonts().created ? Fonts().proportional : fallback;
}

const QFont& UiFontFixed() {
    static const QFont fallback = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    return Fonts().created ? Fonts().fixed : fallback;
}
