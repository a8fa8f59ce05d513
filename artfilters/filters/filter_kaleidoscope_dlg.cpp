/*
 * The kaleidoscope dialog keeps two function-static records, the edited one and the last previewed
 * one, which every dialog instance shares. It shows a thumbnail of the edited region, with the
 * current wedge highlighted, and a dial. Pressing either one sets dragMode_. After that, each move
 * turns the pointer into a stored angle and redraws, and the release ends the drag and asks for a
 * preview. Changing the divisions recomputes sector_ and moves the angle so the wedge keeps its
 * middle. The thumbnail is built in OnInitDialog; until then Redraw only repaints the dial.
 */
#include "artfilters/filters/filter_kaleidoscope_dlg.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>

#include "artfilters/artfilters_texts.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/tools/pinsel.h"
#include "ui/qt_text.h"
#include "ui/wdc.h"

namespace {

// Dividing an atan2 result, which is in radians, by this gives degrees.
constexpr double kKaleidoDlgRadians = 0.01745329277777778;

// Fills the array with defaults and returns it, so a function-local static pointer initialised
// with this call sets the defaults only on the first use.
std::int32_t* KaleidoInitial(std::int32_t* record) {
    SetKaleidoDefaults(record);
    return record;
}

}  // namespace

// The record the dialog edits. Later calls skip the initialiser, so edits persist across dialog
// instances.
std::int32_t* FilterKaleidoscopeDlg::SharedRecord() {
    static std::int32_t record[kKaleidoRecordFields];
    static std::int32_t* once = KaleidoInitial(record);
    return once;
}

// A second array of the same size, given to CFilterDialog as the last previewed record. EndDrag
// zeroes its first field before it requests a preview.
std::int32_t* FilterKaleidoscopeDlg::SharedLastPreviewed() {
    static std::int32_t record[kKaleidoRecordFields];
    static std::int32_t* once = KaleidoInitial(record);
    return once;
}

FilterKaleidoscopeDlg::FilterKaleidoscopeDlg(QWidget* parent)
    : CFilterDialog(kTemplateId, parent, SharedRecord(), SharedLastPreviewed(), kKaleidoRecordFields) {
    namespace T = VQ::Texts;
    setWindowTitle(UiText(T::KaleidoDlgTitle));
    AddIntParameter(T::KaleidoDivisions, 1, 1, 10, 3604, 3603, 2);
    QGridLayout* grid = ParameterLayout();
    // The angle dial and the check box go below the rows already laid out. The large picture
    // starts one row higher and spans three rows in column 3.
    const int row = grid->rowCount();
    dial_ = new FilterPictureSquare(this);
    dial_->setObjectName(QStringLiteral("3602"));
    dial_->setMinimumSize(80, 80);
    grid->addWidget(new QLabel(UiText(T::KaleidoAngleLabel), this), row, 0);
    grid->addWidget(dial_, row, 1, 1, 2, Qt::AlignLeft);
    reflection_ = new QCheckBox(UiText(T::KaleidoReflection), this);
    reflection_->setObjectName(QStringLiteral("3605"));
    grid->addWidget(reflection_, row + 1, 0, 1, 3);
    picture_ = new FilterPictureSquare(this);
    picture_->setObjectName(QStringLiteral("3601"));
    picture_->setMinimumSize(160, 160);
    grid->addWidget(picture_, row - 1, 3, 3, 1);
    // Toggling writes field 3 directly and previews at once, unlike the two drags, which preview
    // only on release.
    connect(reflection_, &QCheckBox::toggled, this, [this](bool on) {
        SharedRecord()[3] = on ? 1 : 0;
        RequestPreview();
    });
    // A press counts only with the left button and only inside the square inset by 2 pixels. It
    // starts a picture drag and treats the press point as the first move.
    picture_->onPress = [this](QMouseEvent* e) {
        const QRect inner = picture_->Square().adjusted(2, 2, -2, -2);
        if (e->button() != Qt::LeftButton || !inner.contains(e->position().toPoint())) return;
        dragMode_ = 1;
        picture_->setFocus();
        picture_->onMove(e);
    };
    picture_->onMove = [this](QMouseEvent* e) {
        if (dragMode_ != 1 || thumbnail_.isNull()) return;
        const QRect square = picture_->Square();
        // The thumbnail is centred in the square, so subtracting this corner gives the offset
        // inside the thumbnail that AngleOnPicture expects.
        const QPointF corner(square.left() + (square.width() - thumbnail_.width()) / 2,
                             square.top() + (square.height() - thumbnail_.height()) / 2);
        SetKaleidoAngle(SharedRecord(),
                        AngleOnPicture(e->position() - corner, thumbnail_.width(), thumbnail_.height(), sector_));
        Redraw();
    };
    dial_->onPress = [this](QMouseEvent* e) {
        if (e->button() != Qt::LeftButton || !dial_->Square().contains(e->position().toPoint())) return;
        dragMode_ = 2;
        dial_->setFocus();
        dial_->onMove(e);
    };
    dial_->onMove = [this](QMouseEvent* e) {
        if (dragMode_ != 2) return;
        SetKaleidoAngle(SharedRecord(), AngleOnDial(dial_->Square(), e->position().toPoint(), sector_));
        Redraw();
    };
    // Both squares share one release handler. EndDrag ignores a release when no drag is running.
    picture_->onRelease = dial_->onRelease = [this](QMouseEvent*) { EndDrag(); };
}

