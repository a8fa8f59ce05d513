/*
 * Shell helpers over a label's bitmap tree: loading it from a user file, fitting it to a pixel
 * box, filling text fields and stripping numbered fields and barcodes. In this code, child 2 of
 * the tree is the shapes vector layer and child 3 the texts layer. FitBitmapToBox keeps each
 * edit's undo so a failure part-way rolls the whole fit back. RemoveUnsupportedObjects raises a
 * file-wide flag whenever it empties a layer; that flag stays set until ClearRemovedObjectsFlag.
 */
#include "document/shell_helpers.h"

#include <cstring>
#include <memory>
#include <vector>

#include "document/label_info.h"
#include "document/label_vector_model.h"
#include "document/safe_save.h"
#include "engine/layers/geometry/document_operations.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_unit.h"

namespace {

using VQ::FStroke::Base;
using VQ::FStroke::Basis;
using VQ::FStroke::Unit;

// Set only by the two DeactivateAll branches in RemoveUnsupportedObjects; DeleteUnitsWhere leaves
// it alone.
bool gRemovedObjects = false;

constexpr int kShellOptionVersion = 2;
constexpr int kShellOptionModes = -1;

// Gives every text unit of that name the text, laid out again as a text the
// user typed there (the same engine step the insert commands take); the
// step is not undoable by itself.
void ApplyText(Basis& layer, const char* key, const VQ::String& text, std::uint8_t* japaneseFont) {
    // ApplyText only ever raises *japaneseFont to 1, so the caller must reset it first.
    bool substituted = false;
    // The returned object is deleted at once, so this step leaves no undo behind.
    delete layer.SetUnitAttributes(key, text.Text(), nullptr, false, true, &substituted, false);
    if (substituted && japaneseFont) *japaneseFont = 1;
}

bool IsBarcode(Unit* unit) {
    // The unit is a barcode when any slot holds a bitmap attribute whose name is longer than six
    // characters and starts with one of the two prefixes.
    for (int slot = 0; slot < VQ::FStroke::kUnitAttributeSlots; ++slot) {
        VQ::FStroke::Attr* a = unit->GetAttribute(slot);
        if (!a || a->Kind() != VQ::FStroke::KindAttrBitmap || !a->name) continue;
        if (std::strlen(a->name) > 6 && (std::strncmp(a->name, "VQBC01", 6) == 0 || std::strncmp(a->name, "VQBC02", 6) == 0))
            return true;
    }
    return false;
}

// Takes the unit out of its layer with its links and deletes it; its points
// and attributes stay in the layer.
void DeleteUnit(Basis& layer, Unit* unit) {
    delete layer.Deactivate(unit, false);
    // Drops the unit from each point's referrers, so no point keeps a pointer to the freed unit.
    for (int i = 0; i < unit->PointCount(); ++i)
        if (VQ::FStroke::Pt* p = unit->GetPoint(i)) p->RemoveReferrer(unit);
    for (int slot = 0; slot < VQ::FStroke::kUnitAttributeSlots; ++slot)
        if (VQ::FStroke::Attr* a = unit->GetAttribute(slot)) a->RemoveHolder(unit);
    // Splices the unit out of its path chain. A neighbour whose other link was the unit itself
    // gets null, so it never points at freed memory.
    if (unit->pathPrev && unit->pathPrev->pathNext == unit) unit->pathPrev->pathNext = unit->pathNext != unit ? unit->pathNext : nullptr;
    if (unit->pathNext && unit->pathNext->pathPrev == unit) unit->pathNext->pathPrev = unit->pathPrev != unit ? unit->pathPrev : nullptr;
    unit->Unlink(nullptr);
    delete unit;
}

template <class Test>
int DeleteUnitsWhere(Basis& layer, Test test) {
    // The doomed units are collected first, because deleting during the First/After walk would
    // leave the walk on a freed unit.
    VQ::FStroke::BaseList doomed{0, 16};
    for (Base* b = layer.First(); b; b = layer.After(b))
        if (b->IsUnit() && test(static_cast<Unit*>(b))) doomed.Add(b);
    for (Base* b : doomed) DeleteUnit(layer, static_cast<Unit*>(b));
    // The layer is only invalidated when something was removed.
    if (doomed.Count() > 0) layer.Invalidate(true);
    return doomed.Count();
}

bool NamedField(Unit* unit) {
    return unit->name && (std::strcmp(unit->name, "-number") == 0 || std::strcmp(unit->name, "-insField") == 0);
}

}  // namespace

// loadFlags is ignored, and the result stays null unless the read callback runs and LoadVqf
// returns a tree.
VQ::FBitmap* LoadEngineBitmapFile(const std::string& systemPath, int /*loadFlags*/) {
    VQ::FBitmap* tree = nullptr;
    ReadUserFile(systemPath, [&](VQ::ARCBase& archive) {
        tree = VQ::FBitmap::LoadVqf(archive, false, nullptr, nullptr, nullptr, 0, kShellOptionVersion,
                                    kShellOptionModes);
    });
    return tree;
}

