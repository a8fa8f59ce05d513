#pragma once
// The label sheet being edited: the chosen sheet and its placed form, one
// five-layer design with its own undo ring per label, the nine label texts
// per label and the print-position choices.
//
// Invariant after every operation: labels and labelInfos have the same count,
// the number of designs of placedSheet (its labels for a free layout, 1 for a
// grid, whose positions share one design).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/label_info.h"
#include "document/sheet_records.h"
#include "document/undo_history.h"
#include "engine/core/array.h"
#include "engine/core/vq_string.h"
#include "engine/layers/tree/fbitmap.h"

namespace VQ {
class FBitmapRoot;
}
class CSystemInfoData;

inline constexpr int kLabelLayerCount = 5;
inline constexpr int kLabelTreeScale = 180;
// Sheet category whose template folder is the courier one: printed without frame.
inline constexpr std::int32_t kCourierCategory = 23;

// The listener every label tree carries; every event is ignored.
class CWBStat : public VQ::FBStat {
public:
    void OnEvent(int, VQ::FBitmap*, void*, int, int, int) override {}
};

class CLabelBitmap {
public:
    CLabelBitmap() = default;
    CLabelBitmap(const CLabelBitmap&) = delete;
    CLabelBitmap& operator=(const CLabelBitmap&) = delete;
    // Redo entries first, then the rest oldest first, then the tree.
    virtual ~CLabelBitmap();
    // No tree, fewer than four layers, or empty layers: white background,
    // clear frame, no shapes, no texts.
    bool IsBlank();

    VQ::FBitmapRoot* tree = nullptr;
    UndoStack undo;
};

class CLabelFormData {
public:
    // Loads the sheets last used ("LFDATAUSER.INI", then "env\LFDATA.INI",
    // else the built-in sheet) and one text record per design; no labels yet.
    CLabelFormData();
    CLabelFormData(const CLabelFormData&) = delete;
    CLabelFormData& operator=(const CLabelFormData&) = delete;
    // Stores both sheets in "LFDATAUSER.INI".
    virtual ~CLabelFormData();

    CLabelBitmap* GetLabel(int index) const;
    int LabelCount() const { return labels.Count(); }
    // Copies of the given records (null keeps the current one) and every
    // label rebuilt empty.
    bool SetUpSheet(const LFBaseData* sheet, const LFBaseData* placed, bool withTrees);
    // Makes the tree label index's design, taking it. Everything that may
    // fail (a damaged block met while the tree is readied, memory) happens
    // before the label changes: on false or a throw the label, its texts and
    // its undo history are as they were, and the tree stays the caller's.
    bool SetLabelBitmap(int index, VQ::FBitmapRoot* tree, bool withUndo, bool deleteOld, bool applyTexts,
                        bool rebuildClip);
    // Takes the texts of info (deleted here, also on a throw) and then the
    // tree, as SetLabelBitmap.
    bool SetLabelBitmapAndInfo(int index, VQ::FBitmapRoot* tree, CLabelInfoData* info, bool withUndo, int ignored,
                               bool deleteOld, bool applyTexts, bool rebuildClip);
    // A sheet read from a file, installed whole: copies of the records, then
    // design i with texts i as label i (both taken; one of each per design of
    // placed, else false and nothing changes). Every design is readied first,
    // so that a throw leaves the model (and its undo histories) as it was and
    // the designs the caller's.
    bool InstallSheet(const LFBaseData& newSheet, const LFBaseData& newPlaced,
                      std::vector<std::unique_ptr<VQ::FBitmapRoot>>& designs,
                      std::vector<std::unique_ptr<CLabelInfoData>>& texts);
    // Puts back a tree label index had (from its undo history) as it was;
    // only its clip layer's visibility follows the sheet's. Answers the tree
    // it replaced, the caller's now; null without a label or a tree. A throw
    // (a damaged clip block met while it is shown or hidden) leaves both
    // trees as they were.
    VQ::FBitmapRoot* RestoreDesign(int index, VQ::FBitmapRoot* tree);
    bool ClearLabel(int index, bool withUndo);
    // The area of label index in placedSheet, or null.
    const LabelRect* LabelArea(int index) const;

    // The label-sheet file body (chunks 9 to the last label) and the sheet
    // picture; see label_sheet_file.h.
    bool Write(VQ::ARCBase& archive);
    bool Read(VQ::ARCBase& archive, int version);
    VQ::FBitmapRoot* MakeSheetThumbnail();

    // Writes both sheets to "LFDATAUSER.INI"; failures are told to the user.
    bool SaveSheetDefinitions();

