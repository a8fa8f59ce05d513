/*
 * Runs the two-page 3D text dialog: the first page takes the text, font, italic and the surface (a
 * picture or a colour), and the second shows a preview beside number controls for view, light and
 * other settings. Every control writes straight into the shared Current3DStringData record.
 * OnInitDialog copies that record into Saved3DStringData so that reject can put it back, and
 * Previewed3DStringData holds what the preview last rendered, so RenderPreview only works when
 * something changed. Renders fill buffers the dialog owns (EnsureBuffers), which DrawPreview
 * copies into the preview image and RenderOutput turns into a new layer. The counter updating_
 * keeps control signals from writing back while the code itself fills the controls.
 */
#include "dialogs/text3d_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineF>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <new>

#include "dialogs/dialog_support.h"
#include "dialogs/text3d_texts.h"
#include "ui/colour_choice.h"
#include "document/image_access.h"
#include "document/image_dialogs.h"
#include "document/user_folders.h"
#include "engine/core/vq_global.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/tools/pinsel.h"
#include "platform/atomic_file.h"
#include "platform/folders.h"
#include "platform/w_global_env.h"
#include "platform/win_path.h"
#include "ui/controls/custom_slider.h"
#include "ui/controls/custom_spin.h"
#include "ui/controls/font_combo_box.h"
#include "ui/param_file_dlg.h"
#include "ui/window_placement.h"

namespace text3d_dlg {

// Shared by every dialog; while null, ChooseColour, ChooseLightColour and ChoosePicture fall back
// to the default choosers below.
Text3DColourChooser colourChooser = nullptr;
Text3DPictureChooser pictureChooser = nullptr;

// Only the first three channels are read and written; the initial alpha is forced opaque and
// rgba[3] is never changed. A cancelled choice returns false and leaves rgba as it was.
bool DefaultColourChooser(std::uint16_t rgba[4], QWidget* parent) {
    colour_choice::Request request;
    request.parent = parent;
    request.initial = {rgba[0], rgba[1], rgba[2], 0xFFFF};
    const std::optional<colour_choice::Colour> chosen = colour_choice::Choose(request);
    if (!chosen) return false;
    rgba[0] = chosen->red;
    rgba[1] = chosen->green;
    rgba[2] = chosen->blue;
    return true;
}

// Splits a backslash path to seed the file dialog: "C:\pics\wood.png" gives folder "C:\pics\" and
// name "wood.png", and a path with no backslash is all name. path changes only when the dialog
// succeeds and returns at least one file.
bool DefaultPictureChooser(std::string& path, QWidget* parent) {
    const std::size_t cut = path.find_last_of('\\');
    const std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    FStringArray chosen;
    if (!OpenImageFileDialog(kImageFormatAll, chosen, parent, nullptr, folder, name, 1) || chosen.empty()) return false;
    path = chosen.front();
    return true;
}

// The window colour of the application palette, used as the empty background of the thumbnail and
// of the dials.
QColor FaceColour() { return QApplication::palette().color(QPalette::Window); }

// A sunken frame showing a picture 2 pixels in from its corner, with an
// optional overlay.
class PictureView : public QFrame {
public:
    // The view keeps only a reference to the image, so the image must outlive it; the dialog
    // passes its own preview_ and thumbnail_ members, which live as long as the views do.
    PictureView(const QImage& image, int id, QWidget* parent) : QFrame(parent), image_(image) {
        dialogs::SetControlId(this, id);
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
        setLineWidth(2);
    }
    std::function<void(QPainter&)> overlay;

protected:
    void paintEvent(QPaintEvent* event) override {
        QFrame::paintEvent(event);
        QPainter p(this);
        // Drawn at (2, 2) so that the picture sits just inside the 2-pixel sunken border set in
        // the constructor.
        p.drawImage(2, 2, image_);
        if (overlay) overlay(p);
    }

private:
    const QImage& image_;
};

// The light colour swatch: a press and release on it opens the colour choice.
class LightSwatch : public QFrame {
public:
    LightSwatch(Tool3DStringDlg& dialog, QWidget* parent) : QFrame(parent), dialog_(dialog) {
        dialogs::SetControlId(this, Tool3DStringDlg::kLightColour);
        setFrameStyle(QFrame::Box | QFrame::Plain);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QFrame::paintEvent(event);
        QPainter p(this);
        const auto& c = VQ::Current3DStringData.lightColor;
        // The 16-bit channels are shifted down to 8 bits (0xFFFF gives 255), and the fill is inset
        // 2 pixels so the box frame stays visible.
        p.fillRect(QRect(2, 2, width() - 4, height() - 4), QColor(c[0] >> 8, c[1] >> 8, c[2] >> 8));
    }
    void mousePressEvent(QMouseEvent* event) override {
        // Only a left press arms the swatch; the chooser opens on the release that follows it, and
        // a release without an armed press does nothing.
        if (event->button() == Qt::LeftButton) mode_ = 2;
    }
    void mouseReleaseEvent(QMouseEvent*) override {
        // The flag is cleared before the chooser runs, so a release that arrives while the modal
        // chooser is open cannot open a second one.
        const bool pending = mode_ == 2;
        mode_ = 0;
        if (pending) dialog_.ChooseLightColour();
    }

private:
    Tool3DStringDlg& dialog_;
    int mode_ = 0;
};

// The two dials showing where the light comes from: the position around the
// view axis (0 at the top, clockwise) and the elevation (0 at the left end
// of the line, 90 at the top). Pressing or dragging on a dial sets it.
class DialView : public QWidget {
public:
    DialView(int diameter, QWidget* parent) : QWidget(parent), d_(diameter) {
        // Width is the diameter plus 4 pixels on each side. Height is a 4-pixel top margin, the
        // full position dial, a 6-pixel gap, the half elevation dial and 18 more pixels; with a
        // diameter of 56 that gives a 64 by 106 widget.
        setFixedSize(d_ + 8, d_ + 4 + d_ / 2 + 8 + 4 + 6);
    }
    int Diameter() const { return d_; }
    // A press or drag on a dial turns it: (0 position, 1 elevation, degrees).
    std::function<void(int, int)> turned;
    // The dials' tops within the widget.
    QPoint PositionCorner() const { return {4, 4}; }
    // The 4-pixel margin plus the position dial plus the 6-pixel gap: 66 for a 56-pixel dial.
    int ElevationTop() const { return 4 + d_ + 6; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, false);
        const QColor face = FaceColour();
        p.fillRect(rect(), face);
        const double r = d_ / 2.0;
        const QPointF c1(4 + r, 4 + r);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(face);
        p.drawEllipse(QRectF(4, 4, d_, d_));
        // fmod keeps any stored angle within one turn. The knob then sits at sin for x and minus
        // cos for y, so 0 puts it straight above the centre and 90 at the right.
        const double a = std::fmod(VQ::Current3DStringData.lightAngle, 360.0) * 3.1415927 / 180.0;
        Knob(p, {c1.x() + r * std::sin(a), c1.y() - r * std::cos(a)});
        const int top = ElevationTop();
        const QPointF c2(4 + r, top + r);
        p.setBrush(Qt::NoBrush);
        // Qt measures arcs in sixteenths of a degree, so this draws the upper half only,
        // counterclockwise from three o'clock.
        p.drawArc(QRectF(4, top, d_, d_), 0, 180 * 16);
        // The baseline reaches 4 pixels past each end of the half circle, from x = 0 to x =
        // diameter + 8.
        p.drawLine(QPointF(4 - 8 + 4, c2.y()), QPointF(4 + d_ + 8 - 4, c2.y()));
        const double e = VQ::Current3DStringData.lightElevation * 3.1415927 / 180.0;
        // Elevation 0 puts the knob at the left end of the line and 90 at the top of the arc.
        Knob(p, {c2.x() - r * std::cos(e), c2.y() - r * std::sin(e)});
    }

