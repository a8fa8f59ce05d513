/*
 * Backs the fractal dialog: the program-wide settings, the defaults for each kind, conversion to
 * and from parameter files, and a square preview. FractalPreview renders in passes of 8, 4, 2 and
 * then 1-pixel blocks. RenderRow does one row of blocks, and Tick, run from the
 * startTimer/stopTimer hooks, drives the passes. Each pixel's escape count is kept in counts_, so
 * a colouring change on a complete picture only recolours it. picture_ is the working image, and
 * shown_ holds the rows copied for display. Refresh compares settings with lastRendered and
 * restarts when they differ. Clicks zoom and drags pan by changing the settings' region.
 */
#include "generators/fractal_preview.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace VQ {

namespace {

std::uint32_t PreviewPixel(const GradColor16& c) {
    // Keeps the top 8 bits of each 16-bit channel and packs them as opaque ARGB; 65535 becomes
    // 0xFF.
    return 0xFF000000u | static_cast<std::uint32_t>(c.red >> 8) << 16 | static_cast<std::uint32_t>(c.green >> 8) << 8 |
           static_cast<std::uint32_t>(c.blue >> 8);
}

}  // namespace

FractalSettings& ProgramFractalSettings() {
    // One instance for the whole run, created on first call.
    static FractalSettings settings;
    return settings;
}

// Only kinds 4 and 6 read constantRe and constantIm in their formulas.
bool FractalConstantEnabled(int kind) { return kind == 4 || kind == 6; }

void ApplyFractalKindDefaults(FractalSettings& s) {
    auto region = [&](double x0, double x1, double y0, double y1) {
        s.x0 = x0;
        s.x1 = x1;
        s.y0 = y0;
        s.y1 = y1;
    };
    // Only the region, and for kinds 4, 5 and 6 the constant or the iteration limit, are set;
    // other fields keep their values. Kinds 1 to 3 take the default square.
    switch (s.kind) {
        case 0: region(-2.2, 0.8, -1.5, 1.5); break;
        case 4:
            region(-2.0, 2.0, -2.0, 2.0);
            s.constantRe = 0.5;
            s.constantIm = 0.0;
            break;
        case 5:
            region(-1.5, 1.5, -1.5, 1.5);
            s.maxIterations = 30;
            break;
        case 6:
            region(-1.5, 1.5, -1.5, 1.5);
            s.constantRe = 0.3;
            s.constantIm = -0.49;
            break;
        default: region(-1.5, 1.5, -1.5, 1.5); break;
    }
}

void ApplyFractalInitialSettings(FractalSettings& s) {
    // Every field except kind and the preview size goes back to the struct defaults before the
    // kind's region is applied.
    FractalSettings fresh;
    fresh.kind = s.kind;
    fresh.previewWidth = s.previewWidth;
    fresh.previewHeight = s.previewHeight;
    s = fresh;
    ApplyFractalKindDefaults(s);
}

std::int32_t FractalTextToInt(std::string_view text, std::int32_t low, std::int32_t high) {
    // The parsed value is pinned into [low, high]; low must not exceed high.
    return std::clamp(ParseParamLong(text), low, high);
}

double FractalTextToDouble(std::string_view text) { return ParseParamDouble(text); }

std::string FormatFractalConstant(double value) {
    char buffer[64];
    // Nine significant digits in general format; uppercasing turns an exponent such as 1e-05 into
    // 1E-05. A conversion failure gives "0".
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 9);
    std::string text = ec == std::errc() ? std::string(buffer, end) : std::string("0");
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string FractalParamFolder(const FolderPair& folders) {
    // The user folder wins unless it is empty. A missing backslash is added, so "Data" gives
    // "Data\Env\", and two empty folders give "Env\".
    std::string folder = !folders.userFolder.IsEmpty() ? folders.userFolder.Text() : folders.programFolder.Text();
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    return folder + "Env\\";
}

ParamFile MakeFractalParamFile(const FractalSettings& s, const std::string& description) {
    ParamFile file;
    file.description = description;
    file.sectionCount = 1;
    // Four longs and then six doubles, the layout TakeFractalParamFile checks for. The preview
    // size and showDocumentSize are not stored.
    file.package.push_back({ParamValue::Long(s.kind), ParamValue::Long(s.coloringType), ParamValue::Long(s.colorStep),
                            ParamValue::Long(s.maxIterations), ParamValue::Double(s.x0), ParamValue::Double(s.x1),
                            ParamValue::Double(s.y0), ParamValue::Double(s.y1), ParamValue::Double(s.constantRe),
                            ParamValue::Double(s.constantIm)});
    return file;
}