    // Moves the labels' designs and texts onto another sheet (see
    // sheet_change.cpp): the same sheet in the same placement changes
    // nothing, another placement turns every design, another sheet matches
    // new labels to old ones and copies, turns or crops (never scales) their
    // designs. Every label's undo history is dropped. The records stay the
    // caller's. False when a design could not be carried whole (memory):
    // the sheet and every label are then as they were.
    bool ChangeSheet(const LFBaseData* newSheet, const LFBaseData* newPlaced);
    bool ChangePlacement(const LFBaseData* newSheet, const LFBaseData* newPlaced);

    // Moves on every change to the designs: the sheet set up or installed, a
    // design replaced, a step pushed, undone or redone on any label's ring.
    // Never goes back, so an equal value means no such change in between.
    std::uint64_t Generation() const;
    // The records the sheet file holds beside the designs (document texts,
    // both sheets, every label's texts) as bytes: fields are written in
    // place by dialogs, so a change shows only by comparing these.
    std::vector<std::uint8_t> RecordBytes();

    CWBStat listener;
    LFBaseData* sheet = nullptr;
    LFBaseData* placedSheet = nullptr;
    VQ::Array<CLabelInfoData*> labelInfos{0, 16};
    VQ::Array<CLabelBitmap*> labels{0, 16};
    VQ::Array<std::uint8_t> printPositions{0, 16};
    std::uint8_t clipLayerVisible = 0;
    std::int32_t printStartPosition = 0;
    std::int32_t serialLimit = 0;
    VQ::String docText1;
    VQ::String docText2;
    std::int32_t docValue1 = -1;
    VQ::String docText3;
    VQ::String docText4;
    std::int32_t docValue2 = -1;

private:
    void DeleteLabels();
    // Changes of the model itself and of the rings of labels deleted since.
    std::uint64_t generation_ = 0;
    void FillPrintPositions();
    // SetLabelBitmap that also gives the label newTexts (copied) when given;
    // its undo entry then keeps the texts replaced beside the tree.
    bool ReplaceDesign(int index, VQ::FBitmapRoot* tree, const CLabelInfoData* newTexts, bool withUndo,
                       bool deleteOld, bool rebuildClip);
    // What installing does to a tree, done before the label changes: scale,
    // reference points, the clip layer (the old tree's when it fits, else
    // built for area) and its visibility. May throw.
    void ReadyDesign(VQ::FBitmapRoot& tree, VQ::FBitmapRoot* old, const LabelRect* area, bool rebuildClip,
                     int index) const;
};

// A replaced layer tree, undone by swapping it back. When the design came
// with label texts, the former texts are kept too and swapped with the tree,
// so that undo gives back the design as it was, texts included.
class UTovUndoRoot : public UTovUndoBase {
public:
    // Takes savedTree and savedTexts (either may be null).
    UTovUndoRoot(CLabelFormData* model, CLabelBitmap* label, int index, VQ::FBitmapRoot* savedTree,
                 CLabelInfoData* savedTexts = nullptr);
    ~UTovUndoRoot() override;
    void Undo() override;
    // Takes the replaced tree once the label has let it go (the entry is made
    // before, while the replacement may still fail).
    void TakeTree(VQ::FBitmapRoot* tree);

    CLabelFormData* model;
    CLabelBitmap* label;
    int index;
    VQ::FBitmapRoot* savedTree;
    int index2;
    CLabelInfoData* savedTexts;

private:
    void Measure();
};

// 0 the same sheet in the same placement, 2 the same sheet in another
// placement, 3 another sheet.
int CompareSheets(const LFBaseData& a, const LFBaseData& b);

// Width and height in engine pixels of the tree of a label area.
int LabelTreeWidth(const LabelRect& rect);
int LabelTreeHeight(const LabelRect& rect);
// Layers 0 to 3 of a new label, scale 180, no clip layer.
VQ::FBitmapRoot* MakeEmptyLabelTree(int width, int height);
// (Re)builds layer 4 (white outside the label's outline) and the root's
// outline shapes; the clip layer gets the visibility given.
bool BuildLabelClipLayer(VQ::FBitmapRoot* tree, const LabelRect* rect, bool visible = false);

// Tests: called with the label index whenever a design is readied to be
// installed (a throw from it stands for a damaged block met there).
void SetDesignReadyHookForTesting(std::function<void(int index)> hook);

// Through the shell: makes index the current label and lays the view out again.
void SetCurrentLabel(int index);
// Pushes on the current label's ring; without a current label the entry is deleted.
void PushLabelUndo(UTovUndoBase* entry);