    void mousePressEvent(QMouseEvent* event) override {
        // A press outside both dials leaves dragging_ at -1, so moves are then ignored until the
        // next press.
        dragging_ = -1;
        const double r = d_ / 2.0;
        const QPointF at = event->position();
        const QPointF c1(4 + r, 4 + r), c2(4 + r, ElevationTop() + r);
        // Each hit area reaches 4 pixels past the radius. The elevation dial only counts at or
        // above its baseline (with the same 4-pixel slack), because only its upper half is drawn.
        if (QLineF(at, c1).length() <= r + 4) dragging_ = 0;
        else if (at.y() <= c2.y() + 4 && QLineF(at, c2).length() <= r + 4) dragging_ = 1;
        Drag(at);
    }
    void mouseMoveEvent(QMouseEvent* event) override { Drag(event->position()); }
    void mouseReleaseEvent(QMouseEvent*) override { dragging_ = -1; }

private:
    // Whole degrees of the pointer's direction from the dial's centre: the
    // position dial -180..180 with the top 0 and the right 90, the
    // elevation dial 0..90 from the left end to the top.
    void Drag(QPointF at) {
        if (dragging_ < 0 || !turned) return;
        const double r = d_ / 2.0;
        if (dragging_ == 0) {
            const double dx = at.x() - (4 + r), dy = at.y() - (4 + r);
            // The exact centre has no direction, so the dial keeps its value.
            if (dx == 0 && dy == 0) return;
            // atan2(dx, -dy) measures clockwise from the top: a point straight above gives 0, to
            // the right 90, to the left -90 and below 180 or -180.
            turned(0, static_cast<int>(std::lround(std::atan2(dx, -dy) * 180.0 / 3.14159265358979)));
        } else {
            const double dx = at.x() - (4 + r), dy = at.y() - (ElevationTop() + r);
            if (dx == 0 && dy == 0) return;
            // atan2(-dy, -dx) measures from the left end of the line: left gives 0, straight up 90
            // and the right end 180, clamped to 90; points below the line give negative values,
            // clamped to 0.
            turned(1, std::clamp(static_cast<int>(std::lround(std::atan2(-dy, -dx) * 180.0 / 3.14159265358979)), 0, 90));
        }
    }
    int dragging_ = -1;
    static void Knob(QPainter& p, QPointF at) {
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::white);
        p.drawEllipse(at, 4, 4);
    }
    int d_;
};

// autoDefault is off so that focusing a button does not make it the Return target; keyPressEvent
// sends Return to GoNext instead.
QPushButton* Button(QWidget* parent, const char* text, int id) {
    auto* b = new QPushButton(dialogs::Text(text), parent);
    dialogs::SetControlId(b, id);
    b->setAutoDefault(false);
    return b;
}

// Every label is 20 pixels high; callers later find a label by matching its top edge to an edit's
// top edge.
QLabel* Label(QWidget* parent, const char* text, int x, int y, int w) {
    auto* l = new QLabel(dialogs::Text(text), parent);
    l->setGeometry(x, y, w, 20);
    return l;
}

// The number in an edit as GetDlgItemInt reads it: 0 when unreadable.
int ReadNumber(const QString& text, bool isSigned) {
    // A leading '-' is accepted only when signed. An empty text or a lone sign gives 0, any other
    // non-digit makes the whole text 0, and the value saturates at 1000000000 so long inputs
    // cannot overflow. Examples: "-12" signed gives -12, "-12" unsigned gives 0, and "12a" gives
    // 0. Callers clamp the result to their range.
    const std::string s = text.trimmed().toStdString();
    std::size_t at = 0;
    bool negative = false;
    if (isSigned && at < s.size() && s[at] == '-') {
        negative = true;
        ++at;
    }
    if (at == s.size()) return 0;
    long long value = 0;
    for (; at < s.size(); ++at) {
        if (s[at] < '0' || s[at] > '9') return 0;
        value = std::min<long long>(value * 10 + (s[at] - '0'), 1000000000LL);
    }
    return static_cast<int>(negative ? -value : value);
}

}  // namespace text3d_dlg

using namespace text3d_dlg;
using VQ::Current3DStringData;
using VQ::Previewed3DStringData;
using VQ::Saved3DStringData;

// Both setters replace the chooser for every dialog; passing nullptr restores the default chooser.
void SetText3DColourChooser(Text3DColourChooser chooser) { colourChooser = chooser; }
void SetText3DPictureChooser(Text3DPictureChooser chooser) { pictureChooser = chooser; }

// An edit with its slider or spin, bound to one field.
struct Tool3DStringDlg::NumberControl {
    // AddNumber sets exactly one of slider and spin, so Control, Value and Show can pick by
    // testing slider alone.
    QLineEdit* edit = nullptr;
    FCustomSimpleSlider* slider = nullptr;  // one of the two
    FCustomSpin* spin = nullptr;
    QWidget* Control() const { return slider ? static_cast<QWidget*>(slider) : spin; }
    // Reads the control's position, not the edit's text; OnNumberEdited compares the two to decide
    // whether the control must move.
    int Value() const { return slider ? slider->value[0] : spin->position; }
    void Show(int v) {
        if (slider) {
            slider->SetThumbValue(0, v);
        } else {
            spin->position = v;
            spin->SetPressedPart(0);
        }
    }
    // The inclusive range used to clamp what the edit holds; isSigned lets ReadNumber accept a
    // leading '-'.
    int low = 0, high = 0;
    bool isSigned = false;
    // load reads the bound field of Current3DStringData and store writes it; both capture that
    // global record by reference.
    std::function<int()> load;
    std::function<void(int)> store;
    std::function<void()> changed;  // redraws a dial
};

// The preview is a black square and the thumbnail starts in the window colour. The 1 ms retry
// timer lets RenderPreview render again after a render it had to stop. Build runs last because its
// picture views keep references to these two images.
Tool3DStringDlg::Tool3DStringDlg(QWidget* parent)
    : CTovDialog(kDialogId, parent),
      preview_(kPreviewSide, kPreviewSide, QImage::Format_RGB32),
      thumbnail_(kThumbnailWidth, kThumbnailHeight, QImage::Format_RGB32) {
    setWindowTitle(dialogs::Text(VQ::Texts::T3DTitle));
    preview_.fill(Qt::black);
    thumbnail_.fill(FaceColour());
    retry_ = new QTimer(this);
    retry_->setInterval(1);
    connect(retry_, &QTimer::timeout, this, [this] { RetryTimer(); });
    Build();
}

Tool3DStringDlg::~Tool3DStringDlg() {
    // The controls outlive the records their handlers use (a focus change
    // while the children go would still call them).
    for (auto& c : numbers_) {
        c->edit->disconnect(this);
        if (c->slider) c->slider->SetNotifyHandler(nullptr);
    }
    // The texture lives only while a dialog does.
    VQ::FreeTexture(Current3DStringData);
}

// drawColour_ becomes the surface colour whenever the surface is not a chosen colour, and its
// alpha is always the render's base alpha; ChooseColour also seeds its chooser from it.
void Tool3DStringDlg::SetColors(const std::uint16_t first[4], const std::uint16_t second[4]) {
    std::copy_n(first, 4, drawColour_);
    std::copy_n(second, 4, secondColour_);
}

