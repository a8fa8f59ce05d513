/*
 * Keeps a sheet of label designs: the sheet definition pair is read from a user file or a program
 * file at construction, and written back when the model is destroyed. Each design is a layer tree
 * with background, frame, figure and text layers, plus a clip layer built from the label's
 * outline. Designs are swapped in through ReplaceDesign, which readies the new tree before
 * anything changes and pushes the replaced tree and texts into an undo entry. UTovUndoRoot::Undo
 * swaps them back through RestoreDesign. A generation counter plus each label's undo changes tells
 * callers when anything changed.
 */
#include "document/label_sheet_model.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

#include "document/archive_reading.h"
#include "document/detached_view.h"
#include "document/label_form.h"
#include "document/label_sheet_file.h"
#include "document/label_sheet_shell.h"
#include "document/label_vector_model.h"
#include "document/safe_save.h"
#include "document/units.h"
#include "document/user_folders.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/vector/stroke_view.h"

namespace {

constexpr const char kUserSheetFile[] = "LFDATAUSER.INI";
constexpr const char kProgramSheetFile[] = "env\\LFDATA.INI";

// All three colour channels at full value.
VQ::ChannelValues White() {
    VQ::ChannelValues v;
    v.Fill(3, 0xFFFF);
    return v;
}

// Turns a failed allocation (null) into a thrown out-of-memory error, so callers can chain it into
// constructors.
template <class T>
T* Require(T* made) {
    if (!made) VQ::VQGlobal::Throw(VQ::ErrNoMemory);
    return made;
}

// Both records of a sheet-definition file, or false.
bool ReadSheetPair(const std::string& path, std::unique_ptr<LFBaseData>& sheet, std::unique_ptr<LFBaseData>& placed) {
    std::unique_ptr<LFBaseData> first, second;
    // The second record is read only after the first one succeeds.
    ReadUserFile(path, [&](VQ::ARCBase& archive) {
        first.reset(LFBaseData::ReadRecord(archive));
        if (first) second.reset(LFBaseData::ReadRecord(archive));
    });
    if (!first || !second) return false;
    // A sheet with a label no file could hold is not taken up again.
    if (FirstUnstorableArea(*first) >= 0 || FirstUnstorableArea(*second) >= 0) return false;
    sheet = std::move(first);
    placed = std::move(second);
    return true;
}

// The centre uses integer halves: a 101 by 60 layer gets centre (50, 30).
void SetReferencePoint(VQ::FBitmap* layer, int width, int height) {
    if (VQ::FStroke::Basis* model = VectorContent(layer)) {
        model->hasCentre = 1;
        model->centre = {static_cast<float>(width / 2), static_cast<float>(height / 2)};
    }
}

// Vector layers go first, then every child from index 4 up, leaving background, frame, figures and
// texts in place.
void RemoveOutlinesAndClip(VQ::FBitmapRoot* tree) {
    while (tree->VectorLayers().Count() > 0) {
        VQ::FBitmap::VectorModel* shape = tree->VectorLayers()[0];
        tree->RemoveVectorLayer(0);
        delete shape;
    }
    while (tree->GetChildCount() > 4) {
        VQ::FBitmap* layer = tree->GetChild(4);
        tree->RemoveChild(4, true);
        delete layer;
    }
}

// A grid sheet has one shared area, so every index maps to area 0; negative indexes give null.
const LabelRect* AreaIn(const LFBaseData& placed, int index) {
    return index >= 0 ? placed.Area(placed.layout == kLayoutGrid ? 0 : index) : nullptr;
}

// Copies of the clip layer and outline shapes of an old tree of the same
// size, put in place of the tree's own. False when there is nothing to copy,
// or when a copy cannot be made (a damaged block kept as it was read): the
// clip layer is then built afresh, as it was made in the first place.
bool CopyFittingClip(VQ::FBitmapRoot* old, VQ::FBitmapRoot& tree) {
    if (!old || old->width != tree.width || old->height != tree.height) return false;
    VQ::FBitmap* clip = old->GetChild(4);
    // The old tree must already carry a clip layer at child 4 and at least one outline shape.
    if (!clip || old->VectorLayers().Count() < 1) return false;
    std::unique_ptr<VQ::FBitmap> clipCopy;
    std::unique_ptr<VQ::FBitmap::VectorModel> outline1, outline2;
    try {
        clipCopy.reset(clip->Duplicate(true));
        outline1.reset(old->VectorLayers()[0]->CloneModel());
        if (old->VectorLayers().Count() >= 2) outline2.reset(old->VectorLayers()[1]->CloneModel());
    } catch (const VQ::Err&) {
        return false;
    }
    // Both copies are made before the tree is touched, so a failure leaves the tree unchanged.
    if (!clipCopy || !outline1) return false;
    RemoveOutlinesAndClip(&tree);
    tree.AddVectorLayer(outline1.release());
    if (outline2) tree.AddVectorLayer(outline2.release());
    tree.AddChild(clipCopy.release(), true);
    return true;
}

// Set only by SetDesignReadyHookForTesting; called with the label index each time a design is
// readied or restored.
std::function<void(int)> gDesignReadyHook;

}  // namespace

