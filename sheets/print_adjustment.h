#pragma once
// The print adjustment the main frame holds (offsets in millimetres, scales
// in percent, the inside-only and no-frame switches) and its place in the
// main frame's 76-byte dialog-state record 128: floats at bytes 24, 28, 32
// and 36, the two bytes at 40 and 41, little-endian.
#include <cstdint>

inline constexpr std::int32_t kMainFrameRecordId = 128;
inline constexpr std::int32_t kMainFrameRecordBytes = 76;

struct PrintAdjustment {
    float offsetX = 0.0f;  // mm, positive moves right
    float offsetY = 0.0f;  // mm, positive moves down
    float scaleX = 100.0f;  // percent
    float scaleY = 100.0f;
    std::uint8_t insideOnly = 0;
    std::uint8_t noFrame = 0;

    bool operator==(const PrintAdjustment&) const = default;
};

// The adjustment within what the dialog can set: offsets -100 to 100 mm,
// scales 90 to 110 %; a value that is not a number takes its default. A
// damaged record must not scale labels to sizes no printer page holds.
PrintAdjustment Sanitized(const PrintAdjustment& adjustment);

// The adjustment of a record; the defaults for a missing record or one of
// another length.
PrintAdjustment ReadPrintAdjustment(const std::uint8_t* record, std::int32_t length);
// Writes the adjustment's 18 bytes into a record of kMainFrameRecordBytes.
void WritePrintAdjustment(const PrintAdjustment& adjustment, std::uint8_t* record);
