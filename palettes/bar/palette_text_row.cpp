#include "palettes/bar/palette_text_row.h"

#include "palettes/bar/palette_wnd.h"

PaletteTextRow::PaletteTextRow(CPaletteWnd* pane) : pane_(pane) {}

PaletteTextRow::~PaletteTextRow() = default;

void PaletteTextRow::SetVisible(bool) {}

void PaletteTextRow::ApplyColor(int, const VQ::WRGBColor&) { pane_->Rebuild(); }

void PaletteTextRow::ApplyGradation(int, const VQ::VemoGrad&) { pane_->Rebuild(); }

void PaletteTextRow::FillTextStyle(VQ::FStroke::AttributeSummary&) const {}

void PaletteTextRow::RefreshFromSelection() {}

void PaletteTextRow::ChoseColour(int, int) {}

void PaletteTextRow::ChoseGradation(int, int) {}

void PaletteTextRow::PreviewClicked(int) {}
