/*
 * Builds the tag-list dialog at fixed geometry, registering anchors with the resize base, and
 * drives an mp3_info model. Browse sets m_folder, Read Folder has the model read the tags, and
 * each checkbox flips the model's shown flag; the last two then rebuild the columns and rows.
 * Column widths are read back into the model before every rebuild and in done, so a user's
 * resizing survives column reassignment and the stored record. Accept composes the model's text
 * only while OK is enabled.
 */
#include "files/mp3_info_dialog.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QSizeGrip>
#include <QTreeWidget>

#include "files/insert_texts.h"
#include "platform/win_path.h"
#include "ui/controls/small_controls.h"
#include "ui/qt_text.h"

namespace mp3_info_dialog {

namespace T = VQ::Texts;

// Indexed by field number, in the same order as mp3_info::kCheckIds.
constexpr const char* kCheckTexts[mp3_info::kFieldCount] = {T::Mp3CheckTitle, T::Mp3CheckArtist, T::Mp3CheckAlbum,
                                                            T::Mp3CheckYear,  T::Mp3CheckComment, T::Mp3CheckGenre};
constexpr const char* kColumnTexts[mp3_info::kFieldCount] = {T::Mp3ColumnTitle, T::Mp3ColumnArtist,
                                                             T::Mp3ColumnAlbum, T::Mp3ColumnYear,
                                                             T::Mp3ColumnComment, T::Mp3ColumnGenre};

// Names the widget with its numeric id and returns it, so it can be created, named and stored in
// one expression.
template <class W>
W* Mp3Named(W* widget, int id) {
    widget->setObjectName(QString::number(id));
    return widget;
}

// The folder part of a system path, ending in a backslash.
std::string FolderWithBackslash(const std::string& path) {
    // An empty path or one already ending in a separator stays unchanged. Otherwise a backslash is
    // appended, so "C:\Music" becomes "C:\Music\".
    if (path.empty() || platform::EndsWithSeparator(path)) return path;
    return path + "\\";
}

}  // namespace mp3_info_dialog

using mp3_info_dialog::Mp3Named;

CId3Dialog::CId3Dialog(QWidget* parent) : FResizeDialog(kDialogId, parent) {
    namespace T = VQ::Texts;
    setWindowTitle(UiText(T::Mp3DialogTitle));
    resize(560, 380);
    auto* folder = Mp3Named(new QLabel(UiText(T::Mp3Folder), this), kFolderStatic);
    folder->setGeometry(10, 13, 44, 20);
    folderEdit_ = Mp3Named(new QLineEdit(this), kFolderEdit);
    folderEdit_->setReadOnly(true);
    folderEdit_->setGeometry(56, 11, 262, 24);
    auto* browse = Mp3Named(new QPushButton(UiText(T::Mp3Browse), this), kBrowse);
    browse->setGeometry(324, 10, 80, 26);
    auto* read = Mp3Named(new QPushButton(UiText(T::Mp3ReadFolder), this), kReadFolder);
    read->setGeometry(410, 10, 140, 26);
    auto* line = Mp3Named(new QFrame(this), kLine);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(10, 42, 540, 4);
    list_ = Mp3Named(new QTreeWidget(this), kTagList);
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setGeometry(10, 52, 400, 284);
    auto* group = Mp3Named(new QGroupBox(UiText(T::Mp3FieldGroup), this), kGroup);
    group->setGeometry(418, 52, 132, 184);
    for (int f = 0; f < mp3_info::kFieldCount; ++f) {
        checks_[f] = Mp3Named(new QCheckBox(UiText(mp3_info_dialog::kCheckTexts[f]), this), mp3_info::kCheckIds[f]);
        checks_[f]->setGeometry(430, 76 + 26 * f, 116, 22);
        // The lambda captures the field index, so one handler serves every checkbox.
        connect(checks_[f], &QCheckBox::clicked, this, [this, f] { OnFieldClicked(f); });
    }
    ok_ = Mp3Named(new QPushButton(UiText(T::InsertOk), this), 1);
    ok_->setGeometry(380, 344, 80, 26);
    ok_->setDefault(true);
    auto* cancel = Mp3Named(new QPushButton(UiText(T::InsertCancel), this), 2);
    cancel->setGeometry(466, 344, 80, 26);
    auto* grip = Mp3Named(new QSizeGrip(this), kSizeGrip);
    grip->setGeometry(546, 366, 14, 14);
    connect(browse, &QPushButton::clicked, this, &CId3Dialog::OnBrowse);
    connect(read, &QPushButton::clicked, this, &CId3Dialog::OnReadFolder);
    connect(ok_, &QPushButton::clicked, this, &CId3Dialog::accept);
    connect(cancel, &QPushButton::clicked, this, &CId3Dialog::reject);

    AddAnchor(folder, 5);
    AddAnchor(folderEdit_, 7);
    AddAnchor(browse, 6);
    AddAnchor(read, 6);
    AddAnchor(line, 7);
    AddAnchor(list_, 15);
    AddAnchor(group, 6);
    for (QCheckBox* check : checks_) AddAnchor(check, 6);
    AddAnchor(ok_, 10);
    AddAnchor(cancel, 10);
    AddAnchor(grip, 10);
}