void FilterKaleidoscopeDlg::EndDrag() {
    if (dragMode_ == 0) return;
    dragMode_ = 0;
    SharedLastPreviewed()[0] = 0;
    RequestPreview();
}

// Stretches the shorter half axis to the longer one, so the ellipse is treated as a circle. It
// then takes the direction clockwise from straight up, truncated to whole degrees, and checks how
// far past the wedge start it lies, modulo 360. Example on a 100x100 square with angle -10 (350)
// and sector 22.5: x=60, y=0 gives dx=10, dy=50 and 11 degrees, so d=21, inside; x=70 gives 21
// degrees, so d=31, outside.
bool FilterKaleidoscopeDlg::InWedge(int x, int y, int w, int h, float angle, float sector) {
    const int hw = w / 2, hh = h / 2;
    int dx = x - hw, dy = hh - y;
    // Integer scaling, which truncates towards zero.
    if (hh < hw && hh != 0) dy = hw * dy / hh;
    else if (hw != 0) dx = hh * dx / hw;
    double e = std::atan2(double(dx), double(dy)) / kKaleidoDlgRadians;
    if (e < 0) e += 360;
    const int ei = static_cast<int>(e);
    double a = angle;
    if (a < 0) a += 360;
    double d = std::fmod(ei - a, 360.0);
    if (d < 0) d += 360;
    return d < sector;
}

// Uses the same normalisation in doubles, but wraps the direction into -180..180 and subtracts
// half a sector, so the pressed point becomes the wedge's middle. Example: (50,5) on 100x100 gives
// dx=0, dy=45, direction 0, result -11.25.
float FilterKaleidoscopeDlg::AngleOnPicture(QPointF p, int w, int h, float sector) {
    const double hw = w / 2, hh = h / 2;
    double dx = p.x() - hw, dy = hh - p.y();
    if (hh < hw && hh != 0) dy = hw * dy / hh;
    else if (hw != 0) dx = hh * dx / hw;
    double e = std::atan2(dx, dy) / kKaleidoDlgRadians;
    if (e < 0) e += 360;
    if (e > 180) e -= 360;
    e -= sector / 2.0;
    if (e < -180) e += 360;
    return static_cast<float>(e);
}

// The angle is measured from the square's centre and rounded to a whole degree. A press left of
// centre gives 0 and one above gives 90; subtracting 90 makes up 0 and right 90. Example on
// 101x101: (95,50) gives 180-90-11.25 = 78.75.
float FilterKaleidoscopeDlg::AngleOnDial(const QRect& square, QPoint p, float sector) {
    const int right = square.left() + square.width() - 1, bottom = square.top() + square.height() - 1;
    const int cx = (square.left() + right) / 2, cy = (square.top() + bottom) / 2;
    double theta = std::atan2(double(cy - p.y()), double(cx - p.x())) / kKaleidoDlgRadians;
    if (theta < 0) theta += 360;
    int g = static_cast<int>(std::floor(theta + 0.5));
    // Rounding 359.6 gives 360, which is the same direction as 0.
    if (g == 360) g = 0;
    if (g > 180) g -= 360;
    return static_cast<float>(g - 90 - sector / 2.0);
}

