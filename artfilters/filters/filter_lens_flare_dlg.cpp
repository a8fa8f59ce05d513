/*
 * Runs the lens flare dialog: a brightness field, a shape list and a 200 x 140 pad that shows a
 * darkened thumbnail with the light source, the second point and the glow circle, which the user
 * drags. The settings and the last previewed copy live in function-local static records, so every
 * dialog instance shares them and keeps them between openings. A press on the pad hit-tests the
 * three items, drags rewrite the shared record in per cent, and the release asks for one preview.
 * While an environment is set, a timer builds the thumbnail copy step by step and repaints the pad
 * after each step.
 */
#include "artfilters/filters/filter_lens_flare_dlg.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>

#include "artfilters/artfilters_texts.h"
#include "ui/qt_text.h"

namespace {

// Turns a point stored in per cent into thumbnail pixels, truncating: a 200 x 100 thumbnail puts x
// 20, y 20 at (40, 20).
QPoint LensFlareMarker(const std::int32_t* record, int fx, int fy, int tw, int th) {
    return {static_cast<int>(tw * LensFlareFloat(record, fx) * 0.01f),
            static_cast<int>(th * LensFlareFloat(record, fy) * 0.01f)};
}

// The radius is the size in per cent of the thumbnail's larger side, truncated: size 30 on 200 x
// 100 gives 60. A radius under one pixel gives 0, which the pad does not draw.
int LensFlareCircle(const std::int32_t* record, int tw, int th) {
    return static_cast<int>(std::max(tw, th) * LensFlareFloat(record, kLfSize) * 0.01f);
}

// The label's reduced copy as an image, every byte halved.
QImage DarkenedImage(VQ::FBitmap& copy, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    // When the copy reports more than 8 bits per sample, each value drops its low byte before the
    // halving.
    const int shift = copy.GetPixelBits(16) > 8 ? 8 : 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            VQ::ChannelValues v;
            copy.GetPixelRaw({x, y}, v);
            const int r = v.count > 0 ? v.values[0] >> shift : 0;
            // A copy with fewer than three channels is shown as grey, its first channel repeated
            // into green and blue; with no channel at all the pixel is black.
            const int g = v.count >= 3 ? v.values[1] >> shift : r;
            const int b = v.count >= 3 ? v.values[2] >> shift : r;
            image.setPixel(x, y, qRgb((r & 0xFF) / 2, (g & 0xFF) / 2, (b & 0xFF) / 2));
        }
    return image;
}

}  // namespace