// ---- label trees ------------------------------------------------------------------

int LabelTreeWidth(const LabelRect& rect) { return static_cast<int>(MmToDots180(rect.width + 2 * rect.bleed)); }
// Both sizes include the bleed on each side, so the tree is larger than the label itself.
int LabelTreeHeight(const LabelRect& rect) { return static_cast<int>(MmToDots180(rect.height + 2 * rect.bleed)); }

// Child order is fixed: 0 white background, 1 frame with a cleared mask, 2 figures, 3 texts. The
// root is owned by a unique_ptr until it is complete, so a throw while adding layers frees it.
VQ::FBitmapRoot* MakeEmptyLabelTree(int width, int height) {
    std::unique_ptr<VQ::FBitmapRoot> root(Require(VQ::NewRootLayer(width, height)));
    VQ::FBitmap* background = Require(VQ::NewRGBLayer(width, height, false, false, 8));
    background->Fill(White(), true);
    root->AddChild(background, true);
    for (int i = 1; i <= 3; ++i) {
        VQ::FBitmap* layer = Require(VQ::NewRGBLayer(width, height, false, false, 8));
        layer->ResetMask(0, 8);
        root->AddChild(layer, true);
        if (i >= 2) {
            VQ::AttachVectorModel(*layer, i);  // kind 2 figures, 3 texts
            SetReferencePoint(layer, width, height);
        }
    }
    root->SetScale(kLabelTreeScale);
    return root.release();
}

bool BuildLabelClipLayer(VQ::FBitmapRoot* tree, const LabelRect* rect, bool visible) {
    if (!tree) return false;
    RemoveOutlinesAndClip(tree);
    const int width = tree->width, height = tree->height;
    std::unique_ptr<VQ::FBitmap> clip(Require(VQ::NewRGBLayer(width, height, false, false, 8)));
    clip->Fill(White(), true);
    // The mask starts fully set; the label shape below is then painted to 0, so only the area
    // outside the label stays set.
    clip->ResetMask(0xFFFF, 8);
    const int labelWidth = rect ? static_cast<int>(MmToDots180(rect->width)) : width;
    const int labelHeight = rect ? static_cast<int>(MmToDots180(rect->height)) : height;
    LabelRect outline;
    if (rect) {
        outline = *rect;
        outline.shapeIndex = ClipOutlineIndex(*rect);
    }
    // The offsets centre the label in the tree; with a rect this is the bleed margin on each side.
    VQ::FStroke::Basis* shape = MakeLabelShape(rect ? &outline : nullptr, width, height, (width - labelWidth) / 2,
                                               (height - labelHeight) / 2, labelWidth, labelHeight);
    if (shape) {
        shape->FillWithColor(clip->mask, VQ::WRGBColor(0, 0, 0), true);
    } else {
        // With no shape, the whole mask is cleared and an empty shape is still added, so the tree
        // always gets at least one outline, as CopyFittingClip requires.
        clip->ResetMask(0, 8);
        shape = new VQ::FStroke::Basis(nullptr, 0);
    }
    tree->AddVectorLayer(shape);
    shape->mode = 0;
    if (rect && (rect->shape & kShapeCdBit) != 0) {
        // The hole at the disc's centre to a fraction of a pixel: whole
        // pixels put a 22 mm hole 0.1 mm off and 0.1 mm small.
        constexpr int kUnit = 1000;
        const float hole = MmToDots180(rect->hole);
        const float cx = MmToDots180(rect->bleed + rect->width / 2), cy = MmToDots180(rect->bleed + rect->height / 2);
        // The hole shape is built in a 1000-unit box and scaled down: a 155.5-dot hole gives
        // 0.1555 dots per unit, and the box starts at cx − 77.75. Holes under one dot are skipped.
        if (VQ::FStroke::Basis* centre = hole >= 1 ? MakeLabelShape2(rect, 0, 0, kUnit, kUnit) : nullptr) {
            MapShapePoints(*centre, hole / kUnit, hole / kUnit, cx - hole / 2, cy - hole / 2);
            // Painting the hole back to full value treats it like the area outside the label.
            centre->FillWithColor(clip->mask, VQ::WRGBColor(0xFFFF, 0xFFFF, 0xFFFF), true);
            tree->AddVectorLayer(centre);
            centre->mode = 0;
        }
    }
    // The clip layer always ends up at child 4, after the four layers made by MakeEmptyLabelTree.
    VQ::FBitmap* layer = clip.release();
    tree->AddChild(layer, true);
    layer->SetVisible(visible);
    return true;
}

