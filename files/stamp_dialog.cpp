/*
 * Builds the stamp picker: a sub-folder list sits to the left of the shared file-select frame, and
 * the frame's thumbnail list shows the pictures of the chosen sub-folder. OnInitDialog reads the
 * sub-folders of stampFolder into that list and limits the frame to StampExtensions. Each row
 * change shows the matching folder in the frame. accept copies the frame's selected paths into the
 * results and keeps only one unless multipleSelection is set.
 */
#include "files/stamp_dialog.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>

#include "document/image_access.h"
#include "files/insert_texts.h"
#include "platform/cp932.h"
#include "platform/win_path.h"
#include "ui/qt_text.h"

namespace stamp_dialog {

// There is no folder row and no placement bar, and the thumbnail list allows several items to be
// selected at once.
file_select::FileSelectFrame::Options StampFrameOptions() {
    file_select::FileSelectFrame::Options options;
    options.folderRow = false;
    options.placementBar = false;
    options.multiSelect = true;
    return options;
}

// Lower-cases byte by byte; the unsigned char cast keeps bytes above 127, such as CP932 lead
// bytes, from reaching tolower as negative values.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace stamp_dialog

CFileSelectDlg5::CFileSelectDlg5(QWidget* parent)
    : file_select::FileDialogBase(kDialogId, VQ::Texts::StampTitle, stamp_dialog::StampFrameOptions(), parent),
      title(VQ::Texts::StampTitle) {
    // The sub-folders on the left of the thumbnails; no preview.
    Column()->removeWidget(frame_);
    // The frame is taken out of the column and added again beside the sub-folder list; that row
    // takes the column's first slot with stretch 1.
    auto* row = new QHBoxLayout();
    subfolders_ = new QListWidget(this);
    subfolders_->setObjectName(QString::number(kSubfolders));
    subfolders_->setMaximumWidth(160);
    row->addWidget(subfolders_);
    row->addWidget(frame_, 1);
    Column()->insertLayout(0, row, 1);
    frame_->HidePreview();
    AddButtons(false, VQ::Texts::InsertFinish);
    connect(subfolders_, &QListWidget::currentRowChanged, this, [this] { OnSubfolder(); });
    // OK follows each pick: it is enabled only when an item was picked (-1 is empty space) and the
    // file model now holds a chosen path.
    frame_->onPick = [this](int index) { ok_->setEnabled(index >= 0 && !frame_->Files().ChosenPath().empty()); };
    resize(600, 420);
}

std::vector<std::string> CFileSelectDlg5::StampExtensions() {
    FStringArray all;
    FImageAccess::GetImageExtensions(all, kImageFormatAll);
    std::vector<std::string> out;
    for (const std::string& e : all) {
        const std::string lower = stamp_dialog::Lower(e);
        if (lower != ".vls" && lower != ".vlb" && lower != ".vla") out.push_back(lower);
    }
    return out;
}

void CFileSelectDlg5::OnInitDialog() {
    file_select::FileDialogBase::OnInitDialog();
    setWindowTitle(UiText(title));
    frame_->List()->SetMultiSelect(multipleSelection);
    frame_->List()->UpdateThumbnailLayout();
    ok_->setEnabled(!frame_->Files().ChosenPath().empty());
    std::string base = stampFolder;
    if (!base.empty() && !platform::EndsWithSeparator(base)) base += "\\";
    stampFolder = base;
    frame_->Files().SetExtensions(StampExtensions());
    // The blocker lasts to the end of the method, so neither clearing, adding rows nor
    // setCurrentRow(0) triggers OnSubfolder; that is why OnSubfolder is called explicitly below.
    const QSignalBlocker block(subfolders_);
    subfolders_->clear();
    for (const platform::FolderEntry& entry : platform::ListFolder(base)) {
        if (!entry.isFolder) continue;
        const QString shown = QString::fromStdString(platform::SystemPathToDisplay(entry.name));
        auto* item = new QListWidgetItem(shown, subfolders_);
        // The raw system-path name is kept in UserRole for OnSubfolder to join; the row shows only
        // its display form.
        item->setData(Qt::UserRole, QByteArray::fromStdString(entry.name));
    }
    subfolders_->setEnabled(subfolders_->count() > 0);
    if (subfolders_->count() > 0) {
        subfolders_->setCurrentRow(0);
        OnSubfolder();
    } else {
        // When there are no sub-folders, the stamp folder itself is listed.
        frame_->ShowFolder(base);
    }
    subfolders_->setFocus();
}

void CFileSelectDlg5::OnSubfolder() {
    QListWidgetItem* item = subfolders_->currentItem();
    if (!item) return;
    // The chosen path and OK stay as they are.
    frame_->ShowFolder(platform::JoinPath(stampFolder, item->data(Qt::UserRole).toByteArray().toStdString()) + "\\");
}

void CFileSelectDlg5::accept() {
    results_ = frame_->SelectedPaths();
    if (!multipleSelection && results_.size() > 1) results_.resize(1);
    file_select::FileDialogBase::accept();
}