void FilterKaleidoscopeDlg::ParameterChanged(int) {
    // The wedge's middle stays where it was.
    const float old = sector_;
    // The clamp keeps the shift within 1..10, so the sector is 360/2..360/1024.
    sector_ = 360.0f / static_cast<float>(1 << std::clamp(SharedRecord()[1], 1, 10));
    // Going from 4 to 5 divisions, the sector drops from 22.5 to 11.25, so an angle of 0 becomes
    // 5.625.
    SetKaleidoAngle(SharedRecord(), KaleidoAngle(SharedRecord()) + (old - sector_) / 2.0f);
    Redraw();
}

void FilterKaleidoscopeDlg::SetDefaults() {
    SetKaleidoDefaults(SharedRecord());
    // Matches the default divisions of 4 (360/16).
    sector_ = 22.5f;
    // Blocks toggled, which would otherwise write the record and request a preview.
    const QSignalBlocker block(reflection_);
    reflection_->setChecked(false);
    Redraw();
}

void FilterKaleidoscopeDlg::ClampRecord() { ClampKaleidoRecord(SharedRecord()); }

void FilterKaleidoscopeDlg::OnInitDialog() {
    CFilterDialog::OnInitDialog();
    // Derives sector_ from the stored divisions before anything is drawn.
    sector_ = 360.0f / static_cast<float>(1 << std::clamp(SharedRecord()[1], 1, 10));
    {
        const QSignalBlocker block(reflection_);
        reflection_->setChecked(SharedRecord()[3] != 0);
    }
    MakeThumbnail();
    Redraw();
}

// The edited region fitted into the inner square; blank (of the inner
// square's size) when nothing is visible.
void FilterKaleidoscopeDlg::MakeThumbnail() {
    // The picture square less a 2-pixel border on each side, at least 1.
    const int inner = std::max(1, picture_->Square().width() - 4);
    // Without an engine, or when the region comes back null or empty, the thumbnail is plain
    // white.
    std::unique_ptr<VQ::FBitmap> region(engine_ ? engine_->ExtractRegion(inner, inner, 0) : nullptr);
    if (!region || region->width < 1 || region->height < 1) {
        thumbnail_ = QImage(inner, inner, QImage::Format_RGB32);
        thumbnail_.fill(Qt::white);
        return;
    }
    thumbnail_ = QImage(region->width, region->height, QImage::Format_RGB32);
    thumbnail_.fill(Qt::white);
    QPainter painter(&thumbnail_);
    VQ::WDC dc(painter);
    dc.DrawBitmap({0, 0}, region.get(), VQ::DCBackground{}, false, 0, false, 0, nullptr);
}

// The highlight (the wedge keeps its colours, the rest is inverted) and
// the dial.
void FilterKaleidoscopeDlg::Redraw() {
    const float angle = KaleidoAngle(SharedRecord());
    if (!thumbnail_.isNull()) {
        // Works on a copy, so every redraw starts from the unmodified thumbnail.
        QImage shown = thumbnail_;
        const int w = shown.width(), h = shown.height();
        for (int y = 0; y < h; ++y) {
            auto* line = reinterpret_cast<QRgb*>(shown.scanLine(y));
            for (int x = 0; x < w; ++x)
                if (!InWedge(x, y, w, h, angle, sector_)) line[x] = line[x] ^ 0x00FFFFFFu;
        }
        picture_->image = shown;
        picture_->update();
    }
    // Points the hand at the wedge's middle, adding back the 90 that AngleOnDial subtracts.
    dial_->image = FilterDialImage(dial_->Square().width(), palette(), angle + sector_ / 2.0 + 90.0);
    dial_->update();
}