// ---- CLabelBitmap -----------------------------------------------------------------

CLabelBitmap::~CLabelBitmap() {
    // The undo entries are cleared before the tree is deleted.
    undo.Clear();
    delete tree;
}

// Blank means: no text or figure, a frame mask that is uniformly 0, and a background that is
// uniformly white. A tree with fewer than four children also counts as blank.
bool CLabelBitmap::IsBlank() {
    if (!tree || tree->GetChildCount() < 4) return true;
    VQ::FStroke::Basis* texts = VectorContent(tree->GetChild(3));
    VQ::FStroke::Basis* shapes = VectorContent(tree->GetChild(2));
    if ((texts && texts->First()) || (shapes && shapes->First())) return false;
    VQ::FBitmap* frame = tree->GetChild(1);
    VQ::FBitmap* background = tree->GetChild(0);
    VQ::ChannelValues value;
    // A missing frame or frame mask does not count against blankness.
    if (frame && frame->mask && (!frame->mask->GetUniformValue(value) || value.values[0] != 0)) return false;
    if (!background || !background->GetUniformValue(value)) return false;
    return value.values[0] == 0xFFFF && value.values[1] == 0xFFFF && value.values[2] == 0xFFFF;
}

// ---- CLabelFormData ---------------------------------------------------------------

CLabelFormData::CLabelFormData() {
    // The user file wins over the program file; if neither yields a valid pair, a default sheet is
    // made and copied.
    std::unique_ptr<LFBaseData> first, second;
    if (ReadSheetPair(UserEnvFile(kUserSheetFile), first, second) ||
        ReadSheetPair(GetProgramFolder() + kProgramSheetFile, first, second)) {
        sheet = first.release();
        placedSheet = second.release();
    } else {
        placedSheet = MakeDefaultSheet();
        sheet = placedSheet->Clone();
    }
    // Only text records are made here, one per design; labels are created later by SetUpSheet.
    FillPrintPositions();
    for (int i = 0; i < placedSheet->DesignCount(); ++i) {
        auto* info = new CLabelInfoData;
        info->SetCaptions(0);
        labelInfos.Add(info);
    }
}

// Destroying the model always tries to write the current definitions to the user file.
CLabelFormData::~CLabelFormData() {
    SaveSheetDefinitions();
    DeleteLabels();
    delete sheet;
    delete placedSheet;
}

bool CLabelFormData::SaveSheetDefinitions() {
    if (!sheet || !placedSheet) return false;
    return SaveFileSafely(UserEnvFile(kUserSheetFile), [&](VQ::ARCBase& archive) {
        // The placed sheet is written only if the sheet record was written.
        if (sheet->WriteRecord(archive)) placedSheet->WriteRecord(archive);
    });
}

void CLabelFormData::DeleteLabels() {
    // Each deleted label's undo change count is folded into generation_, plus one, so Generation()
    // still grows after the labels are gone.
    ++generation_;
    for (int i = labels.Count() - 1; i >= 0; --i) {
        generation_ += labels[i]->undo.Changes();
        delete labels[i];
    }
    labels.RemoveAll();
    for (int i = labelInfos.Count() - 1; i >= 0; --i) delete labelInfos[i];
    labelInfos.RemoveAll();
}

// One entry per print position, each set to 1; none when there is no placed sheet.
void CLabelFormData::FillPrintPositions() {
    printPositions.RemoveAll();
    const int n = placedSheet ? placedSheet->PositionCount() : 0;
    for (int i = 0; i < n; ++i) printPositions.Add(1);
}

CLabelBitmap* CLabelFormData::GetLabel(int index) const {
    return index >= 0 && index < labels.Count() ? labels[index] : nullptr;
}

