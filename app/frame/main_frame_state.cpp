/*
 * Helpers for the frame's widget-free state. They pack the window placement, show command, ruler
 * and fifth-layer flags and print adjustment into a fixed-length record, low byte first, and read
 * it back. ApplyRecord takes only the flags and print adjustment; PlaceFrameWindow and
 * RecordAsksMaximized read the placement and show command from the same record. Other functions
 * map an edit mode to its menu resource and bars, and build the window title, menu prompt ids and
 * status-pane texts.
 */
#include "app/frame/main_frame_state.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "document/units.h"
#include "resources/app_texts.h"

namespace {

// Stores v low byte first, whatever the host's byte order, so 0x01020304 becomes 04 03 02 01;
// negative values pass through their unsigned form and GetInt restores them.
void PutInt(std::uint8_t* at, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

std::int32_t GetInt(const std::uint8_t* at) {
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return static_cast<std::int32_t>(u);
}

// A window within 12 pixels of the work area still counts as fitting.
constexpr int kPlacementSlack = 12;

}  // namespace

std::array<std::uint8_t, kFrameRecordBytes> MainFrameState::MakeRecord(const FrameRect& normal, int showCommand,
                                                                       bool fifthLayerVisible) const {
    // Value-initialised, so bytes 22 and 23 and any unwritten tail stay zero.
    std::array<std::uint8_t, kFrameRecordBytes> r{};
    PutInt(&r[0], normal.left);
    PutInt(&r[4], normal.top);
    PutInt(&r[8], normal.width);
    PutInt(&r[12], normal.height);
    PutInt(&r[16], showCommand);
    r[20] = rulersShown ? 1 : 0;
    r[21] = fifthLayerVisible ? 1 : 0;
    // Bytes 24 to 41: the print adjustment, as printing reads it.
    WritePrintAdjustment(PrintAdjust(), r.data());
    return r;
}

bool MainFrameState::ApplyRecord(const std::uint8_t* data, std::int32_t length, bool* fifthLayerVisible) {
    // A null or wrong-length record is refused before any member changes.
    if (!data || length != kFrameRecordBytes) return false;
    rulersShown = data[20] != 0;
    if (fifthLayerVisible) *fifthLayerVisible = data[21] != 0;
    // A damaged record must not give offsets or scales the dialog cannot set.
    SetPrintAdjust(Sanitized(ReadPrintAdjustment(data, length)));
    return true;
}

PrintAdjustment MainFrameState::PrintAdjust() const {
    PrintAdjustment a;
    a.offsetX = printOffsetX;
    a.offsetY = printOffsetY;
    a.scaleX = printScaleX;
    a.scaleY = printScaleY;
    a.insideOnly = printClipToLabel ? 1 : 0;
    a.noFrame = printHideFrame ? 1 : 0;
    return a;
}

void MainFrameState::SetPrintAdjust(const PrintAdjustment& a) {
    printOffsetX = a.offsetX;
    printOffsetY = a.offsetY;
    printScaleX = a.scaleX;
    printScaleY = a.scaleY;
    printClipToLabel = a.insideOnly != 0;
    printHideFrame = a.noFrame != 0;
}

void MainFrameState::ResetPrintAdjust() {
    printOffsetX = printOffsetY = 0.0f;
    printScaleX = printScaleY = 100.0f;
    printClipToLabel = printHideFrame = false;
}

FrameRect PlaceFrameWindow(int screenWidth, int screenHeight, const std::uint8_t* record, std::int32_t length) {
    FrameRect rect{0, 0, screenWidth, screenHeight};
    // With no usable record the window covers the whole screen at the origin.
    if (!record || length != kFrameRecordBytes) return rect;
    const FrameRect stored{GetInt(record), GetInt(record + 4), GetInt(record + 8), GetInt(record + 12)};
    // The stored rectangle is kept only if it is at most 12 larger than the screen in each
    // dimension and its top-left lies before the far edges: on a 1920-wide screen a width of 1932
    // fits and 1933 does not.
    if (rect.width + kPlacementSlack >= stored.width && rect.height + kPlacementSlack >= stored.height &&
        stored.left < screenWidth && stored.top < screenHeight) {
        rect = stored;
    }
    // A window whose right edge ends at or before x = 12 is pulled to the left edge: left -500
    // with width 400 ends at -100, so left becomes 0.
    if (rect.left + rect.width <= kPlacementSlack) rect.left = 0;
    if (rect.top + rect.height <= kPlacementSlack) rect.top = 0;
    return rect;
}

FrameRect KeepFrameInArea(FrameRect frame, int areaWidth, int areaHeight) {
    // Sizes are clamped first, to at least 1 even for an empty area, so that the position clamps
    // can keep the whole frame inside: left 700 with width 300 in an 800-wide area becomes 500.
    frame.width = std::clamp(frame.width, 1, std::max(areaWidth, 1));
    frame.height = std::clamp(frame.height, 1, std::max(areaHeight, 1));
    frame.left = std::clamp(frame.left, 0, std::max(areaWidth - frame.width, 0));
    frame.top = std::clamp(frame.top, 0, std::max(areaHeight - frame.height, 0));
    return frame;
}

bool RecordAsksMaximized(const std::uint8_t* record, std::int32_t length) {
    return record && length == kFrameRecordBytes && GetInt(record + 16) == kShowMaximized;
}

int MenuResourceForMode(int mode) {
    switch (mode) {
        // Modes 1590 and 1591 share resource 128; any mode outside 1590 to 1593 falls to 231.
        case 1590:
        case 1591:
            return 128;
        case 1592:
            return 248;
        case 1593:
            return 222;
        default:
            return 231;
    }
}

ModeBars BarsForMode(int mode) {
    if (mode >= 1590 && mode <= 1593) return {true, true, true};
    // Mode 1594 shows none of the three bars; modes outside 1590 to 1594 show only the third.
    if (mode == 1594) return {false, false, false};
    return {false, false, true};
}

std::string FrameTitle(bool startScreenShown, const std::string& documentFileName, int currentLabel) {
    std::string title = VQ::Texts::ProductName;
    if (startScreenShown) return title;
    title += " - ";
    title += documentFileName.empty() ? std::string(VQ::Texts::Untitled) : documentFileName;
    char label[64];
    // The label is shown counting from one, so label index 0 appears as 1.
    std::snprintf(label, sizeof label, VQ::Texts::TitleLabel, currentLabel + 1);
    return title + label;
}

int MenuPromptId(int item, bool popup, bool separator) {
    // Id 0, popups and separators have no prompt.
    if (item == 0 || popup || separator) return 0;
    // Ids from 0xF000 to 61935 share a prompt per block of 16 starting at 0xEF00: 0xF010 gives
    // 0xEF01.
    if (item >= 0xF000 && item <= 61935) return 0xEF00 + ((item - 0xF000) >> 4);
    if (item > 0xFEFF) return 61215;
    return item;
}

int FormatStatusValue(StatusValue& value, bool vectorMode, std::string& text) {
    char buffer[256];
    const char* label = value.label.c_str();
    const auto mm = [](float v) { return static_cast<double>(DotsToMm180(v)); };
    int width = 138;
    bool clear = false;
    const int kind = value.kind;
    // An unchanged value is skipped, except kind -1, which always empties the text.
    if (!value.changed && kind != -1) return width;
    if (kind == 1) {
        // Each colour channel drops its low byte: 0xFF00 is shown as 255.
        std::snprintf(buffer, sizeof buffer, VQ::Texts::StatusColour, value.rgb[0] >> 8, value.rgb[1] >> 8,
                      value.rgb[2] >> 8);
        clear = true;
    } else if ((kind >= 4 && kind <= 10) || kind == 13) {
        // In vector mode the dot values are shown in millimetres via DotsToMm180.
        if (vectorMode)
            std::snprintf(buffer, sizeof buffer, "%s(mm) X:%7.2f,Y:%7.2f", label, mm(value.a), mm(value.b));
        else
            std::snprintf(buffer, sizeof buffer, "%s X:%5d,Y:%5d", label, static_cast<int>(value.a),
                          static_cast<int>(value.b));
    } else if (kind == 11) {
        std::snprintf(buffer, sizeof buffer, "%s X:%7.2f,Y:%7.2f", label, static_cast<double>(value.a),
                      static_cast<double>(value.b));
    } else if (kind == 12) {
        std::snprintf(buffer, sizeof buffer, "%s %7.2f", label, static_cast<double>(value.a));
        clear = true;
    } else if (kind == 14 || kind == 15) {
        const char letter = kind == 14 ? 'L' : 'R';
        if (vectorMode)
            std::snprintf(buffer, sizeof buffer, "%s(mm) %c:%7.2f", label, letter, mm(value.a));
        else
            std::snprintf(buffer, sizeof buffer, "%s %c:%5d", label, letter, static_cast<int>(value.a));
        clear = true;
    } else if (kind == -1) {
        text.clear();
        return width;
    } else {
        // An unknown kind leaves the text as it was.
        return width;
    }
    text = buffer;
    // Only kinds 1, 12, 14 and 15 clear the changed flag; coordinate kinds keep it, so they are
    // formatted again on every call.
    if (clear) value.changed = false;
    // The width is 6 per character, against 138 when nothing was formatted.
    return 6 * static_cast<int>(text.size());
}