// The preview area: the darkened thumbnail centred, its markers and a
// sunken frame.
class LensFlarePad : public QWidget {
public:
    LensFlarePad(FilterLensFlareDlg* dialog) : QWidget(dialog), dialog_(dialog) {
        setObjectName(QString::number(FilterLensFlareDlg::kAreaId));
        // StartThumbnail takes this size as the largest thumbnail, and ThumbnailRect centres
        // smaller ones in it.
        setFixedSize(200, 140);
        setFocusPolicy(Qt::ClickFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QPalette& pal = palette();
        p.fillRect(rect(), pal.color(QPalette::Window));
        const QRect t = dialog_->ThumbnailRect();
        // Until a thumbnail step has produced an image, or with no environment at all, the
        // thumbnail rectangle is just the window colour.
        if (!dialog_->darkened_.isNull())
            p.drawImage(t.topLeft(), dialog_->darkened_);
        else
            p.fillRect(t, pal.color(QPalette::Window));
        // Clipping cuts a glow circle that reaches past the thumbnail at its edge.
        p.setClipRect(t);
        p.setPen(Qt::white);
        p.setBrush(Qt::NoBrush);
        const std::int32_t* r = FilterLensFlareDlg::SharedRecord();
        const int tw = t.width(), th = t.height();
        const QPoint a = t.topLeft() + LensFlareMarker(r, kLfX1, kLfY1, tw, th);
        const QPoint b = t.topLeft() + LensFlareMarker(r, kLfX2, kLfY2, tw, th);
        if (const int radius = LensFlareCircle(r, tw, th)) p.drawEllipse(a, radius, radius);
        // Each point gets a 9-pixel cross, and a line then joins the source to the second point.
        for (const QPoint c : {a, b}) {
            p.drawLine(c.x() - 4, c.y(), c.x() + 4, c.y());
            p.drawLine(c.x(), c.y() - 4, c.x(), c.y() + 4);
        }
        p.drawLine(a, b);
        // The frame is drawn over the whole pad, dark on the top and left and light on the right
        // and bottom, so the pad looks sunken.
        p.setClipping(false);
        p.setPen(pal.color(QPalette::Dark));
        p.drawLine(0, 0, width() - 1, 0);
        p.drawLine(0, 0, 0, height() - 1);
        p.setPen(pal.color(QPalette::Light));
        p.drawLine(width() - 1, 0, width() - 1, height() - 1);
        p.drawLine(0, height() - 1, width() - 1, height() - 1);
    }
    void mousePressEvent(QMouseEvent* e) override {
        // Only a left press inside the thumbnail starts a drag; Press still receives pad
        // coordinates.
        if (e->button() != Qt::LeftButton || !dialog_->ThumbnailRect().contains(e->position().toPoint())) return;
        dragging_ = true;
        dialog_->Press(e->position().toPoint());
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!dragging_) return;
        // A move with the left button no longer held ends the drag as a release at that point,
        // covering a release the pad never received.
        if (!(e->buttons() & Qt::LeftButton)) {
            dragging_ = false;
            dialog_->Release(e->position().toPoint());
        } else {
            dialog_->Drag(e->position().toPoint());
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // A release without a drag begun here is ignored, so each drag ends only once.
        if (e->button() != Qt::LeftButton || !dragging_) return;
        dragging_ = false;
        dialog_->Release(e->position().toPoint());
    }

private:
    FilterLensFlareDlg* dialog_;
    bool dragging_ = false;
};

// The checks run in order and each hit overwrites the one before, which gives the glow size
// priority over the second point and the second point priority over the source. A point is near
// within 8 per cent on both axes, and the circle within 8 pixels of its radius: with the defaults
// on 200 x 100, (40, 76) lies 56 from the source, 4 short of radius 60, so 3.
int LensFlareHitTest(const std::int32_t* record, QPoint p, int tw, int th) {
    // A thumbnail is never narrower than a pixel.
    tw = std::max(tw, 1);
    th = std::max(th, 1);
    const float x = static_cast<float>(p.x()) / static_cast<float>(tw) * 100.0f;
    const float y = static_cast<float>(p.y()) / static_cast<float>(th) * 100.0f;
    const auto near = [&](int fx, int fy) {
        return std::fabs(LensFlareFloat(record, fx) - x) <= 8.0f && std::fabs(LensFlareFloat(record, fy) - y) <= 8.0f;
    };
    int item = 0;
    if (near(kLfX1, kLfY1)) item = 1;
    if (near(kLfX2, kLfY2)) item = 2;
    const QPoint d = p - LensFlareMarker(record, kLfX1, kLfY1, tw, th);
    const int distance = static_cast<int>(std::hypot(double(d.x()), double(d.y())));
    if (std::abs(distance - LensFlareCircle(record, tw, th)) < 8) item = 3;
    return item;
}

// Item 0 changes nothing. The points are clamped to 0..100. The size is the distance from the
// source in per cent of the larger side and is not clamped here: (140, 20) with the source at (40,
// 20) in 200 x 100 gives 100 / 200, so 50.
void LensFlareMoveItem(std::int32_t* record, int item, QPoint p, int tw, int th) {
    tw = std::max(tw, 1);
    th = std::max(th, 1);
    const float x = std::clamp(static_cast<float>(p.x()) / static_cast<float>(tw) * 100.0f, 0.0f, 100.0f);
    const float y = std::clamp(static_cast<float>(p.y()) / static_cast<float>(th) * 100.0f, 0.0f, 100.0f);
    if (item == 1 || item == 2) {
        SetLensFlareFloat(record, item == 1 ? kLfX1 : kLfX2, x);
        SetLensFlareFloat(record, item == 1 ? kLfY1 : kLfY2, y);
    } else if (item == 3) {
        const QPoint d = p - LensFlareMarker(record, kLfX1, kLfY1, tw, th);
        // The filter holds the size to 1..100.
        SetLensFlareFloat(record, kLfSize,
                          static_cast<float>(std::hypot(double(d.x()), double(d.y())) / std::max(tw, th) * 100.0));
    }
}

// The initialiser of once copies the defaults on the first call only; after that the record keeps
// whatever the dialogs wrote.
std::int32_t* FilterLensFlareDlg::SharedRecord() {
    static std::int32_t record[kLensFlareRecordFields];
    static const bool once = (std::copy(kLensFlareDefaults, kLensFlareDefaults + kLensFlareRecordFields, record), true);
    (void)once;
    return record;
}

// Same pattern as SharedRecord, with a separate record for what was last previewed.
std::int32_t* FilterLensFlareDlg::SharedLastPreviewed() {
    static std::int32_t record[kLensFlareRecordFields];
    static const bool once = (std::copy(kLensFlareDefaults, kLensFlareDefaults + kLensFlareRecordFields, record), true);
    (void)once;
    return record;
}

// The base dialog gets both shared records and the field count, and runs its preview on a timer.
FilterLensFlareDlg::FilterLensFlareDlg(QWidget* parent)
    : CFilterDialog(kTemplateId, parent, SharedRecord(), SharedLastPreviewed(), kLensFlareRecordFields,
                    PreviewVariant::kTimer) {
    namespace T = VQ::Texts;
    setWindowTitle(UiText(T::LensFlareDlgTitle));
    AddIntParameter(T::LensFlareDlgBrightness, kLfBrightness, 1, 100, 3245, 3246, 3);
    QGridLayout* grid = ParameterLayout();
    // The shape row goes below the rows the base class has added, and the pad in column 3 spans
    // all of them.
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(UiText(T::LensFlareDlgShape), this), row, 0);
    shape_ = new QComboBox(this);
    shape_->setObjectName(QStringLiteral("3247"));
    for (const char* text : {T::LensFlareDlgCircle, T::LensFlareDlgPentagon, T::LensFlareDlgHexagon})
        shape_->addItem(UiText(text));
    grid->addWidget(shape_, row, 1);
    pad_ = new LensFlarePad(this);
    grid->addWidget(pad_, 0, 3, row + 1, 1, Qt::AlignTop);
    // Until StartThumbnail runs, the thumbnail is the whole pad.
    thumb_ = pad_->size();
    connect(shape_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The combo reports -1 when it is emptied; ignoring that keeps the stored shape at one of
        // the three entries.
        if (index < 0) return;
        SharedRecord()[kLfShape] = index;
        RequestPreview();
    });
    thumbTimer_.setInterval(kThumbnailTimerMs);
    connect(&thumbTimer_, &QTimer::timeout, this, [this] { ThumbnailTick(); });
    // Syncs the combo with the shared record, which may still hold a shape from an earlier
    // opening.
    ShowShape();
}

