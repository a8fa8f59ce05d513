/*
 * Builds the editor's widgets from a fixed table of control rows and keeps them in maps keyed by
 * control id. Each click, edit, list choice, box focus loss, and preview mouse or key event is
 * forwarded to a UserSheetModel. After each forwarded input, Sync copies the model's state back
 * into the widgets: visibility per layout, box texts, list rows, enabled flags, one-shot focus
 * requests and the cursor. The model's onRefresh calls update(), and paintEvent draws the model's
 * preview image over the preview window's rectangle. Open runs once on the first show after Setup,
 * because it needs the preview window's final geometry.
 */
#include "sheets/user_sheet_dlg.h"

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include "sheets/label_shape_lists.h"
#include "sheets/paper_sizes.h"
#include "sheets/sheet_dialog_texts.h"

namespace {

namespace T = VQ::Texts;

// kCtlDefault is a push button made the dialog's default one; kCtlFrame is a plain widget that
// BuildControls later swaps for the preview window.
enum EditorControlKind { kCtlButton, kCtlDefault, kCtlGroup, kCtlRadio, kCtlStatic, kCtlEdit, kCtlList, kCtlFrame };

// One template control. left/top/right/bottom are edges, not a width and height. limit caps the
// typed byte count of an edit box, and 0 means no cap.
struct EditorControlRow {
    int id;
    EditorControlKind kind;
    const char* text;
    int left, top, right, bottom;
    int limit;
};

// The template's controls, each at its pixel rectangle.
const EditorControlRow kEditorControls[] = {
    {5142, kCtlGroup, T::EditorTypeGroup, 12, 11, 310, 85, 0},
    {5143, kCtlRadio, T::EditorFree, 46, 35, 249, 47, 0},
    {5144, kCtlRadio, T::EditorGrid, 46, 57, 249, 69, 0},
    {5132, kCtlFrame, nullptr, 12, 99, 310, 380, 0},
    {5140, kCtlGroup, T::EditorSheetGroup, 324, 11, 595, 152, 0},
    {5133, kCtlStatic, T::EditorSheetName, 336, 35, 378, 47, 0},
    {5103, kCtlEdit, nullptr, 396, 32, 576, 50, 50},
    {5134, kCtlStatic, T::EditorUsage, 336, 65, 362, 77, 0},
    {5131, kCtlEdit, nullptr, 396, 62, 576, 80, 50},
    {5135, kCtlStatic, T::EditorPaperSize, 336, 92, 390, 104, 0},
    {5100, kCtlList, nullptr, 396, 89, 576, 109, 0},
    {5136, kCtlStatic, T::EditorSizeMm, 336, 123, 394, 135, 0},
    {5137, kCtlStatic, T::EditorTall, 431, 123, 449, 135, 0},
    {5104, kCtlEdit, nullptr, 450, 120, 492, 138, 5},
    {5138, kCtlStatic, T::EditorWide, 513, 123, 531, 135, 0},
    {5105, kCtlEdit, nullptr, 534, 120, 576, 138, 5},
    {5141, kCtlGroup, T::EditorLabelGroup, 324, 161, 595, 380, 0},
    {5139, kCtlStatic, T::EditorShape, 336, 188, 403, 200, 0},
    {5101, kCtlList, nullptr, 438, 185, 576, 205, 0},
    {5145, kCtlStatic, T::EditorShape2, 336, 218, 403, 230, 0},
    {5102, kCtlList, nullptr, 438, 215, 576, 235, 0},
    {5118, kCtlStatic, T::EditorCount, 336, 249, 387, 264, 0},
    {5119, kCtlStatic, T::EditorRows, 406, 249, 432, 264, 0},
    {5106, kCtlEdit, nullptr, 438, 246, 480, 264, 3},
    {5120, kCtlStatic, T::EditorColumns, 497, 249, 527, 264, 0},
    {5107, kCtlEdit, nullptr, 534, 246, 576, 264, 3},
    {5115, kCtlButton, T::EditorAdd, 438, 246, 505, 264, 0},
    {5116, kCtlButton, T::EditorDelete, 509, 246, 576, 264, 0},
    {5121, kCtlStatic, T::EditorPosition, 336, 275, 387, 290, 0},
    {5122, kCtlStatic, T::EditorTop, 406, 275, 432, 290, 0},
    {5108, kCtlEdit, nullptr, 438, 272, 480, 290, 5},
    {5123, kCtlStatic, T::EditorLeft, 497, 275, 527, 290, 0},
    {5109, kCtlEdit, nullptr, 534, 272, 576, 290, 5},
    {5124, kCtlStatic, T::EditorSizeMm, 336, 302, 394, 317, 0},
    {5125, kCtlStatic, T::EditorHeight, 406, 302, 432, 317, 0},
    {5110, kCtlEdit, nullptr, 438, 299, 480, 317, 5},
    {5126, kCtlStatic, T::EditorWidth, 497, 302, 527, 317, 0},
    {5111, kCtlEdit, nullptr, 534, 299, 576, 317, 5},
    {5127, kCtlStatic, T::EditorGap, 336, 326, 394, 341, 0},
    {5128, kCtlStatic, T::EditorBelow, 406, 326, 432, 341, 0},
    {5112, kCtlEdit, nullptr, 438, 323, 480, 341, 5},
    {5129, kCtlStatic, T::EditorRight, 497, 326, 527, 341, 0},
    {5113, kCtlEdit, nullptr, 534, 323, 576, 341, 5},
    {5130, kCtlStatic, T::EditorBleed, 336, 351, 417, 366, 0},
    {5114, kCtlEdit, nullptr, 438, 348, 480, 366, 3},
    {5146, kCtlStatic, T::EditorCompany, 12, 393, 49, 405, 0},
    {5149, kCtlEdit, nullptr, 67, 390, 232, 408, 0},
    {5117, kCtlButton, T::EditorRegister, 403, 390, 491, 411, 0},
    {1, kCtlDefault, T::EditorClose, 508, 390, 596, 411, 0},
    {5147, kCtlStatic, T::EditorWizard, 12, 423, 61, 435, 0},
    {5148, kCtlList, nullptr, 67, 420, 232, 440, 0},
};

// The width is 17 pixels wider than the rightmost control edge (596). The height keeps the same
// margin below the close button's bottom edge: 411 + 17 = 428. The company and wizard rows below
// 411 are hidden in BuildControls, so they are left out of the size.
constexpr int kEditorClientWidth = 613;
constexpr int kEditorClientHeight = 411 + (kEditorClientWidth - 596);

// Controls of one layout only.
constexpr int kEditorGridOnly[] = {5118, 5119, 5106, 5120, 5107, 5127, 5128, 5112, 5129, 5113};
// The Add and Delete buttons share the rows/columns boxes' rectangle (438..576, 246..264), so Sync
// shows either these buttons or the grid-only boxes, never both.
constexpr int kEditorFreeOnly[] = {5115, 5116};

}  // namespace

