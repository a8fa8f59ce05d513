/*
 * Edits the tiling record, kept in two static arrays shared by every dialog instance: the ratio
 * comes from the base dialog's edit and slider, and the direction from a dial. Every text change
 * of the ratio edit redraws the grid picture. A left-button press inside the dial starts a drag,
 * and each move writes the direction into field 2 and redraws both pictures; on release the
 * last-previewed id is zeroed and a preview is requested, so previews run only when the drag ends.
 */
#include "artfilters/filters/filter_spread_dlg.h"

#include <algorithm>
#include <cmath>

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include "artfilters/artfilters_texts.h"
#include "ui/qt_text.h"

std::int32_t* FilterSpreadDlg::SharedRecord() {
    static std::int32_t record[kSpreadRecordFields] = {kSpreadDefaults[0], kSpreadDefaults[1], kSpreadDefaults[2]};
    return record;
}

std::int32_t* FilterSpreadDlg::SharedLastPreviewed() {
    static std::int32_t record[kSpreadRecordFields] = {kSpreadDefaults[0], kSpreadDefaults[1], kSpreadDefaults[2]};
    return record;
}

FilterSpreadDlg::FilterSpreadDlg(QWidget* parent)
    : CFilterDialog(kTemplateId, parent, SharedRecord(), SharedLastPreviewed(), kSpreadRecordFields) {
    namespace T = VQ::Texts;
    setWindowTitle(UiText(T::SpreadDlgTitle));
    AddIntParameter(T::SpreadRatio, 1, 1, 100, 3561, 3560, 3);
    QGridLayout* grid = ParameterLayout();
    picture_ = new FilterPictureSquare(this);
    picture_->setObjectName(QStringLiteral("3562"));
    dial_ = new FilterPictureSquare(this);
    dial_->setObjectName(QStringLiteral("3563"));
    dial_->setMinimumSize(80, 80);
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(UiText(T::SpreadDirection), this), row, 0);
    grid->addWidget(dial_, row, 1, 1, 2, Qt::AlignLeft);
    grid->addWidget(picture_, row - 1, 3, 2, 1);
    picture_->setMinimumSize(140, 140);
    // The grid follows every ratio change, typed or slid.
    connect(Edit(0), &QLineEdit::textChanged, this, [this] { DrawGrid(); });
    dial_->onPress = [this](QMouseEvent* e) {
        // Only a left-button press inside the dial square starts a drag; other presses leave
        // dragging_ false, so moves and releases do nothing.
        if (e->button() != Qt::LeftButton || !dial_->Square().contains(e->position().toPoint())) return;
        dragging_ = true;
        dial_->setFocus();
        TakeDirection(e->position().toPoint());
    };
    dial_->onMove = [this](QMouseEvent* e) {
        if (dragging_) TakeDirection(e->position().toPoint());
    };
    dial_->onRelease = [this](QMouseEvent* e) {
        if (!dragging_) return;
        dragging_ = false;
        TakeDirection(e->position().toPoint());
        // Zeroing the id of the last previewed record makes it differ from the working record
        // before the preview is requested.
        SharedLastPreviewed()[0] = 0;
        RequestPreview();
    };
}

int FilterSpreadDlg::DirectionAt(const QRect& square, QPoint p) {
    const int cx = (square.left() + square.left() + square.width()) / 2;
    const int cy = (square.top() + square.top() + square.height()) / 2;
    // The angle is that of the vector from the point to the centre: a point left of the centre
    // gives 0, above it 90, right of it 180, below it 270 after the sign fix.
    double theta = std::atan2(double(cy - p.y()), double(cx - p.x())) / 0.01745329277777778;
    if (theta < 0) theta += 360;
    const int g = static_cast<int>(std::floor(theta + 0.5));
    // Subtracting 90 maps these to -90, 0, 90 and 180, and a value rounded up to 360 is the same
    // direction as 0 and becomes -90, so results stay within -90..269.
    return g == 360 ? -90 : g - 90;
}

void FilterSpreadDlg::TakeDirection(QPoint p) {
    SharedRecord()[2] = DirectionAt(dial_->Square(), p);
    DrawDial();
    DrawGrid();
}

void FilterSpreadDlg::SetDefaults() {
    std::copy(std::begin(kSpreadDefaults), std::end(kSpreadDefaults), SharedRecord());
    DrawDial();
    DrawGrid();
}

void FilterSpreadDlg::ClampRecord() { ClampSpreadRecord(SharedRecord()); }

void FilterSpreadDlg::OnInitDialog() {
    CFilterDialog::OnInitDialog();
    DrawDial();
    DrawGrid();
}

// The tile borders, centred and turned as the filter lays them.
void FilterSpreadDlg::DrawGrid() {
    // The floor of 1 keeps a zero-sized square from making an empty image.
    const int a = std::max(1, picture_->Square().width());
    QImage image(a, a, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 1));
    const double o = a / 2;
    // Tile side in picture pixels: a = 140 at 75 percent gives 104.25; anything that truncates to
    // 0 becomes 1, so the line count below never divides by zero.
    double t = (a - 1) * SharedRecord()[1] * 0.01;
    if (static_cast<int>(t) == 0) t = 1;
    // The stored direction is turned directly, not through the filter's working angle.
    const double delta = SharedRecord()[2] * 0.01745329277777778;
    const double c = std::cos(delta), s = std::sin(delta);
    const auto turned = [&](double x, double y) {
        const double dx = x - o, dy = y - o;
        return QPointF(o + dx * c - dy * s, o + dx * s + dy * c);
    };
    // Enough line pairs on each side of the centre to reach 1.5 image widths, so turned lines
    // still cover the corners.
    const int lines = static_cast<int>(3.0 * a / t * 0.5);
    for (int k = 0; k <= lines; ++k)
        for (const double at : {o - t / 2 - k * t, o + t / 2 + k * t}) {
            painter.drawLine(turned(at, -a), turned(at, 2.0 * a));
            painter.drawLine(turned(-a, at), turned(2.0 * a, at));
        }
    painter.end();
    picture_->image = image;
    picture_->update();
}

void FilterSpreadDlg::DrawDial() {
    // The dial is drawn at the direction plus 90 degrees.
    dial_->image = FilterDialImage(dial_->Square().width(), palette(), SharedRecord()[2] + 90.0);
    dial_->update();
}