void Tool3DStringDlg::SetFolders(VQ::FolderPair folders) { folders_ = std::move(folders); }

// Both pages share the same geometry and start hidden; ShowPage shows one and hides the other. The
// buttons sit in one row below the pages, and the dialog's fixed size leaves 36 pixels for that
// row.
void Tool3DStringDlg::Build() {
    const int pageWidth = 640, pageHeight = 420;
    for (int i = 0; i < 2; ++i) {
        pages_[i] = new QWidget(this);
        dialogs::SetControlId(pages_[i], i == 0 ? kFirstPage : kSecondPage);
        pages_[i]->setGeometry(0, 0, pageWidth, pageHeight);
        pages_[i]->hide();
    }
    BuildFirstPage(pages_[0]);
    BuildSecondPage(pages_[1]);
    const int y = pageHeight + 8;
    auto* reset = Button(this, VQ::Texts::T3DReset, kReset);
    reset->setGeometry(10, y, 90, 26);
    connect(reset, &QPushButton::clicked, this, [this] { ResetSettings(); });
    file_ = Button(this, VQ::Texts::T3DFile, kFile);
    file_->setGeometry(106, y, 90, 26);
    connect(file_, &QPushButton::clicked, this, [this] { RunParamFile(); });
    back_ = Button(this, VQ::Texts::T3DBack, kBack);
    back_->setGeometry(pageWidth - 300, y, 96, 26);
    connect(back_, &QPushButton::clicked, this, [this] { GoBack(); });
    next_ = Button(this, VQ::Texts::T3DNext, kNext);
    next_->setGeometry(pageWidth - 202, y, 96, 26);
    // Next is the default button; Return itself is routed through keyPressEvent.
    next_->setDefault(true);
    connect(next_, &QPushButton::clicked, this, [this] { GoNext(); });
    auto* cancel = Button(this, VQ::Texts::T3DCancel, 2);
    cancel->setGeometry(pageWidth - 104, y, 96, 26);
    // The cancel button goes through reject, which puts back the settings saved at opening.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(pageWidth, y + 36);
}

void Tool3DStringDlg::BuildFirstPage(QWidget* page) {
    QLabel* textLabel = Label(page, VQ::Texts::T3DTextLabel, 16, 20, 120);
    text_ = new QLineEdit(page);
    textLabel->setBuddy(text_);  // "(&T)" is its mnemonic, not text
    dialogs::SetControlId(text_, kText);
    text_->setGeometry(16, 42, 600, 24);
    connect(text_, &QLineEdit::textEdited, this, [this](const QString& t) {
        std::string bytes = dialogs::SystemText(t);
        if (bytes.size() > VQ::kText3DMaxTextBytes) {  // the edit's limit is in bytes
            const QSignalBlocker quiet(text_);
            // An edit that would pass the byte limit is undone whole by restoring the last
            // accepted text, rather than cut to fit.
            text_->setText(dialogs::Text(lastText_));
            bytes = lastText_;
        }
        lastText_ = bytes;
        Current3DStringData.text = bytes;
        // On the first page Next needs some text; an emptied edit disables it at once.
        next_->setEnabled(!bytes.empty());
    });
    QLabel* fontLabel = Label(page, VQ::Texts::T3DFontLabel, 16, 84, 120);
    font_ = new CFontComboBox(page);
    fontLabel->setBuddy(font_);
    dialogs::SetControlId(font_, kFont);
    font_->setGeometry(16, 106, 300, 24);
    // A chosen item and typed text both write the font name, except while updating_ is set as the
    // code fills the combo. Neither re-renders: the name is only checked when GoNext or a loaded
    // file needs it.
    connect(font_, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!updating_ && i >= 0) Current3DStringData.fontName = dialogs::SystemText(font_->itemText(i));
    });
    connect(font_, &QComboBox::editTextChanged, this, [this](const QString& t) {
        if (!updating_) Current3DStringData.fontName = dialogs::SystemText(t);
    });
    italic_ = new QCheckBox(dialogs::Text(VQ::Texts::T3DItalic), page);
    dialogs::SetControlId(italic_, kItalic);
    italic_->setGeometry(330, 106, 100, 24);
    // RenderPreview returns at once unless the dialog is initialised and the settings differ from
    // the last preview, so toggling on the first page costs nothing.
    connect(italic_, &QCheckBox::toggled, this, [this](bool on) {
        if (updating_) return;
        Current3DStringData.italic = on ? 1 : 0;
        RenderPreview();
    });
    auto* picture = Button(page, VQ::Texts::T3DPicture, kPicture);
    picture->setGeometry(16, 160, 180, 26);
    connect(picture, &QPushButton::clicked, this, [this] { ChoosePicture(); });
    auto* colour = Button(page, VQ::Texts::T3DColour, kColour);
    colour->setGeometry(16, 194, 180, 26);
    connect(colour, &QPushButton::clicked, this, [this] { ChooseColour(); });
    thumbnailView_ = new PictureView(thumbnail_, kThumbnail, page);
    // Five pixels more than the image: the 2-pixel border on each side plus one.
    thumbnailView_->setGeometry(210, 160, kThumbnailWidth + 5, kThumbnailHeight + 5);
}

// The document's proportions over the preview, when asked for.
void Tool3DStringDlg::DrawDocumentFrame(QPainter& p) const {
    const int w = kPreviewSide, h = kPreviewSide;
    // Nothing is drawn until the option is on and both target sides are positive, so the sizes
    // never divide by zero.
    if (!Current3DStringData.showDocumentSize || targetWidth <= 0 || targetHeight <= 0) return;
    QRect r;
    // Fits the document's proportions into the square: a wider document gets a full-width band, a
    // taller or square one a full-height band. If the side were 200 and the target 3000 by 1000,
    // rows = 200 * 1000 / 3000 = 66 and the band starts at row 67.
    if (targetHeight < targetWidth) {
        const int rows = h * targetHeight / targetWidth;
        r = QRect(0, (h - rows) / 2, w, rows);
    } else {
        const int columns = w * targetWidth / targetHeight;
        r = QRect((w - columns) / 2, 0, columns, h);
    }
    // A dotted pen over an opaque white background, so that the frame
    // shows on the black preview too.
    const QRect frame = r.translated(2, 2).adjusted(0, 0, -1, -1);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 1));
    p.drawRect(frame);
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.drawRect(frame);
}

