/*
 * Copies bands onto the test canvas and counts recorded calls. BlitBands first logs the call.
 * Then, given bits and a positive size, it draws the band at origin plus band origin with
 * nearest-neighbour scaling. Last, when asked, it lets the view draw its overlays on top.
 */
#include "engine/display/testing/recording_dc.h"

namespace VQ::Testing {

void RecordingDC::BlitBands(TmpPoint<int> bandOrigin, TmpPoint<int> origin, int srcWidth, int srcLines,
                            int dstWidth, int dstHeight, const std::uint8_t* bits, int stride, CacheView* view) {
    blits.push_back({bandOrigin, origin, srcWidth, srcLines, dstWidth, dstHeight, bits != nullptr, view != nullptr});
    const TmpPoint<int> at(origin.x + bandOrigin.x, origin.y + bandOrigin.y);
    if (bits && dstWidth > 0 && dstHeight > 0) {
        for (int y = 0; y < dstHeight; ++y) {
            // Rows are picked by integer division: srcLines 2 drawn over dstHeight 4 gives sy 0,
            // 0, 1, 1.
            const int sy = y * srcLines / dstHeight;
            // Bottom-up rows: source row sy is stored srcLines - 1 - sy rows in.
            const std::uint8_t* row = bits + static_cast<std::ptrdiff_t>(srcLines - 1 - sy) * stride;
            for (int x = 0; x < dstWidth; ++x) {
                const std::uint8_t* p = row + 3 * (x * srcWidth / dstWidth);
                // Source bytes B, G, R become 0x00BBGGRR, so bytes 10 20 30 give 0x00102030; Put
                // drops any pixel off the canvas.
                Put(at.x + x, at.y + y, p[2] | (p[1] << 8) | (p[0] << 16));
            }
        }
    }
    if (view && drawOverlays) DrawBandOverlays(bandOrigin, origin, dstWidth, dstHeight, *view);
}

int RecordingDC::Count(const std::string& op) const {
    int n = 0;
    for (const Call& c : calls) n += c.op == op;
    return n;
}

}  // namespace VQ::Testing
