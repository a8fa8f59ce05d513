/*
 * Builds the environment settings dialog and converts between its widgets and AppSetupFields. The
 * constructor lays out the rows top to bottom and fills in default question and folder-choice
 * callbacks. It then sizes the slider from physical memory, and OnInitDialog repeats that slider
 * setup on each show. Slider positions count 512 KB each. Folders move between the
 * backslash-terminated system form kept in the fields and a '/'-separated form shown in the edits.
 * accept copies every widget back into fields_, while clear-undo and reset-tools act at once
 * through Host callbacks after a Yes.
 */
#include "app/furniture/app_setup_dialog.h"

#include <unistd.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "app/furniture/furniture_texts.h"
#include "ui/controls/custom_slider.h"
#include "ui/qt_text.h"
#include "platform/win_path.h"
#include "ui/window_placement.h"

namespace appsetup {

// Multiplied in 64 bits so machines above 4 GB do not overflow. A failing or non-positive sysconf
// answer gives 0, which makes the slider range 0 to 0.
std::uint64_t PhysicalMemoryBytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES), size = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || size <= 0) return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size);
}

int SliderMaximum(std::uint64_t physicalBytes) {
    // Shifting by 19 divides by 512 KB, so the top position equals all physical memory: 8 GiB is
    // 2^33 >> 19 = 16384 positions, shown as 8192.00 MB.
    return static_cast<int>(std::min<std::uint64_t>(physicalBytes >> 19, INT_MAX));
}

int DefaultPosition(std::uint64_t physicalBytes) {
    // Shifting by 22 gives one position per 4 MB, which is an eighth of physical memory in
    // half-megabyte positions: 8 GiB gives 2048 positions, 1024 MB.
    return static_cast<int>(std::min<std::uint64_t>(physicalBytes >> 22, INT_MAX));
}

// Integer division truncates: 16384 KB gives 32, 700 KB gives 1 (0.50 MB), and negative values
// give 0.
int PositionFromKb(std::int32_t kb) { return std::max(0, kb / 512); }

std::int32_t KbFromPosition(int position) {
    // Widened before multiplying. Positions from 4194304 up would pass INT32_MAX, so they are
    // clamped, and negative positions give 0.
    const std::int64_t kb = static_cast<std::int64_t>(std::max(0, position)) * 512;
    return static_cast<std::int32_t>(std::min<std::int64_t>(kb, INT32_MAX));
}

// Each position is half a megabyte, so 33 shows as "16.50".
QString MegabyteText(int position) { return QString::asprintf("%.2f", position * 0.5); }

QString FolderForEdit(const std::string& systemFolder) {
    // An unset folder stays a blank edit rather than a lone '/'.
    if (systemFolder.empty()) return QString();
    QString shown = QString::fromStdString(platform::SystemPathToDisplay(systemFolder));
    if (!shown.endsWith('/')) shown += '/';
    return shown;
}

std::string FolderFromEdit(const QString& text) {
    const QString trimmed = text.trimmed();
    // Blank or whitespace-only text means no folder, an empty string.
    if (trimmed.isEmpty()) return std::string();
    // A path typed the old way, with backslashes, is taken as it stands.
    std::string folder = trimmed.contains('/') || !trimmed.contains('\\')
                             ? platform::ToSystemPath(trimmed.toStdString())
                             : SystemText(trimmed);
    // The closing backslash is added only when missing, so it is never doubled.
    if (folder.empty() || folder.back() != '\\') folder += '\\';
    return folder;
}

void RunResetTools(const ResetToolsSteps& s) {
    // Every step is optional, and a missing one is skipped. The first three steps run even when
    // the mode check below stops early.
    if (s.forgetDialogStates) s.forgetDialogStates();
    if (s.resetCommandBar) s.resetCommandBar();
    if (s.resetPrintAdjustment) s.resetPrintAdjustment();
    // The start panel keeps its mode.
    if (s.editMode && s.editMode() == 1595) return;
    if (s.setModeButtons) s.setModeButtons(1590);
    if (s.applyMode) s.applyMode(1590);
    if (s.showAllLayers) s.showAllLayers();
    // The mode buttons are set again after applyMode and showAllLayers have run.
    if (s.setModeButtons) s.setModeButtons(1590);
}

}  // namespace appsetup