// ownMessenger_ is declared before model_, so it is built first and model_ can bind to
// *ownMessenger_ when no messenger is given. When a messenger is passed, ownMessenger_ stays null.
UserSheetDlg::UserSheetDlg(QWidget* parent, SheetMessenger* messenger, UserSheetRecords& records)
    : SheetDialogBase(parent),
      ownMessenger_(messenger ? nullptr : std::make_unique<MessageBoxMessenger>(this)),
      model_(messenger ? *messenger : *ownMessenger_, records) {
    // onRefresh is hooked up last, after every control exists, because update() and Sync depend on
    // controls_ being filled.
    setWindowTitle(UiText(T::EditorTitle));
    setFont(SheetDialogFont());
    setFixedSize(kEditorClientWidth, kEditorClientHeight);
    BuildControls();
    model_.onRefresh = [this] { update(); };
}

// Clears onRefresh first so the model cannot call update() on a dialog being destroyed. Then it
// detaches the preview's sink and removes the event filters installed on each edit box.
UserSheetDlg::~UserSheetDlg() {
    model_.onRefresh = nullptr;
    if (preview_) preview_->DetachSink();
    for (auto& [id, edit] : edits_) edit->removeEventFilter(this);
}

// Creates one widget per table row in table order and wires its signal to the model. Each widget
// is registered under its id so Control, Sync and eventFilter can find it. The preview window then
// replaces the frame row.
void UserSheetDlg::BuildControls() {
    for (const EditorControlRow& row : kEditorControls) {
        QWidget* w = nullptr;
        const QString text = row.text ? UiText(row.text) : QString();
        switch (row.kind) {
            case kCtlButton:
            case kCtlDefault: {
                auto* b = new QPushButton(text, this);
                if (row.kind == kCtlDefault) b->setDefault(true);
                // Id 1 is the close button and goes through accept(). The other ids map to model
                // operations. Sync runs after every click, including after accept, so a refused
                // close still refreshes the widgets.
                connect(b, &QPushButton::clicked, this, [this, id = row.id] {
                    if (id == 1) accept();
                    if (id == 5115) model_.AddLabel();
                    if (id == 5116) model_.DeleteLabel();
                    if (id == 5117) model_.Register();
                    Sync();
                });
                w = b;
                break;
            }
            case kCtlGroup: w = new QGroupBox(text, this); break;
            case kCtlRadio: {
                auto* r = new QRadioButton(text, this);
                connect(r, &QRadioButton::clicked, this, [this, id = row.id] {
                    // Only 5144 selects the grid layout; any other radio id selects the free
                    // layout.
                    model_.SwitchLayout(id == 5144 ? kLayoutGrid : kLayoutFree);
                    Sync();
                });
                w = r;
                break;
            }
            case kCtlStatic: w = new QLabel(text, this); break;
            case kCtlFrame: w = new QWidget(this); break;
            case kCtlEdit: {
                auto* e = new QLineEdit(this);
                // The dialog watches each edit box for FocusOut so that leaving a box rewrites its
                // text from the stored, clamped value.
                e->installEventFilter(this);
                // The limit counts the bytes of the stored text and holds for
                // typing only; shown values may be longer ("1000.0").
                connect(e, &QLineEdit::textEdited, this, [this, e, id = row.id, limit = row.limit](const QString& t) {
                    // Edits that arrive while Sync is writing the boxes are not sent back into the
                    // model.
                    if (syncing_) return;
                    // Over the limit, the box is reset to the model's last accepted text, with
                    // signals blocked so the model keeps that value. For example, a width box has
                    // limit 5, so "10000" is accepted and a sixth digit is undone.
                    if (limit && SystemText(t).size() > static_cast<size_t>(limit)) {
                        const QSignalBlocker block(e);
                        e->setText(UiText(model_.BoxText(id)));
                        return;
                    }
                    model_.TypeInBox(id, SystemText(t));
                    Sync();
                });
                // edits_ holds only the edit boxes, so Sync and eventFilter can walk them without
                // casting.
                edits_[row.id] = e;
                w = e;
                break;
            }
            case kCtlList: {
                auto* c = new QComboBox(this);
                connect(c, &QComboBox::activated, this, [this, id = row.id](int index) {
                    if (id == 5100) model_.ChoosePaperSize(index);
                    if (id == 5101) model_.ChooseShape(index);
                    if (id == 5102) model_.ChooseHole(index);
                    Sync();
                });
                w = c;
                break;
            }
        }
        // The id tag lets ControlIdOf map a widget back to its row, which eventFilter relies on.
        SetControlId(w, row.id);
        PlaceControl(w, row.left, row.top, row.right, row.bottom);
        controls_[row.id] = w;
    }
    // Group boxes lie beneath the controls they frame.
    for (int id : {5142, 5140, 5141}) controls_[id]->lower();
    // The company and wizard rows are built and given ids but never shown.
    for (int id : {5146, 5149, 5147, 5148}) controls_[id]->hide();
    auto* shapes = static_cast<QComboBox*>(controls_[5101]);
    // The list rows follow the index order of the shape, hole and standard-paper tables, so a
    // chosen combo index passes straight to ChooseShape, ChooseHole or ChoosePaperSize.
    for (int i = 0; i < kLabelShapeCount; ++i) shapes->addItem(UiText(LabelShape(i).name));
    auto* holes = static_cast<QComboBox*>(controls_[5102]);
    for (int i = 0; i < kHoleSizeCount; ++i) holes->addItem(UiText(HoleSizeName(i)));
    auto* papers = static_cast<QComboBox*>(controls_[5100]);
    for (int i = 0; i < GetStandardPaperSizeCount(); ++i) papers->addItem(UiText(PaperSizeRowText(i)));
    // The preview takes the frame's place, size and id. controls_[5132] is repointed so that
    // Control(5132) returns the preview rather than the replaced frame.
    preview_ = new CStaticScrollWnd(this);
    QWidget* frame = controls_[5132];
    preview_->ReplaceStatic(frame, true);
    controls_[5132] = preview_;
}

