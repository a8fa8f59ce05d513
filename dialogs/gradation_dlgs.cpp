/*
 * Builds the two- and four-colour gradation editors on a shared base. The base lays out the
 * preview, the thumbnail list with its scroll bar and context menu, the colour swatches and the
 * document-size check box, and it sends each user action to the editor model it holds by
 * reference, then repaints through RefreshAll. Each derived dialog owns its model and adds the
 * controls for its own parameters. OnInitDialog copies the command's settings into the model,
 * opens the model with the Asker callback and fills the controls. OnEntryTaken brings the controls
 * back in line after a list entry has been taken into the editor. The views read the model and the
 * dialog when they paint, so a change only needs a repaint to show.
 */
#include "dialogs/gradation_dlgs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <algorithm>

#include "dialogs/dialog_support.h"
#include "dialogs/gradation_file_types.h"
#include "dialogs/gradation_texts.h"
#include "engine/core/host_service.h"
#include "engine/core/vq_global.h"
#include "ui/controls/custom_slider.h"
#include "ui/window_placement.h"

namespace {

// The chooser that every swatch click uses. SetGradationColourChooser replaces it and never leaves
// it null.
GradationColourChooser g_chooser = &dialogs::ChooseGradColour;

// With no host environment this answers no, so a confirmation such as the list reset is declined.
bool AskYesNo(const char* text) {
    if (VQ::VQGlobal::Env* host = VQ::VQGlobal::GetHost()) return host->YesNoBox(text);
    return false;
}

}  // namespace

// A null chooser puts the default back, so ChooseColour always has a function to call.
void SetGradationColourChooser(GradationColourChooser chooser) { g_chooser = chooser ? chooser : &dialogs::ChooseGradColour; }

namespace gradation_dlgs {

using dialogs::SetControlId;
using dialogs::Text;

// The large preview: the rendered image at (1, 1) and the label's dotted frame.
class PreviewView : public QWidget {
public:
    PreviewView(VQ::GradationEditorModel& model, QWidget* parent) : QWidget(parent), model_(model) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        DrawPreview(p);
    }

private:
    // The rendered image at (1, 1), then the label's frame over it.
    void DrawPreview(QPainter& p) {
        // The black fill stays around the image as a border. With PreviewSize 200 in a 204-pixel
        // widget, a 199 x 199 image goes to (1, 1), which leaves black on the right and bottom.
        p.fillRect(rect(), Qt::black);
        const int s = model_.PreviewSize();
        p.drawImage(QRect(1, 1, s - 1, s - 1), model_.Preview(), QRect(0, 0, s - 1, s - 1));
        DrawDocumentFrame(p);
    }
    // The dotted rectangle of the label's place, when it is shown.
    void DrawDocumentFrame(QPainter& p) {
        const QRect frame = model_.DocumentFrame();
        // A null rectangle from the model means there is no frame to draw.
        if (frame.isNull()) return;
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        // A one-pixel pen draws a QRect one pixel wider and taller, so shrinking it by one keeps
        // the outline on the frame's own pixels.
        p.drawRect(frame.adjusted(0, 0, -1, -1));
    }

private:
    VQ::GradationEditorModel& model_;
};

// A bevelled colour box; a click released over the same box picks its colour.
class SwatchView : public QWidget {
public:
    SwatchView(GradationDlgBase& dialog, int stop, QWidget* parent)
        : QWidget(parent), dialog_(dialog), stop_(stop) {
        setFixedSize(26, 26);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRect r = rect();
        // Painting white, then black offset by one, then the button colour inset on every side
        // gives white top and left edges and black bottom and right edges. The colour square is
        // inset 6 pixels, so it is 14 x 14.
        p.fillRect(r, Qt::white);
        p.fillRect(r.adjusted(1, 1, 0, 0), Qt::black);
        p.fillRect(r.adjusted(1, 1, -1, -1), palette().color(QPalette::Button));
        const VQ::GradColor16 c = dialog_.Model().StopColour(stop_);
        // The 16-bit channels drop to 8 bits, so 0xFFFF becomes 255.
        p.fillRect(r.adjusted(6, 6, -6, -6), QColor(c.red >> 8, c.green >> 8, c.blue >> 8));
    }
    void mousePressEvent(QMouseEvent* e) override { pressed_ = e->button() == Qt::LeftButton; }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Pressing inside, dragging out and releasing outside picks nothing, and any release
        // clears pressed_.
        const bool over = pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
        pressed_ = false;
        if (over) dialog_.PickStopColour(stop_);
    }

