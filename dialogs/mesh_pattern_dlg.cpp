/*
 * Shows the mesh-deformation dialog: a scrollable thumbnail list, a preview, an amount slider and
 * deform or no-deform radios. MeshPtnList renders every pattern once into two pictures, one normal
 * and one pale. When painting it copies the visible slice at the scroll offset and draws the
 * selection frame over it. A click maps through the geometry to a pattern index and calls
 * OnPatternChange. The dialog's subclass overrides it to write settings.pattern and refresh
 * MeshPreview. The radios and the slider also update settings and the preview directly, and accept
 * copies the list's selection back before closing.
 */
#include "dialogs/mesh_pattern_dlg.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "dialogs/dialog_support.h"
#include "dialogs/dialogs_texts.h"
#include "ui/controls/custom_slider.h"
#include "ui/wdc.h"

namespace {

// Thumbnails use this colour, and the pale colour serves the picture shown while deformation is
// off.
const QColor kThumbColour(0xFF, 0x80, 0x00);
const QColor kPaleColour(0xFF, 0xDF, 0xBF);
const QColor kPreviewColour(0x00, 0xFF, 0x80);

QPolygon ToPolygon(const std::vector<MeshPoint>& points) {
    QPolygon polygon(static_cast<int>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i) polygon[static_cast<int>(i)] = QPoint(points[i].x, points[i].y);
    return polygon;
}

}  // namespace

// ---- list ----

MeshPtnList::MeshPtnList(QWidget* parent) : QAbstractScrollArea(parent) {
    // The bar is always shown, so LayoutThumbnails can subtract its width from the client width
    // before the viewport exists.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With no focus and empty key handlers, the list reacts only to mouse clicks.
    setFocusPolicy(Qt::NoFocus);
}

void MeshPtnList::LayoutThumbnails() {
    // The layout runs once, so later size changes do not rebuild the pictures.
    if (laidOut_) return;
    laidOut_ = true;
    // Called before the first showing, when the viewport is not laid out
    // yet: the client area is the frame's contents less the scroll bar.
    const QRect contents = contentsRect();
    geometry_.Layout(contents.width() - verticalScrollBar()->sizeHint().width(), contents.height());
    const int cw = geometry_.cellWidth, ch = geometry_.cellHeight;
    QImage* pictures[2] = {&normal_, &pale_};
    const QColor colours[2] = {kThumbColour, kPaleColour};
    for (int k = 0; k < 2; ++k) {
        *pictures[k] = QImage(std::max(geometry_.BitmapWidth(), 1), std::max(geometry_.BitmapHeight(), 1),
                              QImage::Format_RGB32);
        pictures[k]->fill(Qt::white);
        QPainter p(pictures[k]);
        p.setPen(Qt::NoPen);
        p.setBrush(colours[k]);
        for (int i = 0; i < MeshPtnSettings::kPatternCount; ++i) {
            // Four cells per row. For example, index 5 with 60-pixel cells sits at column 1 (left
            // 60) and row 1 (top = cell height). Each outline is inset 2 pixels per side and drawn
            // at amount 1.0.
            const float left = static_cast<float>(i % 4 * cw), top = static_cast<float>(i / 4 * ch);
            p.drawPolygon(ToPolygon(MeshOutline(i, 1.0f, static_cast<float>(cw - 4), left + 2,
                                                static_cast<float>(ch - 4), top + 2)));
        }
    }
    verticalScrollBar()->setRange(0, geometry_.MaxScroll());
    verticalScrollBar()->setSingleStep(std::max(ch, 1));
    // The page step is the number of whole rows that fit. For example, a client height of 256 with
    // 65-pixel rows gives 3 rows, so 195.
    verticalScrollBar()->setPageStep(ch > 0 ? std::max(geometry_.clientHeight / ch * ch, 1) : 1);
    verticalScrollBar()->setValue(0);
    // Set explicitly because setValue(0) on a bar already at 0 would not call scrollContentsBy.
    geometry_.scroll = 0;
}

// Only the picture changes; the selection index is kept while the frame is hidden.
void MeshPtnList::EnableList(bool enabled) {
    enabled_ = enabled;
    viewport()->update();
}

void MeshPtnList::SelectPattern(int index) {
    if (index == selected_) return;
    // A negative index clears the frame without scrolling.
    if (index >= 0) {
        geometry_.ScrollTo(index);
        verticalScrollBar()->setValue(geometry_.scroll);
    }
    selected_ = index;
    viewport()->update();
}

// The deltas are ignored, and the absolute bar value becomes the geometry's scroll.
void MeshPtnList::scrollContentsBy(int, int) {
    geometry_.ScrollToPosition(verticalScrollBar()->value());
    viewport()->update();
}

void MeshPtnList::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), Qt::white);
    if (!laidOut_) return;
    const QImage& source = enabled_ ? normal_ : pale_;
    // The source rectangle starts at the scroll offset and is clamped to the picture, so a short
    // picture leaves white below it.
    p.drawImage(QPoint(0, 0), source,
                QRect(0, geometry_.scroll, std::min(source.width(), geometry_.clientWidth),
                      std::min(source.height(), geometry_.clientHeight)));
    if (enabled_ && selected_ >= 0) {
        // The cell's row top minus the scroll converts picture coordinates into viewport
        // coordinates. The two rectangles make a 2-pixel frame.
        const QRect cell(selected_ % 4 * geometry_.cellWidth, selected_ / 4 * geometry_.cellHeight - geometry_.scroll,
                         geometry_.cellWidth, geometry_.cellHeight);
        p.setPen(Qt::black);
        p.setBrush(Qt::NoBrush);
        p.drawRect(cell.adjusted(0, 0, -1, -1));
        p.drawRect(cell.adjusted(1, 1, -2, -2));
    }
}

