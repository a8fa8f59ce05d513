/*
 * Keeps a set of colour records, shows them as a clickable grid with a hover popup, and draws
 * single swatches. The set owns each record through raw pointers in samples. It stores its top
 * row, selection, count and records in an archive. The grid does not own the set it is given. It
 * maps points to cells offset by topRow * columns, and keeps its press and drag state in the set's
 * pressed and tracking fields so paintEvent can frame them. A 300 ms hover timer opens the detail
 * popup, and a 100 ms timer closes it once the pointer has moved.
 */
#include "palettes/colours/colour_sample_list.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include "engine/core/archive.h"
#include "engine/core/err.h"
#include "engine/core/vq_global.h"
#include "engine/layers/tree/fbitmap.h"
#include "palettes/colours/colour_fill.h"
#include "palettes/colours/popup_colour_dlg.h"
#include "ui/controls/furniture_hooks.h"

// ---- the sample set ---------------------------------------------------------------

CcColorSampleListPara::CcColorSampleListPara() = default;

// Every record reached through samples is deleted here, so records given to Add must be
// heap-allocated and must not be freed by anyone else.
CcColorSampleListPara::~CcColorSampleListPara() {
    for (DataColorParaBase* s : samples) delete s;
}

// The three header ints are written inside a try because the archive reports failure by throwing
// VQ::Err. The records report through a bool, so a failed record returns false after part of the
// set has been written.
bool CcColorSampleListPara::Save(VQ::ARCBase& archive) const {
    try {
        archive.WriteInt(topRow);
        archive.WriteInt(selection);
        archive.WriteInt(samples.Count());
    } catch (VQ::Err) {
        return false;
    }
    for (const DataColorParaBase* s : samples)
        if (!WriteColorRecord(*s, archive)) return false;
    return true;
}

bool CcColorSampleListPara::ReadSamples(VQ::ARCBase& archive, bool takePlace) {
    std::int32_t top = 0, sel = 0, count = 0;
    try {
        archive.ReadInt(top);
        archive.ReadInt(sel);
        archive.ReadInt(count);
    } catch (VQ::Err) {
        return false;
    }
    // Load takes the stored top row and selection before any record is read, so they stay set even
    // if a later record fails.
    if (takePlace) {
        topRow = top;
        selection = sel;
    }
    // Each record holds at least its tag and type, so the count is bounded
    // by the bytes left before anything is read.
    const std::int64_t left = archive.Remaining();
    // The product is taken in 64 bits so it cannot overflow. For example, the count 0x7FFFFFFF
    // needs about 17 GB and is refused against any real archive. A negative Remaining skips this
    // bound and leaves only the negative-count check.
    if (count < 0 || (left >= 0 && std::int64_t{count} * 8 > left)) return false;
    for (std::int32_t i = 0; i < count; ++i) {
        // The record stays in a unique_ptr until Add takes it, so a record is never leaked. A null
        // record ends the read, and the records appended before it stay in the set.
        std::unique_ptr<DataColorParaBase> record = ReadColorRecord(archive);
        if (!record) return false;
        Add(record.release());
    }
    return true;
}

bool CcColorSampleListPara::Load(VQ::ARCBase& archive) { return ReadSamples(archive, true); }
bool CcColorSampleListPara::Append(VQ::ARCBase& archive) { return ReadSamples(archive, false); }

DataColorParaBase* CcColorSampleListPara::GetSample(std::int32_t index) {
    if (index == -1) return &current;
    return index >= 0 && index < samples.Count() ? samples[index] : nullptr;
}

bool CcColorSampleListPara::RemoveAt(std::int32_t index) {
    if (samples.Count() == 0) return false;
    // For example, with three samples, index 99 or -5 removes index 2.
    if (index < 0 || index >= samples.Count()) index = samples.Count() - 1;
    DataColorParaBase* gone = samples[index];
    // The definition is copied into current before the delete below frees the record. This lets
    // GetSample(-1) still return the removed colour.
    if (index == selection) {
        DataColorParaBase::ColorParaBase definition;
        gone->CopyTo(definition);
        current.SetFrom(definition);
        selection = -1;
    }
    samples.RemoveAt(index);
    delete gone;
    changed = 1;
    return true;
}

