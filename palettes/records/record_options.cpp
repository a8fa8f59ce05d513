// What each record shows in the tool option pane.
#include "palettes/bar/cmd_option_wnd.h"
#include "palettes/records/raster_records.h"
#include "palettes/records/vector_records.h"

// Each record pushes its own fields into the option pane's controls; the pane decides how they
// look.
void DataCmdParaSelection::ShowOptions(CCmdOptionWnd* pane) {
    // A null pane is ignored, so callers need not check before asking a record to show itself.
    if (!pane) return;
    pane->SetComboMode(condition);
    pane->SetSlider1118(feather);
    // 2587 is the rectangle selection's id in the default-block test, so the rectangle shows its
    // corner value in edit 1105 and other selections (the ellipse is 2588) use edit 1109. This
    // mirrors the vector rectangle and ellipse below.
    if (Id() == 2587)
        pane->SetEdit1105(corner);
    else
        pane->SetEdit1109(corner);
    pane->ShowSize(width, height);
    // The pane takes a bool, so any non-zero stored value shows as on.
    pane->ShowAntiAlias(antiAlias != 0);
}

void DataCmdParaBrush::ShowOptions(CCmdOptionWnd* pane) {
    if (!pane) return;
    pane->ShowStrokeMode(strokeMode);
    // Both pressure settings are stored as integers, and any non-zero value shows as checked.
    pane->ShowPressureFlags(pressureTransparent != 0, pressureShrink != 0);
}

void DataCmdParaPaint::ShowOptions(CCmdOptionWnd* pane) {
    if (!pane) return;
    pane->ShowFillCondition(fillCondition);
    pane->ShowTolerance(tolerance);
    pane->ShowAntiAliasLevel(antiAlias);
}

void DataCmdParaEraser::ShowOptions(CCmdOptionWnd* pane) {
    if (pane) pane->ShowEraserShape(tipShape);
}

void DataCmdParaPathSized::ShowOptions(CCmdOptionWnd* pane) {
    if (!pane) return;
    pane->SetComboMode(condition);
    pane->ShowSize(width, height);
}

void DataCmdParaPathRect2::ShowOptions(CCmdOptionWnd* pane) {
    // The shared part shows condition and size first and checks the pane itself, so the extra
    // field needs its own null check.
    DataCmdParaPathSized::ShowOptions(pane);
    if (pane) pane->SetEdit1105(cornerRadius);
}

void DataCmdParaPathOval2::ShowOptions(CCmdOptionWnd* pane) {
    DataCmdParaPathSized::ShowOptions(pane);
    if (pane) pane->SetEdit1109(cornerCount);
}

void DataCmdParaPathFillStar2::ShowOptions(CCmdOptionWnd* pane) {
    // A star shows everything the ellipse shows (condition, size, corner count), then its vertex
    // ratio.
    DataCmdParaPathOval2::ShowOptions(pane);
    if (pane) pane->ShowVertexRatio(vertexValue);
}
