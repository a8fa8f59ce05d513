#pragma once
// The sheet selection dialog "ﾗﾍﾞﾙｼｰﾄ選択": the category strip, company box,
// sheet list, preview, information box, placement and layout choice, and the
// user-sheet buttons, placed by the dialog's pixel table. It shows a
// PaperSelectModel and forwards every input to it; the strip, the preview
// and the information box are preview windows the dialog paints beneath.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sheets/paper_select_model.h"
#include "sheets/sheet_dialog_base.h"
#include "sheets/static_scroll_wnd.h"
#include "ui/help_route.h"

class QAbstractButton;
class QComboBox;
class QTreeWidget;

class PaperSelectDlg : public SheetDialogBase, public PreviewEventSink, public help_route::HelpContextSource {
public:
    std::uint32_t HelpContextId() const override { return help_route::kWindowHelpBase + 530; }
    // messenger null: plain message boxes; state: the program-wide choice.
    explicit PaperSelectDlg(QWidget* parent = nullptr, SheetMessenger* messenger = nullptr,
                            SheetChoiceState& state = SheetChoice());
    ~PaperSelectDlg() override;

    void SetFolders(const std::string& programFolder, const std::string& envFolder) {
        model_.SetFolders(programFolder, envFolder);
    }
    bool SetInitialSheet(const LFBaseData* sheet, int labelIndex) { return model_.SetInitialSheet(sheet, labelIndex); }
    void SetReselect() { model_.SetReselect(); }
    LFBaseData* GetSelectedSheet() { return model_.GetSelectedSheet(); }
    const LFBaseData* SetCurrentSheet(const LFBaseData& record) { return model_.SetCurrentSheet(record); }
    bool GetResult(int* label) const { return model_.GetResult(label); }
    // Replaces the user-sheet editor (tests drive their own).
    void SetEditorRunner(PaperSelectModel::EditorRunner runner) { runEditor_ = std::move(runner); }

    PaperSelectModel& Model() { return model_; }
    QWidget* Control(int id) const;
    // The strip's buttons that scroll its tabs back and on.
    QAbstractButton* TabScrollButton(bool back) const { return back ? scrollBack_ : scrollOn_; }
    QTreeWidget* SheetList() const { return list_; }
    // The picture of a category tab (80 x 65): frame 0 plain, 1 chosen with
    // the strip's focus, 2 chosen without it.
    static QImage TabFace(int category, int frame);
    // The 29 x 29 pictures of the same and the different layout.
    static QImage LayoutPicture(bool different);

    void accept() override;
    void PreviewMouse(int control, MouseEvent event, Qt::MouseButton button, QPoint point,
                      Qt::KeyboardModifiers modifiers) override;
    void PreviewKey(int control, int key, Qt::KeyboardModifiers modifiers) override;
    void PreviewFocus(int control, bool in) override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    QWidget* MakeControl(int id);
    QWidget* MakeButton(int id);
    QWidget* MakeCombo(int id);
    QWidget* MakeSheetList();
    void BuildTabScrolling();
    void Open();
    void Sync();
    void PaintLayoutPictures(QPainter& painter);

    std::unique_ptr<MessageBoxMessenger> ownMessenger_;
    SheetMessenger& messenger_;
    PaperSelectModel model_;
    PaperSelectModel::EditorRunner runEditor_;
    std::map<int, QWidget*> controls_;
    QTreeWidget* list_ = nullptr;
    QComboBox* companies_ = nullptr;
    QComboBox* placements_ = nullptr;
    CStaticScrollWnd* strip_ = nullptr;
    CStaticScrollWnd* preview_ = nullptr;
    CStaticScrollWnd* info_ = nullptr;
    QAbstractButton* scrollBack_ = nullptr;
    QAbstractButton* scrollOn_ = nullptr;
    std::vector<std::string> shownRows_;
    bool opened_ = false;
    int numberColumnWidth_ = 0;  // as laid out; wider when a number needs it
    bool syncing_ = false;
    int wheelRest_ = 0;  // wheel turn not yet a whole notch
};
