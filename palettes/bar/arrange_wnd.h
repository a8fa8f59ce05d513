#pragma once
// The arrangement pane of the command bar's column (shown in the shape and
// text layers): concentric snap (1128), the concentric grid's angle (icon
// 1129 and list 1152) and object rotation (1130). The three values are the
// vector records' shared ones, so they outlive tool changes.
#include <array>
#include <functional>

#include "palettes/bar/cmd_select_wnd.h"

class CCmdButton;
class CCmdButton2;
class CcBmpComboBox;
class DataCmdParaBase;

class CArrangeWnd : public CCmdWndBase {
public:
    static constexpr int kDialogId = 134;
    // The grid list's entries: none, 5, 10, 30 and 45 degrees.
    static constexpr std::array<float, 5> kGridAngles{0.0f, 5.0f, 10.0f, 30.0f, 45.0f};

    explicit CArrangeWnd(QWidget* parent = nullptr);

    // Binds the record, shows the controls in modes 1592 and 1593, and gives
    // the select and text records the pane's settings. The caller rebuilds
    // the tool afterwards.
    void SetTool(int mode, DataCmdParaBase* record);
    // Hides the controls, lists "none", releases both buttons and turns the
    // values off through the vector edit record.
    void ResetAll(DataCmdParaBase* editRecord);

    CCmdButton2* SnapButton() const { return snap_; }
    CCmdButton2* RotationButton() const { return rotation_; }
    CCmdButton* GridIcon() const { return gridIcon_; }
    CcBmpComboBox* GridList() const { return grid_; }
    DataCmdParaBase* Record() const { return record_; }
    // The grid angle of the list's entry.
    float GridAngle() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ShowControls(bool show);

    DataCmdParaBase* record_ = nullptr;
    CCmdButton2* snap_ = nullptr;
    CCmdButton* gridIcon_ = nullptr;
    CcBmpComboBox* grid_ = nullptr;
    CCmdButton2* rotation_ = nullptr;
};