CAppSetupDlg::CAppSetupDlg(const AppSetupFields& fields, Host host, QWidget* parent)
    : CTovDialog(168, parent), fields_(fields), host_(std::move(host)) {
    namespace T = VQ::Texts;
    // The application's store of dialog positions and settings, unless the
    // caller forgets them its own way.
    if (!host_.resetTools.forgetDialogStates) host_.resetTools.forgetDialogStates = [] { ForgetDialogStates(); };
    setWindowTitle(UiText(T::FurnSetupCaption));
    auto* top = new QVBoxLayout(this);
    AddOptionRows(*top, fields);
    AddUndoRow(*top);
    AddFolderRows(*top, fields);
    AddButtonRows(*top);
    FillHostDefaults();
    // A physicalBytes of 0 from the host means the machine is asked instead.
    physical_ = host_.physicalBytes ? host_.physicalBytes : appsetup::PhysicalMemoryBytes();
    slider_->SetRange(0, appsetup::SliderMaximum(physical_));
    slider_->SetThumbValue(0, appsetup::PositionFromKb(fields_.undoKb));
    // The label is taken from the slider's value rather than from fields_.undoKb, so it shows what
    // the slider holds.
    capacity_->setText(appsetup::MegabyteText(slider_->value[0]));
}

void CAppSetupDlg::AddOptionRows(QVBoxLayout& top, const AppSetupFields& fields) {
    namespace T = VQ::Texts;
    const char* optionTexts[] = {T::FurnSetupHighDither, T::FurnSetupCorrectReduce, T::FurnSetupStretchCorrect,
                                 T::FurnSetupMoveClip};
    const bool values[] = {fields.displayHighDither, fields.displayCorrectReduce, fields.stretchCorrect,
                           fields.moveClip};
    // options_ follows this array order, and accept and Option(i) read it back by the same index.
    // These arrays and accept must change together.
    for (int i = 0; i < 4; ++i) {
        options_[i] = new QCheckBox(UiText(optionTexts[i]), this);
        options_[i]->setChecked(values[i]);
        top.addWidget(options_[i]);
    }
}

void CAppSetupDlg::AddUndoRow(QVBoxLayout& top) {
    namespace T = VQ::Texts;
    auto* undoRow = new QHBoxLayout;
    auto* undoLabel = new QLabel(UiText(T::FurnSetupUndoSize), this);
    slider_ = new FCustomSimpleSlider(this);
    slider_->setMinimumSize(120, 22);
    undoLabel->setBuddy(slider_);
    capacity_ = new QLabel(QStringLiteral("16.00"), this);
    capacity_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    capacity_->setMinimumWidth(60);
    undoRow->addWidget(undoLabel);
    undoRow->addWidget(slider_, 1);
    undoRow->addWidget(capacity_);
    undoRow->addWidget(new QLabel(QStringLiteral("MB"), this));
    top.addLayout(undoRow);
    slider_->SetNotifyHandler([this](const SliderNotifyRecord& n) {
        // Only change notifications update the label, so it tracks the thumb live. Other codes are
        // ignored.
        if (n.code == kSliderChanged) capacity_->setText(appsetup::MegabyteText(n.value[0]));
    });
}

void CAppSetupDlg::AddFolderRows(QVBoxLayout& top, const AppSetupFields& fields) {
    namespace T = VQ::Texts;
    auto* folders = new QGridLayout;
    // edit and choose are references to the member pointers, so each call stores the new widgets
    // in the dialog.
    auto addFolder = [&](int row, const char* label, const std::string& value, QLineEdit*& edit, QPushButton*& choose) {
        auto* text = new QLabel(UiText(label), this);
        edit = new QLineEdit(appsetup::FolderForEdit(value), this);
        text->setBuddy(edit);
        choose = new QPushButton(QStringLiteral("..."), this);
        choose->setFixedWidth(30);
        folders->addWidget(text, row, 0);
        folders->addWidget(edit, row, 1);
        folders->addWidget(choose, row, 2);
        // The click handler keeps its own copy of the pointer, because the outer lambda's
        // reference parameter does not outlive this call.
        QLineEdit* target = edit;
        QObject::connect(choose, &QPushButton::clicked, this, [this, target] { ChooseInto(target); });
    };
    addFolder(0, T::FurnSetupDisc, fields.materialFolder, material_, chooseMaterial_);
    addFolder(1, T::FurnSetupDocument, fields.documentFolder, document_, chooseDocument_);
    top.addLayout(folders);
}