VQ::FBitmapRoot* FitBitmapToBox(VQ::FBitmapRoot* tree, const VQ::TmpPoint<int>* box, const VQ::TmpRect<int>* crop,
                                int quarterTurns, bool flag1, bool flag2, VQ::Err* error) {
    if (!tree) return nullptr;
    // A box with a side of 0 or less leaves the tree as it is and still returns it.
    if (box && (box->x <= 0 || box->y <= 0)) return tree;
    // Each step is kept until the whole fit is done, so that one failing
    // part-way puts back what the steps before it did.
    std::vector<std::unique_ptr<VQ::FBitmap::UndoAry>> done;
    done.reserve(4);
    bool failed = false;
    // Once a step has failed, later steps are skipped. A null result counts as ErrNoMemory, and a
    // thrown Err is kept in *error.
    const auto step = [&](auto operation) {
        if (failed) return;
        try {
            std::unique_ptr<VQ::FBitmap::UndoAry> made(operation());
            failed = !made;
            if (made) done.push_back(std::move(made));
            if (failed && error) *error = VQ::ErrNoMemory;
        } catch (const VQ::Err& e) {
            failed = true;
            if (error) *error = e;
        }
    };
    if (crop) {
        const int width = crop->x2 - crop->x1;
        const int height = crop->y2 - crop->y1;
        // An empty crop returns before any step runs, so there is nothing to undo.
        if (width < 1 || height < 1) return tree;
        // The canvas is resized to the crop, with an offset of -x1,-y1 that moves the crop's
        // corner to 0,0.
        if (width != tree->width || height != tree->height)
            step([&] { return VQ::ChangeCanvas(tree, width, height, {-crop->x1, -crop->y1}, true, true, true, nullptr); });
    }
    if (quarterTurns != 0) step([&] { return VQ::RotateDocument(tree, quarterTurns, true, true, true, nullptr); });
    if (box && !failed && (tree->width != box->x || tree->height != box->y)) {
        step([&] {
            // 0.0001 is added to each factor so that rounding down does not land one pixel short;
            // for example, 300 to 600 pixels uses 2.0001. A second, exact scale only runs if the
            // size still differs.
            return VQ::ScaleDocument(tree, static_cast<float>(box->x) / tree->width + 0.0001f,
                                     static_cast<float>(box->y) / tree->height + 0.0001f, true, true, true, nullptr, 0,
                                     flag1, flag2);
        });
        if (!failed && (tree->width != box->x || tree->height != box->y))
            step([&] {
                return VQ::ScaleDocument(tree, static_cast<float>(box->x) / tree->width,
                                         static_cast<float>(box->y) / tree->height, true, true, true, nullptr, 0, flag1,
                                         flag2);
            });
    }
    if (!failed) return tree;
    // Undone newest first, so each undo meets the state its own step left. The tree is restored
    // and null is returned.
    for (auto it = done.rbegin(); it != done.rend(); ++it) (*it)->Undo(true);
    return nullptr;
}

bool ApplyLabelInfoText(VQ::FBitmap* tree, std::uint8_t* japaneseFont, const CLabelInfoData* label,
                        const CSystemInfoData* system) {
    // Needs at least four children, since child 3 holds the text units.
    if (!tree || (!label && !system) || tree->GetChildCount() <= 3) return false;
    Basis* texts = VectorContent(tree->GetChild(3));
    if (!texts) return false;
    if (japaneseFont) *japaneseFont = 0;
    if (label) {
        // A record of field keys supplies the unit name for text i.
        CLabelInfoData keys;
        keys.SetFieldKeys();
        for (int i = 0; i < kLabelTextCount; ++i) ApplyText(*texts, keys.Text(i).Text(), label->Text(i), japaneseFont);
    }
    if (system) {
        // Each field as the user's record holds it: a field never filled in
        // still holds its caption, which the user sees and types over.
        CSystemInfoData keys;
        keys.SetFieldKeys();
        for (int i = 0; i < kSystemTextCount; ++i) ApplyText(*texts, keys.Text(i).Text(), system->Text(i), japaneseFont);
    }
    return true;
}

bool RemoveUnsupportedObjects(VQ::FBitmap* tree) {
    if (!tree || tree->GetChildCount() < 4) return false;
    Basis* shapes = VectorContent(tree->GetChild(2));
    Basis* texts = VectorContent(tree->GetChild(3));
    if (!shapes || !texts) return false;
    VQ::FStroke::BaseList found{0, 16};
    // "-insField" is only searched when no "-number" unit exists. Either match deactivates the
    // whole texts layer.
    texts->FindUnits(found, "-number");
    if (found.Count() == 0) texts->FindUnits(found, "-insField");
    if (found.Count() > 0) {
        delete texts->DeactivateAll(false);
        gRemovedObjects = true;
    }
    bool barcode = false;
    // Stops at the first barcode unit found among the shapes.
    for (Base* b = shapes->First(); b && !barcode; b = shapes->After(b))
        barcode = b->IsUnit() && IsBarcode(static_cast<Unit*>(b));
    if (barcode) {
        delete shapes->DeactivateAll(false);
        gRemovedObjects = true;
    }
    // Then each remaining matching unit is deleted one by one from either layer.
    DeleteUnitsWhere(*texts, NamedField);
    DeleteUnitsWhere(*shapes, IsBarcode);
    return true;
}

bool RemovedObjectsFlag() { return gRemovedObjects; }

void ClearRemovedObjectsFlag() { gRemovedObjects = false; }
