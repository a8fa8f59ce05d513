/*
 * Implements the multi-colour gradation editor's model. It turns caller definitions into editor
 * records and back, and keeps an ordered stop array that each edit copies into `current` and the
 * renderer. `current` is then stored into the selected list entry, and the list file is saved for
 * slot entries. The large preview is rendered only when `current` differs from `lastDrawn`, and
 * thumbnails are painted into one grid image. The selected index lives in a process-wide shared
 * state, so `Open` runs after the list is filled, and edits follow the order in `ApplyEdit`.
 */
#include "dialogs/gradation_n_model.h"

#include <algorithm>
#include <cstdlib>

namespace VQ {

namespace gradation_n_model {

// Keeps the top 8 bits of each 16-bit channel: 65535 >> 8 = 255, 0x80FF >> 8 = 128.
QRgb ToRgb(GradColor16 c) { return qRgb(c.red >> 8, c.green >> 8, c.blue >> 8); }

// Entries from files or callers may hold no stop at all, which the ramp
// renderer cannot read: they draw white and edit as black to white.
bool Drawable(const GradStopArray& stops) { return stops.Count() > 0; }

void DefaultStops(GradStopArray& stops) {
    stops.RemoveAll();
    GradStop black = MakeGradStop(0, 0, 0), white = MakeGradStop(65535, 65535, 65535);
    // Only white's position is set here; black keeps whatever position `MakeGradStop` gives.
    white.position = 1000;
    stops.Add(black);
    stops.Add(white);
}

}  // namespace gradation_n_model

using gradation_n_model::Drawable;
using gradation_n_model::ToRgb;

// A function-local static, so every model shares one state, and `selected` survives between
// openings.
GradationNSharedState& GradationNState() {
    static GradationNSharedState state;
    return state;
}

GradationRecord RecordFromDefinition(const GradDefinition& definition) {
    GradationRecord record(kGradationTag);
    record.editorType = GradationRecord::kMultiColour;
    record.subKind = 0;
    // Presets keep their angle in 0..359; the editor turns -179..179, so a
    // stored 330 is the same direction as -30 (not a clamped 179).
    std::int32_t angle = definition.angle % 360;
    // C++ `%` keeps the dividend's sign, so -400 gives -40, and -190 stays -190 until the next
    // line makes it 170; 180 becomes -180, so results lie in -180..179.
    if (angle >= 180) angle -= 360;
    if (angle < -180) angle += 360;
    record.param1 = angle;
    record.param2 = definition.param2;
    record.previewStep = 1;
    CopyStops(record.stops, definition.stops);
    record.inUse = 1;
    return record;
}

GradDefinition DefinitionFromRecord(const GradationRecord& record) {
    GradDefinition definition;
    // The kind is derived from the editor type and sub-kind, and `param1` goes back out as the
    // angle without any range change.
    definition.kind = GradationKindCode(record.editorType, record.subKind);
    definition.angle = record.param1;
    definition.param2 = record.param2;
    definition.SetStops(record.stops);
    return definition;
}

// ---- stop bar geometry ----

int StopBarGeometry::MarkerCentre(std::int32_t position) const {
    // Widened to 64 bits before multiplying; with width 224 the inner width is 219, so position 0
    // gives left+1 = 13 and 1000 gives 232.
    return left + 1 + static_cast<int>(std::int64_t{InnerWidth()} * position / 1000);
}

// `QRect` built from two corners is inclusive, so the strip is width+10 pixels wide and 15 high.
QRect StopBarGeometry::HitStrip() const { return QRect(QPoint(left - 6, top - 26), QPoint(left + width + 3, top - 12)); }

std::int32_t StopBarGeometry::PositionAt(int x) const {
    const QRect strip = HitStrip();
    // The strip minus 7 px at each end maps onto 0..1000; with width 224 the span is 220, x = 13
    // gives 0 and x = 233 gives 1000; the floor of 1 avoids dividing by zero.
    const int span = std::max(strip.width() - 14, 1);
    return std::clamp(static_cast<std::int32_t>(std::int64_t{x - strip.left() - 7} * 1000 / span), 0, 1000);
}

// ---- the model ----

GradationNModel::GradationNModel()
    : list(0, kArrayGrowStep), stops(0, kArrayGrowStep),
      listImage_(kCell * kColumns, kCell * kImageRows, QImage::Format_RGB32) {
    listImage_.fill(Qt::white);
    SetPreviewSize(1);
}

std::int32_t GradationNModel::GetSelectedIndex() const {
    const std::int32_t selected = Selected();
    // Both `slotCount` (the current entry's index) and negative values read as -1.
    return selected == slotCount || selected < 0 ? -1 : selected;
}

void GradationNModel::ScrollTo(int row) { scrollRow = std::clamp(row, 0, ScrollMax()); }

void GradationNModel::Open() {
    current.editorType = GradationRecord::kMultiColour;
    DrawThumbnails(true);
    current.previewStep = 1;
    lastDrawn.editorType = -1;
    std::int32_t& selected = GradationNState().selected;
    std::int32_t inUse = 0;
    // Counts in-use slots; the `min` guards a list shorter than `slotCount`.
    for (std::int32_t i = 0; i < std::min(slotCount, list.Count()); ++i) inUse += list[i].inUse != 0;
    if (inUse > 0) {
        // Compares against the count of entries in use, not their positions; the current entry's
        // index is kept.
        if (selected != slotCount && (selected < 0 || selected >= inUse)) selected = 0;
        if (selected >= 0 && selected < list.Count()) {
            CopyStops(stops, list[selected].stops);
            // A registered entry opens whole: its angle too, which the first
            // store would otherwise overwrite with the caller's current one.
            if (selected < slotCount) current = list[selected];
        }
    } else {
        // No registered entries: the stops are cleared, so the defaults below apply.
        stops.RemoveAll();
    }
    if (!Drawable(stops)) gradation_n_model::DefaultStops(stops);
    // Reset after copying a record that may carry another type or step.
    current.editorType = GradationRecord::kMultiColour;
    current.previewStep = 1;
    ScrollTo(scrollRow);
    CopyStopsToCurrent();
    UpdatePreview();
}

void GradationNModel::CopyStopsToCurrent() {
    CopyStops(current.stops, stops);
    CopyStops(renderer.stops, stops);
    renderer.kind = GradationKindCode(current.editorType, current.subKind);
    renderer.param1 = current.param1;
    renderer.param2 = current.param2;
}

void GradationNModel::ApplyEdit() {
    // Order matters: the preview reads the renderer's stops copied first, and the store then saves
    // the updated `current`.
    CopyStopsToCurrent();
    UpdatePreview();
    StoreCurrentInSelection();
}

void GradationNModel::StoreCurrentInSelection() {
    const std::int32_t selected = Selected();
    if (selected < 0 || selected >= list.Count()) return;
    list[selected] = current;
    // The last list entry is the current entry: it is updated in memory but never written to the
    // file.
    if (selected < list.Count() - 1) SaveSelectedEntry();
    // Redraws only the selected thumbnail cell.
    DrawThumbnails(false);
}

std::int32_t GradationNModel::SetAngle(std::int32_t angle) {
    // Clamped, not wrapped: 200 becomes 179.
    angle = std::clamp(angle, -kAngleLimit, kAngleLimit);
    current.param1 = angle;
    renderer.param1 = angle;
    renderer.param2 = current.param2;
    UpdatePreview();
    StoreCurrentInSelection();
    return angle;
}

// ---- previews ----

void GradationNModel::SetPreviewSize(int inner) {
    // At least 1 pixel; the image is recreated black and the renderer resized to match.
    previewSize_ = std::max(inner, 1);
    preview_ = QImage(previewSize_, previewSize_, QImage::Format_RGB32);
    preview_.fill(Qt::black);
    renderer.SetSize(previewSize_, previewSize_);
    lastDrawn.editorType = -1;
}

bool GradationNModel::UpdatePreview() {
    // An unchanged gradation costs nothing and returns false.
    if (current == lastDrawn) return false;
    lastDrawn = current;
    if (busy) busy(true);
    const int s = previewSize_;
    // Each n×n block takes the colour at its centre, pulled inside the image: with s = 40 and n =
    // 16, the last block covers 32..39 and samples column 39.
    const int n = std::clamp(current.previewStep, 1, 64);
    renderer.SetSize(s, s);
    // A gradation without stops is shown white.
    if (!Drawable(renderer.stops)) {
        preview_.fill(Qt::white);
        if (busy) busy(false);
        return true;
    }
    for (int y = 0; y < s; y += n) {
        for (int x = 0; x < s; x += n) {
            const QRgb c = ToRgb(renderer.ColorAt(std::min(x + n / 2, s - 1), std::min(y + n / 2, s - 1)));
            for (int by = y; by < std::min(y + n, s); ++by) {
                auto* row = reinterpret_cast<QRgb*>(preview_.scanLine(by));
                std::fill(row + x, row + std::min(x + n, s), c);
            }
        }
    }
    ++previewRenders;
    if (busy) busy(false);
    return true;
}

QRect GradationNModel::DocumentFrame() const {
    const std::int64_t w = documentWidth, h = documentHeight;
    if (paletteMode || !GradationNState().showDocumentSize || w <= 0 || h <= 0 || previewSize_ < 2) return {};
    // The document is fitted into n = previewSize-1 and centred one pixel in: previewSize 41 and a
    // 200×100 document give fh = 20, fw = 40, rect (1, 11, 40, 20).
    const std::int64_t n = previewSize_ - 1;
    std::int64_t fw = n, fh = n;
    if (w > h)
        fh = std::max<std::int64_t>(h * n / w, 1);
    else
        fw = std::max<std::int64_t>(w * n / h, 1);
    return QRect(static_cast<int>(1 + (n - fw) / 2), static_cast<int>(1 + (n - fh) / 2), static_cast<int>(fw),
                 static_cast<int>(fh));
}

std::vector<GradColor16> GradationNModel::BarColours(int innerWidth, int innerHeight) const {
    std::vector<GradColor16> colours(static_cast<std::size_t>(std::max(innerWidth, 0)));
    // Without stops the bar stays default-valued colours, one per column.
    if (!Drawable(stops)) return colours;
    ToolGradation bar;
    bar.Set(stops, ToolGradation::KindMultiColor, 0, 0, innerWidth, std::max(innerHeight, 1));
    for (int x = 0; x < innerWidth; ++x) colours[static_cast<std::size_t>(x)] = bar.ColorAt(x, 0);
    return colours;
}

GradColor16 GradationNModel::ColourAtPosition(std::int32_t position) const {
    if (!Drawable(stops)) return {};
    ToolGradation ramp;
    ramp.Set(stops, ToolGradation::KindMultiColor, 0, 0, previewSize_, previewSize_);
    // Scales 0..1000 onto columns 0..previewSize-1: with 40, position 500 gives column 19.
    const int column = static_cast<int>(std::int64_t{std::clamp(position, 0, 1000)} * (previewSize_ - 1) / 1000);
    return ramp.ColorAt(column, 0);
}

// ---- stops ----

int GradationNModel::HitStop(const StopBarGeometry& bar, QPoint at) const {
    if (!bar.HitStrip().contains(at)) return -1;
    const std::int32_t p = bar.PositionAt(at.x());
    int best = -1;
    // Starts above any possible distance (at most 1000), so the first stop is always taken; ties
    // keep the lower index.
    std::int64_t distance = 10000;
    for (int i = 0; i < stops.Count(); ++i) {
        const std::int64_t d = std::llabs(std::int64_t{stops[i].position} - p);
        if (d < distance) {
            distance = d;
            best = i;
        }
    }
    // The nearest stop counts only if its marker centre lies within 7 px of the pointer: at x =
    // 120 on a 224-wide bar, position 486 is nearest stop 0, whose marker at 13 is too far.
    if (best < 0 || std::abs(bar.MarkerCentre(stops[best].position) - at.x()) > 7) return -1;
    return best;
}

void GradationNModel::SortStops() {
    // A stable sort keeps stops of equal position in their previous order.
    std::stable_sort(stops.begin(), stops.end(),
                     [](const GradStop& a, const GradStop& b) { return a.position < b.position; });
}

int GradationNModel::MoveStop(int index, std::int32_t position) {
    if (index < 0 || index >= stops.Count()) return -1;
    position = std::clamp(position, 0, 1000);
    if (stops[index].position == position) return index;
    stops[index].position = position;
    // Copied before sorting, because the slot's contents move.
    const GradStop moved = stops[index];
    SortStops();
    int found = index;
    for (int i = 0; i < stops.Count(); ++i) {
        const GradStop& s = stops[i];
        // Takes the first stop matching position and colour: 0, 500, 1000 with stop 0 moved to 700
        // sorts to 500, 700, 1000 and returns 1.
        if (s.position == moved.position && s.red == moved.red && s.green == moved.green && s.blue == moved.blue) {
            found = i;
            break;
        }
    }
    // Unlike the other stop edits, this neither redraws the preview nor stores into the selected
    // entry.
    CopyStopsToCurrent();
    return found;
}

void GradationNModel::AddStop(std::int32_t position, GradColor16 colour) {
    GradStop stop = MakeGradStop(colour.red, colour.green, colour.blue);
    stop.position = std::clamp(position, 0, 1000);
    stops.Add(stop);
    SortStops();
    ApplyEdit();
}

void GradationNModel::DeleteStop(int index) {
    // `CanDeleteStop` needs three stops, so two always remain.
    if (!CanDeleteStop() || index < 0 || index >= stops.Count()) return;
    stops.RemoveAt(index);
    ApplyEdit();
}

void GradationNModel::SetStopColour(int index, GradColor16 colour) {
    if (index < 0 || index >= stops.Count()) return;
    stops[index].red = colour.red;
    stops[index].green = colour.green;
    stops[index].blue = colour.blue;
    ApplyEdit();
}

GradColor16 GradationNModel::StopColour(int index) const {
    if (index < 0 || index >= stops.Count()) return {};
    return {stops[index].red, stops[index].green, stops[index].blue};
}

namespace gradation_n_model {

void SwapColours(GradStop& a, GradStop& b) {
    std::swap(a.red, b.red);
    std::swap(a.green, b.green);
    std::swap(a.blue, b.blue);
}

}  // namespace gradation_n_model

void GradationNModel::Reverse() {
    const int n = stops.Count();
    if (n == 0) return;
    // Positions stay and only colours swap: four stops swap 0↔3 and 1↔2.
    for (int i = 0; i < n / 2; ++i) gradation_n_model::SwapColours(stops[i], stops[n - 1 - i]);
    ApplyEdit();
}

void GradationNModel::ShiftTowardsStart() {
    const int n = stops.Count();
    if (n == 0) return;
    // Carries the first colour to the end: reds 0, 1, 2 become 1, 2, 0.
    for (int i = 0; i + 1 < n; ++i) gradation_n_model::SwapColours(stops[i], stops[i + 1]);
    ApplyEdit();
}

void GradationNModel::ShiftTowardsEnd() {
    const int n = stops.Count();
    if (n == 0) return;
    // Carries the last colour to the start: reds 0, 1, 2 become 2, 0, 1.
    for (int i = n - 1; i > 0; --i) gradation_n_model::SwapColours(stops[i], stops[i - 1]);
    ApplyEdit();
}

void GradationNModel::SpaceEvenly() {
    const int n = stops.Count();
    // The end stops stay at their positions, so fewer than three stops leave nothing to move.
    if (n - 1 < 2) return;
    const float step = 1000.0f / static_cast<float>(n - 1);
    // Truncated: four stops give step 333.33, hence positions 333 and 666.
    for (int i = 1; i <= n - 2; ++i) stops[i].position = static_cast<std::int32_t>(static_cast<float>(i) * step);
    ApplyEdit();
}

// ---- thumbnails ----

void GradationNModel::DrawThumbnails(bool all) {
    // `Set` overwrites the renderer for each thumbnail, so its settings are saved here and
    // restored at the end.
    const std::int32_t kind = renderer.kind, p1 = renderer.param1, p2 = renderer.param2;
    const std::int32_t w = renderer.width, h = renderer.height;
    GradStopArray saved(0, kArrayGrowStep);
    CopyStops(saved, renderer.stops);
    const int selected = Selected();
    const int first = all ? 0 : selected;
    // With `all`, every cell of the drawn rows (48 in palette mode, else 100); otherwise only the
    // selected cell, which the bound below skips when it is 100 or more.
    const int last = all ? DrawnRows() * kColumns - 1 : selected;
    for (int index = std::max(first, 0); index <= last && index < kImageRows * kColumns; ++index) {
        const int cx = (index % kColumns) * kCell, cy = (index / kColumns) * kCell;
        // Cells past the list, unused, or without stops are painted white.
        const bool shown = index < list.Count() && list[index].inUse && Drawable(list[index].stops);
        if (shown) {
            const GradationRecord& e = list[index];
            renderer.Set(e.stops, GradationKindCode(e.editorType, e.subKind), e.param1, e.param2, kCell, kCell);
        }
        for (int y = 0; y < kCell; ++y) {
            // Cells sit at their absolute list position; scrolling is applied only when
            // hit-testing in `EntryAt`.
            auto* row = reinterpret_cast<QRgb*>(listImage_.scanLine(cy + y));
            for (int x = 0; x < kCell; ++x) row[cx + x] = shown ? ToRgb(renderer.ColorAt(x, y)) : qRgb(255, 255, 255);
        }
    }
    renderer.Set(saved, kind, p1, p2, w, h);
}

int GradationNModel::EntryAt(QPoint inList) const {
    if (inList.x() < 0 || inList.y() < 0 || inList.x() >= kCell * kColumns) return -1;
    // The scroll offset adds whole rows: scrollRow 1 and point (40, 10) give 1 + 1×4 = 5; the
    // bottom edge is not checked here.
    return inList.x() / kCell + (scrollRow + inList.y() / kCell) * kColumns;
}

void GradationNModel::TakeEntry(std::int32_t index) {
    // Does not check the index and does not store back.
    GradationNState().selected = index;
    const GradationRecord entry = list[index];
    CopyStops(stops, entry.stops);
    // An entry without stops is edited from black to white, and `CopyStopsToCurrent` puts those
    // stops into `current`.
    if (!Drawable(stops)) gradation_n_model::DefaultStops(stops);
    current = entry;
    CopyStopsToCurrent();
    UpdatePreview();
}

bool GradationNModel::SelectEntry(int index) {
    if (index < 0 || index >= list.Count() || !list[index].inUse) return false;
    TakeEntry(index);
    // Storing puts the defaulted stops into the entry and, for a slot, saves the list file.
    StoreCurrentInSelection();
    return true;
}

}  // namespace VQ