bool TakeFractalParamFile(const ParamFile& file, const std::string& description, FractalSettings& s) {
    // A file with another description is refused before s is touched.
    if (file.description != description) return false;
    bool taken = false;
    // Sets shorter than ten, or with another type in any of the first ten places, are skipped.
    // Every matching set is applied, so the last one wins. Longs are clamped, while the doubles
    // are taken as they are.
    for (const ParamSet& set : file.package) {
        if (set.size() < 10) continue;
        bool layout = true;
        for (std::size_t i = 0; i < 10; ++i)
            layout = layout && set[i].type == (i < 4 ? ParamValue::kLong : ParamValue::kDouble);
        if (!layout) continue;
        s.kind = std::clamp(set[0].longValue, 0, kFractalKindCount - 1);
        s.coloringType = std::clamp(set[1].longValue, 0, kFractalColoringCount - 1);
        s.colorStep = std::clamp(set[2].longValue, 1, 99);
        s.maxIterations = std::clamp(set[3].longValue, 1, 9999);
        s.x0 = set[4].doubleValue;
        s.x1 = set[5].doubleValue;
        s.y0 = set[6].doubleValue;
        s.y1 = set[7].doubleValue;
        s.constantRe = set[8].doubleValue;
        s.constantIm = set[9].doubleValue;
        taken = true;
    }
    return taken;
}

// The preview reads the settings it was given, so edits to them take effect on the next Refresh or
// ColoringChanged.
FractalPreview::FractalPreview(FractalSettings& s) : settings(s), renderer(s) {}

void FractalPreview::StartTimer() {
    // The flag follows the state even when no hook is set; an empty hook is simply skipped.
    timerRunning_ = true;
    if (startTimer) startTimer();
}

void FractalPreview::StopTimer() {
    timerRunning_ = false;
    if (stopTimer) stopTimer();
}

void FractalPreview::SetUp(int side) {
    // The side is at least 1. Every buffer holds side² entries, starting opaque black or 0.
    side_ = std::max(1, side);
    settings.previewWidth = settings.previewHeight = side_;
    blockSize_ = 8;
    currentRow_ = 0;
    const auto n = static_cast<std::size_t>(side_) * static_cast<std::size_t>(side_);
    picture_.assign(n, 0xFF000000u);
    shown_.assign(n, 0xFF000000u);
    dragged_.clear();
    counts_.assign(n, 0);
    shifted_.assign(n, 0);
    PrepareRender();
    lastRendered = settings;
    // lastRendered is made to differ from settings, so the Refresh below sees a change and starts
    // from 8-pixel blocks.
    lastRendered.maxIterations = settings.maxIterations + 1;  // the first Refresh renders
    Refresh();
}

void FractalPreview::SyncColoring() {
    renderer.coloring.coloringType = settings.coloringType;
    renderer.coloring.colorStep = settings.colorStep;
    renderer.coloring.maxIterations = settings.maxIterations;
    // The colouring's picture is the preview itself, so the ring and angle colourings centre on
    // it.
    renderer.coloring.pictureWidth = renderer.coloring.pictureHeight = side_;
}

void FractalPreview::PrepareRender() {
    FractalParam& p = renderer.param;
    // The block size and image size must be in param before renderer.PrepareRender runs.
    // Afterwards the pass restarts at row 0 as incomplete.
    p.blockSize = blockSize_;
    p.imageWidth = p.imageHeight = side_;
    p.size = side_;
    renderer.PrepareRender();
    SyncColoring();
    currentRow_ = 0;
    complete_ = false;
}

bool FractalPreview::SameRendering(bool coloringToo) const {
    const FractalSettings& a = settings;
    const FractalSettings& b = lastRendered;
    // These fields decide whether the stored counts still hold; doubles are compared exactly.
    // coloringToo adds the colouring fields.
    const bool shape = a.kind == b.kind && a.maxIterations == b.maxIterations && a.x0 == b.x0 && a.x1 == b.x1 &&
                       a.y0 == b.y0 && a.y1 == b.y1 && a.constantRe == b.constantRe && a.constantIm == b.constantIm;
    return shape && (!coloringToo || (a.coloringType == b.coloringType && a.colorStep == b.colorStep));
}

void FractalPreview::Refresh() {
    const bool same = SameRendering(true);
    // lastRendered is updated even when nothing changed, so a repeated call with the same settings
    // does nothing.
    lastRendered = settings;
    if (same || side_ == 0) return;
    StopTimer();
    blockSize_ = 8;
    PrepareRender();
    StartTimer();
}

void FractalPreview::ColoringChanged() {
    const bool same = SameRendering(true);
    lastRendered = settings;
    if (same || side_ == 0) return;
    // A complete picture is recoloured from counts_ without calling Escape. Otherwise the current
    // pass restarts at its present block size.
    if (complete_) {
        Recolor();
        return;
    }
    PrepareRender();
    StartTimer();
}