// A labelled number: its edit with a slider below it, or a spin beside it.
Tool3DStringDlg::NumberControl* Tool3DStringDlg::AddNumber(QWidget* group, int y, const char* label, int editId,
                                                           int sliderId, int low, int high, bool isSigned, int chars,
                                                           bool spin, std::function<int()> load,
                                                           std::function<void(int)> store) {
    // The record is owned by numbers_ for the dialog's life, so the raw pointer captured by the
    // handlers below stays valid; the destructor disconnects them first.
    auto c = std::make_unique<NumberControl>();
    Label(group, label, 8, y, 90);
    c->edit = new QLineEdit(group);
    dialogs::SetControlId(c->edit, editId);
    c->edit->setMaxLength(chars);
    // With a spin, the edit sits at 150 and the spin right beside it; with a slider, the edit sits
    // at 170 and the slider fills the row below.
    c->edit->setGeometry(spin ? 150 : 170, y, 50, 20);
    if (spin) {
        // The spin writes its buddy edit, which does the rest.
        c->spin = new FCustomSpin(group);
        c->spin->setGeometry(202, y - 1, 16, 22);
        c->spin->minimum = low;
        c->spin->maximum = high;
        c->spin->SetControlId(sliderId);
        c->spin->SetBuddy(c->edit);
    } else {
        c->slider = new FCustomSimpleSlider(group);
        c->slider->setGeometry(8, y + 20, 214, 14);
        c->slider->SetRange(low, high);
        c->slider->SetControlId(sliderId);
    }
    dialogs::SetControlId(c->Control(), sliderId);
    c->low = low;
    c->high = high;
    c->isSigned = isSigned;
    c->load = std::move(load);
    c->store = std::move(store);
    NumberControl* raw = c.get();
    // Every change of the edit goes through OnNumberEdited, whether it was typed, written by the
    // spin, the slider handler or the dials, so the edit is the one path into the field.
    connect(c->edit, &QLineEdit::textChanged, this, [this, raw] { OnNumberEdited(*raw); });
    // When editing ends, the edit shows the control's clamped value: "150" typed into a 0..100
    // edit becomes "100".
    connect(c->edit, &QLineEdit::editingFinished, this, [raw] { raw->edit->setText(dialogs::IntText(raw->Value())); });
    if (c->slider) {
        c->slider->SetNotifyHandler([this, raw](const SliderNotifyRecord& n) {
            // A slider move writes the edit, which then stores the value and renders; while
            // updating_ is set (a Show from code) the edit is left alone so nothing loops.
            if (!updating_ && ReadSliderChange(*raw->slider, n.code) != SliderChange::kNone)
                raw->edit->setText(dialogs::IntText(n.value[0]));
        });
    }
    numbers_.push_back(std::move(c));
    return raw;
}

void Tool3DStringDlg::BuildSecondPage(QWidget* page) {
    previewView_ = new PictureView(preview_, kPreview, page);
    previewView_->setGeometry(8, 8, kPreviewSide + 5, kPreviewSide + 5);
    // The overlay runs after the picture is painted, so the document frame lies on top of the
    // preview.
    previewView_->overlay = [this](QPainter& p) { DrawDocumentFrame(p); };
    const int x = kPreviewSide + 24;
    auto* view = new QGroupBox(dialogs::Text(VQ::Texts::T3DViewGroup), page);
    view->setGeometry(x, 4, 232, 118);
    auto* light = new QGroupBox(dialogs::Text(VQ::Texts::T3DLightGroup), page);
    light->setGeometry(x, 126, 232, 160);
    auto* other = new QGroupBox(dialogs::Text(VQ::Texts::T3DOtherGroup), page);
    other->setGeometry(x, 290, 232, 126);
    BuildViewGroup(view);
    BuildLightGroup(light);
    BuildOtherGroup(other);
}

void Tool3DStringDlg::BuildViewGroup(QWidget* view) {
    auto& d = Current3DStringData;
    // Size runs 0..100 unsigned; turn and tilt run -45..45 and accept a sign. Each pair of lambdas
    // binds one field of the shared record.
    AddNumber(view, 22, VQ::Texts::T3DSize, kSizeEdit, kSizeSlider, 0, 100, false, 3, false, [&d] { return d.size; },
              [&d](int v) { d.size = v; });
    AddNumber(view, 56, VQ::Texts::T3DTurn, kTurnEdit, kTurnSlider, -45, 45, true, 3, false, [&d] { return d.turn; },
              [&d](int v) { d.turn = v; });
    AddNumber(view, 90 - 4, VQ::Texts::T3DTilt, kTiltEdit, kTiltSlider, -45, 45, true, 3, false,
              [&d] { return d.tilt; }, [&d](int v) { d.tilt = v; });
}

// The light's dials with their two numbers, its intensity and colour.
void Tool3DStringDlg::BuildLightGroup(QWidget* light) {
    auto& d = Current3DStringData;
    // The dials are 56 pixels across. Their corner is mapped into dialog coordinates here, after
    // the group has been placed, and kept with the diameter.
    dials_ = new DialView(56, light);
    dials_->move(8, 22);
    dialCorner_ = dials_->mapTo(this, dials_->PositionCorner());
    dialDiameter_ = dials_->Diameter();
    // The dials' places of the original frames, kept hidden.
    for (int id : {kDialPosition, kDialElevation}) {
        auto* hidden = new QFrame(light);
        dialogs::SetControlId(hidden, id);
        hidden->hide();
    }
    // The angle's load clamps because a loaded file may hold any angle, while the edit allows only
    // -359..359; the elevation edit allows 0..89.
    auto* angle = AddNumber(light, 22, VQ::Texts::T3DLightAngle, kAngleEdit, kAngleSpin, -359, 359, true, 4, true,
                            [&d] { return static_cast<int>(std::clamp(d.lightAngle, -359.0, 359.0)); },
                            [&d](int v) { d.lightAngle = v; });
    auto* elevation = AddNumber(light, 50, VQ::Texts::T3DLightElevation, kElevationEdit, kElevationSpin, 0, 89, true,
                                2, true, [&d] { return static_cast<int>(d.lightElevation); },
                                [&d](int v) { d.lightElevation = v; });
    // A dial turn writes the edit text rather than the field, so it follows the same path as
    // typing. The clamp to each control's range means a dial at 90 degrees shows 89 in the
    // elevation edit.
    dials_->turned = [angle, elevation](int which, int degrees) {
        NumberControl* c = which == 0 ? angle : elevation;
        c->edit->setText(dialogs::IntText(std::clamp(degrees, c->low, c->high)));
    };
    for (NumberControl* c : {angle, elevation}) {
        // changed repaints the dials after each store, so the knobs follow typed or spun values.
        c->changed = [this] { dials_->update(); };
        // The labels go right of the dials.
        for (QLabel* l : light->findChildren<QLabel*>())
            if (l->geometry().top() == c->edit->geometry().top()) l->move(80, l->y());
    }
    // The intensity row is then moved to fit beside the dials: its label to x 80, its edit onto
    // the label's row and a shortened slider below.
    auto* intensity = AddNumber(light, 90, VQ::Texts::T3DIntensity, kIntensityEdit, kIntensitySlider, 1, 100, false,
                                3, false, [&d] { return d.lightIntensity; }, [&d](int v) { d.lightIntensity = v; });
    for (QLabel* l : light->findChildren<QLabel*>())
        if (l->geometry().top() == intensity->edit->geometry().top()) l->move(80, l->y());
    intensity->edit->move(170, 90);
    intensity->slider->setGeometry(80, 110, 142, 14);
    Label(light, VQ::Texts::T3DLightColour, 80, 130, 60);
    swatch_ = new LightSwatch(*this, light);
    swatch_->setGeometry(150, 128, 50, 24);
}

