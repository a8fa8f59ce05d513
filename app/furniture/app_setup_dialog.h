#pragma once
// The environment settings dialog (template 168): four display and
// clipboard options, the undo capacity on a slider counting half megabytes
// up to the physical memory, the material and document folders, and three
// immediate actions: clear the undo buffer, reset every tool setting, and
// put the dialog's own fields back to their defaults. The caller fills the
// fields, runs the dialog and on OK copies them back.
#include <QString>
#include <cstdint>
#include <functional>
#include <string>

#include "ui/tov_dialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class FCustomSimpleSlider;

struct AppSetupFields {
    bool displayHighDither = true;     // "DisplayHighDither"
    bool displayCorrectReduce = true;  // "DdisplayCorrectReduce"
    bool stretchCorrect = true;        // "StretchCorrect"
    bool moveClip = true;              // "MoveClip"
    std::int32_t undoKb = 16 * 1024;   // "UndoMax"
    std::string materialFolder;        // "CD1LoadPath", CP932
    std::string documentFolder;        // "DocLoadSavePath", CP932
};

namespace appsetup {

// The machine's physical memory in bytes (64-bit).
std::uint64_t PhysicalMemoryBytes();
// Slider positions count half megabytes.
int SliderMaximum(std::uint64_t physicalBytes);
int DefaultPosition(std::uint64_t physicalBytes);
int PositionFromKb(std::int32_t kb);
// Never past the 32-bit capacity field.
std::int32_t KbFromPosition(int position);
// "%.2f" of half the position: megabytes.
QString MegabyteText(int position);
// A folder (system path) as the user reads it: real names, '/' between
// them and at the end; and back, with the closing backslash.
QString FolderForEdit(const std::string& systemFolder);
std::string FolderFromEdit(const QString& text);

// The steps of "reset every tool setting", run in this order by RunResetTools.
struct ResetToolsSteps {
    std::function<void()> forgetDialogStates;   // every stored dialog record
    std::function<void()> resetCommandBar;      // CCommandBar::ResetAll
    std::function<void()> resetPrintAdjustment; // offsets 0, scales 100, flags off
    std::function<int()> editMode;              // the current editing mode
    std::function<void(int mode)> setModeButtons;  // layer-mode pane and frame mode
    std::function<void(int mode)> applyMode;       // document, view and command bar
    std::function<void()> showAllLayers;           // status-bar switches checked and applied
};
void RunResetTools(const ResetToolsSteps& steps);

}  // namespace appsetup

class CAppSetupDlg : public CTovDialog {
public:
    // What the dialog asks of the application.
    struct Host {
        std::uint64_t physicalBytes = 0;  // 0: read from the machine
        // A Yes/No question (CP932); Yes answers true.
        std::function<bool(const char* question)> ask;
        // Undo limit 0, every label's undo history emptied, limit restored.
        std::function<void()> clearUndo;
        appsetup::ResetToolsSteps resetTools;
        std::function<std::string()> defaultMaterialFolder, defaultDocumentFolder;
        // Chooses a folder starting at path (CP932); false when cancelled.
        std::function<bool(std::string& path)> chooseFolder;
    };

    CAppSetupDlg(const AppSetupFields& fields, Host host, QWidget* parent = nullptr);
    // The fields as edited (valid after OK; the capacity from the slider).
    const AppSetupFields& Fields() const { return fields_; }

    QCheckBox* Option(int i) const { return options_[static_cast<std::size_t>(i)]; }
    FCustomSimpleSlider* Slider() const { return slider_; }
    QLabel* CapacityText() const { return capacity_; }
    QLineEdit* MaterialEdit() const { return material_; }
    QLineEdit* DocumentEdit() const { return document_; }
    QPushButton* Button(int id) const;

    void accept() override;

protected:
    void OnInitDialog() override;

private:
    // The constructor's steps, top to bottom, then the host's default
    // question and folder choice where the caller gave none.
    void AddOptionRows(QVBoxLayout& top, const AppSetupFields& fields);
    void AddUndoRow(QVBoxLayout& top);
    void AddFolderRows(QVBoxLayout& top, const AppSetupFields& fields);
    void AddButtonRows(QVBoxLayout& top);
    void FillHostDefaults();
    void ChooseInto(QLineEdit* edit);
    void ClearUndo();
    void ResetTools();
    void Defaults();

    AppSetupFields fields_;
    Host host_;
    std::uint64_t physical_ = 0;
    QCheckBox* options_[4] = {};
    FCustomSimpleSlider* slider_ = nullptr;
    QLabel* capacity_ = nullptr;
    QLineEdit* material_ = nullptr;
    QLineEdit* document_ = nullptr;
    QPushButton *chooseMaterial_ = nullptr, *chooseDocument_ = nullptr;
    QPushButton *clearUndo_ = nullptr, *resetTools_ = nullptr, *defaults_ = nullptr;
};