private:
    GradationDlgBase& dialog_;
    int stop_;
    bool pressed_ = false;
};

// The registered gradations, four 32 x 32 thumbnails to a row.
class ListView : public QWidget {
public:
    ListView(GradationDlgBase& dialog, QWidget* parent) : QWidget(parent), dialog_(dialog) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        // The clip keeps the thumbnails and grid lines inside the control's black border.
        p.setClipRect(QRect(1, 1, width() - 3, height() - 3));
        // Source offset in pixels of the first shown row. For example, FirstRow 3 starts the copy
        // at y 96 of the list image.
        const int top = dialog_.FirstRow() * 32;
        p.drawImage(QPoint(0, 0), dialog_.Model().ListImage(), QRect(0, top, 128, height()));
        p.setPen(Qt::black);
        for (int x = 0; x < 128; x += 32) p.drawLine(x, 0, x, height());
        for (int y = 0; y < height(); y += 32) p.drawLine(0, y, 128, y);
        const int selected = dialog_.Model().state.list.selected;
        // The selection's column and its row relative to the first shown row. For example,
        // selected 9 with FirstRow 1 gives c 1 and y0 32, so the box is drawn at (33, 33). A
        // selection scrolled out of view falls outside the clip.
        const int c = selected % 4, y0 = (selected / 4 - dialog_.FirstRow()) * 32;
        p.drawRect(32 * c + 1, y0 + 1, 30, 30);
    }
    void mousePressEvent(QMouseEvent* e) override { pressed_ = e->button() == Qt::LeftButton; }
    void mouseReleaseEvent(QMouseEvent* e) override {
        const QPoint at = e->position().toPoint();
        // A right-button release over the control opens the menu 2 pixels from the pointer and
        // never selects an entry.
        if (e->button() == Qt::RightButton && rect().contains(at)) {
            ShowMenu(mapToGlobal(at) + QPoint(2, 2));
            return;
        }
        const bool over = pressed_ && e->button() == Qt::LeftButton && rect().contains(at);
        pressed_ = false;
        if (over) dialog_.SelectEntryAt(at);
    }

public:
    void ShowMenu(QPoint global) {
        QMenu menu(this);
        QAction* del = menu.addAction(Text(VQ::Texts::GradListDelete));
        const auto& list = dialog_.Model().state.list;
        // Delete is offered only when the selection is inside the list and its slot is in use.
        del->setEnabled(list.selected >= 0 && list.selected < list.list.Count() && list.list[list.selected].inUse);
        menu.addSeparator();
        QAction* reset = menu.addAction(Text(VQ::Texts::GradListReset));
        // lastMenu_ points at the menu on the stack only while exec runs, and it is cleared before
        // the menu is destroyed.
        lastMenu_ = &menu;
        QAction* chosen = menu.exec(global);
        lastMenu_ = nullptr;
        // A dismissed menu returns null, which matches neither action.
        if (chosen == del) dialog_.DeleteSelectedEntry();
        if (chosen == reset) dialog_.ResetList();
    }
    QMenu* lastMenu_ = nullptr;

private:
    GradationDlgBase& dialog_;
    bool pressed_ = false;
};

}  // namespace gradation_dlgs

using namespace gradation_dlgs;

// The model is a member of the derived dialog and is not yet constructed at this point, so this
// constructor must only store the reference.
GradationDlgBase::GradationDlgBase(std::int32_t id, VQ::GradationEditorModel& model, QWidget* parent)
    : CTovDialog(id, parent), model_(model) {}

void GradationDlgBase::SetFolders(VQ::FolderPair folders) { model_.state.list.folders = folders; }

