#pragma once
// What the mesh pattern dialog decides without widgets: its record, the
// pattern list's cells, scrolling and clicks, and the filled outline of a
// pattern (the preset's boundary flattened into integer points).
#include <cstdint>
#include <vector>

struct MeshPtnSettings {
    static constexpr std::int32_t kRecordSize = 44;
    static constexpr std::int32_t kPatternCount = 80;

    std::int32_t pattern = 0;
    bool deform = true;
    float amount = 1.0f;
    // Set by OK: the pattern, or -1 without deformation, and the amount.
    std::int32_t resultPattern = 0;
    float resultAmount = 1.0f;

    // A pattern outside 0..79 reads as 0, an amount that is no number as 1,
    // others within 0..1.
    bool Restore(const std::uint8_t* data, std::int32_t size);
    bool Store(std::uint8_t* buffer, std::int32_t size) const;
    void Ok();
};

// The thumbnail list: four cells a row, twenty rows.
struct MeshListGeometry {
    static constexpr int kColumns = 4;
    static constexpr int kRows = 20;

    int clientWidth = 0, clientHeight = 0;
    int cellWidth = 0, cellHeight = 0;
    int scroll = 0;

    void Layout(int width, int height);
    int BitmapWidth() const { return kColumns * cellWidth; }
    int BitmapHeight() const { return kRows * cellHeight; }
    int MaxScroll() const;
    // Scrolls the pattern's row into view as selecting it does.
    void ScrollTo(int index);
    // The pattern under a click in client coordinates (nearest cell).
    int IndexAt(int x, int y) const;
    // Scroll-bar actions: -1/+1 line, -2/+2 page, or a position.
    void ScrollLines(int lines);
    void ScrollPages(int pages);
    void ScrollToPosition(int position);
};

struct MeshPoint {
    int x, y;
    bool operator==(const MeshPoint&) const = default;
};

// The outline of pattern entry (-1 flat) at amount, mapped by
// (x * sx + ox, y * sy + oy), flattened (straight segments kept straight,
// curves split with tolerance 1 and depth 16) and truncated to pixels.
std::vector<MeshPoint> MeshOutline(int entry, float amount, float sx, float ox, float sy, float oy);