// Thickness, mapping, tiling and the document size frame.
void Tool3DStringDlg::BuildOtherGroup(QWidget* other) {
    auto& d = Current3DStringData;
    AddNumber(other, 22, VQ::Texts::T3DThickness, kThicknessEdit, kThicknessSlider, 1, 100, false, 3, false,
              [&d] { return d.thickness; }, [&d](int v) { d.thickness = v; });
    // Mapping runs 1..20. Its label is found by row and given an id so that UpdatePageButtons can
    // disable it together with the edit and slider.
    auto* mapping = AddNumber(other, 50, VQ::Texts::T3DMapping, kMappingEdit, kMappingSlider, 1, 20, false, 2, false,
                              [&d] { return d.mapping; }, [&d](int v) { d.mapping = v; });
    for (QLabel* l : other->findChildren<QLabel*>())
        if (l->geometry().top() == mapping->edit->geometry().top()) {
            dialogs::SetControlId(l, kMappingLabel);
            mappingLabel_ = l;
        }
    tile_ = new QCheckBox(dialogs::Text(VQ::Texts::T3DTile), other);
    dialogs::SetControlId(tile_, kTile);
    tile_->setGeometry(8, 84, 200, 22);
    connect(tile_, &QCheckBox::toggled, this, [this](bool on) {
        if (updating_) return;
        Current3DStringData.tile = on ? 1 : 0;
        RenderPreview();
    });
    showDocSize_ = new QCheckBox(dialogs::Text(VQ::Texts::T3DShowDocSize), other);
    dialogs::SetControlId(showDocSize_, kShowDocSize);
    showDocSize_->setGeometry(8, 102, 200, 22);
    // The document frame is only an overlay, so this repaints the view without rendering again.
    connect(showDocSize_, &QCheckBox::toggled, this, [this](bool on) {
        if (updating_) return;
        Current3DStringData.showDocumentSize = on ? 1 : 0;
        previewView_->update();
    });
}

void Tool3DStringDlg::OnInitDialog() {
    // The snapshot comes first, so reject restores the settings as they were at opening.
    Saved3DStringData.CopyFrom(Current3DStringData);
    // The font list is filled under updating_ so the combo's own signals do not overwrite the
    // stored font name.
    ++updating_;
    QStringList aliases;
    for (const char* alias : {VQ::Texts::T3DDefaultFont, VQ::Texts::T3DFontGothicP, VQ::Texts::T3DFontMincho,
                              VQ::Texts::T3DFontMinchoP})
        aliases << dialogs::Text(alias);
    font_->FillFamilies(aliases);
    --updating_;
    UpdateControls();
    ShowPage(0);
    CentreOnParent(this);  // centred at every opening (on the first page's size), not where it was left
    LoadTexture();
    Previewed3DStringData.size = -1;  // the first preview always renders
    // Until this point RenderPreview returns at once, so none of the setup above starts a render.
    initialised_ = true;
}

void Tool3DStringDlg::UpdateControls() {
    // Every control is filled under updating_, so their handlers neither store nor render. Each
    // number control's position is set with Show and its edit with setText, and OnNumberEdited
    // ignores that text change.
    ++updating_;
    const auto& d = Current3DStringData;
    for (auto& c : numbers_) {
        const int v = c->load();
        c->Show(v);
        c->edit->setText(dialogs::IntText(v));
    }
    lastText_ = d.text;
    text_->setText(dialogs::Text(d.text));
    // On the second page the button is Finish and stays enabled even with no text.
    next_->setEnabled(!d.text.empty() || page_ == 1);
    italic_->setChecked(d.italic != 0);
    tile_->setChecked(d.tile != 0);
    showDocSize_->setChecked(d.showDocumentSize != 0);
    font_->SelectFace(dialogs::Text(d.fontName));
    --updating_;
    // Selecting by prefix may pick a longer name; the record keeps what it
    // had until the user changes the combo.
    if (swatch_) swatch_->update();
    if (dials_) dials_->update();
}

// Back works only on the second page, where the default button also becomes Finish.
void Tool3DStringDlg::UpdatePageButtons() {
    back_->setEnabled(page_ == 1);
    next_->setText(dialogs::Text(page_ == 1 ? VQ::Texts::T3DFinish : VQ::Texts::T3DNext));
    if (page_ == 1) {
        // Mapping and tiling apply only to a picture surface (mode 0), so with a colour surface
        // the mapping edit, its slider, its label and the tile box are disabled.
        const bool picture = Current3DStringData.surfaceMode == 0;
        for (auto& c : numbers_)
            if (c->edit->objectName().toInt() == kMappingEdit) {
                c->edit->setEnabled(picture);
                c->Control()->setEnabled(picture);
            }
        if (mappingLabel_) mappingLabel_->setEnabled(picture);
        tile_->setEnabled(picture);
        next_->setEnabled(true);
    } else {
        next_->setEnabled(!Current3DStringData.text.empty());
    }
}

void Tool3DStringDlg::ShowPage(int page) {
    // page must be 0 or 1: the other page is 1 - page.
    page_ = page;
    pages_[page]->show();
    pages_[1 - page]->hide();
    UpdatePageButtons();
}

