#pragma once
// The two process-wide fonts of the window: "ＭＳ Ｐゴシック" and its fixed
// twin "ＭＳ ゴシック" (resolved through the program's font aliases), made by
// the main frame when it is created, at 8640 / dots per inch tenths of a
// point (90 at 96 dpi, so the text keeps about 12 pixels whatever the
// screen). The bars, panes, pages and controls set them on their widgets.
#include <QFont>

// Tenths of a point for a screen's dots per inch (integer division); 90 for
// a screen that reports no resolution.
int UiFontTenthsOfPoint(int dotsPerInch);
// Creates (or re-creates) both fonts.
void CreateUiFonts(int dotsPerInch);
bool UiFontsCreated();
// Before CreateUiFonts: the application's font, and the system's fixed one.
const QFont& UiFontProportional();
const QFont& UiFontFixed();
