#pragma once
// The multi-colour gradation editor (dialog 373). The Insert menu's command
// gives it the label's size, the folders and the registered gradations
// (SetGradationList), runs it and after OK renders RenderOutput(); the
// palette sets palette mode with 48 slots and reads GetSelectedIndex(). The
// state lives in the widget-free GradationNModel.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/gradation_n_model.h"
#include "ui/tov_dialog.h"

class QCheckBox;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QScrollBar;
class FCustomSimpleSlider;
class QToolButton;

namespace VQ {
class FBitmap;
class Pinsel;
}  // namespace VQ

namespace gradation_n_dlg {
class PreviewView;
class StopBarView;
class ListView;
}  // namespace gradation_n_dlg

// The colour choice for a stop; true with the chosen colour. Tests install
// their own; none restores the program's.
using GradationNColourChooser = bool (*)(VQ::GradColor16& colour, QWidget* parent);
void SetGradationNColourChooser(GradationNColourChooser chooser);

// The editor's message boxes (title, text, buttons and icon as the message
// needs); true for Yes or OK.
using GradationNMessageBox = bool (*)(QWidget* parent, VQ::GradationNModel::Message message);
void SetGradationNMessageBox(GradationNMessageBox box);

// Runs a context menu at a global point; answers the chosen action or null.
using GradationNMenuRunner = QAction* (*)(QMenu& menu, QPoint global);
void SetGradationNMenuRunner(GradationNMenuRunner runner);

class ToolGradationNDlg : public CTovDialog {
public:
    enum Control {
        kFile = 3382, kReset = 3381, kStopBar = 3386, kPreview = 3385, kList = 3412, kListScroll = 3413,
        kReverse = 3957, kShiftStart = 3962, kShiftEnd = 3963, kSpace = 3964, kRegister = 3958,
        kAngleLabel = 3959, kAngleEdit = 3960, kAngleSlider = 3961, kShowDocSize = 3410,
        kMenuDeleteStop = 3610, kMenuDelete = 3612, kMenuReset = 3613
    };
    static constexpr std::int32_t kDialogId = 373;
    static constexpr int kPreviewSide = 224;  // inner size 220

    explicit ToolGradationNDlg(QWidget* parent = nullptr);

    // The caller's fields: palette mode, slot count, label size live in the
    // model (set the slot count before SetGradationList).
    VQ::GradationNModel& Model() { return model_; }
    VQ::Pinsel* progressHost = nullptr;

    void SetFolders(VQ::FolderPair folders) { model_.folders = folders; }
    void SetGradationList(std::int32_t index, VQ::GradDefinition* current, std::vector<VQ::GradDefinition>* list) {
        model_.SetGradationList(index, current, list);
    }
    std::int32_t GetSelectedIndex() const { return model_.GetSelectedIndex(); }
    // After OK: kind 10, the current angle, second parameter and stops.
    VQ::ToolGradation& Gradation() { return model_.renderer; }
    // The current gradation as a square picture over the label, placed
    // centred; the caller owns it.
    VQ::FBitmap* RenderOutput();

    void done(int result) override;

    // ---- what the buttons and menus do (tests call them too) ----
    void RefreshEverything();
    void RefreshViews();
    void RegisterCurrent();
    void DeleteSelectedEntry();
    void ResetList();
    void ResetFromDefaults();
    void LoadOrSaveFile();
    void SelectEntryAt(QPoint inList);
    void ScrollListTo(int row);
    const VQ::StopBarGeometry& StopBar() const { return bar_; }

protected:
    void OnInitDialog() override;

private:
    friend class gradation_n_dlg::StopBarView;
    friend class gradation_n_dlg::ListView;

    void Build();
    void BuildList(int lx, int ly);
    void BuildStopButtons(int lx, int by);
    void BuildAngle(int lx, int by);
    void BuildButtonRows(int lx, int cy);
    void OnAngleText();
    void OnSlider(int position, int step, bool released);
    void ColourButton(void (VQ::GradationNModel::*edit)());
    void ShowStopMenu(int stop, QPoint global);
    void ShowListMenu(QPoint global);
    bool ChooseColour(VQ::GradColor16& colour);

    VQ::GradationNModel model_;
    VQ::StopBarGeometry bar_;
    gradation_n_dlg::PreviewView* preview_ = nullptr;
    gradation_n_dlg::StopBarView* stopBar_ = nullptr;
    gradation_n_dlg::ListView* list_ = nullptr;
    QScrollBar* scroll_ = nullptr;
    QLineEdit* angleEdit_ = nullptr;
    FCustomSimpleSlider* angleSlider_ = nullptr;
    QCheckBox* showDocSize_ = nullptr;
    QPushButton* resetButton_ = nullptr;
    QPushButton* fileButton_ = nullptr;
    QToolButton* registerButton_ = nullptr;
    int updating_ = 0;  // 1 while the dialog writes the angle itself
};