// Must run before any Refresh or scroll call, which all dereference these widgets. The parent
// dialog owns every widget it creates. The scroll bar counts rows from 0 to scrollMax, two rows a
// page.
void GradationDlgBase::BuildShared(int listHeight, int scrollMax) {
    model_.saveFailed = [] { VQ::VQGlobal::ErrorBox(VQ::Texts::GradListSaveFailed); };
    preview_ = new PreviewView(model_, this);
    SetControlId(preview_, kPreview);
    list_ = new ListView(*this, this);
    SetControlId(list_, kList);
    list_->setFixedSize(128, listHeight);
    scroll_ = new QScrollBar(Qt::Vertical, this);
    SetControlId(scroll_, kListScroll);
    scroll_->setFixedSize(16, listHeight);
    scroll_->setRange(0, scrollMax);
    scroll_->setPageStep(2);
    // Scrolling only repaints the list, because the list reads FirstRow when it paints.
    connect(scroll_, &QScrollBar::valueChanged, this, [this] { list_->update(); });
    showDocSize_ = new QCheckBox(Text(VQ::Texts::GradShowDocSize), this);
    SetControlId(showDocSize_, kShowDocSize);
    // clicked fires only on a user's click, so setChecked in OnInitDialog does not write back to
    // the model.
    connect(showDocSize_, &QCheckBox::clicked, this, [this](bool on) {
        model_.state.showDocumentSize = on ? 1 : 0;
        preview_->update();
    });
}

VQ::GradationListModel::Asker GradationDlgBase::Asker() {
    // Only OtherDataQuestion returns the user's answer. NoData shows an error, any other message
    // shows information, and both of these return true.
    return [](VQ::GradationListModel::Message m, const std::string& text) {
        using M = VQ::GradationListModel::Message;
        if (m == M::OtherDataQuestion) return AskYesNo(text.c_str());
        if (m == M::NoData)
            VQ::VQGlobal::ErrorBox(text.c_str());
        else
            VQ::VQGlobal::InfoBox(text.c_str());
        return true;
    };
}

// Returns 0 before BuildShared has created the scroll bar.
int GradationDlgBase::FirstRow() const { return scroll_ ? scroll_->value() : 0; }

void GradationDlgBase::ScrollListTo(int row) { scroll_->setValue(row); }

void GradationDlgBase::RefreshAll() {
    RefreshPreview();
    DrawList();
}

void GradationDlgBase::RefreshPreview() {
    preview_->update();
    DrawSwatches();
}

void GradationDlgBase::DrawSwatches() {
    for (SwatchView* s : swatches_) s->update();
}

void GradationDlgBase::DrawList() { list_->update(); }

void GradationDlgBase::SelectEntryAt(QPoint inList) {
    // Points left of or above the list, or 128 or more to the right, are ignored here. Rows below
    // the last entry are left for SelectEntry to refuse.
    if (inList.x() < 0 || inList.y() < 0 || inList.x() >= 128) return;
    // Four thumbnails to a row. For example, (70, 40) with FirstRow 2 gives 2 + (2 + 1) * 4 = 14.
    const int index = inList.x() / 32 + (FirstRow() + inList.y() / 32) * 4;
    if (!model_.SelectEntry(index)) return;
    // Derived dialogs resync their own controls before everything is repainted.
    OnEntryTaken();
    RefreshAll();
}

bool GradationDlgBase::ChooseColour(VQ::GradColor16& colour) { return g_chooser(colour, this); }

void GradationDlgBase::DeleteSelectedEntry() {
    model_.DeleteSelectedEntry();
    RefreshAll();
}

void GradationDlgBase::ResetList() {
    // The user is asked first, and a failed read shows an error without repainting.
    if (!AskYesNo(VQ::Texts::GradListResetAsk)) return;
    if (!model_.ReadDefaultList()) {
        VQ::VQGlobal::ErrorBox(VQ::Texts::GradListResetFailed);
        return;
    }
    model_.DrawThumbnails(true);
    // Only the two-colour editor writes the list file right after a reset.
    if (model_.TwoColour()) model_.SaveListFile();
    // Back to the top row, because the reset list may be shorter than the old scroll position.
    scroll_->setValue(0);
    RefreshAll();
}