// Halts the timer and frees the copy, so no tick runs against a dialog that is gone.
FilterLensFlareDlg::~FilterLensFlareDlg() { StopThumbnail(); }

QWidget* FilterLensFlareDlg::Area() const { return pad_; }

QRect FilterLensFlareDlg::ThumbnailRect() const {
    const QSize area = pad_->size();
    // Centred in the pad: a 200 x 100 thumbnail in the 200 x 140 pad starts at (0, 20).
    return {QPoint((area.width() - thumb_.width()) / 2, (area.height() - thumb_.height()) / 2), thumb_};
}

void FilterLensFlareDlg::SetDefaults() {
    std::copy(kLensFlareDefaults, kLensFlareDefaults + kLensFlareRecordFields, SharedRecord());
    ShowShape();
}

void FilterLensFlareDlg::ClampRecord() {
    ClampLensFlareRecord(SharedRecord());
    ShowShape();
}

void FilterLensFlareDlg::ShowShape() {
    {
        // Blocking signals keeps this selection from running the change handler, which would write
        // the record back and request a preview. The clamp keeps an out-of-range stored shape
        // within the three entries.
        const QSignalBlocker block(shape_);
        shape_->setCurrentIndex(std::clamp(SharedRecord()[kLfShape], 0, 2));
    }
    pad_->update();
}

