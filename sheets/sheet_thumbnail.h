#pragma once
// The sheet picture of label-sheet files drawn through the whole-sheet
// picture: every label flattened and placed as the sheet places it, on
// white paper fitted into a side x side square.
class CLabelFormData;
namespace VQ {
class FBitmapRoot;
}

// A new root with one white RGB layer of side x side and the sheet drawn
// into it; null for a side below 1.
VQ::FBitmapRoot* PaintSheetThumbnail(CLabelFormData& sheet, int side);
// Makes CLabelFormData::MakeSheetThumbnail draw through PaintSheetThumbnail.
void InstallSheetThumbnailPainter();