void FractalPreview::Recolor() {
    SyncColoring();
    for (int r = 0; r < side_; ++r)
        for (int x = 0; x < side_; ++x) {
            const std::size_t i = static_cast<std::size_t>(r) * side_ + x;
            // Every pixel is recoloured from its stored count with the freshly synced colouring.
            picture_[i] = PreviewPixel(renderer.ColorForCount(x, r, counts_[i]));
        }
    // Marks the pass as finished, so RenderRow adds nothing more.
    currentRow_ = side_;
    CopyRows(0, side_);
    Repaint();
}

int FractalPreview::RenderRow() {
    const int d = blockSize_, r = currentRow_;
    // Returns 0 once the pass has passed the last row; Tick reads that as the pass ending.
    if (r >= side_) return 0;
    FractalParam& p = renderer.param;
    const bool shifted = shiftX_ != 0 || shiftY_ != 0;
    for (int u = 0; u < side_; u += d) {
        int count = 0;
        const int ox = u + shiftX_, oy = r + shiftY_;
        // Under a pan, a block whose source pixel lay inside the old picture reuses its count.
        // Advance still runs, so the point stays in step with u.
        if (shifted && ox >= 0 && ox < side_ && oy >= 0 && oy < side_) {
            count = shifted_[static_cast<std::size_t>(r) * side_ + u];
            p.Advance();
        } else if (p.rowsLeft > 0) {
            count = p.Escape();
            p.Advance();
        }
        p.lastCount = count;
        const std::uint32_t colour = PreviewPixel(renderer.ColorForCount(u, r, count));
        // One count fills a d × d block, cut at the edges: side 100 with d 8 gives 13 blocks a
        // row, the last 4 wide.
        for (int y = r; y < std::min(r + d, side_); ++y)
            for (int x = u; x < std::min(u + d, side_); ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * side_ + x;
                picture_[i] = colour;
                counts_[i] = count;
            }
    }
    currentRow_ = r + d;
    return 1;
}

void FractalPreview::CopyRows(int first, int last) {
    // Copies rows [first, last) from picture_ to shown_, with last pinned to the side.
    last = std::min(last, side_);
    if (first >= last) return;
    std::copy(picture_.begin() + static_cast<std::ptrdiff_t>(first) * side_,
              picture_.begin() + static_cast<std::ptrdiff_t>(last) * side_,
              shown_.begin() + static_cast<std::ptrdiff_t>(first) * side_);
}

void FractalPreview::Tick(const std::function<bool()>& timeUp) {
    if (side_ == 0) return;
    // Only rows rendered in this call are copied, unless a pass ends, in which case the whole
    // picture is copied.
    int firstShown = currentRow_;
    for (;;) {
        bool passEnded = false;
        if (!RenderRow()) {
            // The 1-pixel pass finishing completes the picture. The timer stops and the pan state
            // is dropped.
            if (blockSize_ == 1) {
                StopTimer();
                complete_ = true;
                ClearPan();
                dragged_.clear();
                firstShown = 0;
                break;
            }
            CopyRows(0, side_);
            Repaint();
            // A finished coarser pass is shown whole, then the next pass starts with half the
            // block size.
            blockSize_ /= 2;
            PrepareRender();
            firstShown = 0;
            passEnded = true;
        }
        // An empty timeUp never stops the loop, so rendering goes on until completion. When time
        // runs out right at a pass end, the whole picture was just copied, so nothing more is
        // copied.
        if (timeUp && timeUp()) {
            if (passEnded) return;
            break;
        }
    }
    CopyRows(firstShown, std::min(side_, currentRow_));
    Repaint();
}

void FractalPreview::RenderToEnd() {
    // timeUp is always false, so one Tick normally completes the picture; the guard caps the calls
    // at 64.
    for (int guard = 0; !complete_ && guard < 64; ++guard) Tick([] { return false; });
}

void FractalPreview::ClearPan() {
    panPending_ = false;
    shiftX_ = shiftY_ = 0;
}

void FractalPreview::Zoom(double a, int px, int py) {
    // The new span is a × the old one, centred on pixel (px, py) mapped through the old region.
    // With x -2..2, side 100, px 50 and a 0.5, the new region is -1..1. x1 is computed from the
    // new x0.
    const double wx = settings.x1 - settings.x0, wy = settings.y1 - settings.y0;
    const double s = side_ > 0 ? side_ : 1;
    // Zooming out is refused once both spans are at least 20.
    if (a > 1.0 && wx >= 20.0 && wy >= 20.0) return;
    settings.x0 = settings.x0 + px * wx / s - a * wx / 2.0;
    settings.x1 = settings.x0 + a * wx;
    settings.y0 = settings.y0 + py * wy / s - a * wy / 2.0;
    settings.y1 = settings.y0 + a * wy;
    Refresh();
}

