/*
 * Builds and runs the picture-insertion dialog. The top row holds the zoom list, the whole, part
 * and ellipse kind buttons, the turn toggle and four move buttons; the preview sits in the middle;
 * the bottom row shows the selection's four corners beside finish and cancel. OnInitDialog loads
 * the picture from path_ and hands it to the preview. The kind, move and turn handlers each change
 * the selection through the preview or the model, then end with ShowSelection. accept copies the
 * selection and wraps a plain layer in a new root; reject drops the picture.
 */
#include "files/insert_image_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <cstring>

#include "document/label_sheet_shell.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "files/file_select_frame.h"
#include "files/insert_texts.h"
#include "ui/controls/cmd_buttons.h"
#include "ui/controls/spin_step.h"
#include "ui/qt_text.h"

namespace insert_image_dialog {

namespace T = VQ::Texts;

// The zoom list: 400% down to 25%, then fit.
constexpr double kZooms[] = {4.0, 2.0, 1.5, 1.0, 0.75, 0.5, 0.25, -1.0};
// Seven texts for the first seven kZooms entries; the eighth entry, the -1 that means fit, gets
// its text from UiText in BuildToolRow.
constexpr const char* kZoomTexts[] = {"400%", "200%", "150%", "100%", "75%", "50%", "25%"};

// Stores the numeric id as the widget's object name, in decimal, and returns the widget so
// creation and naming fit in one assignment.
template <class W>
W* WithId(W* widget, int id) {
    widget->setObjectName(QString::number(id));
    return widget;
}

}  // namespace insert_image_dialog

using insert_image_dialog::WithId;

// ---- dialog ------------------------------------------------------------------------

CFileSelectDlg::CFileSelectDlg(QWidget* parent) : FResizeDialog(kDialogId, parent) {
    setWindowTitle(UiText(VQ::Texts::ImageTitle));
    auto* column = new QVBoxLayout(this);
    column->addLayout(BuildToolRow());

    // The preview sits 4 pixels inside this area, which takes all the spare height through the
    // stretch of 1.
    auto* area = WithId(new QWidget(this), kArea);
    auto* areaLayout = new QVBoxLayout(area);
    areaLayout->setContentsMargins(4, 4, 4, 4);
    preview_ = new CFileFrameView(area);
    preview_->setMinimumSize(160, 120);
    // The corners are shown after every painting of the preview.
    preview_->onPainted = [this] { ShowSelection(); };
    areaLayout->addWidget(preview_);
    column->addWidget(area, 1);
    column->addLayout(BuildBottomRow());
    connect(ok_, &QPushButton::clicked, this, &CFileSelectDlg::accept);
    // Index i maps to kZooms[i], so index 7 gives -1 (fit); any index outside 0 to 7, such as -1
    // for an emptied list, also falls back to fit.
    connect(zoom_, &QComboBox::currentIndexChanged, this,
            [this](int i) { preview_->SetZoom(i >= 0 && i < 8 ? insert_image_dialog::kZooms[i] : -1.0); });
    preview_->SetZoom(-1);
    resize(600, 460);
}