// Case-insensitive match against every combo item; an empty combo gives false.
bool Tool3DStringDlg::FontNameValid() const {
    const QString name = dialogs::Text(Current3DStringData.fontName);
    for (int i = 0; i < font_->count(); ++i)
        if (font_->itemText(i).compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

void Tool3DStringDlg::FocusFont() { font_->setFocus(); }

void Tool3DStringDlg::GoNext() {
    // On the second page the button is Finish: it stops any render still pumping events, stops the
    // retry timer and closes with result 1.
    if (page_ == 1) {
        renderer_.runMode = VQ::Tool3DString::kStop;
        retry_->stop();
        done(1);
        return;
    }
    // An unknown font keeps the dialog on the first page, with an information box and the focus on
    // the font combo.
    if (!FontNameValid()) {
        VQ::VQGlobal::InfoBox(VQ::Texts::T3DBadFont);
        FocusFont();
        return;
    }
    ShowPage(1);
    RenderPreview();
}

void Tool3DStringDlg::GoBack() {
    if (page_ != 1) return;
    // A render may still be running, since the preview pumps events while it draws; it is asked to
    // stop before the page changes.
    renderer_.runMode = VQ::Tool3DString::kStop;
    retry_->stop();
    ShowPage(0);
    next_->setFocus();
}

void Tool3DStringDlg::keyPressEvent(QKeyEvent* event) {
    // Return and Enter act as Next only while Next is enabled, and are swallowed otherwise, so the
    // base dialog never closes on them.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (next_->isEnabled()) GoNext();
        return;
    }
    CTovDialog::keyPressEvent(event);
}

void Tool3DStringDlg::reject() {
    // Cleared first, so a signal raised while the dialog closes cannot start a preview.
    initialised_ = false;
    renderer_.runMode = VQ::Tool3DString::kStop;
    retry_->stop();
    std::uint8_t* const texture = Current3DStringData.texturePixels;
    const int w = Current3DStringData.textureWidth, h = Current3DStringData.textureHeight;
    Current3DStringData.CopyFrom(Saved3DStringData);
    // The texture held stays; it is rebuilt from the settings at the next opening.
    Current3DStringData.texturePixels = texture;
    Current3DStringData.textureWidth = w;
    Current3DStringData.textureHeight = h;
    CTovDialog::reject();
}

// Reads and clamps the edit, and moves the control only when it differs, under updating_ so the
// slider's handler does not rewrite the edit. It then stores the value, repaints the dials when
// asked, and renders. For example, "-60" in the tilt edit stores -45, and a lone "-" stores 0.
void Tool3DStringDlg::OnNumberEdited(NumberControl& c) {
    if (updating_) return;
    const int v = std::clamp(ReadNumber(c.edit->text(), c.isSigned), c.low, c.high);
    if (c.Value() != v) {
        ++updating_;
        c.Show(v);
        --updating_;
    }
    c.store(v);
    if (c.changed) c.changed();
    RenderPreview();
}

void Tool3DStringDlg::ResetSettings() {
    // The defaults are pushed into the controls before the preview renders them.
    Current3DStringData.ResetToDefaults();
    UpdateControls();
    RenderPreview();
}

void Tool3DStringDlg::RunParamFile() {
    std::string folder = folders_.userFolder.Text();
    // "Env\" is appended directly, so the folder text must already end in a backslash.
    if (folder.empty()) folder = GetProgramFolder();
    folder += "Env\\";
    platform::CreateFolders(folder);  // a failure shows in the file dialog
    CParamFileIODlg files(false, this);
    files.folder = folder;
    files.extension = ".V3S";
    // The file dialog is primed with the current settings written as a parameter file, so saving
    // writes them.
    files.file.Parse(VQ::WriteText3DParamFile(Current3DStringData));
    if (files.exec() != CParamFileIODlg::kLoaded) return;
    VQ::Tool3DStringData loaded;
    // A file that does not read as a 3D text file shows a stop box and leaves the settings
    // unchanged.
    if (VQ::ReadText3DParamFile(files.file.Text(), loaded) != VQ::Text3DFileStatus::Ok) {
        VQ::WGlobalEnv::CaptionedBox(VQ::Texts::T3DCannotUse, VQ::Texts::T3DFileError, true);
        return;
    }
    VQ::TakeOverLoadedSettings(Current3DStringData, loaded);
    // With an unknown font the controls still show what was loaded, the box appears, and the user
    // is returned to the first page with the focus on the font. The texture is still loaded so
    // that the thumbnail matches.
    if (!FontNameValid()) {
        UpdateControls();
        VQ::VQGlobal::InfoBox(VQ::Texts::T3DBadFont);
        if (page_ == 1) ShowPage(0);
        FocusFont();
        LoadTexture();
        return;
    }
    // The texture loads before the controls are filled, because a failed load switches the surface
    // to a colour and the controls must show that.
    LoadTexture();
    UpdateControls();
    // A failed texture sends the user back to the first page, where the picture can be chosen
    // again.
    if (loadFailed_) {
        if (page_ == 1) ShowPage(0);
        return;
    }
    UpdatePageButtons();
    RenderPreview();
}

void Tool3DStringDlg::ApplySettings(int width, int height) {
    const auto& d = Current3DStringData;
    VQ::Text3DRenderParams p;
    // Copied fresh from the shared record for each render; width and height are the text's side in
    // pixels, not the buffer size.
    p.text = d.text;
    p.faceName = d.fontName;
    p.italic = d.italic;
    p.targetWidth = width;
    p.targetHeight = height;
    p.textureWidth = d.textureWidth;
    p.textureHeight = d.textureHeight;
    p.texels = d.texturePixels;
    p.tile = d.tile;
    p.mapping = d.mapping;
    p.thickness = d.thickness;
    p.tilt = static_cast<float>(d.tilt);
    p.turn = static_cast<float>(d.turn);
    p.roll = 0;
    // A file may hold any angle; whole turns change nothing and keep it in float range.
    const float a = static_cast<float>(std::fmod(d.lightAngle, 360.0)) * 3.1415927f / 180.0f;
    const float e = static_cast<float>(d.lightElevation) * 3.1415927f / 180.0f;
    // The light colour is the intensity times each channel's fraction times 0.02: intensity 50
    // with a full channel gives 1.0.
    const float light[12] = {1000 * std::sin(e) * std::sin(a), -1000 * std::sin(e) * std::cos(a), -1000 * std::cos(e),
                             -1, 1, 1,
                             d.lightIntensity * (d.lightColor[0] / 65535.0f) * 0.02f,
                             d.lightIntensity * (d.lightColor[1] / 65535.0f) * 0.02f,
                             d.lightIntensity * (d.lightColor[2] / 65535.0f) * 0.02f,
                             0.3f, 0.3f, 0.3f};
    std::copy(light, light + 12, p.light);
    // The surface colour in colour mode, otherwise the drawing colour; the alpha is always the
    // drawing colour's.
    for (int c = 0; c < 3; ++c)
        p.baseColor[c] = d.surfaceMode == 1 ? static_cast<std::uint16_t>(d.surfaceColor[c]) : drawColour_[c];
    p.baseColor[3] = drawColour_[3];
    renderer_.SetParams(p);
}

bool Tool3DStringDlg::EnsureBuffers(int n) {
    // The buffers are an n by n square. Colour rows take 3 bytes per pixel rounded up to a
    // multiple of 4: n = 10 gives 30, then 32.
    const std::int64_t pixels = std::int64_t{n} * n;
    const int stride = (n * 3 + 3) & ~3;
    // Buffers only grow: a smaller n reuses them. When growing, the old ones are freed first, and
    // a failure leaves capacity_ at 0.
    if (capacity_ < pixels) {
        colourBlock_.reset();
        depth_.reset();
        capacity_ = 0;
        // The check counts the depth buffer's bytes (4 per pixel), the largest of the buffers.
        if (pixels * 4 > kBufferLimit) return false;
        depth_.reset(new (std::nothrow) float[static_cast<std::size_t>(pixels)]);
        // One block holds the colour rows (stride times n bytes) followed by the n by n coverage
        // bytes.
        colourBlock_.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(std::int64_t{stride} * n + pixels)]);
        if (!depth_ || !colourBlock_) {
            colourBlock_.reset();
            depth_.reset();
            return false;
        }
        capacity_ = pixels;
    }
    n_ = n;
    stride_ = stride;
    std::uint8_t* colour = colourBlock_.get();
    std::uint8_t* coverage = colour + static_cast<std::size_t>(stride) * n;
    // Coverage is cleared on every call, because RenderOutput reads it to find the drawn box; the
    // colour bytes are left as they were.
    std::fill(coverage, coverage + pixels, 0);
    renderer_.SetBuffers(colour, stride, coverage, depth_.get(), n);
    // The view distance grows with the buffer: 5 times n.
    renderer_.SetDistance(5.0f * static_cast<float>(n));
    return true;
}

void Tool3DStringDlg::RenderPreview() {
    // The preview is skipped before OnInitDialog ends and when nothing changed since the last
    // render.
    if (!initialised_ || Current3DStringData.IsSameAs(Previewed3DStringData)) return;
    // Render pumps events, so a control changed during a render calls back in here. The running
    // render is asked to stop, and the timer, restarted, renders the new settings once the outer
    // call is done.
    if (busy_) {
        renderer_.runMode = VQ::Tool3DString::kStop;
        retry_->stop();
        retry_->start();
        return;
    }
    busy_ = true;
    retry_->stop();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Copied before the render, so after an interrupted render RetryTimer sees any later change as
    // a difference.
    Previewed3DStringData.CopyFrom(Current3DStringData);
    const int s = kPreviewSide;
    // side = s * (0.2 + 0.8 * size / 100): size 0 gives a fifth of the preview and 100 the whole
    // of it. The buffer is 2.5 times that; if the side were 200 and the size 50, side is 120 and n
    // is 300.
    const int side = static_cast<int>(s * 0.8 * Current3DStringData.size * 0.01 + s * 0.2);
    const int n = static_cast<int>(side * 2.5);
    if (n > 0 && EnsureBuffers(n)) {
        ApplySettings(side, side);
        // An empty row range, which the renderer widens to the rows it draws; DrawPreview copies
        // nothing while low > high.
        renderer_.dirtyLow = 100000;
        renderer_.dirtyHigh = -100000;
        renderer_.runMode = VQ::Tool3DString::kPreview;
        renderer_.smooth = 0;
        // The pump keeps the dialog responsive during the preview and is removed afterwards, so
        // the output render does not pump.
        renderer_.pump = [] { QApplication::processEvents(); };
        renderer_.Render();
        renderer_.pump = nullptr;
        renderer_.PremultiplyCoverage();
        ++previewRenders_;
        DrawPreview();
    } else if (n > 0) {
        // A size so small that n is 0 gives no box and no redraw, so the last preview stays.
        VQ::WGlobalEnv::CaptionedBox(VQ::Texts::T3DNoMemory, VQ::Texts::T3DError, false);
    }
    busy_ = false;
    QApplication::restoreOverrideCursor();
}