void GradationDlgBase::LoadOrSaveFile() {
    VQ::GradationListModel& list = model_.state.list;
    const bool two = model_.TwoColour();
    CParamFileIODlg files(false, this);
    // Both editors start in the user's own folder: the program's folder is
    // no place to save into.
    VQ::PrepareGradationFileDialog(files, VQ::GradationUserEnvFolder(list.folders),
                                   two ? VQ::kGradTypeEddy + list.kind : VQ::kGradTypeFour, list.WriteEntries());
    // Only a load needs work here; any other outcome of the file dialog returns at once.
    if (files.exec() != CParamFileIODlg::kLoaded) return;
    VQ::GradationFileData data;
    if (!VQ::LoadedGradationFile(files, data)) return;
    // If the loaded data is refused, the list and the view stay as they were.
    if (!list.ReadEntries(data, list.kind, VQ::GradationListModel::kUserLoad, Asker())) return;
    model_.DrawThumbnails(true);
    if (two) model_.SaveListFile();
    scroll_->setValue(0);
    RefreshAll();
}

void GradationDlgBase::RegisterCurrent() {
    // A false result means no slot was free. The view is refreshed either way.
    if (!model_.RegisterCurrent()) VQ::VQGlobal::ErrorBox(VQ::Texts::GradListFull);
    RefreshAll();
}

void GradationDlgBase::PickStopColour(int k) {
    // The chooser works on a copy, and the model changes only when the choice is confirmed.
    VQ::GradColor16 colour = model_.StopColour(k);
    if (ChooseColour(colour)) model_.SetStopColour(k, colour);
    RefreshAll();
}

namespace {

// The label passes through dialogs::Text, while ImageButton below takes plain Latin-1 text.
QPushButton* Button(QWidget* parent, const char* cp932, int id) {
    auto* b = new QPushButton(dialogs::Text(cp932), parent);
    dialogs::SetControlId(b, id);
    return b;
}

QToolButton* ImageButton(QWidget* parent, const char* ascii, int id) {
    auto* b = new QToolButton(parent);
    b->setText(QString::fromLatin1(ascii));
    dialogs::SetControlId(b, id);
    return b;
}

constexpr int kPreviewSide = 204;  // inner size 200

}  // namespace

// ---- two colours ----

ToolGradation2Dlg::ToolGradation2Dlg(QWidget* parent) : GradationDlgBase(kDialogId, model2_, parent) {
    // A 98-pixel list shows a little over three 32-pixel rows, and the scroll bar runs over 22
    // rows.
    BuildShared(98, 22);
    preview_->setGeometry(40, 10, kPreviewSide, kPreviewSide);
    model2_.SetPreviewSize(kPreviewSide - 4);
    swatches_.push_back(new SwatchView(*this, 0, this));
    swatches_.push_back(new SwatchView(*this, 1, this));
    dialogs::SetControlId(swatches_[0], kFirstSwatch);
    dialogs::SetControlId(swatches_[1], kSecondSwatch);
    swatches_[0]->move(8, 99);
    swatches_[1]->move(40 + kPreviewSide + 6, 99);
    // The right-hand column starts at x 284: 40 + 204 + 40.
    const int right = 40 + kPreviewSide + 40;
    list_->move(right, 14);
    scroll_->move(right + 126, 12);
    auto* swap = ImageButton(this, "<->", kSwap);
    swap->setToolTip(dialogs::Text(VQ::Texts::Grad2SwapColours));
    swap->setGeometry(right, 14 + 104, 28, 28);
    connect(swap, &QToolButton::clicked, this, [this] { SwapColours(); });
    auto* reg = ImageButton(this, "+", kRegister);
    reg->setToolTip(dialogs::Text(VQ::Texts::Grad2Register));
    reg->setGeometry(right + 142 - 28, 14 + 104, 28, 28);
    connect(reg, &QToolButton::clicked, this, [this] { RegisterCurrent(); });
    for (int i = 0; i < 2; ++i) {
        const int y = 160 + 34 * i;
        auto* label = new QLabel(this);
        dialogs::SetControlId(label, i == 0 ? kLabel1 : kLabel2);
        label->setGeometry(right, y, 60, 22);
        labels_[i] = label;
        edits_[i] = new QLineEdit(this);
        dialogs::SetControlId(edits_[i], i == 0 ? kEdit1 : kEdit2);
        edits_[i]->setGeometry(right + 62, y, 80, 22);
        // textChanged fires both for typing and for setText, so slider moves and SetupKindControls
        // also reach OnEditChanged.
        connect(edits_[i], &QLineEdit::textChanged, this, [this, i] { OnEditChanged(i); });
        sliders_[i] = new FCustomSimpleSlider(this);
        dialogs::SetControlId(sliders_[i], i == 0 ? kSlider1 : kSlider2);
        sliders_[i]->setGeometry(right, y + 22, 142, 12);
        sliders_[i]->SetNotifyHandler([this, i](const SliderNotifyRecord& n) {
            const SliderChange change = ReadSliderChange(*sliders_[i], n.code);
            // Slider notices that ReadSliderChange classes as none are dropped, and a finished
            // change counts as a release.
            if (change != SliderChange::kNone) OnSlider(i, n.value[0], change == SliderChange::kFinished);
        });
    }
    showDocSize_->move(8, kPreviewSide + 20);
    auto* reset = Button(this, VQ::Texts::GradReset, kReset);
    reset->setGeometry(right, 236, 70, 24);
    connect(reset, &QPushButton::clicked, this, [this] {
        model2_.ResetParameters();
        SetupKindControls();
    });
    auto* file = Button(this, VQ::Texts::GradFile, kFile);
    file->setGeometry(right + 72, 236, 70, 24);
    connect(file, &QPushButton::clicked, this, [this] { LoadOrSaveFile(); });
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    dialogs::SetControlId(ok, 1);
    ok->setDefault(true);
    ok->setGeometry(right, 266, 70, 24);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = Button(this, VQ::Texts::GradCancel, 2);
    cancel->setGeometry(right + 72, 266, 70, 24);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // 284 + 142 + 16 + 8 gives a width of 450.
    setFixedSize(right + 142 + 16 + 8, 300);
}

