#pragma once
// Helpers the shell and the document files share: engine bitmap files, the
// fitting of a design into a label box, the label-text placeholders, and the
// removal of objects this program does not support.
#include <cstdint>
#include <string>

#include "document/units.h"
#include "engine/core/geometry.h"
#include "engine/layers/tree/fbitmap.h"

class CLabelInfoData;
class CSystemInfoData;
namespace VQ {
class FBitmapRoot;
}

// The layer tree of an engine image stream file (system path); null when the
// file cannot be opened or read. loadFlags is kept for the callers.
VQ::FBitmap* LoadEngineBitmapFile(const std::string& systemPath, int loadFlags);

// Crops (when a crop rectangle is given: right and bottom exclusive), turns by
// quarter turns and scales the tree to the box (when given). Nothing of it is
// undoable. Answers the tree; null without one, and null when a step failed
// part-way, the tree then being as it was; error, when given, then tells
// why (ErrNoMemory for a step that gave nothing).
VQ::FBitmapRoot* FitBitmapToBox(VQ::FBitmapRoot* tree, const VQ::TmpPoint<int>* box, const VQ::TmpRect<int>* crop,
                                int quarterTurns, bool flag1, bool flag2, VQ::Err* error = nullptr);

// Gives the text units of layer 3 named by a field key ("-title1", ...,
// "-company", ...) the matching text of the label texts and of the user's
// system information, each as it stands (a field the user never filled in
// gives its caption, an emptied one nothing). japaneseFont becomes 1 when a
// Japanese text needed the Japanese font. False when nothing could be
// applied.
bool ApplyLabelInfoText(VQ::FBitmap* tree, std::uint8_t* japaneseFont, const CLabelInfoData* label,
                        const CSystemInfoData* system);

// Deletes serial-number and merge fields of layer 3 and barcode objects of
// layer 2, setting the removed-objects flag when any were found.
bool RemoveUnsupportedObjects(VQ::FBitmap* tree);
bool RemovedObjectsFlag();
void ClearRemovedObjectsFlag();
