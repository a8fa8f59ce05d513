/*
 * Reads and writes the dialog's 44-byte record, turns the OK choice into a result, lays out the
 * thumbnail list's cells with its scroll position and click mapping, and flattens a pattern's
 * Bezier boundary into integer points. Layout has to run first: until it does, the cell sizes are
 * zero, so ScrollTo does nothing, IndexAt returns 0 and the scroll actions stay at 0. Every change
 * to scroll ends clamped to 0..MaxScroll.
 */
#include "dialogs/mesh_pattern_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/array.h"
#include "engine/core/bezier.h"
#include "engine/vector/mesh_pattern.h"

bool MeshPtnSettings::Restore(const std::uint8_t* data, std::int32_t size) {
    // Only a record of exactly kRecordSize bytes is read; the pattern sits at offset 0, the deform
    // flag at 4 and the amount at 8, and the other bytes are not read.
    if (!data || size != kRecordSize) return false;
    std::int32_t p;
    float a;
    std::memcpy(&p, data, 4);
    std::memcpy(&a, data + 8, 4);
    // A pattern outside the list, such as 1000, reads as 0.
    pattern = p >= 0 && p < kPatternCount ? p : 0;
    deform = data[4] != 0;
    // NaN or infinity reads as 1, and a finite value is clamped, so 7.0 also becomes 1.
    amount = std::isfinite(a) ? std::clamp(a, 0.0f, 1.0f) : 1.0f;
    return true;
}

bool MeshPtnSettings::Store(std::uint8_t* buffer, std::int32_t size) const {
    if (!buffer || size != kRecordSize) return false;
    // Zeroing first writes bytes 5..7 and 12..43 as 0, whatever the buffer held before.
    std::memset(buffer, 0, kRecordSize);
    std::memcpy(buffer, &pattern, 4);
    buffer[4] = deform ? 1 : 0;
    std::memcpy(buffer + 8, &amount, 4);
    return true;
}

void MeshPtnSettings::Ok() {
    // -1 stands for no deformation; the amount is kept either way.
    resultPattern = deform ? pattern : -1;
    resultAmount = amount;
}

void MeshListGeometry::Layout(int width, int height) {
    clientWidth = std::max(width, 0);
    clientHeight = std::max(height, 0);
    cellWidth = clientWidth / kColumns;
    // Cells are two thirds as tall as they are wide: a 240-wide client gives 60 x 40 cells, an
    // 800-pixel bitmap over 20 rows, and a MaxScroll of 560 at height 240.
    cellHeight = 2 * cellWidth / 3;
    // A new size can lower MaxScroll, so the old scroll is pulled back into range.
    scroll = std::clamp(scroll, 0, MaxScroll());
}

int MeshListGeometry::MaxScroll() const { return std::max(BitmapHeight() - clientHeight, 0); }

void MeshListGeometry::ScrollTo(int index) {
    if (index < 0 || cellHeight <= 0) return;
    const int y = cellHeight * (index / kColumns);
    // A row whose bottom is over half a cell above the top edge is scrolled to start at the top. A
    // row whose top lies more than half a cell below the bottom edge is scrolled to end at the
    // bottom. Any other row leaves the scroll alone. At height 240 with 40-pixel cells and scroll
    // 0, index 22 (top 200) stays put, and index 24 (top 240) gives scroll 40.
    if (y + cellHeight < scroll + cellHeight / 2)
        scroll = y;
    else if (y > scroll + clientHeight - cellHeight / 2)
        scroll = std::max(y + cellHeight - clientHeight, 0);
    scroll = std::clamp(scroll, 0, MaxScroll());
}

int MeshListGeometry::IndexAt(int x, int y) const {
    if (cellWidth <= 0 || cellHeight <= 0) return 0;
    // The clamps send clicks past an edge to the nearest column or row: (-5, 10000) at scroll 40
    // gives column 0, row 19, index 76.
    const int column = std::clamp(x / cellWidth, 0, kColumns - 1);
    const int row = std::clamp((y + scroll) / cellHeight, 0, kRows - 1);
    return std::clamp(row * kColumns + column, 0, MeshPtnSettings::kPatternCount - 1);
}

void MeshListGeometry::ScrollLines(int lines) { ScrollToPosition(scroll + lines * cellHeight); }

void MeshListGeometry::ScrollPages(int pages) {
    // A page is the number of whole rows that fit: 240 / 40 = 6 rows, so one page moves 240
    // pixels.
    const int page = cellHeight > 0 ? clientHeight / cellHeight : 0;
    ScrollToPosition(scroll + pages * page * cellHeight);
}

void MeshListGeometry::ScrollToPosition(int position) { scroll = std::clamp(position, 0, MaxScroll()); }

std::vector<MeshPoint> MeshOutline(int entry, float amount, float sx, float ox, float sy, float oy) {
    std::vector<VQ::TmpPoint<float>> path;
    VQ::MeshPattern::Fill(path, entry, amount);
    for (auto& p : path) p = {p.x * sx + ox, p.y * sy + oy};
    VQ::Array<VQ::TmpPoint<float>> flat;
    // The path is a chain of cubic segments of 3n + 1 points, each segment starting where the
    // previous one ends; trailing points that do not make a full segment are ignored.
    const std::size_t segments = path.empty() ? 0 : (path.size() - 1) / 3;
    for (std::size_t i = 0; i < segments; ++i) {
        const VQ::TmpPoint<float> p[4] = {path[3 * i], path[3 * i + 1], path[3 * i + 2], path[3 * i + 3]};
        flat.Add(p[0]);
        // A segment whose control points sit on its ends is a line, so only its start is added and
        // it stays straight.
        if (p[1] == p[0] && p[2] == p[3]) continue;
        VQ::SubdivideBezier(flat, p, 1.0f, 16, 16);
    }
    // The shared end points are added once per segment start, so only the final end is added here.
    if (segments > 0) flat.Add(path[3 * segments]);
    std::vector<MeshPoint> out;
    out.reserve(static_cast<std::size_t>(flat.Count()));
    for (std::int32_t i = 0; i < flat.Count(); ++i)
        out.push_back({static_cast<int>(flat[i].x), static_cast<int>(flat[i].y)});
    return out;
}
