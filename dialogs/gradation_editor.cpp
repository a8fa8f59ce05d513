/*
 * Holds the editing logic behind the two- and four-colour gradation dialogs, with no widgets
 * involved. Each editor's GradationEditorState is a function-local static, so its registered list,
 * current record and display flags persist from one opening to the next. GradationEditorModel
 * keeps a working copy of the colour stops and pushes it into the renderer and the current record
 * through Refresh. RenderPreview redraws only when the current record differs from the last one
 * drawn. Gradation2Model adds per-kind parameter ranges and remembered values, and Gradation4Model
 * adds a colour model and corner rearrangements; both must be opened with Open before any other
 * call.
 */
#include "dialogs/gradation_editor.h"

#include <algorithm>

namespace VQ {

GradationEditorState& TwoColourEditorState() {
    static GradationEditorState state(GradationRecord::kTwoColour);
    return state;
}

GradationEditorState& FourColourEditorState() {
    static GradationEditorState state(GradationRecord::kFourColour);
    return state;
}

namespace gradation_editor {

// Keeps the high byte of each 16-bit channel, so 65535 becomes 255 and 0x80FF becomes 0x80.
QRgb ToRgb(GradColor16 c) { return qRgb(c.red >> 8, c.green >> 8, c.blue >> 8); }

}  // namespace gradation_editor

GradationEditorModel::GradationEditorModel(GradationEditorState& editorState)
    : state(editorState), working(0, kArrayGrowStep), listImage_(kCell * kColumns, kCell * kRows, QImage::Format_RGB32) {
    listImage_.fill(Qt::black);
}

void GradationEditorModel::SetPreviewSize(int inner) {
    // A size of zero or less becomes 1, so the preview image is never empty.
    previewSize_ = std::max(inner, 1);
    preview_ = QImage(previewSize_, previewSize_, QImage::Format_RGB32);
    preview_.fill(Qt::black);
    renderer.SetSize(previewSize_, previewSize_);
}

void GradationEditorModel::PadWorking() {
    // Entries read from files may hold fewer colours than the editor shows.
    while (working.Count() < StopCount()) working.Add(MakeGradStop(0, 0, 0));
}

void GradationEditorModel::InitWorkingStops() {
    GradationListModel& list = state.list;
    const std::int32_t inUse = list.InUseCount();
    working.RemoveAll();
    if (inUse > 0) {
        // A selection outside the count of entries in use falls back to entry 0 before its stops
        // are copied.
        if (list.selected < 0 || list.selected >= inUse || list.selected >= list.list.Count()) list.selected = 0;
        CopyStops(working, list.list[list.selected].stops);
    } else if (TwoColour()) {
        // With no list, two colours default to black then white, and four colours to red, yellow,
        // blue, white in the order top left, top right, bottom left, bottom right.
        working.Add(MakeGradStop(0, 0, 0));
        working.Add(MakeGradStop(65535, 65535, 65535));
    } else {
        working.Add(MakeGradStop(65535, 0, 0));
        working.Add(MakeGradStop(65535, 65535, 0));
        working.Add(MakeGradStop(0, 0, 65535));
        working.Add(MakeGradStop(65535, 65535, 65535));
    }
    PadWorking();
}

void GradationEditorModel::CopyStopsToCurrent() {
    CopyStops(renderer.stops, working);
    CopyStops(state.current.stops, working);
}

void GradationEditorModel::Refresh() {
    CopyStopsToCurrent();
    RenderPreview();
}

bool GradationEditorModel::RenderPreview() {
    // Open sets lastDrawn.editorType to -1 so that this comparison fails and the first preview is
    // drawn; renderCount counts only real redraws.
    if (state.current == state.lastDrawn) return false;
    state.lastDrawn = state.current;
    if (preview_.isNull()) SetPreviewSize(previewSize_);
    const int s = previewSize_;
    const int n = std::max(state.current.previewStep, 1);
    renderer.SetSize(s, s);
    // Each n-by-n block takes the colour sampled at its top-left pixel, and the last block in each
    // row and column is clipped to the image. With s = 200 and n = 4, 50 by 50 samples are taken,
    // and the block from (4,4) to (7,7) all holds the colour at (4,4).
    for (int y = 0; y < s; y += n) {
        for (int x = 0; x < s; x += n) {
            const QRgb c = gradation_editor::ToRgb(renderer.ColorAt(x, y));
            for (int by = y; by < std::min(y + n, s); ++by) {
                auto* row = reinterpret_cast<QRgb*>(preview_.scanLine(by));
                std::fill(row + x, row + std::min(x + n, s), c);
            }
        }
    }
    ++renderCount;
    return true;
}

QRect GradationEditorModel::DocumentFrame() const {
    // 64-bit values keep h * m from overflowing on very large documents.
    const std::int64_t w = documentWidth, h = documentHeight;
    if (!state.showDocumentSize || w <= 0 || h <= 0 || previewSize_ < 2) return {};
    const std::int64_t s = previewSize_, m = s - 1;
    std::int64_t fw, fh, left, top;
    // The longer side fills s - 1 pixels, the shorter side is scaled and centred, and a scaled
    // side never drops below 1. For 1000 by 500 on a 200-pixel preview: fw = 199, fh = 500 * 199 /
    // 1000 = 99, top = (200 - 99) / 2 = 50, which gives QRect(1, 51, 199, 99).
    if (h < w) {
        fw = m;
        fh = std::max<std::int64_t>(h * m / w, 1);
        left = 0;
        top = (s - fh) / 2;
    } else {
        fw = std::max<std::int64_t>(w * m / h, 1);
        fh = m;
        left = (s - fw) / 2;
        top = 0;
    }
    return QRect(int(1 + left), int(1 + top), int(fw), int(fh));
}

// Only the red, green and blue of the stop change; an index outside the working stops is ignored.
void GradationEditorModel::SetStopColour(int k, GradColor16 colour) {
    if (k < 0 || k >= working.Count()) return;
    working[k].red = colour.red;
    working[k].green = colour.green;
    working[k].blue = colour.blue;
    Refresh();
}

// Reads the current record rather than the working stops, so it shows what the last Refresh
// pushed; an index outside the range gives a value-initialised colour.
GradColor16 GradationEditorModel::StopColour(int k) const {
    const GradStopArray& stops = state.current.stops;
    if (k < 0 || k >= stops.Count()) return {};
    return {stops[k].red, stops[k].green, stops[k].blue};
}

void GradationEditorModel::SwapWorking(int a, int b) {
    if (a < 0 || b < 0 || a >= working.Count() || b >= working.Count()) return;
    SwapStops(working[a], working[b]);
    Refresh();
}

// The renderer's stops, kind, parameters and size are saved first and restored at the end, so
// drawing thumbnails leaves the preview settings untouched. With all false, only the selected slot
// is redrawn.
void GradationEditorModel::DrawThumbnails(bool all) {
    const std::int32_t kind = renderer.kind, p1 = renderer.param1, p2 = renderer.param2;
    const std::int32_t w = renderer.width, h = renderer.height;
    GradStopArray saved(0, kArrayGrowStep);
    CopyStops(saved, renderer.stops);
    renderer.SetSize(kCell, kCell);
    const GradationRecordArray& list = state.list.list;
    const int first = all ? 0 : state.list.selected;
    const int last = all ? kColumns * kRows - 1 : state.list.selected;
    for (int index = std::max(first, 0); index <= last && index < kColumns * kRows; ++index) {
        const int cx = (index % kColumns) * kCell, cy = (index / kColumns) * kCell;
        // Slots past the array's end or not in use are painted white.
        if (index >= list.Count() || !list[index].inUse) {
            for (int y = 0; y < kCell; ++y) {
                auto* row = reinterpret_cast<QRgb*>(listImage_.scanLine(cy + y));
                std::fill(row + cx, row + cx + kCell, qRgb(255, 255, 255));
            }
            continue;
        }
        const GradationRecord& e = list[index];
        renderer.Set(e.stops, GradationKindCode(e.editorType, e.subKind), e.param1, e.param2, kCell, kCell);
        for (int y = 0; y < kCell; ++y) {
            auto* row = reinterpret_cast<QRgb*>(listImage_.scanLine(cy + y));
            for (int x = 0; x < kCell; ++x) row[cx + x] = gradation_editor::ToRgb(renderer.ColorAt(x, y));
        }
    }
    renderer.Set(saved, kind, p1, p2, w, h);
}

bool GradationEditorModel::SelectEntry(int index) {
    GradationListModel& list = state.list;
    if (index < 0 || index >= kColumns * kRows || index >= list.list.Count() || !list.list[index].inUse)
        return false;
    list.selected = index;
    CopyStops(working, list.list[index].stops);
    PadWorking();
    // The whole entry replaces the current record; the padded working stops are then copied over
    // its stops by Refresh.
    state.current = list.list[index];
    // Runs OnEntryTaken before Refresh so the subclass can adopt the entry's kind and parameters
    // first.
    OnEntryTaken();
    Refresh();
    return true;
}

// Fills the first free slot among the first kColumns * kRows entries and selects it, returning
// false only when no slot is free. A failed save still returns true and is reported through
// saveFailed instead.
bool GradationEditorModel::RegisterCurrent() {
    GradationRecordArray& list = state.list.list;
    const int limit = std::min(list.Count(), kColumns * kRows);
    for (int i = 0; i < limit; ++i) {
        if (list[i].inUse) continue;
        list[i] = state.current;
        list[i].inUse = 1;
        state.list.selected = i;
        DrawThumbnails(false);
        SaveListFile();
        return true;
    }
    return false;
}

void GradationEditorModel::DeleteSelectedEntry() {
    GradationRecordArray& list = state.list.list;
    const int last = std::min(list.Count(), kColumns * kRows) - 1;
    const int selected = state.list.selected;
    if (selected < 0 || selected > last) return;
    // Moves later entries down by one and frees the last slot. With selected 1, list[1] takes
    // list[2], and so on up to list[last], whose inUse is then cleared; the selection keeps its
    // index, which now holds the entry that followed.
    for (int i = selected; i < last; ++i) list[i] = list[i + 1];
    list[last].inUse = 0;
    DrawThumbnails(true);
    SaveListFile();
}

bool GradationEditorModel::ReadDefaultList() {
    GradationListModel& list = state.list;
    std::string folder;
    // The two-colour editor reads from the program folder when one is set; the four-colour editor
    // always uses the executable's folder.
    if (TwoColour()) {
        const String& base = list.folders.programFolder;
        folder = base.IsEmpty() ? GetExecutableFolder() : std::string(base.Text());
    } else {
        folder = GetExecutableFolder();
    }
    GradationFileData file;
    // Adds a backslash only when the folder is non-empty and lacks one. An unreadable file returns
    // false and leaves the list as it was.
    if (!ReadGradationFile(folder + (folder.empty() || folder.back() == '\\' ? "" : "\\") + "Env\\GradDefault.VGR",
                           file))
        return false;
    list.ReadEntries(file, list.kind, GradationListModel::kDefaultLoad, nullptr);
    return true;
}

bool GradationEditorModel::SaveListFile() {
    const bool saved = state.list.SaveListFile();
    if (!saved && saveFailed) saveFailed();
    return saved;
}

// ---- two colours ----

const Gradation2Model::KindInfo& Gradation2Model::Info(std::int32_t kind) {
    static const KindInfo infos[4] = {
        {-3600, 3600, 5, 1, 5, 1, 360, 1, false},
        {-10, 10, 3, 1, 5, 1, 2, 1, true},
        {-180, 180, 4, 5, 100, 3, 90, 20, true},
        {1, 20, 4, 1, 100, 3, 5, 10, true},
    };
    // An out-of-range kind falls back to entry 0.
    return infos[kind >= 0 && kind < 4 ? kind : 0];
}

void Gradation2Model::Open(const GradationListModel::Asker& ask) {
    kind = std::clamp(kind, 0, 3);
    state.list.kind = kind;
    state.current.subKind = kind;
    renderer.stops.RemoveAll();
    // The list has to be loaded before InitWorkingStops, because the starting colours come from
    // its selected entry.
    state.list.LoadListAtStart(ask);
    DrawThumbnails(true);
    renderer.SetSize(PreviewSize(), PreviewSize());
    InitWorkingStops();
    // Every kind's remembered parameters go back to their defaults on each opening.
    for (int k = 0; k < 4; ++k) ResetRemembered(k);
    state.current.editorType = GradationRecord::kTwoColour;
    state.current.previewStep = 1;
    state.lastDrawn.editorType = -1;
    SetupKind();
}

void Gradation2Model::ResetRemembered(std::int32_t forKind) {
    const KindInfo& info = Info(forKind);
    remembered[std::clamp(forKind, 0, 3)][0] = info.default1;
    remembered[std::clamp(forKind, 0, 3)][1] = info.default2;
}

void Gradation2Model::RememberParameters() {
    // The second parameter is kept only for kinds that have one.
    remembered[kind][0] = state.current.param1;
    if (Info(kind).hasSecond) remembered[kind][1] = state.current.param2;
}

void Gradation2Model::RecallParameters() {
    state.current.param1 = remembered[kind][0];
    if (Info(kind).hasSecond) state.current.param2 = remembered[kind][1];
}

void Gradation2Model::SetupKind() {
    RecallParameters();
    CopyStopsToCurrent();
    renderer.kind = GradationKindCode(GradationRecord::kTwoColour, kind);
    // Values from a file may lie outside the kind's ranges.
    SetParam(0, state.current.param1, state.current.previewStep);
    if (Info(kind).hasSecond) SetParam(1, state.current.param2, state.current.previewStep);
    renderer.param1 = state.current.param1;
    renderer.param2 = state.current.param2;
    Refresh();
}

// Returns the clamped value so the caller can put it on the slider while the typed text stays as
// entered. For kind 2, 500 becomes 180. A step above 1 renders the preview in blocks, as while
// dragging.
std::int32_t Gradation2Model::SetParam(int which, std::int32_t value, std::int32_t step) {
    const KindInfo& info = Info(kind);
    if (which == 0) {
        value = std::clamp(value, info.low1, info.high1);
        state.current.param1 = value;
    } else {
        value = std::clamp(value, info.low2, info.high2);
        state.current.param2 = value;
    }
    state.current.previewStep = step;
    RememberParameters();
    renderer.param1 = state.current.param1;
    renderer.param2 = state.current.param2;
    RenderPreview();
    return value;
}

// Only the current kind's parameters reset; the working stops are untouched, so the colours are
// kept.
void Gradation2Model::ResetParameters() {
    ResetRemembered(kind);
    SetupKind();
}

void Gradation2Model::OnEntryTaken() {
    kind = std::clamp(state.current.subKind, 0, 3);
    // Stores the taken entry's parameters as this kind's remembered values, since SetupKind
    // recalls the remembered values over the current ones.
    RememberParameters();
    SetupKind();
}

// ---- four colours ----

void Gradation4Model::Open(const GradationListModel::Asker& ask) {
    // subKind lives in the shared state, so the last chosen model carries over to the next
    // opening, clamped to 0..5.
    SetModel(state.current.subKind);
    state.current.editorType = GradationRecord::kFourColour;
    renderer.stops.RemoveAll();
    state.list.LoadListAtStart(ask);
    DrawThumbnails(true);
    renderer.SetSize(PreviewSize(), PreviewSize());
    state.current.previewStep = 1;
    state.lastDrawn.editorType = -1;
    InitWorkingStops();
    SetupModel();
}

std::int32_t Gradation4Model::Model() const { return state.current.subKind; }

void Gradation4Model::SetModel(std::int32_t model) {
    // Entries of unknown types may carry any number here.
    state.current.subKind = std::clamp(model, 0, 5);
}

void Gradation4Model::SetupModel() {
    SetModel(state.current.subKind);
    CopyStopsToCurrent();
    renderer.kind = GradationKindCode(GradationRecord::kFourColour, Model());
    renderer.param1 = state.current.param1;
    renderer.param2 = state.current.param2;
    Refresh();
}

void Gradation4Model::Rearrange(Arrange how) {
    // Pads the working stops first, since the cases below index up to s[3].
    PadWorking();
    GradStop* s = working.begin();  // 0 top left, 1 top right, 2 bottom left, 3 bottom right
    switch (how) {
        case kFlipVertical: SwapStops(s[0], s[2]); SwapStops(s[1], s[3]); break;
        case kFlipHorizontal: SwapStops(s[0], s[1]); SwapStops(s[2], s[3]); break;
        case kTurnAnticlockwise: {
            const GradStop tl = s[0];
            s[0] = s[1];
            s[1] = s[3];
            s[3] = s[2];
            s[2] = tl;
            break;
        }
        // From red, yellow, blue, white, this gives blue, red, white, yellow: the bottom left
        // moves to the top left, and so on around the corners.
        case kTurnClockwise: {
            const GradStop tl = s[0];
            s[0] = s[2];
            s[2] = s[3];
            s[3] = s[1];
            s[1] = tl;
            break;
        }
        case kHalfTurn: SwapStops(s[0], s[3]); SwapStops(s[1], s[2]); break;
        case kSwapTop: SwapStops(s[0], s[1]); break;
        case kSwapLeft: SwapStops(s[0], s[2]); break;
        case kSwapRight: SwapStops(s[1], s[3]); break;
        case kSwapBottom: SwapStops(s[2], s[3]); break;
    }
    Refresh();
}

}  // namespace VQ
