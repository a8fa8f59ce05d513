#pragma once
// The two- and four-colour gradation editors the Insert menu's commands run
// (dialogs 370 and 372). The command sets the kind (two colours only), the
// label's size and the folders, runs the dialog and on OK renders the picture
// with Gradation(): SetSize(side, side) then ColorAt for every pixel.
#include <QPoint>
#include <cstdint>

#include "dialogs/gradation_editor.h"
#include "generators/folder_pair.h"
#include "ui/tov_dialog.h"

class QCheckBox;
class QKeyEvent;
class QComboBox;
class QLineEdit;
class QScrollBar;
class FCustomSimpleSlider;
class QWidget;

namespace gradation_dlgs {
class PreviewView;
class SwatchView;
class ListView;
}  // namespace gradation_dlgs

// Runs the colour choice for a swatch; true with the chosen colour, false
// (colour unchanged) when cancelled. Tests install their own.
using GradationColourChooser = bool (*)(VQ::GradColor16& colour, QWidget* parent);
void SetGradationColourChooser(GradationColourChooser chooser);

// What both editors share: preview, swatches, list and its menu.
class GradationDlgBase : public CTovDialog {
public:
    enum Control {
        kPreview = 3385, kList = 3412, kListScroll = 3413, kShowDocSize = 3410, kReset = 3381, kFile = 3382,
        kMenuDelete = 3612, kMenuReset = 3613
    };

    std::int32_t documentWidth = 500, documentHeight = 500;
    // Stores copies of both folders (an empty one stands for the program's).
    void SetFolders(VQ::FolderPair folders);
    // The renderer the command draws the picture with after OK.
    VQ::ToolGradation& Gradation() { return model_.renderer; }
    VQ::GradationEditorModel& Model() { return model_; }

    // The list's first shown row.
    int FirstRow() const;
    void ScrollListTo(int row);
    // The list's context-menu commands.
    void DeleteSelectedEntry();
    void ResetList();
    void RegisterCurrent();
    // The file button: saves the list under a name or loads one in its place.
    void LoadOrSaveFile();
    void PickStopColour(int k);
    // Runs the colour choice; true with the chosen colour.
    bool ChooseColour(VQ::GradColor16& colour);
    // Takes the entry under a point of the list control into the editor.
    void SelectEntryAt(QPoint inList);
    // Repaints preview, swatches and list after a change of the model.
    void RefreshAll();
    // The preview with the label's frame, then the swatches.
    void RefreshPreview();
    void DrawSwatches();
    void DrawList();

protected:
    GradationDlgBase(std::int32_t id, VQ::GradationEditorModel& model, QWidget* parent);
    void BuildShared(int listHeight, int scrollMax);
    VQ::GradationListModel::Asker Asker();
    virtual void OnEntryTaken() {}

    VQ::GradationEditorModel& model_;
    gradation_dlgs::PreviewView* preview_ = nullptr;
    gradation_dlgs::ListView* list_ = nullptr;
    QScrollBar* scroll_ = nullptr;
    QCheckBox* showDocSize_ = nullptr;
    std::vector<gradation_dlgs::SwatchView*> swatches_;

    friend class gradation_dlgs::ListView;
};

class ToolGradation2Dlg : public GradationDlgBase {
public:
    enum Control {
        kFirstSwatch = 3938, kSecondSwatch = 3939, kSwap = 3937, kRegister = 3930, kLabel1 = 3931, kEdit1 = 3932,
        kSlider1 = 3933, kLabel2 = 3934, kEdit2 = 3935, kSlider2 = 3936
    };
    static constexpr std::int32_t kDialogId = 370;
    static constexpr std::uint32_t kHelpContext = 131446;  // + kind

    explicit ToolGradation2Dlg(QWidget* parent = nullptr);

    std::int32_t kind = 0;  // 0 spiral, 1 reversed spiral, 2 circle, 3 sine curve
    VQ::Gradation2Model& Model2() { return model2_; }
    // The swap button: the two colours change places.
    void SwapColours();
    // F1 opens the topic of the kind being edited.
    std::uint32_t HelpContextId() const override {
        return kHelpContext + static_cast<std::uint32_t>(model2_.kind);
    }

protected:
    void OnInitDialog() override;
    void OnEntryTaken() override { SetupKindControls(); }

private:
    void SetupKindControls();
    void OnEditChanged(int which);
    void OnSlider(int which, int position, bool released);

    VQ::Gradation2Model model2_;
    QLineEdit* edits_[2] = {};
    FCustomSimpleSlider* sliders_[2] = {};
    QWidget* labels_[2] = {};
    int updating_ = 0;
    int step_ = 1;
};

class ToolGradation4Dlg : public GradationDlgBase {
public:
    enum Control {
        kTopLeft = 3941, kTopRight = 3944, kBottomLeft = 3945, kBottomRight = 3946, kModel = 3943,
        kRegister = 3956, kFlipVertical = 3947, kFlipHorizontal = 3948, kTurnAnticlockwise = 3949,
        kTurnClockwise = 3950, kHalfTurn = 3951, kSwapTop = 3952, kSwapLeft = 3953, kSwapRight = 3954,
        kSwapBottom = 3955
    };
    static constexpr std::int32_t kDialogId = 372;

    explicit ToolGradation4Dlg(QWidget* parent = nullptr);
    VQ::Gradation4Model& Model4() { return model4_; }

protected:
    void OnInitDialog() override;
    void OnEntryTaken() override;

private:
    VQ::Gradation4Model model4_;
    QComboBox* combo_ = nullptr;
};
