#pragma once
// The arithmetic of the print preview, free of widgets: the ten zoom
// states, the page's size and place on screen, and paging.
//
// Zoom states: 0 "200%", 1 "150%", 2 "100%", 3 "75%", 4 "50%", 5 "25%",
// 6 "10%", 7 page width, 8 page height, 9 whole page. The available room is
// the client less 24 pixels each way.
#include <cstdint>

inline constexpr int kPreviewZoomStates = 10;
inline constexpr int kZoomPageWidth = 7;
inline constexpr int kZoomPageHeight = 8;
inline constexpr int kZoomWholePage = 9;

struct PreviewRatio {
    std::int32_t num = 1;
    std::int32_t den = 1;
    bool operator==(const PreviewRatio&) const = default;
};

// The ratio that fits a page into the room: room height / page height, or
// room width / page width when the page would then be too wide.
PreviewRatio CalcScaleRatio(int roomWidth, int roomHeight, int pageWidth, int pageHeight);

// The page at 100 % on a screen of screenDpi: the paper's whole millimetres
// at 180 dots per inch (7.2 per mm), brought to the screen's dots. False
// (0 x 0) for paper that is not a positive size or a resolution below 1.
bool UnscaledPageSize(float paperWidthMm, float paperHeightMm, int screenDpi, int& width, int& height);

struct PreviewPage {
    bool valid = false;
    int width = 0;  // the page on screen
    int height = 0;
    PreviewRatio ratio;  // the scale the state records for the page
    int left = 0, top = 0, right = 0, bottom = 0;  // (8, 8, width + 11, height + 11)
    int scrollWidth = 0;  // rectangle + 16
    int scrollHeight = 0;
};
// The page's size and rectangle in a client of that size.
PreviewPage PositionPage(int zoomState, int clientWidth, int clientHeight, int unscaledWidth, int unscaledHeight);

// Paging of the preview: pages minPage..maxPage, one or two shown.
struct PreviewPaging {
    int minPage = 1;
    int maxPage = 1;
    int currentPage = 1;
    int pagesShown = 1;

    int SetCurrentPage(int page);
    bool CanGoNext() const { return currentPage + pagesShown - 1 < maxPage; }
    bool CanGoBack() const { return currentPage > minPage; }
    bool Next() { return CanGoNext() && (SetCurrentPage(currentPage + 1), true); }
    bool Back() { return CanGoBack() && (SetCurrentPage(currentPage - 1), true); }
    void TogglePagesShown() { pagesShown = 3 - pagesShown; }
};

// The editing mode after the preview: the one before it when that was a
// layer mode (1590 to 1593) or the start screen (1595), else 1590.
int EditModeAfterPreview(int modeBefore);