void FilterLensFlareDlg::OnInitDialog() {
    CFilterDialog::OnInitDialog();
    ShowShape();
    StartThumbnail();
}

// The thumbnail's size is that of the reduced copy; without an environment
// or without visible content it fills the preview area.
void FilterLensFlareDlg::StartThumbnail() {
    // Drops any copy still under way, then falls back to the full pad and no image before trying
    // again.
    StopThumbnail();
    const QSize area = pad_->size();
    thumb_ = area;
    darkened_ = QImage();
    if (!pinsel_) return;
    // The probe, taken at pad size, only sets the thumbnail's size and is freed at once. An empty
    // or failed probe leaves the pad size.
    std::unique_ptr<VQ::FBitmap> probe(pinsel_->ExtractRegion(area.width(), area.height(), 0));
    if (probe && probe->width >= 1 && probe->height >= 1) thumb_ = QSize(probe->width, probe->height);
    probe.reset();
    // The copy is built in steps through copyState_. If it cannot begin, no timer starts and the
    // pad keeps showing the window colour.
    copy_.reset(pinsel_->BeginPreviewCopy(copyState_, thumb_.width(), thumb_.height(), 1));
    if (!copy_) return;
    // Each side is at least 1, so ThumbnailRect and the hit test never get a zero size.
    thumb_ = QSize(std::max(1, copyState_.width), std::max(1, copyState_.height));
    thumbTimer_.start();
}

void FilterLensFlareDlg::ThumbnailTick() {
    // When Step reports nothing more, or the copy is gone, the timer stops and the image from the
    // last tick stays on the pad.
    if (!copy_ || !copyState_.Step()) {
        StopThumbnail();
        return;
    }
    darkened_ = DarkenedImage(*copy_, thumb_);
    pad_->update();
}

void FilterLensFlareDlg::StopThumbnail() {
    thumbTimer_.stop();
    copy_.reset();
    copyState_ = VQ::Pinsel::PreviewCopyState();
}

void FilterLensFlareDlg::Press(QPoint p) {
    // The base class is told a drag began even when the press misses every item; Release clears it
    // again.
    SetDragging(true);
    pad_->setFocus();
    const QRect t = ThumbnailRect();
    // The hit test works from the thumbnail's corner, so the thumbnail's offset inside the pad
    // comes off first.
    grabbed_ = LensFlareHitTest(SharedRecord(), p - t.topLeft(), t.width(), t.height());
    if (grabbed_) {
        // Zeroes the id field of the last previewed record, so it no longer matches the shared
        // record.
        SharedLastPreviewed()[0] = 0;
        RefreshControls();
        pad_->update();
    }
}

void FilterLensFlareDlg::Drag(QPoint p) {
    const QRect t = ThumbnailRect();
    // With nothing grabbed only the repaint happens. A drag moves the markers but asks for no
    // preview; that waits for the release.
    LensFlareMoveItem(SharedRecord(), grabbed_, p - t.topLeft(), t.width(), t.height());
    pad_->update();
}

void FilterLensFlareDlg::Release(QPoint p) {
    const QRect t = ThumbnailRect();
    // The release point is applied too, so the final position counts even without a last move
    // event.
    LensFlareMoveItem(SharedRecord(), grabbed_, p - t.topLeft(), t.width(), t.height());
    const bool moved = grabbed_ != 0;
    grabbed_ = 0;
    if (moved) SharedLastPreviewed()[0] = 0;
    SetDragging(false);
    pad_->update();
    // One preview per drag, and only if an item was moved.
    if (moved) RequestPreview();
}
