/*
 * Gives the menu commands and the editing modes fixed integer ids, so the frame, the bars, the
 * panes and the tests all use one shared value for each. The tests run commands through the
 * frame's RunCommand by these names.
 */
#pragma once
// Command ids of the menus, as the accelerator and menu tables number them.

namespace cmd {

inline constexpr int kFileNew = 57600;
inline constexpr int kFileOpen = 57601;
inline constexpr int kFileSave = 57603;
inline constexpr int kFileSaveAs = 57604;
inline constexpr int kFilePrintSetup = 57606;
inline constexpr int kFilePrint = 57607;
inline constexpr int kFilePrintDirect = 57608;
inline constexpr int kFilePrintPreview = 57609;
inline constexpr int kPrintAdjust = 32914;
inline constexpr int kPreviewPages = 58113;
inline constexpr int kSelectLabelSheet = 32848;
inline constexpr int kChangeLabelSheet = 32955;
inline constexpr int kRotateDocument = 32845;
inline constexpr int kRotateSheetMenu = 32952;
inline constexpr int kPreviousLabel = 32950;
inline constexpr int kNextLabel = 32951;
inline constexpr int kSheetInfoMenu = 32953;
inline constexpr int kSheetInfo = 32945;
inline constexpr int kSystemInfo = 32906;
// The command-state tests open their label sheet through this command before showing the frame.
inline constexpr int kFileNewLastSheet = 32954;
inline constexpr int kReopenLastDocument = 32932;
// The recent-file ids span 57616 to 57631, both ends included: sixteen ids.
inline constexpr int kRecentFirst = 57616;
inline constexpr int kRecentLast = 57631;
inline constexpr int kAppAbout = 57664;
inline constexpr int kAppSetup = 32774;
// 57665 closes the program (the start panel's quit button posts it).
inline constexpr int kAppExit = 57665;
inline constexpr int kHelpIndex = 57666;

inline constexpr int kEditClear = 57632;
inline constexpr int kEditCopy = 57634;
inline constexpr int kEditCut = 57635;
inline constexpr int kEditPaste = 57637;
// When run as a command, an undo leaves the redo shortcut working at once, with no idle pass or
// menu needed in between.
inline constexpr int kEditUndo = 57643;
inline constexpr int kEditRedo = 57644;
inline constexpr int kEditDuplicate = 32775;
inline constexpr int kEditSelectAll = 32778;
inline constexpr int kEditDeselect = 32779;
inline constexpr int kEditInvertSelection = 32908;

// Toggles the whole-sheet display: a first run shows it and a second ends it. While it shows, the
// Ctrl+O shortcut opens nothing.
inline constexpr int kViewWholeSheet = 32780;
inline constexpr int kViewFit = 32782;
inline constexpr int kZoomToggle = 32867;
inline constexpr int kViewRulers = 32788;
inline constexpr int kViewZoomIn = 32849;
inline constexpr int kViewZoomOut = 32850;
inline constexpr int kViewLayer0 = 32784;
inline constexpr int kViewLayer1 = 32872;
inline constexpr int kViewLayer2 = 32785;
inline constexpr int kViewLayer3 = 32786;
inline constexpr int kViewLabelImage = 32913;

}  // namespace cmd

// Editing modes shared by the frame, the command bar and the layer-mode pane.
namespace mode {
// The seven values run in sequence from 1590 to 1596, the exit button's included.
inline constexpr int kBackground = 1590;
inline constexpr int kFrame = 1591;
inline constexpr int kShape = 1592;
inline constexpr int kText = 1593;
inline constexpr int kPrintPreview = 1594;
inline constexpr int kStartScreen = 1595;
inline constexpr int kExitButton = 1596;  // no mode: it ends the program
}  // namespace mode