// The sum of generation_ and every label's undo change count; any edit, undo or replacement raises
// it.
std::uint64_t CLabelFormData::Generation() const {
    std::uint64_t sum = generation_;
    for (const CLabelBitmap* label : labels) sum += label->undo.Changes();
    return sum;
}

namespace {
// Collects what is written.
class ByteSink final : public VQ::ARCBase {
public:
    // The sink only collects bytes; reading from it throws bad data.
    void Read(void*, std::int32_t) override { VQ::VQGlobal::Throw(VQ::ErrBadData); }
    void Write(const void* source, std::int32_t length) override {
        // Zero or negative lengths add nothing.
        if (length <= 0) return;
        const auto* from = static_cast<const std::uint8_t*>(source);
        bytes.insert(bytes.end(), from, from + length);
    }
    std::vector<std::uint8_t> bytes;
};

// A length followed by the raw characters, with no terminator.
void PutText(VQ::ARCBase& archive, const VQ::String& text) {
    archive.WriteInt(text.Length());
    archive.Write(text.Text(), text.Length());
}
}  // namespace

// Serialises the four texts, two values, both sheet records, then a count and each text record.
// Null sheets and null info records are skipped, though the count still includes null infos.
std::vector<std::uint8_t> CLabelFormData::RecordBytes() {
    ByteSink sink;
    PutText(sink, docText1);
    PutText(sink, docText2);
    PutText(sink, docText3);
    PutText(sink, docText4);
    sink.WriteInt(docValue1);
    sink.WriteInt(docValue2);
    if (sheet) sheet->WriteRecord(sink);
    if (placedSheet) placedSheet->WriteRecord(sink);
    sink.WriteInt(labelInfos.Count());
    for (CLabelInfoData* info : labelInfos)
        if (info) info->Write(sink);
    return std::move(sink.bytes);
}

const LabelRect* CLabelFormData::LabelArea(int index) const {
    return placedSheet ? AreaIn(*placedSheet, index) : nullptr;
}

// Returns true in every case that does not throw. A null newSheet or newPlaced keeps the current
// one.
bool CLabelFormData::SetUpSheet(const LFBaseData* newSheet, const LFBaseData* newPlaced, bool withTrees) {
    WaitCursor wait;
    // The copies are made before DeleteLabels, so callers may pass the model's own sheet objects.
    std::unique_ptr<LFBaseData> sheetCopy(newSheet ? newSheet->Clone() : nullptr);
    std::unique_ptr<LFBaseData> placedCopy(newPlaced ? newPlaced->Clone() : nullptr);
    DeleteLabels();
    if (sheetCopy) {
        delete sheet;
        sheet = sheetCopy.release();
    }
    if (placedCopy) {
        delete placedSheet;
        placedSheet = placedCopy.release();
    }
    FillPrintPositions();
    // With withTrees false the labels have no tree until ReplaceDesign installs one.
    const int designs = placedSheet ? placedSheet->DesignCount() : 0;
    for (int i = 0; i < designs; ++i) {
        const LabelRect* area = LabelArea(i);
        auto label = std::make_unique<CLabelBitmap>();
        if (withTrees) {
            label->tree = MakeEmptyLabelTree(LabelTreeWidth(*area), LabelTreeHeight(*area));
            BuildLabelClipLayer(label->tree, area, clipLayerVisible != 0);
            label->tree->AddListener(&listener);
        }
        labels.Add(label.release());
        auto* info = new CLabelInfoData;
        info->SetCaptions(0);
        labelInfos.Add(info);
    }
    // Frameless printing follows whether the sheet is in the courier category.
    if (sheet)
        if (LabelSheetShell* shell = GetLabelSheetShell()) shell->SetNoFramePrint(sheet->category == kCourierCategory);
    return true;
}

// The fifth flag is ignored.
bool CLabelFormData::SetLabelBitmap(int index, VQ::FBitmapRoot* tree, bool withUndo, bool deleteOld, bool,
                                    bool rebuildClip) {
    return ReplaceDesign(index, tree, nullptr, withUndo, deleteOld, rebuildClip);
}