void CAppSetupDlg::AddButtonRows(QVBoxLayout& top) {
    namespace T = VQ::Texts;
    auto* actions = new QHBoxLayout;
    clearUndo_ = new QPushButton(UiText(T::FurnSetupClearUndo), this);
    resetTools_ = new QPushButton(UiText(T::FurnSetupResetTools), this);
    defaults_ = new QPushButton(UiText(T::FurnSetupDefaults), this);
    for (QPushButton* b : {clearUndo_, resetTools_, defaults_}) {
        // Without this, a focused action button would take Enter as the default button in a
        // QDialog. Clearing it keeps Enter on OK.
        b->setAutoDefault(false);
        actions->addWidget(b);
    }
    top.addLayout(actions);
    QObject::connect(clearUndo_, &QPushButton::clicked, this, [this] { ClearUndo(); });
    QObject::connect(resetTools_, &QPushButton::clicked, this, [this] { ResetTools(); });
    QObject::connect(defaults_, &QPushButton::clicked, this, [this] { Defaults(); });

    auto* endRow = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(UiText(T::FurnSetupCancel), this);
    ok->setDefault(true);
    // The object names let code find OK and Cancel with findChild.
    ok->setObjectName("ok");
    cancel->setObjectName("cancel");
    endRow->addStretch(1);
    endRow->addWidget(ok);
    endRow->addWidget(cancel);
    top.addLayout(endRow);
    QObject::connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CAppSetupDlg::FillHostDefaults() {
    // Callbacks the caller gave are kept. Only missing ones get these Qt versions, and any answer
    // but Yes is false.
    if (!host_.ask) {
        host_.ask = [this](const char* question) {
            return QMessageBox::question(this, windowTitle(), UiText(question)) == QMessageBox::Yes;
        };
    }
    if (!host_.chooseFolder) {
        host_.chooseFolder = [this](std::string& path) {
            const QString chosen = QFileDialog::getExistingDirectory(
                this, UiText(VQ::Texts::FurnSetupChooseFolder),
                QString::fromStdString(platform::ToRealPath(path).value_or(std::string())));
            // Cancelling returns an empty string, so the path is left untouched.
            if (chosen.isEmpty()) return false;
            path = platform::ToSystemPath(chosen.toStdString());
            return true;
        };
    }
}

// Only the slider and its label are reset here. The checkboxes and folder edits keep whatever they
// last held.
void CAppSetupDlg::OnInitDialog() {
    // The fields as given, each time the dialog shows.
    slider_->SetRange(0, appsetup::SliderMaximum(physical_));
    slider_->SetThumbValue(0, appsetup::PositionFromKb(fields_.undoKb));
    capacity_->setText(appsetup::MegabyteText(slider_->value[0]));
}

QPushButton* CAppSetupDlg::Button(int id) const {
    // Unknown ids give nullptr.
    switch (id) {
    case 1360: return chooseMaterial_;
    case 1378: return chooseDocument_;
    case 1353: return clearUndo_;
    case 1362: return resetTools_;
    case 1363: return defaults_;
    default: return nullptr;
    }
}

void CAppSetupDlg::ChooseInto(QLineEdit* edit) {
    // The edit's current text, in system form, becomes the picker's starting folder.
    std::string path = appsetup::FolderFromEdit(edit->text());
    // If there is no picker or the user cancels, the edit keeps its text.
    if (!host_.chooseFolder || !host_.chooseFolder(path)) return;
    // Folders always end with a separator.
    if (path.empty() || path.back() != '\\') path += '\\';
    edit->setText(appsetup::FolderForEdit(path));
}

void CAppSetupDlg::ClearUndo() {
    // FillHostDefaults guarantees that ask is set. A No leaves the undo history alone, and
    // clearUndo itself is optional.
    if (!host_.ask(VQ::Texts::FurnSetupAskClearUndo)) return;
    if (host_.clearUndo) host_.clearUndo();
}

void CAppSetupDlg::ResetTools() {
    if (!host_.ask(VQ::Texts::FurnSetupAskResetTools)) return;
    // The steps run in RunResetTools' order, and only after a Yes.
    appsetup::RunResetTools(host_.resetTools);
}

void CAppSetupDlg::Defaults() {
    // Only widgets change here; nothing reaches fields_ until accept. A folder is reset only when
    // the host supplies a default for it.
    for (QCheckBox* option : options_) option->setChecked(true);
    if (host_.defaultMaterialFolder) material_->setText(appsetup::FolderForEdit(host_.defaultMaterialFolder()));
    if (host_.defaultDocumentFolder) document_->setText(appsetup::FolderForEdit(host_.defaultDocumentFolder()));
    // The slider goes to an eighth of physical memory, through DefaultPosition.
    slider_->SetThumbValue(0, appsetup::DefaultPosition(physical_));
    capacity_->setText(appsetup::MegabyteText(slider_->value[0]));
}

void CAppSetupDlg::accept() {
    // Every widget is copied back before the base accept, so Fields() is complete once the dialog
    // returns.
    fields_.displayHighDither = options_[0]->isChecked();
    fields_.displayCorrectReduce = options_[1]->isChecked();
    fields_.stretchCorrect = options_[2]->isChecked();
    fields_.moveClip = options_[3]->isChecked();
    // For example, position 32 gives 16384 KB.
    fields_.undoKb = appsetup::KbFromPosition(slider_->value[0]);
    // A blank folder edit stores an empty folder string.
    fields_.materialFolder = appsetup::FolderFromEdit(material_->text());
    fields_.documentFolder = appsetup::FolderFromEdit(document_->text());
    CTovDialog::accept();
}
