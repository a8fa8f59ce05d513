#pragma once
// The label-sheet file ".vls": the 32-byte header ("Velquor", kind "vls",
// version 3.0), a second 32-byte block ("QRTZ", 3), then chunks {int32 tag,
// int32 length or -1 for a self-ending VQF stream, payload}: 4 system
// information, 9 document fields, 5 the two sheet records, 1 the sheet
// picture, 6 the text records, 7 the label count, and per label 8 its index
// and 1 its tree; two int32 -1 end the file.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/file_refusal.h"
#include "engine/core/archive.h"
#include "engine/core/err.h"

class CLabelFormData;
class CSystemInfoData;
class LabelRect;
class LFBaseData;
namespace VQ {
class FBitmapRoot;
}

inline constexpr int kFileHeaderBytes = 32;
inline constexpr int kLabelSheetVersion = 0x0300;
inline constexpr int kSheetThumbnailSide = 512;
// Files are read into memory whole; larger ones are refused.
inline constexpr std::int64_t kMaxLabelSheetFileBytes = std::int64_t{1} << 30;

// The sheet picture stored in the file is drawn by the sheet subsystem's
// whole-sheet picture, which the shell installs at start-up: a new root of
// side x side pixels (the caller's), or null to fall back to composing the
// labels' thumbnails straight onto the paper.
using SheetThumbnailPainter = VQ::FBitmapRoot* (*)(CLabelFormData& sheet, int side);
void SetSheetThumbnailPainter(SheetThumbnailPainter painter);
SheetThumbnailPainter GetSheetThumbnailPainter();

// The 32 header bytes of the program's files: maker, kind ("vls", "vlb",
// "vla"), version major.minor.
void MakeFileHeader(std::uint8_t out[kFileHeaderBytes], const char* kind, int major, int minor);

// The largest label a label-sheet file holds. Every layer of a label's tree
// is made at the tree's size, and no layer of more than VQ::kMaxLayerPixels
// pixels is written or read; sizes are those of LabelTreeWidth/Height.
bool StorableLabelTree(std::int64_t width, std::int64_t height);
bool StorableLabelArea(const LabelRect& area);
// The index of the first label area of the sheet (a grid's one area) that
// no file could hold, or -1.
int FirstUnstorableArea(const LFBaseData& sheet);
// In millimetres to the tenth, as the sheet editor takes sizes: the widest
// label a file holds at this height and bleed (0 when none does), and the
// side of the largest square label with this bleed.
float LargestStorableWidth(float height, float bleed);
float LargestStorableSide(float bleed);

// How a sheet is written.
struct SheetWriteOptions {
    // Labels (indices) written blank, their designs left out of the file;
    // the model keeps them.
    std::vector<int> leftEmpty;
    // A label whose design cannot be written is not told to the user: the
    // caller asks what to do (LastDamagedLabels, LastSaveFailure).
    bool askAboutDamage = false;
};

// Writes the model safely (the old file stays on any failure, which is told
// to the user). The system information in the file is always an empty
// record: the file carries no personal details. A label whose design cannot
// be written (a damaged block, a tree that does not code) fails the save
// with that label named.
bool WriteLabelSheetFile(const std::string& systemPath, CSystemInfoData* info, CLabelFormData* model,
                         const SheetWriteOptions& options = {});
// The labels (indices, ascending) whose designs the last WriteLabelSheetFile
// of this thread could not write because they are damaged; empty after a
// save that succeeded or failed for another cause.
const std::vector<int>& LastDamagedLabels();
// The labels as the user reads their numbers ("2", "2、5").
std::string LabelNumbers(const std::vector<int>& labels);
// What the user can do in the window about damaged labels (CP932): clear
// them, and undo back to before the damage where one of them has a step to
// undo (damage that came with the opened file has none).
std::string DamagedLabelRemedyFor(const CLabelFormData& model, const std::vector<int>& labels);
// An engine error that says the data is damaged rather than that memory ran
// out or the user cancelled.
bool IsDamageError(VQ::Err error);
// The name a copy of the file with those labels left empty is offered
// under: the file's own name with the labels' numbers added.
std::string LeftEmptyFileName(const std::string& fileName, const std::vector<int>& labels);
// How a sheet is read.
struct SheetReadOptions {
    // When given, every kept block of every label is decoded aside before
    // the model changes (a damaged one would otherwise show only as a label
    // drawn half and a save or print that fails later), and this is asked
    // with the damaged labels (indices, ascending): true opens the sheet
    // with them blank (their texts kept), false refuses the file
    // (FileRefusal::LabelsDamaged).
    std::function<bool(const std::vector<int>& damagedLabels)> openWithoutDamaged;
};
// Reads a whole file into the model; the model is changed only when the whole
// file was read, checked and readied to be installed, so a refusal leaves
// every label and its undo history as it was. info must be given; it is not
// changed. why, when given, gets the cause of a refusal.
bool ReadLabelSheetFile(const std::string& systemPath, CSystemInfoData* info, CLabelFormData* model,
                        FileRefusal* why = nullptr, const SheetReadOptions& options = {});
// The same over an archive positioned at the header (fuzzing, previews).
bool ReadLabelSheetArchive(VQ::ARCBase& archive, CLabelFormData* model, const SheetReadOptions& options = {});