// May throw, and is called before any state changes. A clip layer is copied from the old tree when
// sizes match, and otherwise built again from the area.
void CLabelFormData::ReadyDesign(VQ::FBitmapRoot& tree, VQ::FBitmapRoot* old, const LabelRect* area,
                                 bool rebuildClip, int index) const {
    if (gDesignReadyHook) gDesignReadyHook(index);
    tree.SetScale(kLabelTreeScale);
    SetReferencePoint(tree.GetChild(2), tree.width, tree.height);
    SetReferencePoint(tree.GetChild(3), tree.width, tree.height);
    if ((rebuildClip || tree.GetChildCount() < 4) && !CopyFittingClip(old, tree))
        BuildLabelClipLayer(&tree, area, clipLayerVisible != 0);
    // Showing or hiding the clip layer reads its blocks: a damaged one throws here.
    if (VQ::FBitmap* clip = tree.GetChild(4)) clip->SetVisible(clipLayerVisible != 0);
}

// Rejects an invalid index, a null tree, or texts for an index with no text record. The model
// takes the tree only when true is returned.
bool CLabelFormData::ReplaceDesign(int index, VQ::FBitmapRoot* tree, const CLabelInfoData* newTexts, bool withUndo,
                                   bool deleteOld, bool rebuildClip) {
    CLabelBitmap* label = GetLabel(index);
    if (!label || !tree || (newTexts && index >= labelInfos.Count())) return false;
    VQ::FBitmapRoot* old = label->tree;
    // Readying may throw; nothing has changed yet at that point.
    ReadyDesign(*tree, old, LabelArea(index), rebuildClip, index);

    // The undo entry keeps the texts being replaced beside the tree.
    std::unique_ptr<CLabelInfoData> texts, former;
    if (newTexts) texts = std::make_unique<CLabelInfoData>(*newTexts);
    // The former texts are copied only when an undo entry will be made, since only that entry
    // keeps them.
    if (newTexts && withUndo && old) former = std::make_unique<CLabelInfoData>(*labelInfos[index]);
    std::unique_ptr<UTovUndoRoot> entry;
    if (withUndo && old) entry = std::make_unique<UTovUndoRoot>(this, label, index, nullptr, former.release());

    // The label changes from here on.
    ++generation_;
    // After the swap, texts holds the replaced texts and frees them on return.
    if (texts) std::swap(*labelInfos[index], *texts);
    if (old) old->RemoveListener(&listener);
    label->tree = tree;
    tree->AddListener(&listener);
    // With undo, the old tree goes to the entry; without undo it is deleted only if deleteOld is
    // set, and is otherwise left to the caller.
    if (entry) {
        entry->TakeTree(old);
        label->undo.Push(entry.release());
    } else if (deleteOld) {
        delete old;
    }
    return true;
}

// The info record is owned from here, whatever the result; the int argument and applyTexts are
// unused.
bool CLabelFormData::SetLabelBitmapAndInfo(int index, VQ::FBitmapRoot* tree, CLabelInfoData* info, bool withUndo,
                                           int, bool deleteOld, bool applyTexts, bool rebuildClip) {
    if (!tree || !info) return false;
    std::unique_ptr<CLabelInfoData> given(info);
    if (index < 0 || index >= labelInfos.Count()) return false;
    (void)applyTexts;
    return ReplaceDesign(index, tree, given.get(), withUndo, deleteOld, rebuildClip);
}

bool CLabelFormData::InstallSheet(const LFBaseData& newSheet, const LFBaseData& newPlaced,
                                  std::vector<std::unique_ptr<VQ::FBitmapRoot>>& designs,
                                  std::vector<std::unique_ptr<CLabelInfoData>>& texts) {
    // A negative design count is treated as zero.
    const std::size_t count = static_cast<std::size_t>(std::max(newPlaced.DesignCount(), 0));
    if (designs.size() != count || texts.size() != count) return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (!designs[i] || !texts[i]) return false;
        // Readying every design first means a throw leaves the current sheet and labels untouched.
        ReadyDesign(*designs[i], nullptr, AreaIn(newPlaced, static_cast<int>(i)), false, static_cast<int>(i));
    }
    // Readied, the designs install without a throw.
    SetUpSheet(&newSheet, &newPlaced, false);
    // Labels have no trees at this point, so no undo entry is made. Installed designs are
    // released, and texts are always freed because ReplaceDesign copies them.
    for (std::size_t i = 0; i < count; ++i) {
        if (ReplaceDesign(static_cast<int>(i), designs[i].get(), texts[i].get(), false, true, false))
            designs[i].release();
        texts[i].reset();
    }
    return true;
}