void CId3Dialog::OnInitDialog() {
    // The base applies the record's size unless it is smaller than the dialog.
    SetStoredSize(model.width, model.height);
    folderEdit_->setText(QString::fromStdString(platform::SystemPathToDisplay(m_folder)));
    for (int f = 0; f < mp3_info::kFieldCount; ++f)
        checks_[f]->setChecked(model.shown[static_cast<std::size_t>(f)] != 0);
    RebuildList();
}

void CId3Dialog::TakeColumnWidths() {
    for (int f = 0; f < mp3_info::kFieldCount; ++f) {
        const auto i = static_cast<std::size_t>(f);
        // Only shown fields whose column exists in the current list are read. Hidden fields keep
        // their last width.
        if (model.shown[i] && model.columns[i] >= 0 && model.columns[i] < list_->columnCount())
            model.widths[i] = list_->columnWidth(model.columns[i]);
    }
}

void CId3Dialog::RebuildList() {
    list_->clear();
    // The widths are taken while the old columns still exist, before AssignColumns reorders them.
    TakeColumnWidths();
    const std::vector<int> order = model.AssignColumns();
    list_->setColumnCount(static_cast<int>(order.size()));
    QStringList titles;
    for (int f : order) titles << UiText(mp3_info_dialog::kColumnTexts[f]);
    list_->setHeaderLabels(titles);
    for (std::size_t c = 0; c < order.size(); ++c) {
        list_->setColumnWidth(static_cast<int>(c), model.widths[static_cast<std::size_t>(order[c])]);
        // The year is right-aligned in both the header and every row.
        if (order[c] == mp3_info::kYear) list_->headerItem()->setTextAlignment(static_cast<int>(c), Qt::AlignRight);
    }
    // With no field shown, the header is hidden.
    list_->header()->setVisible(!order.empty());
    ok_->setEnabled(model.OkEnabled());
    for (const auto& tag : model.tags) {
        auto* row = new QTreeWidgetItem(list_);
        for (std::size_t c = 0; c < order.size(); ++c) {
            row->setText(static_cast<int>(c), UiText(mp3_info::Model::CellText(*tag, order[c])));
            if (order[c] == mp3_info::kYear) row->setTextAlignment(static_cast<int>(c), Qt::AlignRight);
        }
    }
}

void CId3Dialog::OnFieldClicked(int field) {
    TakeColumnWidths();
    // The widths were read while this field was still shown, so a column being hidden keeps its
    // width. The TakeColumnWidths inside RebuildList would skip it.
    model.shown[static_cast<std::size_t>(field)] = checks_[field]->isChecked() ? 1 : 0;
    RebuildList();
}

void CId3Dialog::OnBrowse() {
    std::string chosen;
    // A chooseFolder callback, when set, replaces the folder dialog, and a false result cancels.
    if (chooseFolder) {
        if (!chooseFolder(chosen)) return;
    } else {
        // If the folder has no real path, the dialog opens without a start folder.
        const std::optional<std::string> start = platform::ToRealPath(m_folder);
        const QString folder = CDirSelectDlg::ChooseFolder(this, UiText(VQ::Texts::Mp3BrowseTitle),
                                                           start ? QString::fromStdString(*start) : QString());
        // An empty result means the dialog was cancelled, and the folder stays as it was.
        if (folder.isEmpty()) return;
        chosen = platform::ToSystemPath(folder.toStdString());
    }
    m_folder = mp3_info_dialog::FolderWithBackslash(chosen);
    folderEdit_->setText(QString::fromStdString(platform::SystemPathToDisplay(m_folder)));
}

void CId3Dialog::OnReadFolder() {
    model.ReadFolder(m_folder);
    RebuildList();
}

void CId3Dialog::accept() {
    // Blocks the default button and direct calls while the model leaves OK disabled.
    if (!ok_->isEnabled()) return;
    m_text = model.ComposeText();
    FResizeDialog::accept();
}

void CId3Dialog::done(int result) {
    // The size and widths go into the record before the base stores it.
    model.width = width();
    model.height = height();
    // Reads the final widths of the shown columns.
    TakeColumnWidths();
    FResizeDialog::done(result);
}
