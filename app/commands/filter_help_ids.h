#pragma once
// Command ids of the filter menu, the plug-in commands, the Help menu's
// commands and the label commands forwarded to the sheet miniature.

namespace cmd {

inline constexpr int kPluginCorrect = 32816;
inline constexpr int kPluginWizard = 32817;
inline constexpr int kFilterNegative = 32818;
inline constexpr int kFilterTwoTone = 32819;
inline constexpr int kFilterGrey = 32820;
inline constexpr int kFilterSingleHue = 32821;
inline constexpr int kFilterSoft = 32822;
inline constexpr int kFilterMotionBlur = 32823;
inline constexpr int kFilterZoomBlur = 32824;
inline constexpr int kFilterBacklight = 32825;
inline constexpr int kFilterCross = 32826;
inline constexpr int kFilterEmboss = 32827;
inline constexpr int kFilterWind = 32828;
inline constexpr int kFilterWrinkle = 32830;
inline constexpr int kFilterSpike = 32831;
inline constexpr int kFilterKaleidoscope = 32832;
inline constexpr int kFilterTile = 32833;
inline constexpr int kFilterOilPaint = 32835;
inline constexpr int kFilterGlass = 32836;
inline constexpr int kFilterTornPaper = 32837;
inline constexpr int kFilterStainedGlass = 32838;
inline constexpr int kFilterCarpet = 32839;
inline constexpr int kFilterPenDrawing = 32840;
inline constexpr int kFilterMosaic = 32861;
inline constexpr int kFilterSepia = 32862;

inline constexpr int kHelpKeywordSearch = 32863;
inline constexpr int kImageBrowser = 32865;
inline constexpr int kHomePage = 32915;
inline constexpr int kPaperMakerPage1 = 32930;
inline constexpr int kPaperMakerPage2 = 32931;

inline constexpr int kLabelCut = 32946;
inline constexpr int kLabelCopy = 32947;
inline constexpr int kLabelPaste = 32948;
inline constexpr int kLabelClear = 32949;
inline constexpr int kRotateLabel180 = 32956;

}  // namespace cmd

namespace cmd {

// One item per entry of every vetted plug-in module, under the correction
// menu; nothing else uses this range.
inline constexpr int kPluginEntryFirst = 39000;
inline constexpr int kPluginEntryLast = 39999;

}  // namespace cmd