void Tool3DStringDlg::DrawPreview() {
    preview_.fill(Qt::black);
    const int low = renderer_.dirtyLow, high = renderer_.dirtyHigh;
    if (low <= high) {
        const int rows = high - low + 1;
        // Centres the n-wide buffer on the preview: with n = 300 and a 200-pixel side, x0 = -50,
        // so buffer columns 50..249 land on 0..199. y0 centres the drawn rows in the same way.
        const int x0 = -(n_ - kPreviewSide) / 2;
        const int y0 = -(rows - kPreviewSide) / 2;
        const std::uint8_t* colour = colourBlock_.get();
        for (int i = 0; i < rows; ++i) {
            const int y = y0 + i;
            if (y < 0 || y >= kPreviewSide) continue;
            // Buffer rows run bottom-up, so preview row i comes from buffer row high - i.
            const std::uint8_t* src = colour + static_cast<std::size_t>(high - i) * stride_;
            auto* dst = reinterpret_cast<QRgb*>(preview_.scanLine(y));
            for (int x = std::max(0, x0); x < std::min(kPreviewSide, x0 + n_); ++x) {
                const std::uint8_t* px = src + static_cast<std::size_t>(x - x0) * 3;
                // Each buffer pixel is stored blue, green, red.
                dst[x] = qRgb(px[2], px[1], px[0]);
            }
        }
    }
    previewView_->update();
    thumbnailView_->update();
}

void Tool3DStringDlg::RetryTimer() {
    // Fires every millisecond while running: it renders once the settings differ from the last
    // preview, and stops when they match.
    if (!Current3DStringData.IsSameAs(Previewed3DStringData)) {
        RenderPreview();
    } else {
        retry_->stop();
    }
}

VQ::FBitmap* Tool3DStringDlg::RenderOutput() {
    // The Restore object puts the cursor back on every return below.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    // The larger target side decides the size. A 3000 by 10 target at size 100 gives side 3000 and
    // n 7500, which EnsureBuffers refuses, so the box appears and null is returned.
    const int s = std::max(targetWidth, targetHeight);
    const int side = static_cast<int>(s * 0.8 * Current3DStringData.size * 0.01 + s * 0.2);
    const int n = static_cast<int>(side * 2.5);
    if (n <= 0) return nullptr;
    if (!EnsureBuffers(n)) {
        VQ::WGlobalEnv::CaptionedBox(VQ::Texts::T3DNoMemory, VQ::Texts::T3DError, false);
        return nullptr;
    }
    ApplySettings(side, side);
    renderer_.dirtyLow = 100000;
    renderer_.dirtyHigh = -100000;
    // Output mode renders smoothed and without the pump, so the dialog does not respond until it
    // ends.
    renderer_.runMode = VQ::Tool3DString::kOutput;
    renderer_.smooth = 1;
    renderer_.pump = nullptr;
    renderer_.Render();
    // capacity_ is reset with it, so the next EnsureBuffers allocates again.
    depth_.reset();  // released after the output render
    capacity_ = 0;
    // The renderer's row range is clamped to the buffer's rows.
    const int low = std::max(renderer_.dirtyLow, 0), high = std::min(renderer_.dirtyHigh, n - 1);
    if (low > high) return nullptr;  // nothing was drawn
    const std::uint8_t* colour = colourBlock_.get();
    const std::uint8_t* coverage = colour + static_cast<std::size_t>(stride_) * n;
    // The drawn box, in output rows (row b is buffer row high - b).
    int x1 = n, x2 = -1, y1 = -1, y2 = -1;
    // b counts output rows from the top, and buffer rows run bottom-up. x1..x2 become the covered
    // columns, y1 the first covered output row and y2 the last.
    for (int b = 0; b <= high - low; ++b) {
        const std::uint8_t* cov = coverage + static_cast<std::size_t>(high - b) * n;
        for (int x = 0; x < n; ++x)
            if (cov[x]) {
                x1 = std::min(x1, x), x2 = std::max(x2, x);
                if (y1 < 0) y1 = b;
                y2 = b;
            }
    }
    // No covered pixel gives no layer; in every null case nothing was allocated for the caller.
    if (x2 < 0) return nullptr;
    const int rows = high - low + 1;
    const int w = x2 - x1 + 1, h = y2 - y1 + 1;
    auto layer = std::make_unique<VQ::FBitmapRGB>(w, h, 1, 8, true);
    layer->ResetMask(0, 8);
    std::vector<std::uint16_t> red(w), green(w), blue(w), alpha(w);
    // When painting is set, progress is shown with one step per output row.
    if (painting) painting->ProgressUIShow(h, 0, nullptr);
    for (int b = 0; b < h; ++b) {
        const int row = high - (y1 + b);
        const std::uint8_t* src = colour + static_cast<std::size_t>(row) * stride_;
        const std::uint8_t* cov = coverage + static_cast<std::size_t>(row) * n;
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* px = src + static_cast<std::size_t>(x1 + x) * 3;
            // 8-bit values widen to 16 bits by times 257: 255 gives 65535 and 128 gives 32896.
            // Coverage becomes the mask the same way.
            red[x] = static_cast<std::uint16_t>(px[2] * 257);
            green[x] = static_cast<std::uint16_t>(px[1] * 257);
            blue[x] = static_cast<std::uint16_t>(px[0] * 257);
            alpha[x] = static_cast<std::uint16_t>(cov[x1 + x] * 257);
        }
        VQ::Array<const std::uint16_t*> planes{3, 0};
        planes.Add(red.data());
        planes.Add(green.data());
        planes.Add(blue.data());
        layer->PutRow({0, b}, w, planes, false);
        layer->PutMaskRow({0, b}, w, alpha.data(), false);
        if (painting) static_cast<void>(painting->ProgressUIStep(1));
    }
    if (painting) painting->ProgressUIEnd();
    // The full n by rows render is centred on the target, then shifted to the drawn box's corner.
    layer->SetOffset({(targetWidth - n) / 2 + x1, (targetHeight - rows) / 2 + y1}, true);
    // The caller receives ownership of the new layer.
    return layer.release();
}

// ---- surface and light -------------------------------------------------------

