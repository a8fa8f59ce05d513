#pragma once
// The user-sheet editor "ﾕｰｻﾞｰｼｰﾄ作成": the widgets of its template placed
// at their pixel rectangles, showing a UserSheetModel and forwarding every
// input to it; the preview is painted by the dialog beneath its preview
// window.
#include <map>
#include <memory>
#include <string>

#include "sheets/sheet_dialog_base.h"
#include "sheets/static_scroll_wnd.h"
#include "sheets/user_sheet_model.h"
#include "ui/help_route.h"

class QComboBox;
class QLineEdit;
class QRadioButton;
class QPushButton;

class UserSheetDlg : public SheetDialogBase, public PreviewEventSink, public help_route::HelpContextSource {
public:
    std::uint32_t HelpContextId() const override { return help_route::kWindowHelpBase + 531; }
    // messenger null: plain message boxes.
    explicit UserSheetDlg(QWidget* parent = nullptr, SheetMessenger* messenger = nullptr,
                          UserSheetRecords& records = UserSheetWorkingRecords());
    ~UserSheetDlg() override;

    void Setup(const LFBaseData* sheet, const std::string& path, int category, int labelIndex);
    bool IsRegistered() const { return model_.IsRegistered(); }
    LFBaseData* GetSheet() const { return model_.GetSheet(); }
    UserSheetModel& Model() { return model_; }
    QWidget* Control(int id) const;
    CStaticScrollWnd* Preview() const { return preview_; }

    void accept() override;
    void reject() override;

    void PreviewMouse(int control, MouseEvent event, Qt::MouseButton button, QPoint point,
                      Qt::KeyboardModifiers modifiers) override;
    void PreviewKey(int control, int key, Qt::KeyboardModifiers modifiers) override;
    void PreviewFocus(int control, bool in) override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void Open();
    void Sync();
    void UpdateCursor();

    std::unique_ptr<MessageBoxMessenger> ownMessenger_;
    UserSheetModel model_;
    std::map<int, QWidget*> controls_;
    std::map<int, QLineEdit*> edits_;
    CStaticScrollWnd* preview_ = nullptr;
    bool opened_ = false;
    bool syncing_ = false;
};
