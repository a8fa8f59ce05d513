#pragma once
// Command ids of the Arrange menu, the view's object (format) menu, the serial-
// number field, the grid and snap switches and the keyboard context menu.

namespace cmd {

inline constexpr int kAlignObjects = 32799;
inline constexpr int kDistributeObjects = 32800;
inline constexpr int kBringToFront = 32801;
inline constexpr int kSendToBack = 32802;
inline constexpr int kFlipVertical = 32806;
inline constexpr int kFlipHorizontal = 32807;
inline constexpr int kRotate180 = 32808;
inline constexpr int kRotateLeft90 = 32809;
inline constexpr int kRotateRight90 = 32810;
inline constexpr int kFreeRotate = 32811;
inline constexpr int kRotateByAngle = 32812;
inline constexpr int kScale = 32813;
inline constexpr int kSlant = 32814;
inline constexpr int kScaleByRatio = 32815;
inline constexpr int kMeshTransform = 32860;
inline constexpr int kLockOn = 32879;
inline constexpr int kViewGrid = 32880;
inline constexpr int kViewSnap = 32881;
inline constexpr int kLockOff = 32888;
inline constexpr int kAlignInLabel = 32904;
inline constexpr int kDistributeInLabel = 32905;
inline constexpr int kKeepShape = 32910;
inline constexpr int kReverseAdvanceOn = 32911;
inline constexpr int kReverseAdvanceOff = 32912;
inline constexpr int kCentreOnLabel = 32919;
inline constexpr int kFitToLabel = 32920;
// The status prompt of 32910 while the figure layer is edited.
inline constexpr int kKeepShapePromptFigure = 32922;
inline constexpr int kBitmapFrameSet = 32925;
inline constexpr int kBitmapFrameClear = 32926;
inline constexpr int kInsertNumberField = 32927;
inline constexpr int kEditNumberField = 32929;
// Barcode and merge-field items: shown, never enabled.
inline constexpr int kArrangeBarcode = 32923;
inline constexpr int kArrangeBarcodeEdit = 32924;
inline constexpr int kArrangeMergeField = 32933;
inline constexpr int kArrangeMergeFieldEdit = 32935;
// The Apps key and Shift+F10.
inline constexpr int kContextMenuKey = 233;

}  // namespace cmd