void Tool3DStringDlg::LoadTexture() {
    // The thumbnail is blanked first; each path below draws its own picture.
    thumbnail_.fill(FaceColour());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    loadFailed_ = false;
    auto& d = Current3DStringData;
    // A picture surface loads the file as RGB. On failure, a stop box names the file, the surface
    // falls back to the drawing colour, and loadFailed_ tells RunParamFile to return to the first
    // page.
    if (d.surfaceMode == 0) {
        std::unique_ptr<VQ::FBitmap> layer(FImageAccess::LoadImageAsRGB(d.textureFile));
        if (!layer) {
            // "C:\tex\wood.png" gives stem "wood" and extension ".png". The format's first %s
            // takes the stem and its second the extension.
            const std::size_t cut = d.textureFile.find_last_of('\\');
            const std::string name = cut == std::string::npos ? d.textureFile : d.textureFile.substr(cut + 1);
            const std::size_t dot = name.find_last_of('.');
            const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
            const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
            // Put together rather than replaced in place, which GCC 12 warns
            // about wrongly at -O3.
            const std::string format = VQ::Texts::T3DTextureUnreadable;
            const std::size_t first = format.find("%s");
            const std::size_t second = format.find("%s", first + 2);
            const std::string message = format.substr(0, first) + stem +
                                        format.substr(first + 2, second - first - 2) + ext + format.substr(second + 2);
            // The wait cursor is lifted while the box is shown and set again after it.
            QApplication::restoreOverrideCursor();
            VQ::WGlobalEnv::CaptionedBox(message.c_str(), VQ::Texts::T3DMappingError, true);
            QApplication::setOverrideCursor(Qt::WaitCursor);
            loadFailed_ = true;
            for (int c = 0; c < 3; ++c) d.surfaceColor[c] = drawColour_[c];
            d.surfaceMode = 1;
        } else {
            CopyLayerToTexture(*layer);
            DrawThumbnail();
        }
    }
    // Also reached after the fallback above, so a failed picture still leaves a usable texture.
    if (d.surfaceMode == 1) {
        MakeColorTexture();
        thumbnail_.fill(QColor(d.surfaceColor[0] >> 8 & 0xFF, d.surfaceColor[1] >> 8 & 0xFF, d.surfaceColor[2] >> 8 & 0xFF));
    }
    thumbnailView_->update();
    QApplication::restoreOverrideCursor();
}

void Tool3DStringDlg::MakeColorTexture() {
    auto& d = Current3DStringData;
    // Any previous texture is freed first. The texture is 10 by 10 RGBA, every texel the surface
    // colour's high bytes and fully opaque.
    VQ::FreeTexture(d);
    d.texturePixels = new std::uint8_t[10 * 10 * 4];
    d.textureWidth = d.textureHeight = 10;
    for (int i = 0; i < 100; ++i) {
        std::uint8_t* t = d.texturePixels + i * 4;
        t[0] = static_cast<std::uint8_t>(d.surfaceColor[0] >> 8);
        t[1] = static_cast<std::uint8_t>(d.surfaceColor[1] >> 8);
        t[2] = static_cast<std::uint8_t>(d.surfaceColor[2] >> 8);
        t[3] = 255;
    }
}

void Tool3DStringDlg::CopyLayerToTexture(VQ::FBitmap& layer) {
    const int w = layer.width, h = layer.height;
    // An empty layer or a failed allocation leaves the old texture in place; it is freed only once
    // the new one exists.
    if (w <= 0 || h <= 0) return;
    auto& d = Current3DStringData;
    auto* texels = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(w) * h * 4];
    if (!texels) return;
    VQ::FreeTexture(d);
    d.texturePixels = texels;
    d.textureWidth = w;
    d.textureHeight = h;
    std::vector<std::uint16_t> r(w), g(w), b(w), a(w);
    for (int y = 0; y < h; ++y) {
        VQ::Array<std::uint16_t*> planes{3, 0};
        planes.Add(r.data());
        planes.Add(g.data());
        planes.Add(b.data());
        layer.GetRow({0, y}, w, planes);
        layer.GetMaskRow({0, y}, w, a.data());
        // The texture is stored top-down, row after row, 4 bytes per texel: the high bytes of red,
        // green and blue, then the mask as alpha.
        std::uint8_t* t = texels + static_cast<std::size_t>(y) * w * 4;
        for (int x = 0; x < w; ++x) {
            t[x * 4] = static_cast<std::uint8_t>(r[x] >> 8);
            t[x * 4 + 1] = static_cast<std::uint8_t>(g[x] >> 8);
            t[x * 4 + 2] = static_cast<std::uint8_t>(b[x] >> 8);
            t[x * 4 + 3] = static_cast<std::uint8_t>(a[x] >> 8);
        }
    }
}

void Tool3DStringDlg::DrawThumbnail() {
    const auto& d = Current3DStringData;
    thumbnail_.fill(Qt::black);
    const int w = thumbnail_.width(), h = thumbnail_.height();
    const int tw = d.textureWidth, th = d.textureHeight;
    if (!d.texturePixels || tw <= 0 || th <= 0) return;
    int cols, rows;
    // The aspect ratios are compared by cross-multiplying in 64 bits. If the thumbnail were 100 by
    // 50 and the texture 400 by 100, 20000 is not less than 10000, so cols = 100 and rows = 25,
    // centred from row 12.
    if (static_cast<std::int64_t>(h) * tw < static_cast<std::int64_t>(w) * th) {
        rows = h;
        cols = static_cast<int>(static_cast<double>(h) / th * tw);
    } else {
        cols = w;
        rows = static_cast<int>(static_cast<double>(th) * w / tw);
    }
    if (rows <= 0 || cols <= 0) return;
    // Nearest texel sampling, with one scale for rows and columns so the picture keeps its
    // proportions; the min calls keep rounding inside the texture.
    const double s = static_cast<double>(th) / rows;
    const int left = (w - cols) / 2, top = (h - rows) / 2;
    for (int i = 0; i < rows; ++i) {
        const int k = std::min(th - 1, static_cast<int>(i * s));
        auto* line = reinterpret_cast<QRgb*>(thumbnail_.scanLine(top + i));
        for (int j = 0; j < cols; ++j) {
            const int c = std::min(tw - 1, static_cast<int>(j * s));
            const std::uint8_t* t = d.texturePixels + (static_cast<std::size_t>(k) * tw + c) * 4;
            // The colour is multiplied by alpha over black: a transparent texel shows black.
            line[left + j] = qRgb(t[0] * t[3] / 255, t[1] * t[3] / 255, t[2] * t[3] / 255);
        }
    }
}

void Tool3DStringDlg::ChoosePicture() {
    Text3DPictureChooser choose = pictureChooser ? pictureChooser : DefaultPictureChooser;
    std::string path = Current3DStringData.textureFile;
    // The chooser gets the current texture path and the dialog as its parent. Success switches to
    // a picture surface and loads it; a cancel changes nothing.
    if (choose(path, this)) {
        Current3DStringData.surfaceMode = 0;
        Current3DStringData.textureFile = path;
        LoadTexture();
    }
    // Returns activation to the dialog once the chooser has closed.
    activateWindow();
}

void Tool3DStringDlg::ChooseColour() {
    auto& d = Current3DStringData;
    std::uint16_t rgba[4];
    // The chooser starts from the surface colour in colour mode, otherwise from the drawing
    // colour; the alpha is always the drawing colour's.
    for (int c = 0; c < 3; ++c)
        rgba[c] = d.surfaceMode == 1 ? static_cast<std::uint16_t>(d.surfaceColor[c]) : drawColour_[c];
    rgba[3] = drawColour_[3];
    Text3DColourChooser choose = colourChooser ? colourChooser : DefaultColourChooser;
    if (!choose(rgba, this)) return;
    // An accepted colour always switches to a colour surface.
    d.surfaceMode = 1;
    for (int c = 0; c < 3; ++c) d.surfaceColor[c] = rgba[c];
    LoadTexture();
}

void Tool3DStringDlg::ChooseLightColour() {
    auto& d = Current3DStringData;
    // The alpha is fixed opaque, and only the three colour channels are copied back.
    std::uint16_t rgba[4] = {d.lightColor[0], d.lightColor[1], d.lightColor[2], 65535};
    Text3DColourChooser choose = colourChooser ? colourChooser : DefaultColourChooser;
    if (choose(rgba, this)) {
        std::copy_n(rgba, 3, d.lightColor);
        swatch_->update();
    }
    // Called even after a cancel; RenderPreview does nothing when the settings did not change.
    RenderPreview();
}
