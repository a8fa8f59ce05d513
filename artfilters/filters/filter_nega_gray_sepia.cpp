/*
 * Three filter commands without a dialog, each of which allocates its engine filter without
 * throwing and starts a filter run with it, or silently does nothing if the allocation fails. The
 * negative and grey commands use engine filters as they are. The sepia command uses FilterSepia,
 * whose ProcessPixels rewrites every pixel's planes in place.
 */
#include "artfilters/filters/filter_nega_gray_sepia.h"

#include <new>

#include "artfilters/artfilters_texts.h"

const char* FilterSepia::DisplayName() { return VQ::Texts::FilterNameSepia; }

int FilterSepia::ProcessPixels(VQ::Pinsel*, int width, int height, int, VQ::TmpPoint<int>, int planeCount,
                               std::uint16_t** planes, std::uint16_t*, std::uint16_t*) {
    // Three planes are taken as red, green and blue and get the sepia tone. Any other positive
    // count is reduced to the plain average of its planes. Zero or a negative count leaves the
    // pixels as they were.
    const int n = width * height;
    if (planeCount == 3) {
        for (int i = 0; i < n; ++i) {
            // The weights add up to 256, so l never exceeds 65535. Red is raised by 4112 and
            // saturates at 65535 once l passes 61422. Blue is lowered by 6682 and floors at 0 up
            // to l = 6681.
            const std::uint32_t l = (76u * planes[0][i] + 151u * planes[1][i] + 29u * planes[2][i]) >> 8;
            planes[0][i] = static_cast<std::uint16_t>(l > 61422 ? 65535 : l + 4112);
            planes[1][i] = static_cast<std::uint16_t>(l);
            planes[2][i] = static_cast<std::uint16_t>(l <= 6681 ? 0 : l - 6682);
        }
    } else if (planeCount > 0) {
        for (int i = 0; i < n; ++i) {
            std::uint32_t sum = 0;
            for (int p = 0; p < planeCount; ++p) sum += planes[p][i];
            // The division truncates. Two planes holding 1 and 2 both become 1.
            const auto average = static_cast<std::uint16_t>(sum / static_cast<std::uint32_t>(planeCount));
            for (int p = 0; p < planeCount; ++p) planes[p][i] = average;
        }
    }
    return VQ::FilterPixBlk::kMergeColour;
}

void CFilterNega::Apply() {
    auto* filter = new (std::nothrow) VQ::FilterNega;
    if (filter) StartRun(filter, kFilterRun);
}

void CFilterGray::Apply() {
    auto* filter = new (std::nothrow) VQ::FilterMono;
    if (!filter) return;
    // Sets all four tint values of the grey filter to their full 16-bit value before the run
    // starts.
    filter->red = filter->green = filter->blue = filter->alpha = 0xFFFF;
    StartRun(filter, kFilterRun);
}

void CFilterSepia::Apply() {
    auto* filter = new (std::nothrow) FilterSepia;
    if (filter) StartRun(filter, kFilterRun);
}