void CcColorSampleListPara::Clear() {
    // Deletes from the back, then empties the array. The top row and the selection go back to
    // their starting values so the grid shows an empty page.
    for (std::int32_t i = samples.Count() - 1; i >= 0; --i) delete samples[i];
    samples.RemoveAll();
    topRow = 0;
    selection = -1;
    changed = 1;
}

void CcColorSampleListPara::SetCurrentFrom(const DataColorParaBase::ColorParaBase* definition) {
    if (definition) current.SetFrom(*definition);
}

void CcColorSampleListPara::Add(DataColorParaBase* sample) {
    samples.Add(sample);
    // The first record added to a set with no selection becomes the selected one.
    if (selection == -1) selection = 0;
    changed = 1;
}

void CcColorSampleListPara::AddSimple(std::uint16_t red, std::uint16_t green, std::uint16_t blue) {
    auto* sample = new DataColorParaBase(DataColorParaBase::TypeColour);
    sample->SetDrawColor(StoredColour::Rgb(red, green, blue));
    Add(sample);
}

// ---- drawing a sample -------------------------------------------------------------

void DrawColourSample(QPainter& painter, const DataColorParaBase::ColorParaBase& d, const QRect& cell) {
    // Types outside the four cases draw nothing, so the cell keeps whatever was painted before.
    switch (d.type) {
    case DataColorParaBase::TypeColour: {
        const VQ::WRGBColor c = d.draw.ToRGB();
        painter.fillRect(cell, DisplayQColor(c.red, c.green, c.blue));
        break;
    }
    case DataColorParaBase::TypeGradation: {
        CColorGrad fill;
        // reverse swaps which stored colour becomes the gradient's colour A and which becomes
        // colour B.
        const StoredColour& a = d.reverse ? d.second : d.draw;
        const StoredColour& b = d.reverse ? d.draw : d.second;
        fill.colourA.SetRGB(a.ToRGB());
        fill.colourB.SetRGB(b.ToRGB());
        fill.mirror = d.mirror;
        fill.bias = d.bias;
        fill.ratio = d.bandRatio;
        fill.bandCount = d.bandCount;
        fill.widthDistribution = d.widthDistribution;
        fill.shape = d.shapeKind;
        fill.colourModel = d.interpolation;
        fill.Draw(painter, cell, false);
        break;
    }
    case DataColorParaBase::TypeTexture:
        // A texture record with no texture, or a preset with no definition, leaves the cell
        // untouched.
        if (d.texture) {
            CColorTexture fill;
            fill.SetTexture(d.texture->Duplicate(false));
            fill.Draw(painter, cell, false);
        }
        break;
    case DataColorParaBase::TypePreset:
        if (d.preset && d.preset->Definition())
            DrawToolGradation(*d.preset->Definition(), painter, cell.left(), cell.top(), cell.width(), cell.height());
        break;
    default: break;
    }
}

// ---- the grid ---------------------------------------------------------------------

CcColorSampleList::CcColorSampleList(QWidget* parent) : QWidget(parent) {
    // Without mouse tracking, move events arrive only while a button is held, and the hover timer
    // in mouseMoveEvent would never start.
    setMouseTracking(true);
    hoverTimer_ = new QTimer(this);
    hoverTimer_->setInterval(300);
    connect(hoverTimer_, &QTimer::timeout, this, [this] { HoverFired(); });
    popupTimer_ = new QTimer(this);
    popupTimer_->setInterval(100);
    connect(popupTimer_, &QTimer::timeout, this, [this] { PopupCheck(); });
}

CcColorSampleList::~CcColorSampleList() { ClosePopup(); }

bool CcColorSampleList::HoverTimerRunning() const { return hoverTimer_->isActive(); }

// The cursor is read through the furniture hook and must match the stored hover point exactly, so
// a one-pixel move counts as leaving.
bool CcColorSampleList::PointerAtHoverPoint() const { return mapFromGlobal(furniture::CursorPos()) == hoverPoint_; }

