#include "files/file_select_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstring>

#include "document/image_access.h"
#include "document/image_buffer.h"
#include "document/label_files.h"
#include "document/label_sheet_shell.h"
#include "engine/core/err.h"
#include "engine/layers/geometry/document_operations.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "files/file_select_texts.h"
#include "platform/win_path.h"
#include "ui/qt_text.h"

namespace file_select {

void TurnTree(VQ::FBitmap* tree, int quarterTurns) {
    if (!tree || quarterTurns % 4 == 0) return;
    try {
        delete VQ::RotateDocument(tree, quarterTurns, true, true, false, nullptr);
    } catch (VQ::Err) {
        // The tree keeps its orientation when the turn cannot be made.
    }
}

namespace {

QPushButton* MakePush(QWidget* parent, int id, const char* text) {
    auto* b = new QPushButton(UiText(text), parent);
    b->setObjectName(QString::number(id));
    return b;
}

// Fills the list with the sub-folders of base and answers the folder to
// show: base + the first name, or base itself without sub-folders.
std::string FillSubfolderList(QListWidget* list, const std::string& base) {
    const QSignalBlocker block(list);
    list->clear();
    std::vector<std::string> names;
    for (const platform::FolderEntry& entry : platform::ListFolder(base))
        if (entry.isFolder) names.push_back(entry.name);
    for (const std::string& n : names) {
        auto* item = new QListWidgetItem(QString::fromStdString(platform::SystemPathToDisplay(n)), list);
        item->setData(Qt::UserRole, QByteArray::fromStdString(n));
    }
    list->setEnabled(!names.empty());
    if (names.empty()) return base;
    list->setCurrentRow(0);
    return platform::JoinPath(base, names.front()) + "\\";
}

std::string SubfolderOf(QListWidget* list, const std::string& base) {
    QListWidgetItem* item = list->currentItem();
    if (!item) return base;
    return platform::JoinPath(base, item->data(Qt::UserRole).toByteArray().toStdString()) + "\\";
}

// A picture that is not a root is wrapped into one of its size.
VQ::FBitmap* AsRoot(VQ::FBitmap* picture) {
    if (!picture || dynamic_cast<VQ::FBitmapRoot*>(picture)) return picture;
    VQ::FBitmapRoot* root = VQ::NewRootLayer(picture->width, picture->height);
    root->AddChild(picture, false);
    return root;
}

std::vector<std::string> PictureExtensions() {
    FStringArray all;
    FImageAccess::GetImageExtensions(all, kImageFormatVqf | kImageFormatOther);
    std::vector<std::string> out;
    for (const std::string& e : all)
        if (e != ".vls" && e != ".vlb" && e != ".vla") out.push_back(e);
    if (out.empty()) out = {".vqf", ".png", ".jpg", ".jpeg", ".bmp", ".tif", ".tiff"};
    return out;
}

void HideBarButton(FileSelectFrame& frame, int id) {
    if (QWidget* w = frame.findChild<QWidget*>(QString::number(id))) w->hide();
}

}  // namespace

// ---- FileDialogBase -----------------------------------------------------------------

FileDialogBase::FileDialogBase(std::int32_t templateId, const char* title, const FileSelectFrame::Options& options,
                               QWidget* parent)
    : CTovDialog(templateId, parent) {
    setWindowTitle(UiText(title));
    column_ = new QVBoxLayout(this);
    frame_ = new FileSelectFrame(options, this);
    column_->addWidget(frame_, 1);
    resize(720, 460);
}

bool FileDialogBase::RestoreSettings(const std::uint8_t* data, std::int32_t size) {
    if (size != 8 || !data) return false;
    std::memcpy(&storedWidth_, data, 4);
    std::memcpy(&storedHeight_, data + 4, 4);
    return true;
}

bool FileDialogBase::StoreSettings(std::uint8_t* buffer, std::int32_t size) {
    if (size != 8 || !buffer) return false;
    std::memcpy(buffer, &storedWidth_, 4);
    std::memcpy(buffer + 4, &storedHeight_, 4);
    return true;
}

void FileDialogBase::OnInitDialog() {
    initialSize_ = size();
    if (storedWidth_ >= initialSize_.width() && storedHeight_ >= initialSize_.height())
        resize(storedWidth_, storedHeight_);
    frame_->Placement().SetFrame(frameWidth, frameHeight);
}

void FileDialogBase::done(int result) {
    storedWidth_ = width();
    storedHeight_ = height();
    CTovDialog::done(result);
}

void FileDialogBase::AddButtons(bool paged, const char* okText, int nextId, int backId) {
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    if (paged) {
        back_ = MakePush(this, backId, VQ::Texts::FsBack);
        next_ = MakePush(this, nextId, VQ::Texts::FsNext);
        row->addWidget(back_);
        row->addWidget(next_);
    }
    ok_ = MakePush(this, 1, okText);
    ok_->setDefault(true);
    auto* cancel = MakePush(this, 2, VQ::Texts::FsCancel);
    row->addWidget(ok_);
    row->addWidget(cancel);
    column_->addLayout(row);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void FileDialogBase::ShowInPreview(VQ::FBitmap* tree) {
    frame_->Placement().SetFrame(frameWidth, frameHeight);
    frame_->SetPreview(TreeImage(tree, 512), tree ? tree->width : 0, tree ? tree->height : 0);
}

// ---- CFileSelectDlg1 ----------------------------------------------------------------

CFileSelectDlg1::CFileSelectDlg1(QWidget* parent)
    : FileDialogBase(160, VQ::Texts::FsTitleBackground, FileSelectFrame::Options{}, parent) {
    auto* kinds = new QHBoxLayout();
    auto* label = new QLabel(UiText(VQ::Texts::FsBackKind), this);
    label->setObjectName(QStringLiteral("1345"));
    kinds->addWidget(label);
    const struct {
        int id;
        const char* text;
        const char* folder;
    } kindButtons[3] = {{kPhoto, VQ::Texts::FsPhoto, "Photo\\"},
                        {kTexture, VQ::Texts::FsTexture, "Texture\\"},
                        {kTile, VQ::Texts::FsTile, "Tile\\"}};
    for (const auto& k : kindButtons) {
        QPushButton* b = MakePush(this, k.id, k.text);
        const char* folder = k.folder;
        connect(b, &QPushButton::clicked, this, [this, folder] { ChooseKind(folder); });
        kinds->addWidget(b);
    }
    kinds->addStretch(1);
    subfolders_ = new QListWidget(this);
    subfolders_->setObjectName(QString::number(kSubfolders));
    subfolders_->setMaximumHeight(70);
    Column()->insertLayout(0, kinds);
    Column()->insertWidget(1, subfolders_);
    AddButtons(true, VQ::Texts::FsFinish);
    connect(subfolders_, &QListWidget::currentRowChanged, this, [this](int) {
        ShowFolder(SubfolderOf(subfolders_, baseFolder));
    });
    connect(next_, &QPushButton::clicked, this, [this] { ShowPage(1); });
    connect(back_, &QPushButton::clicked, this, [this] { ShowPage(0); });
    frame_->onPick = [this](int) { next_->setEnabled(!frame_->Files().ChosenPath().empty()); };
    frame_->onBrowsed = [this](const std::string& folder) {
        subfolders_->clear();
        subfolders_->setEnabled(false);
        baseFolder = folder;
        materialFlag = false;
        frame_->Files().ClearChosen();
        next_->setEnabled(false);
    };
    frame_->onTurn = [this](bool checked) {
        if (!picture_) return;
        TurnTree(picture_, checked ? 3 : 1);
        frame_->Placement().Turn();
        frame_->Preview()->SetImage(TreeImage(picture_, 512));
    };
}

CFileSelectDlg1::~CFileSelectDlg1() { delete picture_; }

VQ::FBitmap* CFileSelectDlg1::TakePicture() {
    VQ::FBitmap* p = picture_;
    picture_ = nullptr;
    return p;
}

void CFileSelectDlg1::OnInitDialog() {
    FileDialogBase::OnInitDialog();
    frame_->Placement().SetFit(Fit::Just);
    frame_->SyncButtons();
    frame_->Files().SetExtensions(PictureExtensions());
    if (materialFlag) {
        FillSubfolders(baseFolder);
    } else {
        subfolders_->clear();
        subfolders_->setEnabled(false);
        ShowFolder(baseFolder);
    }
    ShowPage(0);
    subfolders_->setFocus();
}

void CFileSelectDlg1::FillSubfolders(const std::string& base) { ShowFolder(FillSubfolderList(subfolders_, base)); }

void CFileSelectDlg1::ShowFolder(const std::string& folder) {
    if (folder == frame_->Files().Folder() && frame_->List()->count() == frame_->Files().Count()) return;
    frame_->Files().ClearChosen();
    frame_->ShowFolder(folder);
    if (next_) next_->setEnabled(false);
}

void CFileSelectDlg1::ChooseKind(const char* kindFolder) {
    baseFolder = materialFolder + kindFolder;
    materialFlag = true;
    FillSubfolders(baseFolder);
}

void CFileSelectDlg1::ShowPage(int page) {
    page_ = page == 1 ? 1 : 0;
    const bool second = page_ == 1;
    const bool chosen = !frame_->Files().ChosenPath().empty();
    for (int id : {1345, int(kPhoto), int(kTexture), int(kTile), int(kSubfolders), int(kFolderLabel),
                   int(kFolderEdit), int(kBrowse)})
        if (QWidget* w = findChild<QWidget*>(QString::number(id))) w->setVisible(!second);
    frame_->List()->setVisible(!second);
    frame_->Preview()->setVisible(second);
    frame_->PlacementBar()->setVisible(second);
    next_->setVisible(!second);
    next_->setEnabled(!second && chosen);
    back_->setVisible(second);
    ok_->setVisible(second);
    ok_->setEnabled(second && chosen);
    delete picture_;
    picture_ = nullptr;
    if (second) {
        WaitCursor wait;
        picture_ = LoadPictureFile(frame_->Files().ChosenPath(), false);
        if (picture_ && findChild<QToolButton*>(QString::number(kTurn))->isChecked()) TurnTree(picture_, 3);
        ShowInPreview(picture_);
        ok_->setFocus();
    } else {
        ShowInPreview(nullptr);
        next_->setFocus();
    }
}

void CFileSelectDlg1::accept() {
    source_ = frame_->Placement().SourceRect();
    picture_ = AsRoot(picture_);
    FileDialogBase::accept();
}

void CFileSelectDlg1::reject() {
    delete picture_;
    picture_ = nullptr;
    FileDialogBase::reject();
}

// ---- CFileSelectDlg2 ----------------------------------------------------------------

CFileSelectDlg2::CFileSelectDlg2(QWidget* parent)
    : FileDialogBase(164, VQ::Texts::FsTitleFrame,
                     FileSelectFrame::Options{.folderRow = false, .placementBar = true, .freeFit = false}, parent) {
    subfolders_ = new QListWidget(this);
    subfolders_->setObjectName(QString::number(kSubfolders));
    subfolders_->setMaximumHeight(70);
    Column()->insertWidget(0, subfolders_);
    AddButtons(true, VQ::Texts::FsFinish);
    for (int id : {int(kMoveLeft), int(kMoveUp), int(kMoveRight), int(kMoveDown)}) HideBarButton(*frame_, id);
    // Two push buttons turn the frame each way.
    auto* turn = frame_->findChild<QToolButton*>(QString::number(kTurn));
    turn->setCheckable(false);
    turnRight_ = new QToolButton(frame_->PlacementBar());
    turnRight_->setObjectName(QString::number(kTurnRight));
    turnRight_->setText(UiText(VQ::Texts::FsTurnRight));
    turnRight_->setToolTip(UiText(VQ::Texts::FsTurnRight));
    static_cast<QHBoxLayout*>(frame_->PlacementBar()->layout())->insertWidget(5, turnRight_);
    frame_->onTurn = [this](bool) { TurnPicture(3); };
    connect(turnRight_, &QToolButton::clicked, this, [this] { TurnPicture(1); });
    connect(subfolders_, &QListWidget::currentRowChanged, this, [this](int) {
        frame_->Files().ClearChosen();
        frame_->ShowFolder(SubfolderOf(subfolders_, frameFolder));
        next_->setEnabled(false);
    });
    connect(next_, &QPushButton::clicked, this, [this] { ShowPage(1); });
    connect(back_, &QPushButton::clicked, this, [this] { ShowPage(0); });
    frame_->onPick = [this](int) { next_->setEnabled(!frame_->Files().ChosenPath().empty()); };
}

CFileSelectDlg2::~CFileSelectDlg2() { delete picture_; }

VQ::FBitmap* CFileSelectDlg2::TakePicture() {
    VQ::FBitmap* p = picture_;
    picture_ = nullptr;
    return p;
}

void CFileSelectDlg2::OnInitDialog() {
    FileDialogBase::OnInitDialog();
    frame_->Placement().SetFit(Fit::Just);
    frame_->SyncButtons();
    frame_->Files().SetExtensions({".vqf"});
    frame_->ShowFolder(FillSubfolderList(subfolders_, frameFolder));
    ShowPage(0);
    subfolders_->setFocus();
}

void CFileSelectDlg2::ShowPage(int page) {
    page_ = page == 1 ? 1 : 0;
    const bool second = page_ == 1;
    const bool chosen = !frame_->Files().ChosenPath().empty();
    subfolders_->setVisible(!second);
    frame_->List()->setVisible(!second);
    frame_->Preview()->setVisible(second);
    frame_->PlacementBar()->setVisible(second);
    next_->setVisible(!second);
    next_->setEnabled(!second && chosen);
    back_->setVisible(second);
    ok_->setVisible(second);
    ok_->setEnabled(second && chosen);
    delete picture_;
    picture_ = nullptr;
    if (second) {
        WaitCursor wait;
        picture_ = LoadPictureFile(frame_->Files().ChosenPath(), true);  // frames are engine files
        ShowInPreview(picture_);
        ok_->setFocus();
    } else {
        ShowInPreview(nullptr);
        next_->setFocus();
    }
}

void CFileSelectDlg2::TurnPicture(int quarterTurns) {
    if (!picture_) return;
    TurnTree(picture_, quarterTurns);
    ShowInPreview(picture_);
}

void CFileSelectDlg2::accept() {
    source_ = frame_->Placement().SourceRect();
    FileDialogBase::accept();
}

void CFileSelectDlg2::reject() {
    delete picture_;
    picture_ = nullptr;
    FileDialogBase::reject();
}

// ---- CFileSelectDlg4 ----------------------------------------------------------------

CFileSelectDlg4::CFileSelectDlg4(QWidget* parent)
    : FileDialogBase(159, VQ::Texts::FsTitleLabel, FileSelectFrame::Options{}, parent) {
    AddButtons(false, VQ::Texts::FsOk);
    frame_->onPick = [this](int index) { OnPick(index); };
    frame_->onTurn = [this](bool checked) { OnTurn(checked); };
    frame_->onBrowsed = [this](const std::string& chosen) { folder = chosen; };
}

CFileSelectDlg4::~CFileSelectDlg4() { delete picture_; }

VQ::FBitmap* CFileSelectDlg4::TakePreviewTree() {
    VQ::FBitmap* p = picture_;
    picture_ = nullptr;
    return p;
}

void CFileSelectDlg4::OnInitDialog() {
    FileDialogBase::OnInitDialog();
    frame_->Placement().SetFit(Fit::Just);
    frame_->SyncButtons();
    frame_->Files().SetExtensions({".vlb"});
    frame_->ShowFolder(folder);
    ShowInPreview(nullptr);
    ok_->setEnabled(false);
    frame_->List()->setFocus();
}

void CFileSelectDlg4::OnPick(int index) {
    WaitCursor wait;
    const std::string path = frame_->Files().ChosenPath();
    if (index < 0 || path.empty()) {
        delete picture_;
        picture_ = nullptr;
        ok_->setEnabled(false);
        ShowInPreview(nullptr);
        return;
    }
    delete picture_;
    picture_ = nullptr;
    VQ::FBitmap* tree = nullptr;
    CLabelInfoData* texts = nullptr;
    if (ReadLabelFile(path, &tree, &texts, nullptr, false)) {
        picture_ = tree;
        if (texts) texts_ = *texts;
        delete texts;
    }
    if (picture_ && turned_) TurnTree(picture_, 3);
    if (!picture_) frame_->Files().ClearChosen();
    ok_->setEnabled(picture_ != nullptr);
    ShowInPreview(picture_);
}

void CFileSelectDlg4::OnTurn(bool checked) {
    turned_ = checked;
    if (!picture_) return;
    TurnTree(picture_, checked ? 3 : 1);
    if (frame_->Placement().GetFit() == Fit::Free) {
        frame_->Placement().Turn();
        frame_->Preview()->SetImage(TreeImage(picture_, 512));
    } else {
        ShowInPreview(picture_);
    }
}

void CFileSelectDlg4::accept() {
    source_ = frame_->Placement().SourceRect();
    folder = frame_->Files().Folder();
    FileDialogBase::accept();
}

void CFileSelectDlg4::reject() {
    delete picture_;
    picture_ = nullptr;
    FileDialogBase::reject();
}

}  // namespace file_select