void ToolGradation2Dlg::OnInitDialog() {
    CentreOnParent(this);  // centred at every opening, not where it was left
    // The clamp keeps the kind within the four-entry title and label tables.
    model2_.kind = std::clamp(kind, 0, 3);
    model2_.documentWidth = documentWidth;
    model2_.documentHeight = documentHeight;
    showDocSize_->setChecked(model2_.state.showDocumentSize != 0);
    // Open runs before SetupKindControls, which recalls the kind's parameters from the model.
    model2_.Open(Asker());
    static const char* const titles[4] = {VQ::Texts::GradKindEddy, VQ::Texts::GradKindNega,
                                          VQ::Texts::GradKindCircle, VQ::Texts::GradKindSine};
    setWindowTitle(dialogs::Text(titles[model2_.kind]));
    SetupKindControls();
    // The button named "1" gets the focus. If none is found, the focus stays where it is.
    if (auto* ok = findChild<QPushButton*>(QStringLiteral("1"))) ok->setFocus();
}

void ToolGradation2Dlg::SwapColours() {
    model2_.SwapWorking(0, 1);
    RefreshAll();
}

void ToolGradation2Dlg::SetupKindControls() {
    static const char* const first[4] = {VQ::Texts::Grad2Angle, VQ::Texts::Grad2Turns, VQ::Texts::Grad2Angle,
                                         VQ::Texts::Grad2Waves};
    static const char* const second[4] = {"", VQ::Texts::Grad2Reversals, VQ::Texts::Grad2Length,
                                          VQ::Texts::Grad2Ratio};
    const int k = model2_.kind;
    const auto& info = VQ::Gradation2Model::Info(k);
    // The value is kept within the 22 rows that BuildShared set as the scroll maximum.
    scroll_->setValue(std::min(scroll_->value(), 22));
    // Recalls the kind's stored parameters before state.current is read below.
    model2_.RecallParameters();
    static_cast<QLabel*>(labels_[0])->setText(dialogs::Text(first[k]));
    static_cast<QLabel*>(labels_[1])->setText(dialogs::Text(second[k]));
    // Kinds without a second parameter hide its label, edit and slider, which is why second[0] is
    // empty.
    for (QWidget* w : {labels_[1], static_cast<QWidget*>(edits_[1]), static_cast<QWidget*>(sliders_[1])})
        w->setVisible(info.hasSecond);
    const std::int32_t values[2] = {model2_.state.current.param1, model2_.state.current.param2};
    sliders_[0]->SetRange(info.low1, info.high1);
    sliders_[1]->SetRange(info.low2, info.high2);
    edits_[0]->setMaxLength(info.limit1);
    edits_[1]->setMaxLength(info.limit2);
    // Each setText ends in OnEditChanged with step 1 and updating_ 0, so the slider thumbs follow
    // the values.
    for (int i = 0; i < (info.hasSecond ? 2 : 1); ++i) edits_[i]->setText(dialogs::IntText(values[i]));
    model2_.SetupKind();
    RefreshAll();
}

