/*
 * Clips a plug-in's row run to an inclusive area, summing start and length in 64 bits, and reports
 * how many leading pixels fell left of the area.
 */
#include "engine/filters/whole_image_rows.h"

namespace VQ {

bool ClipRowToArea(const TmpRect<int>& area, TmpPoint<int>& position, int& length, int& skipped) {
    skipped = 0;
    if (!area.IsValid() || length <= 0) return false;
    const TmpRect<int> a = area.Normalized();
    if (position.y < a.y1 || position.y > a.y2) return false;
    // In 64 bits a start of INT_MAX - 1 plus a length of INT_MAX cannot wrap round to a small end.
    const std::int64_t first = position.x;
    std::int64_t last = first + length - 1;
    if (last < a.x1 || first > a.x2) return false;
    if (last > a.x2) last = a.x2;
    std::int64_t start = first;
    if (start < a.x1) {
        skipped = static_cast<int>(a.x1 - start);
        start = a.x1;
    }
    position.x = static_cast<int>(start);
    length = static_cast<int>(last - start + 1);
    return true;
}

}  // namespace VQ
