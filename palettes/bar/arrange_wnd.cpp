/*
 * Builds the arrangement pane: two toggle buttons, a grid icon and a bitmap list of grid angles at
 * fixed positions, all hidden until SetTool shows them for modes 1592 and 1593. Each control's
 * change writes its value into the bound record, when there is one, and then rebuilds the tool
 * with UpdateTool. SetTool binds the record and pushes all three current values into path-edit and
 * text-path records only. ResetAll returns the controls to their off state and zeroes the values
 * through the record it is given. The list's entry index selects an angle from kGridAngles.
 */
#include "palettes/bar/arrange_wnd.h"

#include <QPainter>

#include "palettes/records/vector_records.h"
#include "ui/controls/bmp_combo_box.h"
#include "ui/controls/cmd_buttons.h"

CArrangeWnd::CArrangeWnd(QWidget* parent) : CCmdWndBase(kDialogId, parent) {
    // Each button gets its id as bitmap, object name and tooltip key.
    const auto button = [this](CCmdButton* b, int id, const QRect& r) {
        b->setGeometry(r);
        b->SetBitmapId(id);
        b->setObjectName(QString::number(id));
        SetControlToolTip(b, id);
    };
    snap_ = new CCmdButton2(this);
    button(snap_, 1128, QRect(1, 5, 22, 19));
    gridIcon_ = new CCmdButton(this);
    button(gridIcon_, 1129, QRect(24, 5, 22, 22));
    // The icon only labels the list; it cannot be selected.
    gridIcon_->SetEnableSelect(false);
    grid_ = new CcBmpComboBox(this);
    grid_->setGeometry(48, 5, 110, 18);
    grid_->setObjectName(QStringLiteral("1152"));
    grid_->SetControlId(1152);
    SetControlToolTip(grid_, 1152);
    // Cells start at the picture's top row.
    grid_->SetBitmap(1152, 50, 14, -1);
    // Entry i shows picture cell i, one entry per angle.
    for (int i = 0; i < static_cast<int>(kGridAngles.size()); ++i) grid_->AddItem(i);
    grid_->SetCurSel(0);
    rotation_ = new CCmdButton2(this);
    button(rotation_, 1130, QRect(162, 5, 22, 19));

    connect(snap_, &CCmdButton2::clicked, this, [this] {
        if (record_) record_->SetConcentricSnap(snap_->GetSelected() ? 1 : 0);
        UpdateTool();
    });
    connect(rotation_, &CCmdButton2::clicked, this, [this] {
        if (record_) record_->SetObjectRotation(rotation_->GetSelected() ? 1 : 0);
        UpdateTool();
    });
    grid_->onNotify = [this](const ComboNotifyHeader& header) {
        // Only notifications with code 0 reach the record; any other code is ignored.
        if (header.code != 0) return;
        if (record_) record_->SetGridAngle(GridAngle());
        UpdateTool();
    };
    ShowControls(false);
}

float CArrangeWnd::GridAngle() const {
    const int entry = grid_->GetCurSel();
    // A missing selection (-1) or an index past the table reads as 0 degrees.
    return entry >= 0 && entry < static_cast<int>(kGridAngles.size()) ? kGridAngles[static_cast<std::size_t>(entry)]
                                                                      : 0.0f;
}

void CArrangeWnd::ShowControls(bool show) {
    for (QWidget* control : {static_cast<QWidget*>(snap_), static_cast<QWidget*>(gridIcon_),
                             static_cast<QWidget*>(grid_), static_cast<QWidget*>(rotation_)})
        control->setVisible(show);
}

void CArrangeWnd::SetTool(int mode, DataCmdParaBase* record) {
    record_ = record;
    ShowControls(mode == 1592 || mode == 1593);
    // The controls are already shown or hidden by mode. Other record types, and a null record
    // (dynamic_cast of null is null), get no values.
    if (!dynamic_cast<DataCmdParaPathEdit2*>(record) && !dynamic_cast<DataCmdParaTextPath2*>(record)) return;
    record->SetConcentricSnap(snap_->GetSelected() ? 1 : 0);
    record->SetObjectRotation(rotation_->GetSelected() ? 1 : 0);
    record->SetGridAngle(GridAngle());
}

void CArrangeWnd::ResetAll(DataCmdParaBase* editRecord) {
    ShowControls(false);
    grid_->SetCurSel(0);
    snap_->SetSelected(false);
    rotation_->SetSelected(false);
    // The controls are reset even when there is no record to zero.
    if (!editRecord) return;
    editRecord->SetConcentricSnap(0);
    editRecord->SetObjectRotation(0);
    editRecord->SetGridAngle(0.0f);
}

void CArrangeWnd::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), QColor(0xC1, 0xD3, 0xE1)); }
