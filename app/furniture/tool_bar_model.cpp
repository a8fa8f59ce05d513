/*
 * Keeps the tool bar's state without widgets. Fixed tables give each button's place and command
 * and each mode's separators. ToolBarModel sorts controls into groups and decides visibility from
 * the current mode and the last layer mode (1590–1593). It also tracks a zoom index into
 * kZoomFactors, where kZoomFit means fit and remembered_ holds the fixed index to restore. Free
 * functions clamp, format and look up font sizes.
 */
#include "app/furniture/tool_bar_model.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace toolbar {

// Rows are id, x, y, width, height. Groups shown in different modes share x positions (1613 and
// 1636 are both at 385), and the captions 1640 and 1641 sit lower, at y 27.
const std::array<ButtonPlace, 21> kButtons{{
    {1608, 12, 5, 44, 33},  {1609, 62, 5, 44, 33},  {1610, 112, 5, 44, 33}, {1611, 176, 5, 44, 33},
    {1612, 230, 5, 44, 33}, {1613, 385, 5, 44, 33}, {1614, 446, 5, 53, 33}, {1615, 509, 5, 75, 33},
    {1616, 591, 5, 75, 33}, {1630, 382, 5, 45, 33}, {1631, 436, 5, 45, 33}, {1632, 497, 5, 61, 33},
    {1633, 574, 5, 60, 33}, {1634, 653, 5, 44, 33}, {1635, 719, 5, 44, 33}, {1636, 385, 5, 44, 33},
    {1637, 435, 5, 44, 33}, {1638, 577, 5, 54, 33}, {1639, 643, 5, 54, 33}, {1640, 305, 27, 47, 11},
    {1641, 504, 27, 52, 11},
}};

// Only 1608–1635 send commands; text buttons 1636–1639, captions and unknown ids give 0.
int ButtonCommand(int id) {
    switch (id) {
    case 1608: return 57635;
    case 1609: return 57634;
    case 1610: return 57637;
    case 1611: return 57643;
    case 1612: return 57644;
    case 1613: return 32811;
    case 1614: return 32813;
    case 1615: return 32874;
    case 1616: return 32875;
    case 1630: return 32801;
    case 1631: return 32802;
    case 1632: return 32919;
    case 1633: return 32920;
    case 1634: return 32790;
    case 1635: return 32791;
    default: return 0;
    }
}

std::vector<int> Separators(int mode) {
    switch (mode) {
    case 1590:
    case 1591: return {166, 282, 373, 439, 505, 587, 669};
    case 1592: return {166, 282, 373, 489, 565, 641, 707, 773};
    case 1593: return {166, 282, 373, 489, 570, 636, 702};
    default: return {};
    }
}

namespace {

enum class Group { Edit, Raster, Shape, Text, None };

Group GroupOf(int control) {
    // The zoom box 1587 and caption 1640 join the edit group; the font-size box 1588 and caption
    // 1641 join the text group.
    if ((control >= 1608 && control <= 1612) || control == 1640 || control == 1587) return Group::Edit;
    if (control >= 1613 && control <= 1616) return Group::Raster;
    if (control >= 1630 && control <= 1635) return Group::Shape;
    if ((control >= 1636 && control <= 1639) || control == 1641 || control == 1588) return Group::Text;
    return Group::None;
}

bool LayerMode(int mode) { return mode >= 1590 && mode <= 1593; }

bool GroupInMode(Group group, int mode) {
    switch (group) {
    case Group::Edit: return LayerMode(mode);
    case Group::Raster: return mode == 1590 || mode == 1591;
    case Group::Shape: return mode == 1592;
    case Group::Text: return mode == 1593;
    default: return false;
    }
}

}  // namespace

bool ToolBarModel::SetMode(int mode) {
    if (mode == mode_) return false;
    // Outside the layer modes the mode groups keep the visibility of the
    // last layer mode; print preview hides everything.
    if (LayerMode(mode)) lastLayerMode_ = mode;
    mode_ = mode;
    return true;
}

