#pragma once
// What fitting a path to its text needs from the text attribute: the text's
// length along its direction, its alignment and its direction. The text kind
// installs the measurer; while none is installed, paths are not fitted.

#include <cstdint>

namespace VQ::FStroke {

class Attr;

struct TextFitMetrics {
    float length = 0.0f;
    // 0 left, 1 centre, 2 right, 3 justified.
    std::int32_t alignment = 0;
    // 0 horizontal; 3 to 5 vertical.
    std::int32_t direction = 0;
};

inline constexpr std::int32_t kAlignJustified = 3;

inline bool IsVerticalDirection(std::int32_t direction) { return direction >= 3 && direction <= 5; }

// Measures a text attribute (kind 514) as one line; false when it cannot.
using TextFitMeasurer = bool (*)(Attr& text, TextFitMetrics& out);

inline TextFitMeasurer& InstalledTextFitMeasurer() {
    static TextFitMeasurer measurer = nullptr;
    return measurer;
}

}  // namespace VQ::FStroke