void ToolGradation2Dlg::OnEditChanged(int which) {
    bool ok = false;
    // Text that does not parse is passed as 0. SetParam returns the value it keeps, and the slider
    // shows that value.
    const int typed = edits_[which]->text().toInt(&ok);
    const std::int32_t value = model2_.SetParam(which, ok ? typed : 0, step_);
    // While the slider drives the change, its thumb is left where the user holds it.
    if (updating_ == 0) {
        sliders_[which]->SetThumbValue(0, value);
    }
    RefreshAll();
}

void ToolGradation2Dlg::OnSlider(int which, int position, bool released) {
    // updating_ is 2 on release and 1 while dragging. SetParam gets step 4 while dragging and 1
    // once released.
    updating_ = released ? 2 : 1;
    step_ = released ? 1 : 4;
    const QString text = dialogs::IntText(position);
    if (edits_[which]->text() == text)
        OnEditChanged(which);  // the value stays; the step may change
    else
        edits_[which]->setText(text);
    // Resetting both afterwards means that typed edits use step 1 and move the slider again.
    step_ = 1;
    updating_ = 0;
}

// ---- four colours ----

ToolGradation4Dlg::ToolGradation4Dlg(QWidget* parent) : GradationDlgBase(kDialogId, model4_, parent) {
    setWindowTitle(dialogs::Text(VQ::Texts::Grad4Title));
    // A 162-pixel list shows about five rows, and the scroll bar runs over 20 rows.
    BuildShared(162, 20);
    const int px = 44, py = 36;
    preview_->setGeometry(px, py, kPreviewSide, kPreviewSide);
    model4_.SetPreviewSize(kPreviewSide - 4);
    const int ids[4] = {kTopLeft, kTopRight, kBottomLeft, kBottomRight};
    // Each 26-pixel swatch sits 32 pixels out from its preview corner, which leaves a 6-pixel gap.
    const QPoint places[4] = {{px - 32, py - 32},
                              {px + kPreviewSide + 6, py - 32},
                              {px - 32, py + kPreviewSide + 6},
                              {px + kPreviewSide + 6, py + kPreviewSide + 6}};
    for (int i = 0; i < 4; ++i) {
        swatches_.push_back(new SwatchView(*this, i, this));
        dialogs::SetControlId(swatches_[i], ids[i]);
        swatches_[i]->move(places[i]);
    }
    const int cx = px + kPreviewSide / 2, cy = py + kPreviewSide / 2;
    struct Arr {
        int id;
        const char* text;
        VQ::Gradation4Model::Arrange how;
        QRect place;
    } const arrangements[] = {
        {kSwapTop, "<>", VQ::Gradation4Model::kSwapTop, {cx - 12, py - 28, 24, 24}},
        {kSwapLeft, "^v", VQ::Gradation4Model::kSwapLeft, {px - 28, cy - 12, 24, 24}},
        {kSwapRight, "^v", VQ::Gradation4Model::kSwapRight, {px + kPreviewSide + 4, cy - 12, 24, 24}},
        {kSwapBottom, "<>", VQ::Gradation4Model::kSwapBottom, {cx - 12, py + kPreviewSide + 4, 24, 24}},
        {kFlipVertical, "=", VQ::Gradation4Model::kFlipVertical, {}},
        {kFlipHorizontal, "||", VQ::Gradation4Model::kFlipHorizontal, {}},
        {kTurnAnticlockwise, "L", VQ::Gradation4Model::kTurnAnticlockwise, {}},
        {kTurnClockwise, "R", VQ::Gradation4Model::kTurnClockwise, {}},
        {kHalfTurn, "X", VQ::Gradation4Model::kHalfTurn, {}},
    };
    const int lx = px + kPreviewSide + 44, ly = 14;
    list_->move(lx, ly);
    scroll_->move(lx + 126, ly - 2);
    int row = 0;
    for (const Arr& a : arrangements) {
        QToolButton* b = ImageButton(this, a.text, a.id);
        // Row buttons are 22 pixels wide at 23-pixel steps from lx - 4. The third one (row 2) sits
        // at lx + 42.
        b->setGeometry(a.place.isNull() ? QRect(lx + 23 * row++ - 4, ly + 168, 22, 22) : a.place);
        const auto how = a.how;
        connect(b, &QToolButton::clicked, this, [this, how] {
            model4_.Rearrange(how);
            RefreshAll();
        });
    }
    auto* reg = ImageButton(this, "+", kRegister);
    reg->setToolTip(dialogs::Text(VQ::Texts::Grad2Register));
    reg->setGeometry(lx + 142 - 22, ly + 168, 22, 22);
    connect(reg, &QToolButton::clicked, this, [this] { RegisterCurrent(); });
    auto* label = new QLabel(dialogs::Text(VQ::Texts::Grad4Model), this);
    // Fixed control id for the model label.
    dialogs::SetControlId(label, 3942);
    label->setGeometry(lx, ly + 198, 60, 22);
    combo_ = new QComboBox(this);
    dialogs::SetControlId(combo_, kModel);
    combo_->setGeometry(lx + 62, ly + 198, 80, 22);
    // The item order is the index passed to SetModel: RGB is 0 and the noise entry is 5.
    for (const char* name : {"RGB", "HSV1", "HSV2", "HLS1", "HLS2"}) combo_->addItem(QString::fromLatin1(name));
    combo_->addItem(dialogs::Text(VQ::Texts::GradModelNoise));
    // activated fires only on a user's choice, so setCurrentIndex in OnEntryTaken does not call
    // SetModel again.
    connect(combo_, &QComboBox::activated, this, [this](int index) {
        model4_.SetModel(index);
        model4_.SetupModel();
        RefreshAll();
    });
    showDocSize_->move(8, py + kPreviewSide + 36);
    auto* reset = Button(this, VQ::Texts::GradReset, kReset);  // no action in this editor
    reset->setGeometry(lx, ly + 226, 70, 24);
    auto* file = Button(this, VQ::Texts::GradFile, kFile);
    file->setGeometry(lx + 72, ly + 226, 70, 24);
    connect(file, &QPushButton::clicked, this, [this] { LoadOrSaveFile(); });
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    dialogs::SetControlId(ok, 1);
    ok->setDefault(true);
    ok->setGeometry(lx, ly + 256, 70, 24);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = Button(this, VQ::Texts::GradCancel, 2);
    cancel->setGeometry(lx + 72, ly + 256, 70, 24);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Both heights come to 304 (14 + 290 and 36 + 204 + 64). The width is 292 + 166 = 458.
    setFixedSize(lx + 142 + 16 + 8, std::max(ly + 290, py + kPreviewSide + 64));
}

void ToolGradation4Dlg::OnInitDialog() {
    CentreOnParent(this);  // centred at every opening, not where it was left
    model4_.documentWidth = documentWidth;
    model4_.documentHeight = documentHeight;
    showDocSize_->setChecked(model4_.state.showDocumentSize != 0);
    model4_.Open(Asker());
    // At opening this sets the combo box to the model's colour model and clamps the scroll
    // position.
    OnEntryTaken();
    if (auto* ok = findChild<QPushButton*>(QStringLiteral("1"))) ok->setFocus();
}

void ToolGradation4Dlg::OnEntryTaken() {
    // The value is kept within the 20 rows that BuildShared set as the scroll maximum.
    scroll_->setValue(std::min(scroll_->value(), 20));
    combo_->setCurrentIndex(model4_.Model());
    RefreshAll();
}