bool ToolBarModel::Shown(int control) const {
    const Group group = GroupOf(control);
    if (group == Group::None || mode_ == 1594) return false;
    if (group == Group::Edit) return LayerMode(mode_);
    // Outside layer modes the group of lastLayerMode_ decides: after 1592 then 1595, shape button
    // 1630 stays shown. Before any layer mode both modes are 0, so nothing shows.
    return GroupInMode(group, LayerMode(mode_) ? mode_ : lastLayerMode_);
}

std::vector<int> ToolBarModel::ModeButtons() const {
    std::vector<int> ids;
    if (!LayerMode(mode_)) return ids;
    for (const ButtonPlace& b : kButtons)
        if (b.id != 1640 && b.id != 1641 && GroupInMode(GroupOf(b.id), mode_)) ids.push_back(b.id);
    return ids;
}

double ToolBarModel::ZoomFactor() const {
    if (zoomIndex_ < 0 || zoomIndex_ >= kZoomFit) return -1;
    return kZoomFactors[static_cast<std::size_t>(zoomIndex_)];
}

bool ToolBarModel::SelectFit() {
    // Only leaving a fixed index overwrites remembered_, so a second call at fit keeps it.
    if (zoomIndex_ != kZoomFit) {
        remembered_ = zoomIndex_;
        zoomIndex_ = kZoomFit;
    }
    return true;
}

bool ToolBarModel::RestoreZoom() {
    if (zoomIndex_ == kZoomFit) zoomIndex_ = remembered_;
    return true;
}

bool ToolBarModel::ZoomIn(std::optional<double> current) {
    // Lower indexes are larger factors, so a fixed index steps down by one. At fit, current 0.6
    // scans past 0.25 and 0.5 and stops at index 6 (75%).
    if (zoomIndex_ < 0 || zoomIndex_ == 0) return false;
    if (zoomIndex_ != kZoomFit) {
        --zoomIndex_;
        return true;
    }
    if (!current || *current >= 16) return false;
    // The smallest listed factor above the current zoom.
    for (int i = kZoomFit - 1; i >= 0; --i)
        if (kZoomFactors[static_cast<std::size_t>(i)] > *current) {
            zoomIndex_ = i;
            return true;
        }
    return false;
}

bool ToolBarModel::ZoomOut(std::optional<double> current) {
    if (zoomIndex_ == kZoomFit - 1) return false;
    // No selection jumps to index 0 (1600%). At fit the scan runs from 1600% down, so current 20
    // gives index 0 and 0.6 gives index 7 (50%).
    if (zoomIndex_ < 0) {
        zoomIndex_ = 0;
        return true;
    }
    if (zoomIndex_ != kZoomFit) {
        ++zoomIndex_;
        return true;
    }
    if (!current || *current <= 0.25) return false;
    // The largest listed factor below the current zoom.
    for (int i = 0; i < kZoomFit; ++i)
        if (kZoomFactors[static_cast<std::size_t>(i)] < *current) {
            zoomIndex_ = i;
            return true;
        }
    return false;
}

double ClampFontSize(double points) { return std::clamp(points, 0.5, 200.0); }

std::string FormatFontSize(const std::string& typed) {
    char text[32];
    // atof gives 0 for "abc", which is clamped to 0.5. "12.0" prints as "12.0" and then loses
    // ".0", while "250" becomes "200".
    std::snprintf(text, sizeof text, "%.1f", ClampFontSize(std::atof(typed.c_str())));
    std::string out = text;
    if (out.size() > 2 && out.compare(out.size() - 2, 2, ".0") == 0) out.resize(out.size() - 2);
    return out;
}

int FindFontSizeItem(const std::string& text) {
    for (std::size_t i = 0; i < kFontSizes.size(); ++i)
        if (text == kFontSizes[i]) return static_cast<int>(i);
    return -1;
}

}  // namespace toolbar