void MeshPtnList::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !enabled_ || !laidOut_) return;
    const QPoint at = event->position().toPoint();
    const int index = geometry_.IndexAt(at.x(), at.y());
    // Clicking the current cell does not notify.
    if (index == selected_) return;
    selected_ = index;
    viewport()->update();
    OnPatternChange(index);
}

// ---- preview ----

void MeshPreview::Show(int entry, float amount) {
    entry_ = entry;
    amount_ = amount;
    update();
}

void MeshPreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    // Filling black and then white inset by 1 leaves a 1-pixel frame. The outline gets a 10-pixel
    // margin.
    const QRect client = rect().adjusted(1, 1, -1, -1);
    p.fillRect(client, Qt::white);
    p.translate(client.topLeft());
    p.setPen(Qt::black);
    p.setBrush(kPreviewColour);
    const float w = static_cast<float>(client.width()), h = static_cast<float>(client.height());
    p.drawPolygon(ToPolygon(MeshOutline(entry_, amount_, w - 20, 10, h - 20, 10)));
}

// ---- dialog ----

void MeshPtnDlg::MyMeshPtnList::OnPatternChange(int index) {
    dialog_->settings.pattern = index;
    dialog_->UpdatePreview();
}

MeshPtnDlg::MeshPtnDlg(QWidget* parent) : CTovDialog(kDialogId, parent) {
    namespace T = VQ::Texts;
    setWindowTitle(dialogs::Text(T::MeshTitle));
    setFont(VQ::UiFont());
    auto* outer = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    outer->addLayout(row);
    list_ = new MyMeshPtnList(this, this);
    // Fixed before OnInitDialog, because LayoutThumbnails measures contentsRect only once.
    list_->setFixedSize(260, 260);
    dialogs::SetControlId(list_, kList);
    row->addWidget(list_);
    auto* right = new QVBoxLayout;
    row->addLayout(right);
    preview_ = new MeshPreview(this);
    preview_->setFixedSize(180, 130);
    dialogs::SetControlId(preview_, kPreview);
    right->addWidget(preview_);
    right->addWidget(new QLabel(dialogs::Text(T::MeshAmount), this));
    slider_ = new FCustomSimpleSlider(this);
    slider_->SetRange(0, 100);
    slider_->setMinimumHeight(22);
    dialogs::SetControlId(slider_, kAmount);
    right->addWidget(slider_);
    auto* group = new QGroupBox(dialogs::Text(T::MeshTitle), this);
    auto* radios = new QVBoxLayout(group);
    deform_ = new QRadioButton(dialogs::Text(T::MeshDeform), group);
    noDeform_ = new QRadioButton(dialogs::Text(T::MeshNoDeform), group);
    dialogs::SetControlId(deform_, kDeform);
    dialogs::SetControlId(noDeform_, kNoDeform);
    radios->addWidget(deform_);
    radios->addWidget(noDeform_);
    right->addWidget(group);
    right->addStretch(1);
    // clicked fires on user activation but not on setChecked, so OnInitDialog's presets do not
    // reach DeformChosen.
    connect(deform_, &QRadioButton::clicked, this, [this] { DeformChosen(true); });
    connect(noDeform_, &QRadioButton::clicked, this, [this] { DeformChosen(false); });
    slider_->SetNotifyHandler([this](const SliderNotifyRecord& n) {
        if (n.code != kSliderChanged) return;
        // Only the first thumb is read. For example, 35 gives 0.35.
        settings.amount = static_cast<float>(n.value[0] * 0.01);
        UpdatePreview();
    });
    dialogs::AddOkCancel(this, outer);
}

void MeshPtnDlg::OnInitDialog() {
    // Polishing first makes the frame and scroll-bar sizes that LayoutThumbnails reads reflect the
    // style.
    list_->ensurePolished();
    list_->LayoutThumbnails();
    deform_->setChecked(settings.deform);
    noDeform_->setChecked(!settings.deform);
    list_->EnableList(settings.deform);
    // When deforming is off, the list keeps its own selection, 0 by default.
    if (settings.deform) list_->SelectPattern(settings.pattern);
    const float amount = settings.amount;
    slider_->SetThumbValue(0, static_cast<int>(amount * 100));
    UpdatePreview();
}

void MeshPtnDlg::DeformChosen(bool deform) {
    settings.deform = deform;
    (deform ? noDeform_ : deform_)->setChecked(false);
    list_->EnableList(deform);
    UpdatePreview();
}

void MeshPtnDlg::UpdatePreview() {
    // The preview gets -1 whenever deformation is off, whatever the list holds.
    preview_->Show(settings.deform ? list_->Selected() : -1, settings.amount);
}

void MeshPtnDlg::accept() {
    // The selection is copied even when deformation is off, and before settings.Ok() and the base
    // accept run.
    settings.pattern = list_->Selected();
    settings.Ok();
    CTovDialog::accept();
}
