/*
 * Reads and writes the print adjustment in the main frame's record byte by byte, and clamps it to
 * the dialog's range before it is used.
 */
#include "sheets/print_adjustment.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

float ReadFloat(const std::uint8_t* p) {
    // The bytes are assembled low byte first, so the record reads the same whatever the host's
    // byte order.
    const std::uint32_t bits = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                               std::uint32_t{p[3]} << 24;
    return std::bit_cast<float>(bits);
}

void WriteFloat(std::uint8_t* p, float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

}  // namespace

PrintAdjustment Sanitized(const PrintAdjustment& adjustment) {
    // Infinity and NaN take the fallback and finite values are clamped, so a scale of 250 %
    // becomes 110 %.
    auto within = [](float v, float low, float high, float fallback) {
        return std::isfinite(v) ? std::clamp(v, low, high) : fallback;
    };
    PrintAdjustment a = adjustment;
    a.offsetX = within(a.offsetX, -100.0f, 100.0f, 0.0f);
    a.offsetY = within(a.offsetY, -100.0f, 100.0f, 0.0f);
    a.scaleX = within(a.scaleX, 90.0f, 110.0f, 100.0f);
    a.scaleY = within(a.scaleY, 90.0f, 110.0f, 100.0f);
    return a;
}

PrintAdjustment ReadPrintAdjustment(const std::uint8_t* record, std::int32_t length) {
    PrintAdjustment a;
    // A record of any length other than 76 bytes yields the defaults rather than a partial read.
    if (!record || length != kMainFrameRecordBytes) return a;
    a.offsetX = ReadFloat(record + 24);
    a.offsetY = ReadFloat(record + 28);
    a.scaleX = ReadFloat(record + 32);
    a.scaleY = ReadFloat(record + 36);
    a.insideOnly = record[40];
    a.noFrame = record[41];
    return a;
}

void WritePrintAdjustment(const PrintAdjustment& a, std::uint8_t* record) {
    if (!record) return;
    WriteFloat(record + 24, a.offsetX);
    WriteFloat(record + 28, a.offsetY);
    WriteFloat(record + 32, a.scaleX);
    WriteFloat(record + 36, a.scaleY);
    record[40] = a.insideOnly;
    record[41] = a.noFrame;
}