// Puts a tree back without readying it again and returns the replaced tree, which the caller then
// owns. Returns null for a bad index or a null tree.
VQ::FBitmapRoot* CLabelFormData::RestoreDesign(int index, VQ::FBitmapRoot* tree) {
    CLabelBitmap* label = GetLabel(index);
    if (!label || !tree) return nullptr;
    if (gDesignReadyHook) gDesignReadyHook(index);
    // If setting the clip's visibility throws, its former flag is set back and the error is
    // rethrown, with the label still holding its old tree.
    if (VQ::FBitmap* clip = tree->GetChild(4)) {
        const bool shown = clip->visible;
        try {
            clip->SetVisible(clipLayerVisible != 0);
        } catch (...) {
            clip->SetVisibleEx(shown, false);
            throw;
        }
    }
    VQ::FBitmapRoot* old = label->tree;
    if (old) old->RemoveListener(&listener);
    label->tree = tree;
    tree->AddListener(&listener);
    return old;
}

// Replaces the design with an empty tree of the same size and a rebuilt clip layer.
bool CLabelFormData::ClearLabel(int index, bool withUndo) {
    CLabelBitmap* label = GetLabel(index);
    if (!label || !label->tree) return false;
    std::unique_ptr<VQ::FBitmapRoot> fresh(MakeEmptyLabelTree(label->tree->width, label->tree->height));
    // The old tree goes to the undo entry, or away: nobody else holds it.
    if (!SetLabelBitmap(index, fresh.get(), withUndo, !withUndo, false, true)) return false;
    fresh.release();
    return true;
}

// ---- UTovUndoRoot -----------------------------------------------------------------

UTovUndoRoot::UTovUndoRoot(CLabelFormData* model, CLabelBitmap* label, int index, VQ::FBitmapRoot* savedTree,
                           CLabelInfoData* savedTexts)
    : model(model), label(label), index(index), savedTree(savedTree), index2(index), savedTexts(savedTexts) {
    // The size is measured at construction and again whenever the saved tree or texts change.
    Measure();
}

UTovUndoRoot::~UTovUndoRoot() {
    delete savedTexts;
    delete savedTree;
}

// Any tree already held is deleted before the new one is taken.
void UTovUndoRoot::TakeTree(VQ::FBitmapRoot* tree) {
    delete savedTree;
    savedTree = tree;
    Measure();
}

// The size counts the tree's memory, plus one record size and each text's length and terminator.
void UTovUndoRoot::Measure() {
    size = savedTree ? savedTree->GetMemorySize(true) : 0;
    if (!savedTexts) return;
    size += static_cast<std::int64_t>(sizeof(CLabelInfoData));
    for (int i = 0; i < kLabelTextCount; ++i) size += savedTexts->Text(i).Length() + 1;
}

// Each call swaps the saved tree and texts with the label's current ones, so a second call
// reverses the first.
void UTovUndoRoot::Undo() {
    if (!savedTree) return;
    // Put back or not, the view shows the label as it then is.
    DetachedView<LabelSheetShell> detached(GetLabelSheetShell());
    // The saved tree was this label's own: it comes back as it was, not
    // readied again (which would take its clip layer out and meet a damaged
    // block there half-way). A step that cannot be put back throws, so that
    // it stays where it is.
    VQ::FBitmapRoot* replaced = model->RestoreDesign(index, savedTree);
    if (!replaced) document::ThrowBadData();
    // The entry now owns the tree that was just replaced.
    savedTree = replaced;
    // The texts are swapped only while the index is still valid in the model.
    if (savedTexts && index >= 0 && index < model->labelInfos.Count())
        std::swap(*savedTexts, *model->labelInfos[index]);
    Measure();
}

// Pass an empty function to remove the hook.
void SetDesignReadyHookForTesting(std::function<void(int index)> hook) { gDesignReadyHook = std::move(hook); }

// ---- the current label --------------------------------------------------------------

void SetCurrentLabel(int index) {
    // Does nothing when there is no shell.
    if (LabelSheetShell* shell = GetLabelSheetShell()) {
        shell->SetCurrentLabelIndex(index);
        shell->Relayout();
    }
}

// Takes ownership of entry: it goes onto the current label's undo stack, or is deleted when there
// is no shell, model or current label.
void PushLabelUndo(UTovUndoBase* entry) {
    LabelSheetShell* shell = GetLabelSheetShell();
    CLabelFormData* model = shell ? shell->LabelSheet() : nullptr;
    CLabelBitmap* label = model ? model->GetLabel(shell->CurrentLabel()) : nullptr;
    if (!label) {
        delete entry;
        return;
    }
    label->undo.Push(entry);
}