// Zoom, the three kinds, the turn and the four moves.
QHBoxLayout* CFileSelectDlg::BuildToolRow() {
    namespace T = VQ::Texts;
    auto* top = new QHBoxLayout();
    // The picture buttons show the pictures of their own ids; the zoom one
    // does nothing.
    auto* zoomIcon = WithId(new CDlgBmpButton(this), kZoomIcon);
    zoomIcon->SetBitmapId(kZoomIcon);
    zoomIcon->setFixedSize(24, 22);
    top->addWidget(zoomIcon);
    zoom_ = WithId(new QComboBox(this), kZoom);
    for (const char* text : insert_image_dialog::kZoomTexts) zoom_->addItem(QString::fromLatin1(text));
    zoom_->addItem(UiText(T::ImageZoomFit));
    top->addWidget(zoom_);
    // This order must match the order array in ChooseKind: kinds_[i] is checked by comparing it
    // with order[i].
    const struct {
        int id;
        const char* text;
        insert_image::Kind kind;
    } kinds[3] = {{kWhole, T::ImageWhole, insert_image::Kind::Whole},
                  {kPart, T::ImagePart, insert_image::Kind::Part},
                  {kEllipse, T::ImageEllipse, insert_image::Kind::Ellipse}};
    for (int i = 0; i < 3; ++i) {
        kinds_[i] = WithId(new QPushButton(UiText(kinds[i].text), this), kinds[i].id);
        kinds_[i]->setCheckable(true);
        const insert_image::Kind kind = kinds[i].kind;
        connect(kinds_[i], &QPushButton::clicked, this, [this, kind] { ChooseKind(kind); });
        top->addWidget(kinds_[i]);
    }
    turn_ = WithId(new CDlgBmpChkButton(this), kTurn);
    turn_->SetBitmapId(kTurn);
    turn_->setFixedSize(24, 22);
    turn_->setToolTip(UiText(T::ImageTurn));
    // clicked carries the new checked state, so a check turns the picture and an uncheck turns it
    // back.
    connect(turn_, &QAbstractButton::clicked, this, [this](bool on) { OnTurn(on); });
    // A double click turns as a second click does.
    turn_->onDoubleClicked = [this] { OnTurn(turn_->isChecked()); };
    top->addWidget(turn_);
    AddMoveButtons(top);
    top->addStretch(1);
    return top;
}

void CFileSelectDlg::AddMoveButtons(QHBoxLayout* top) {
    namespace T = VQ::Texts;
    // Unit directions only; the step is multiplied in when the button is clicked.
    const struct {
        int id;
        const char* tip;
        int dx, dy;
    } moves[4] = {{kMoveLeft, T::ImageMoveLeft, -1, 0},
                  {kMoveUp, T::ImageMoveUp, 0, -1},
                  {kMoveRight, T::ImageMoveRight, 1, 0},
                  {kMoveDown, T::ImageMoveDown, 0, 1}};
    for (int i = 0; i < 4; ++i) {
        moves_[i] = WithId(new CDlgBmpButton(this), moves[i].id);
        moves_[i]->SetBitmapId(moves[i].id);
        moves_[i]->setFixedSize(24, 22);
        moves_[i]->setToolTip(UiText(moves[i].tip));
        const int dx = moves[i].dx, dy = moves[i].dy;
        // The spin step is read at click time, so a changed step applies from the next click on:
        // with a step of 5, the left button gives MoveSelection(-5, 0).
        connect(moves_[i], &QAbstractButton::clicked, this, [this, dx, dy] {
            const int step = GetSpinStep();
            MoveSelection(dx * step, dy * step);
        });
        top->addWidget(moves_[i]);
    }
}

// The selection's corners, then finish and cancel.
QHBoxLayout* CFileSelectDlg::BuildBottomRow() {
    namespace T = VQ::Texts;
    auto* bottom = new QHBoxLayout();
    auto* values = new QGridLayout();
    // Captions go in columns 0 and 2 and values in columns 1 and 3; row 0 is the start corner and
    // row 1 the end corner, and both Y columns share one caption text.
    const struct {
        const char* caption;
        int id;
        int row, col;
    } cells[4] = {{T::ImageStartX, kStartX, 0, 0}, {T::ImageY, kStartY, 0, 2},
                  {T::ImageEndX, kEndX, 1, 0},     {T::ImageY, kEndY, 1, 2}};
    for (int i = 0; i < 4; ++i) {
        values->addWidget(new QLabel(UiText(cells[i].caption), this), cells[i].row, cells[i].col);
        values_[i] = WithId(new QLabel(QStringLiteral("0"), this), cells[i].id);
        values_[i]->setMinimumWidth(48);
        values_[i]->setFrameShape(QFrame::StyledPanel);
        values->addWidget(values_[i], cells[i].row, cells[i].col + 1);
    }
    bottom->addLayout(values);
    bottom->addStretch(1);
    // Finish and cancel carry the ids 1 and 2.
    ok_ = WithId(new QPushButton(UiText(T::InsertFinish), this), 1);
    auto* cancel = WithId(new QPushButton(UiText(T::InsertCancel), this), 2);
    bottom->addWidget(ok_);
    bottom->addWidget(cancel);
    connect(cancel, &QPushButton::clicked, this, &CFileSelectDlg::reject);
    return bottom;
}