void FractalPreview::Press(int x, int y, bool rightButton) {
    if (x < 0 || y < 0 || x >= side_ || y >= side_) return;
    pressX_ = currentX_ = x;
    pressY_ = currentY_ = y;
    pressRight_ = rightButton;
    // Mode 1 means pressed but not yet dragged; a press outside the preview is ignored.
    mouseMode_ = 1;
}

void FractalPreview::Move(int x, int y) {
    // Moving the threshold distance on either axis turns the press into a drag and halts
    // rendering.
    if (mouseMode_ == 1 && (std::abs(x - pressX_) >= kDragThreshold || std::abs(y - pressY_) >= kDragThreshold)) {
        mouseMode_ = 2;
        StopTimer();
    }
    if (mouseMode_ != 2) return;
    currentX_ = x;
    currentY_ = y;
    Repaint();
}

void FractalPreview::Release(bool shift) {
    if (mouseMode_ == 0) return;
    shiftX_ = shiftY_ = 0;
    if (mouseMode_ == 1) {
        // A click without a drag zooms: left halves the span and right doubles it, or by 4 with
        // shift.
        const double factor = pressRight_ ? (shift ? 4.0 : 2.0) : (shift ? 0.25 : 0.5);
        panPending_ = false;
        dragged_.clear();
        mouseMode_ = 0;
        Zoom(factor, pressX_, pressY_);
        Repaint();
        return;
    }
    mouseMode_ = 0;
    // The offset runs from the current position to the press, so the region moves opposite to the
    // drag and the picture follows the mouse.
    const int dx = pressX_ - currentX_, dy = pressY_ - currentY_;
    if (dx == 0 && dy == 0) {
        // Nothing moved: the rendering the drag stopped goes on.
        if (!complete_) StartTimer();
        Repaint();
        return;
    }
    panPending_ = complete_;
    // Only a complete picture has counts worth reusing. They are shifted into shifted_ for
    // RenderRow, and the shown image is kept in dragged_.
    if (complete_) {
        shiftX_ = dx;
        shiftY_ = dy;
        panDx_ = -dx;
        panDy_ = -dy;
        dragged_ = shown_;
        FillShiftedCounts();
    } else {
        dragged_.clear();
    }
    // With a = 1 the span stays the same and only the centre moves. Dragging 10 pixels right
    // centres the region 10 pixels to the left of the old centre.
    Zoom(1.0, side_ / 2 + dx, side_ / 2 + dy);
    Repaint();
}

void FractalPreview::FillShiftedCounts() {
    std::fill(shifted_.begin(), shifted_.end(), 0);
    for (int i = 0; i < side_; ++i)
        for (int j = 0; j < side_; ++j) {
            // Count (i, j) moves to (j − shiftX_, i − shiftY_). Destinations with no source keep
            // 0, and RenderRow computes those afresh.
            const int tx = j - shiftX_, ty = i - shiftY_;
            if (tx < 0 || ty < 0 || tx >= side_ || ty >= side_) continue;
            shifted_[static_cast<std::size_t>(ty) * side_ + tx] = counts_[static_cast<std::size_t>(i) * side_ + j];
        }
}

int FractalPreview::ProgressWidth() const {
    const int h = side_, r = currentRow_;
    // Each pass is weighted by the rows it renders: h/8, h/4, h/2 and then h. With h 100 the
    // weights are 87 + 100 = 187, and at block 4, row 40, done is 12 + 10 = 22, giving width 11.
    const int weight = h / 4 + h / 2 + h / 8;
    int done = 0;
    switch (blockSize_) {
        case 8: done = r / 8; break;
        case 4: done = h / 8 + r / 4; break;
        case 2: done = h / 4 + r / 2 + h / 8; break;
        default: done = weight + r; break;
    }
    const int total = weight + h;
    return total > 0 ? static_cast<int>(static_cast<std::int64_t>(done) * side_ / total) : 0;
}

FractalPreview::FrameRect FractalPreview::DocumentFrame() const {
    const int pw = side_, ph = side_;
    // The label sizes are floored at 1 so neither division by them can be by zero.
    const int lw = std::max(1, labelWidth), lh = std::max(1, labelHeight);
    int e = ph, g = 0, f = 0, b = pw;
    // The largest rectangle with the label's proportions, centred in the preview, as inclusive
    // 1-based corners. For side 100 and a 200 × 100 label the result is (1, 26) to (100, 75).
    if (lh < lw) {
        e = static_cast<int>(static_cast<std::int64_t>(ph) * lh / lw);
        g = (ph - e) / 2;
    } else {
        b = static_cast<int>(static_cast<std::int64_t>(pw) * lw / lh);
        f = (pw - b) / 2;
    }
    return {f + 1, g + 1, f + b, g + e};
}

}  // namespace VQ