void CcColorSampleList::HoverFired() {
    // Stopping the timer makes it fire once. The popup opens only if the pointer has not moved and
    // rests on a sample. The 100 ms poll then watches for the pointer to leave.
    hoverTimer_->stop();
    if (!PointerAtHoverPoint() || popup_) return;
    const int index = HitSample(hoverPoint_);
    if (index < 0) return;
    popupTimer_->start();
    popup_ = new CPopupColorDlg(this);
    const QPoint screen = mapToGlobal(hoverPoint_);
    popup_->Show(screen.x(), screen.y(), set_->samples[index]);
}

void CcColorSampleList::PopupCheck() {
    if (PointerAtHoverPoint()) return;
    ClosePopup();
}

void CcColorSampleList::ClosePopup() {
    popupTimer_->stop();
    // Deleting a null popup does nothing, so this works whether or not a popup is shown.
    delete popup_;
    popup_ = nullptr;
}

void CcColorSampleList::SetData(CcColorSampleListPara* set) {
    set_ = set;
    update();
}

void CcColorSampleList::SetCellMode(int mode, int columnCount, int rowCount) {
    cellMode = mode;
    columns = columnCount;
    rows = rowCount;
    update();
}

// Cells are laid out row by row. In mode 0 with 15 columns, visible cell 16 is column 1, row 1,
// giving QRect(13, 13, 12, 12).
QRect CcColorSampleList::CellRect(int visible) const {
    const int step = CellStep();
    return QRect((visible % columns) * step, (visible / columns) * step, CellSize(), CellSize());
}

int CcColorSampleList::HitCell(QPoint at) const {
    // The one-pixel grid lines belong to no cell. In mode 0, x = 12 and x = 25 are lines, so
    // points there return -1.
    if (!rect().contains(at) || columns <= 0) return -1;
    for (int v = 0; v < columns * rows; ++v)
        if (CellRect(v).contains(at)) return v;
    return -1;
}

int CcColorSampleList::HitSample(QPoint at) const {
    const int cell = HitCell(at);
    if (cell < 0 || !set_) return -1;
    // With 40 samples, top row 0 and 15 columns, the point (5, 44) is cell 45. Cell 45 is not
    // below the count of 40, so the result is -1.
    const int index = cell + set_->topRow * columns;
    return index < set_->Count() ? index : -1;
}

bool CcColorSampleList::SetCurSel(std::int32_t index) {
    // Negative indices pass through to the set. The result is true only when the selection
    // actually changed.
    if (!set_ || index >= set_->Count() || index == set_->selection) return false;
    set_->SetCurSel(index);
    update();
    return true;
}

DataColorParaBase* CcColorSampleList::GetCurSample() {
    if (!set_) return nullptr;
    const std::int32_t sel = set_->selection;
    return sel >= 0 && sel < set_->Count() ? set_->samples[sel] : nullptr;
}

void CcColorSampleList::DrawSample(QPainter& painter, DataColorParaBase* sample, const QRect& cell) {
    DataColorParaBase::ColorParaBase definition;
    sample->CopyTo(definition);
    DrawColourSample(painter, definition, cell);
}

void CcColorSampleList::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setClipRect(rect());
    // Grid cell v shows sample first + v. Cells past the last sample are painted white.
    const int first = set_ ? set_->topRow * columns : 0;
    const auto frame = [&](const QRect& cell, int inset, QColor colour) {
        painter.setPen(colour);
        painter.setBrush(Qt::NoBrush);
        // The rectangle is shrunk by one more pixel on the right and bottom because a one-pixel
        // pen draws one pixel beyond the rectangle's edges.
        painter.drawRect(cell.adjusted(inset, inset, -inset - 1, -inset - 1));
    };
    for (int v = 0; v < columns * rows; ++v) {
        const QRect cell = CellRect(v);
        const int index = first + v;
        if (!set_ || index >= set_->Count()) {
            painter.fillRect(cell, Qt::white);
            continue;
        }
        DrawSample(painter, set_->samples[index], cell);
        // Pressed and dragged-over samples get a two-pixel frame, white then black. The selection
        // gets a three-pixel frame, white, white, black, which covers theirs.
        if (index == set_->pressed || index == set_->tracking) {
            frame(cell, 0, Qt::white);
            frame(cell, 1, Qt::black);
        }
        if (index == set_->selection) {
            frame(cell, 0, Qt::white);
            frame(cell, 1, Qt::white);
            frame(cell, 2, Qt::black);
        }
    }
    const QColor line = palette().color(QPalette::Dark);
    const int step = CellStep(), size = CellSize();
    // The lines are drawn after the cells, in the last column and row of each step, which is where
    // HitCell finds no cell.
    for (int r = 0; r < rows; ++r) painter.fillRect(0, r * step + size, width(), 1, line);
    for (int c = 0; c < columns; ++c) painter.fillRect(c * step + size, 0, 1, height(), line);
}

