#pragma once
// The tool bar's state without widgets: which controls each editing mode
// shows, where the separators fall, the zoom list with its stepping, fixed
// zoom, fit and restore, the text alignments and the font-size box's rules.
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace toolbar {

// Zoom list: 1600% .. 25%, then fit (index 9).
inline constexpr int kZoomFit = 9;
inline constexpr std::array<double, 9> kZoomFactors{16, 8, 4, 2, 1.5, 1, 0.75, 0.5, 0.25};
// Font-size list.
inline constexpr std::array<const char*, 10> kFontSizes{"7", "8", "10", "12", "16", "24", "28", "32", "36", "40"};
inline constexpr int kFontSizeDefault = 3;

struct ButtonPlace {
    int id;
    int x, y, width, height;
};
// The 21 buttons in control order, with their places in the pane.
extern const std::array<ButtonPlace, 21> kButtons;
// Command a button sends to the frame; 0 for the text buttons and captions.
int ButtonCommand(int id);
// Separator x positions of a mode's pane.
std::vector<int> Separators(int mode);

class ToolBarModel {
public:
    // False when the mode is current already.
    bool SetMode(int mode);
    int Mode() const { return mode_; }
    // Whether a control (button id, 1587 zoom box, 1588 font-size box) is shown.
    bool Shown(int control) const;
    // Buttons belonging to the current mode (enabled by the frame's tests).
    std::vector<int> ModeButtons() const;

    // Zoom list.
    int ZoomIndex() const { return zoomIndex_; }
    void SelectZoom(int index) { zoomIndex_ = index; }
    // The factor of the selection: -1 for fit or no selection.
    double ZoomFactor() const;
    bool IsZoomFixed() const { return zoomIndex_ != kZoomFit; }
    // Selects fit, remembering the fixed index; false when fit was selected.
    bool SelectFit();
    // Back to the remembered index from fit; false when not at fit.
    bool RestoreZoom();
    int RememberedZoom() const { return remembered_; }
    // Steps through the list; current is the view's effective zoom (needed
    // at fit only). False when nothing changed.
    bool ZoomIn(std::optional<double> current);
    bool ZoomOut(std::optional<double> current);

    int hAlign = 0;  // 0 left, 1 centre, 2 right, 3 justified
    int vAlign = 0;  // 0 top, 1 middle, 2 bottom

private:
    int mode_ = 0;
    int lastLayerMode_ = 0;
    int zoomIndex_ = kZoomFit;
    int remembered_ = 6;  // "75%"
};

// Font-size box: typed sizes are clamped to 0.5 .. 200 points.
double ClampFontSize(double points);
// The text the box shows after the focus leaves it: the clamped value with
// "%.1f" and a trailing ".0" removed.
std::string FormatFontSize(const std::string& typed);
// The list item showing exactly this text, or -1.
int FindFontSizeItem(const std::string& text);
// Points to engine pixels (180 dots per inch).
inline double PointsToPixels(double points) { return points * 2.5; }

}  // namespace toolbar