// Uses find rather than operator[], so an unknown id returns nullptr instead of inserting an empty
// entry.
QWidget* UserSheetDlg::Control(int id) const {
    const auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

// Clearing opened_ makes the next show run Open again with the newly set up records.
void UserSheetDlg::Setup(const LFBaseData* sheet, const std::string& path, int category, int labelIndex) {
    model_.Setup(sheet, path, category, labelIndex);
    opened_ = false;
}

void UserSheetDlg::showEvent(QShowEvent* event) {
    SheetDialogBase::showEvent(event);
    // Open runs only on the first show after Setup; later shows keep the current editing state.
    if (!opened_) Open();
}

void UserSheetDlg::Open() {
    opened_ = true;
    // If Setup was never called, this reruns Setup with no sheet, which builds the sample record.
    if (!model_.Current()) model_.Setup(nullptr, model_.path, 6, 0);
    const QRect r = preview_->geometry();
    // Converts the geometry into edges. For example, the preview at (12, 99) sized 298×281 becomes
    // {12, 99, 310, 380}.
    model_.Open({r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
    Sync();
}

// Pushes the model's state into the widgets. syncing_ stays set throughout so that the edit and
// focus handlers ignore the changes Sync makes itself.
void UserSheetDlg::Sync() {
    syncing_ = true;
    const bool grid = model_.IsGrid();
    for (int id : kEditorGridOnly) controls_[id]->setVisible(grid);
    for (int id : kEditorFreeOnly) controls_[id]->setVisible(!grid);
    // Label 5121 reads as a margin in the grid layout and as a position in the free layout, since
    // the top/left boxes change meaning between the two.
    static_cast<QLabel*>(controls_[5121])->setText(UiText(grid ? T::EditorMargin : T::EditorPosition));
    for (auto& [id, edit] : edits_) {
        const QString text = UiText(model_.BoxText(id));
        // A box is rewritten only when its text differs, so the cursor and selection in the box
        // being typed into are left alone.
        if (edit->text() != text) edit->setText(text);
    }
    static_cast<QComboBox*>(controls_[5100])->setCurrentIndex(model_.paperRow);
    // A negative row means the model found no matching list entry, and the combo keeps its
    // previous selection.
    if (model_.shapeRow >= 0) static_cast<QComboBox*>(controls_[5101])->setCurrentIndex(model_.shapeRow);
    if (model_.holeRow >= 0) static_cast<QComboBox*>(controls_[5102])->setCurrentIndex(model_.holeRow);
    controls_[5102]->setEnabled(model_.shape2Enabled);
    controls_[5145]->setEnabled(model_.shape2Enabled);
    controls_[5116]->setEnabled(model_.deleteEnabled);
    static_cast<QRadioButton*>(controls_[5143])->setChecked(!grid);
    static_cast<QRadioButton*>(controls_[5144])->setChecked(grid);
    // Focus requests are one-shot: the model sets them and Sync clears them after acting.
    if (model_.focusBoxRequest) {
        if (QLineEdit* e = edits_[model_.focusBoxRequest]) {
            e->setFocus();
            e->selectAll();
        }
        model_.focusBoxRequest = 0;
    }
    if (model_.focusPreviewRequest) {
        model_.focusPreviewRequest = false;
        // Focus is given to the preview only when the dialog is visible. The request is cleared
        // either way.
        if (isVisible()) preview_->setFocus();
    }
    UpdateCursor();
    // syncing_ is cleared before update(), so repaint-driven events are handled normally.
    syncing_ = false;
    update();
}

// Maps the model's drag mode to a cursor. Top-left and bottom-right share one diagonal, and
// top-right and bottom-left share the other. Any other mode, including no drag, shows the arrow.
void UserSheetDlg::UpdateCursor() {
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (model_.dragMode) {
        case UserSheetModel::kDragMove: shape = Qt::SizeAllCursor; break;
        case UserSheetModel::kDragTopLeft:
        case UserSheetModel::kDragBottomRight: shape = Qt::SizeFDiagCursor; break;
        case UserSheetModel::kDragTopRight:
        case UserSheetModel::kDragBottomLeft: shape = Qt::SizeBDiagCursor; break;
        case UserSheetModel::kDragLeft:
        case UserSheetModel::kDragRight: shape = Qt::SizeHorCursor; break;
        case UserSheetModel::kDragTop:
        case UserSheetModel::kDragBottom: shape = Qt::SizeVerCursor; break;
        default: break;
    }
    preview_->setCursor(shape);
}

// Nothing is drawn until the model's painting flag is set by Open. The clip is inset 2 pixels so
// the preview window's border stays visible around the image.
void UserSheetDlg::paintEvent(QPaintEvent*) {
    if (!model_.painting) return;
    const QImage image = model_.PaintPreviewImage();
    const QRect r = preview_->geometry();
    QPainter p(this);
    p.setClipRect(r.adjusted(2, 2, -2, -2));
    p.drawImage(r.topLeft(), image);
}

// When an edit box loses focus, the model rewrites that box from the stored value, so a typed
// "2000" in the width box becomes "1000.0". The event still goes on to the base filter.
bool UserSheetDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        const int id = ControlIdOf(qobject_cast<QWidget*>(watched));
        if (id && edits_.count(id) && !syncing_) {
            model_.BoxLostFocus(id);
            Sync();
        }
    }
    return SheetDialogBase::eventFilter(watched, event);
}

// Presses and releases count only for the left button. Moves are always passed on so the hover
// cursor can follow the drag handles. Double clicks do nothing but still lead to a Sync.
void UserSheetDlg::PreviewMouse(int, MouseEvent event, Qt::MouseButton button, QPoint point,
                                Qt::KeyboardModifiers modifiers) {
    const bool shift = modifiers & Qt::ShiftModifier;
    switch (event) {
        case kPress:
            if (button == Qt::LeftButton) model_.LButtonDown(point.x(), point.y());
            break;
        case kMove: model_.MouseMove(point.x(), point.y(), shift); break;
        case kRelease:
            if (button == Qt::LeftButton) model_.LButtonUp(point.x(), point.y(), shift);
            break;
        case kDoubleClick: break;
    }
    Sync();
}

// Only the arrow and Delete keys reach the model; any other key returns without a Sync.
void UserSheetDlg::PreviewKey(int, int key, Qt::KeyboardModifiers) {
    UserSheetModel::Key k = UserSheetModel::kKeyOther;
    switch (key) {
        case Qt::Key_Left: k = UserSheetModel::kKeyLeft; break;
        case Qt::Key_Up: k = UserSheetModel::kKeyUp; break;
        case Qt::Key_Right: k = UserSheetModel::kKeyRight; break;
        case Qt::Key_Down: k = UserSheetModel::kKeyDown; break;
        case Qt::Key_Delete: k = UserSheetModel::kKeyDelete; break;
        default: return;
    }
    model_.KeyDown(k);
    Sync();
}

// Gaining or losing focus changes only the preview's highlight, so this repaints without a full
// Sync.
void UserSheetDlg::PreviewFocus(int, bool in) {
    model_.PreviewFocus(in);
    update();
}

// The model decides whether closing may go ahead. It may ask questions or write the sheet first.
// When it says to stay, the dialog stays open and resyncs.
void UserSheetDlg::accept() {
    if (model_.Close() == UserSheetModel::Ending::Accept) {
        SheetDialogBase::accept();
        return;
    }
    Sync();
}

// Cancelling with unsaved changes asks first. A refusal keeps the dialog open.
void UserSheetDlg::reject() {
    if (model_.Cancel() == UserSheetModel::Ending::Reject) {
        SheetDialogBase::reject();
        return;
    }
    Sync();
}