void CcColorSampleList::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !set_) return;
    // Pressing cancels a pending hover and closes the popup. The selection moves on the press
    // itself. captured_ is set even when the press hit no sample.
    hoverTimer_->stop();
    ClosePopup();
    set_->pressed = HitSample(event->position().toPoint());
    set_->tracking = -1;
    if (set_->pressed >= 0) SetCurSel(set_->pressed);
    captured_ = true;
    update();
}

void CcColorSampleList::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // Any move off the hover point cancels the pending timer or closes the popup. When nothing is
    // captured or pending, each move restarts the 300 ms wait at the new point.
    if (hoverTimer_->isActive() && at != hoverPoint_) hoverTimer_->stop();
    else if (popup_ && at != hoverPoint_) ClosePopup();
    if (!captured_ && !hoverTimer_->isActive() && !popup_) {
        hoverPoint_ = at;
        hoverTimer_->start();
        return;
    }
    if (!captured_ || !set_ || set_->pressed < 0) return;
    const int under = HitSample(event->position().toPoint());
    // Tracking marks the sample under the pointer only while it differs from the pressed one.
    // Repainting happens only when that mark changes.
    const int tracking = under != set_->pressed ? under : -1;
    if (tracking != set_->tracking) {
        set_->tracking = tracking;
        update();
    }
}

void CcColorSampleList::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !set_) return;
    captured_ = false;
    const int under = HitSample(event->position().toPoint());
    const auto finish = [&] {
        set_->pressed = set_->tracking = -1;
        update();
        furniture::FocusFrame();
    };
    // A release over no sample only clears the marks. The choice handler runs only when both the
    // press and the release land on samples. For example, a press on sample 0 and a release on
    // sample 16 select 16 and call the handler once.
    if (under < 0) return finish();
    if (under == set_->pressed) {
        SetCurSel(under);
    } else {
        set_->tracking = -1;
        if (set_->pressed < 0) return finish();
        SetCurSel(under);
    }
    set_->pressed = set_->tracking = -1;
    update();
    if (chosen_) chosen_();
    furniture::FocusFrame();
}

// ---- the swatch -------------------------------------------------------------------

CcColorFrame::CcColorFrame(QWidget* parent) : QWidget(parent) {}
CcColorFrame::~CcColorFrame() = default;

void CcColorFrame::SetSimpleColor(std::uint16_t red, std::uint16_t green, std::uint16_t blue, std::uint16_t alpha) {
    // Each word holds two 16-bit channels with the first in the low half. For example, red 65535
    // and green 32768 become 0xFFFF | 0x8000 << 16.
    SetFill(std::make_unique<CColorSimple>(red | static_cast<std::uint32_t>(green) << 16,
                                           blue | static_cast<std::uint32_t>(alpha) << 16));
}

void CcColorFrame::SetFill(std::unique_ptr<CColorBase> fill) {
    fill_ = std::move(fill);
    // repaint paints right away, not on a later update.
    repaint();
}

void CcColorFrame::SetState(std::uint8_t on) {
    on_ = on != 0;
    repaint();
}

void CcColorFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // An unswitchable frame, or one switched on, shows its fill, or black when it has none. A
    // frame switched off shows a white box crossed corner to corner.
    if (!switchable || on_) {
        if (fill_) fill_->Draw(painter, rect(), tile);
        else painter.fillRect(rect(), Qt::black);
        return;
    }
    painter.fillRect(rect(), Qt::white);
    painter.setPen(Qt::black);
    painter.drawLine(0, 0, width() - 1, height() - 1);
    painter.drawLine(width() - 1, 0, 0, height() - 1);
}
