/*
 * Turns a paper size in millimetres into preview pixels and places the page on screen for each
 * zoom state. UnscaledPageSize gives the page at 100 %, and PositionPage sizes that page for the
 * chosen state, asking CalcScaleRatio for the ratio that fits the room, then sets its rectangle
 * and scroll extent. PreviewPaging keeps the current page inside its range.
 */
#include "sheets/preview_zoom.h"

#include <algorithm>
#include <cmath>

#include "engine/core/msvc_runtime.h"

namespace {

constexpr PreviewRatio kFixedRatios[7] = {{2, 1}, {3, 2}, {1, 1}, {3, 4}, {1, 2}, {1, 4}, {1, 10}};

}  // namespace

PreviewRatio CalcScaleRatio(int roomWidth, int roomHeight, int pageWidth, int pageHeight) {
    // With room 600 x 500 and page 806 x 1140, the page is 353 wide at 500/1140 and fits; with a
    // room only 300 wide it would not, so the ratio becomes 300/806.
    PreviewRatio r{roomHeight, pageHeight};
    if (pageHeight == 0 || VQ::MulDiv(pageWidth, roomHeight, pageHeight) > roomWidth) r = {roomWidth, pageWidth};
    if (r.den == 0) r = {1, 1};
    return r;
}

bool UnscaledPageSize(float paperWidthMm, float paperHeightMm, int screenDpi, int& width, int& height) {
    width = height = 0;
    // Written so that NaN fails every comparison and is rejected; the upper bound keeps the int
    // conversion in range.
    if (!(paperWidthMm >= 1.0f && paperHeightMm >= 1.0f && paperWidthMm < 1e6f && paperHeightMm < 1e6f) ||
        screenDpi < 1)
        return false;
    // 180-dpi engine pixels, brought to the screen's resolution.
    width = VQ::MulDiv(VQ::MulDiv(static_cast<int>(paperWidthMm), 180, 25), screenDpi, 180);
    height = VQ::MulDiv(VQ::MulDiv(static_cast<int>(paperHeightMm), 180, 25), screenDpi, 180);
    return width > 0 && height > 0;
}

PreviewPage PositionPage(int zoomState, int clientWidth, int clientHeight, int W, int H) {
    PreviewPage p;
    if (W < 1 || H < 1) return p;
    const int roomW = std::max(clientWidth - 24, 1), roomH = std::max(clientHeight - 24, 1);
    const PreviewRatio fit = CalcScaleRatio(roomW, roomH, W, H);
    const int n = fit.num, d = fit.den;
    if (zoomState >= 0 && zoomState < 7) {
        p.ratio = kFixedRatios[zoomState];
        p.width = VQ::MulDiv(W, p.ratio.num, p.ratio.den);
        p.height = VQ::MulDiv(H, p.ratio.num, p.ratio.den);
    } else if (zoomState == kZoomPageWidth) {
        // When the fit is below 1 the recorded ratio is 1/1, else 2n - d over d; the page is the
        // room width less 17. For A4 at 96 dpi in a 600 x 500 room this gives 583 x 825.
        p.ratio = n < d ? PreviewRatio{1, 1} : PreviewRatio{2 * n - d, d};
        p.width = std::max(roomW - 17, 1);
        p.height = VQ::MulDiv(H, p.width, W);
    } else if (zoomState == kZoomPageHeight) {
        // With a fit of 500/1140, the recorded ratio is (1140 + 500) / 2 = 820 over 1140, and the
        // page takes the room's full height.
        p.ratio = n < d ? PreviewRatio{(d + n) / 2, d} : PreviewRatio{(3 * n - d) / 2, d};
        p.height = roomH;
        p.width = VQ::MulDiv(W, p.height, H);
    } else {
        p.ratio = fit;
        p.width = VQ::MulDiv(W, n, d);
        p.height = VQ::MulDiv(H, n, d);
    }
    if (p.width < 1 || p.height < 1) return PreviewPage{};
    p.valid = true;
    p.left = 8;
    p.top = 8;
    p.right = p.width + 11;
    p.bottom = p.height + 11;
    p.scrollWidth = p.right - p.left + 16;
    p.scrollHeight = p.bottom - p.top + 16;
    return p;
}

int PreviewPaging::SetCurrentPage(int page) {
    // The upper bound is never below minPage, so a range whose maxPage lies under minPage still
    // clamps to minPage.
    currentPage = std::clamp(page, minPage, std::max(minPage, maxPage));
    return currentPage;
}

int EditModeAfterPreview(int modeBefore) {
    const bool kept = (modeBefore >= 1590 && modeBefore <= 1593) || modeBefore == 1595;
    return kept ? modeBefore : 1590;
}
