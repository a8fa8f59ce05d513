#pragma once
// The main frame's editing state without widgets: the edit mode and what it
// shows, the grid pitches, the print-adjustment values and their dialog-state
// record 128, the layer-visibility buttons, the title, the menu prompts and
// the status texts. The frame window shows it; tests drive it.
#include <array>
#include <cstdint>
#include <string>

#include "sheets/print_adjustment.h"

inline constexpr std::int32_t kFrameRecordId = kMainFrameRecordId;
inline constexpr std::int32_t kFrameRecordBytes = kMainFrameRecordBytes;
inline constexpr int kShowMaximized = 3;
inline constexpr int kShowNormal = 1;

struct FrameRect {
    int left = 0, top = 0, width = 0, height = 0;
};

// The bars a mode shows.
struct ModeBars {
    bool commandBar = false;
    bool subToolBar = false;
    bool menuBar = false;
};

struct MainFrameState {
    // Record 128: the normal window rectangle, its show command, the rulers,
    // the label sheet's fifth-layer flag and the print adjustment.
    std::array<std::uint8_t, kFrameRecordBytes> MakeRecord(const FrameRect& normal, int showCommand,
                                                           bool fifthLayerVisible) const;
    // Takes the rulers and print values of a record of exactly 76 bytes;
    // false (nothing changed) for any other length.
    bool ApplyRecord(const std::uint8_t* data, std::int32_t length, bool* fifthLayerVisible);
    void ResetPrintAdjust();
    // The print-adjustment values as printing, the preview and the
    // adjustment dialog take them.
    PrintAdjustment PrintAdjust() const;
    void SetPrintAdjust(const PrintAdjustment& adjustment);

    int editMode = 1595;
    int modeBeforePreview = 0;
    bool previewFlag = false;
    bool rulersShown = false;
    float printOffsetX = 0.0f, printOffsetY = 0.0f;
    float printScaleX = 100.0f, printScaleY = 100.0f;
    bool printClipToLabel = false, printHideFrame = false;
    std::int32_t gridPixelX = 16, gridMmX = 16, gridPixelY = 16, gridMmY = 16;
    std::array<bool, 4> layerButtons{true, true, true, true};
    std::array<std::string, 6> statusTexts;
    bool menuSelectPopup = false;
    int zoomListIndex = 9;  // the tool bar's zoom list: fit
};

// Where the window's frame (title bar and borders included) goes, in work
// area coordinates: the available screen (work area) size and the stored
// record (null or not 76 bytes: fill the work area at (0, 0)).
FrameRect PlaceFrameWindow(int screenWidth, int screenHeight, const std::uint8_t* record, std::int32_t length);
// The frame moved (and, when larger, shrunk) into the work area, so that its
// title bar and menu bar are on the screen.
FrameRect KeepFrameInArea(FrameRect frame, int areaWidth, int areaHeight);
// Whether start-up shows the window maximised: a 76-byte record with show
// command 3.
bool RecordAsksMaximized(const std::uint8_t* record, std::int32_t length);

int MenuResourceForMode(int mode);
ModeBars BarsForMode(int mode);
// "マロウビー", then " - " + the document's file name (or "untitled") +
// " - ﾗﾍﾞﾙn" unless the start screen is shown (CP932).
std::string FrameTitle(bool startScreenShown, const std::string& documentFileName, int currentLabel);
// The string id of a menu item's prompt (0: none); closed menus answer -1.
int MenuPromptId(int item, bool popup, bool separator);

// One of the tool engine's status values as the status pane shows it.
struct StatusValue {
    int kind = -1;
    bool changed = false;
    float a = 0.0f, b = 0.0f;
    std::uint16_t rgb[3] = {};
    std::string label;  // CP932
};
// Formats the value into text (CP932) by its kind, answering the pane width
// in pixels, and clears the changed flag where the kind says so.
int FormatStatusValue(StatusValue& value, bool vectorMode, std::string& text);