CFileSelectDlg::~CFileSelectDlg() = default;

// Index 7 is fit; moving the list there from its first entry fires currentIndexChanged, which sets
// the preview's zoom to -1.
void CFileSelectDlg::OnInitDialog() {
    zoom_->setCurrentIndex(7);
    ok_->setDefault(true);
    ok_->setEnabled(true);
    // Starting on Whole disables the move buttons and selects the whole picture.
    ChooseKind(insert_image::Kind::Whole);
    // The preview is emptied before the load. The wait cursor's scope ends before the loaded
    // picture is handed to the preview, and an empty path_ leaves no picture at all.
    preview_->SetImage(nullptr, 0);
    {
        WaitCursor wait;
        picture_.reset(path_.empty() ? nullptr : file_select::LoadPictureFile(path_, false));
    }
    preview_->SetImage(picture_.get(), 0);
    ShowSelection();
    ok_->setFocus();
}

// Writes left, top, right and bottom into the labels in grid order: start X, start Y, end X, end
// Y.
void CFileSelectDlg::ShowSelection() {
    const insert_image::Selection& s = Model().GetSelection();
    const std::int32_t numbers[4] = {s.left, s.top, s.right, s.bottom};
    for (int i = 0; i < 4; ++i) values_[i]->setText(QString::number(numbers[i]));
}

// The move buttons are enabled only for Part and Ellipse, and every change of kind resets the
// selection to the whole picture.
void CFileSelectDlg::ChooseKind(insert_image::Kind kind) {
    Model().SetKind(kind);
    const insert_image::Kind order[3] = {insert_image::Kind::Whole, insert_image::Kind::Part,
                                         insert_image::Kind::Ellipse};
    for (int i = 0; i < 3; ++i) kinds_[i]->setChecked(order[i] == kind);
    for (CDlgBmpButton* move : moves_) move->setEnabled(kind != insert_image::Kind::Whole);
    preview_->SelectWholeImage();
    ShowSelection();
}

// The preview has one method for each direction, and each takes a positive step, so each sign is
// sent on its own: dx = -3 calls MoveSelectionLeft(3). Nothing moves when the model forbids it.
void CFileSelectDlg::MoveSelection(int dx, int dy) {
    if (!Model().CanMove()) return;
    if (dx < 0) preview_->MoveSelectionLeft(-dx);
    if (dx > 0) preview_->MoveSelectionRight(dx);
    if (dy < 0) preview_->MoveSelectionUp(-dy);
    if (dy > 0) preview_->MoveSelectionDown(dy);
    ShowSelection();
}

// The tree itself is turned, so picture_ stays turned until the next toggle. Checked passes 3 to
// both TurnTree and SetImage, unchecked passes 1, and with no picture nothing happens.
void CFileSelectDlg::OnTurn(bool checked) {
    if (!picture_) return;
    // Checked turns a quarter anticlockwise; unchecked turns it back.
    file_select::TurnTree(picture_.get(), checked ? 3 : 1);
    preview_->SetImage(picture_.get(), checked ? 3 : 1);
    ShowSelection();
}

// ellipse_ is 1 only for the Ellipse kind; the selection is copied whatever the kind.
void CFileSelectDlg::accept() {
    selection_ = Model().GetSelection();
    // The caller always receives a root.
    if (picture_ && !dynamic_cast<VQ::FBitmapRoot*>(picture_.get())) {
        // The layer leaves picture_ and is added under a new root of its own width and height;
        // picture_ then holds that root.
        VQ::FBitmap* layer = picture_.release();
        VQ::FBitmapRoot* root = VQ::NewRootLayer(layer->width, layer->height);
        root->AddChild(layer, false);
        picture_.reset(root);
    }
    ellipse_ = Model().GetKind() == insert_image::Kind::Ellipse ? 1 : 0;
    FResizeDialog::accept();
}

// A cancelled dialog frees the loaded picture, so the caller gets nothing from it.
void CFileSelectDlg::reject() {
    picture_.reset();
    FResizeDialog::reject();
}
