// The layer tree: linking, children, planes, attached layers, attributes,
// caches and guides, tree-wide operations and making layers.

#include <cstring>
#include <memory>

#include "engine/layers/tree/change_map.h"
#include "engine/layers/tree/fbitmap.h"

#include "engine/core/transfer_params.h"

namespace VQ {

namespace {

RootRegistries* RegistriesOf(FBitmap* root) { return dynamic_cast<RootRegistries*>(root); }

FBitmap::NBitMaker nbitMaker = nullptr;
BlendModuleFinder blendModuleFinder = nullptr;

// ASCII letters fold; a double-byte character's trail byte compares exactly.
bool NamesEqualNoCase(const char* a, const char* b) {
    // Walks both strings together. A byte in 0x81-0x9F or 0xE0-0xFC starts a two-byte character:
    // that byte and the byte after it must match exactly. Any other byte is compared with a-z
    // folded to A-Z. The names match only when both reach their terminator at the same place, so
    // "Layer" and "LAYER" match, but "Layer" and "Layers" do not.
    for (;;) {
        const unsigned char ca = static_cast<unsigned char>(*a);
        const unsigned char cb = static_cast<unsigned char>(*b);
        const bool lead = (ca >= 0x81 && ca <= 0x9F) || (ca >= 0xE0 && ca <= 0xFC);
        if (lead) {
            if (ca != cb || a[1] != b[1]) return false;
            // The trail bytes already matched, so both strings end right after the lead byte, and
            // the loop stops instead of stepping past the terminator.
            if (!a[1]) return true;
            a += 2;
            b += 2;
            continue;
        }
        const auto fold = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
        if (fold(ca) != fold(cb)) return false;
        // A folded match with a zero byte means both bytes are zero, so both strings end here.
        if (!ca) return true;
        ++a;
        ++b;
    }
}

// Adds the bytes modulo 256; null or empty text gives 0, and "ab" gives 97 + 98 = 195.
// SetBlendMode stores this as the module hash that is handed to the finder with the name.
std::uint8_t ByteSum(const char* text) {
    unsigned sum = 0;
    for (; text && *text; ++text) sum += static_cast<unsigned char>(*text);
    return static_cast<std::uint8_t>(sum);
}

}  // namespace

void SetBlendModuleFinder(BlendModuleFinder finder) { blendModuleFinder = finder; }
BlendModuleFinder GetBlendModuleFinder() { return blendModuleFinder; }

// Returns -1 while no finder is installed or the name is null; otherwise whatever the finder
// answers. GetBlendParams treats any negative answer as no module.
int FindBlendModule(const char* name, std::uint8_t hash) {
    return blendModuleFinder && name ? blendModuleFinder(name, hash) : -1;
}

// Returns the maker it replaces so a caller can put it back; while it is null, CreateNBit makes
// nothing.
FBitmap::NBitMaker FBitmap::SetNBitMaker(NBitMaker maker) {
    NBitMaker previous = nbitMaker;
    nbitMaker = maker;
    return previous;
}

FBitmap::NBitMaker FBitmap::GetNBitMaker() { return nbitMaker; }

// ---- linking -----------------------------------------------------------------

void FBitmap::MarkColorSpaceDirtyUpward() {
    // Sets the flag on this layer and on every ancestor up to the top of the tree.
    for (FBitmap* layer = this; layer; layer = layer->parent) layer->colorSpaceDirty = true;
}

// Sets the parent first, so the registration below runs with this layer's root. It then copies
// this layer's scale, truncated to int, marks colour space dirty from here upward, and relinks
// each of the child's planes with the child as their parent.
void FBitmap::LinkChild(FBitmap* child) {
    if (!child) return;
    child->parent = this;
    RegisterSubtree(child, false);
    child->SetScale(static_cast<int>(scale));
    MarkColorSpaceDirtyUpward();
    const int planes = child->GetPlaneCount();
    for (int i = 0; i < planes; ++i) child->LinkChild(child->GetPlane(i));
}

// Unregisters while the child still hangs under this layer, then marks this layer and its
// ancestors dirty. Only after that is the parent cleared. The child's planes are unlinked from the
// child the same way.
void FBitmap::UnlinkChild(FBitmap* child) {
    if (!child) return;
    RegisterSubtree(child, true);
    MarkColorSpaceDirtyUpward();
    child->parent = nullptr;
    const int planes = child->GetPlaneCount();
    for (int i = 0; i < planes; ++i) child->UnlinkChild(child->GetPlane(i));
}

// Does its work only when this layer has a root. It points the layer at that root, or at none, and
// adds or removes the layer's preview layer and active-child entry in the root's registries.
// Registries are used only when the root casts to RootRegistries. The recursion into the mask,
// companion, planes and children always runs, with this layer's root throughout.
void FBitmap::RegisterSubtree(FBitmap* layer, bool unregister) {
    if (!layer) return;
    if (root) {
        RootRegistries* registries = RegistriesOf(root);
        if (!unregister) {
            layer->SetRoot(root);
            if (registries && layer->previewLayer) registries->AddPreviewLayer(layer->previewLayer);
            if (registries && layer->isActiveChild) registries->AddActiveChild(layer, false);
        } else {
            layer->SetRoot(nullptr);
            if (registries && layer->previewLayer) registries->RemovePreviewLayer(layer->previewLayer);
            // The flag is set again after removal, so a later registration of the same layer, when
            // it is linked again, adds it back to the active children.
            if (layer->isActiveChild) {
                if (registries) registries->RemoveActiveChild(layer);
                // Moving a layer within a document keeps it active.
                layer->isActiveChild = true;
            }
        }
    }
    RegisterSubtree(layer->mask, unregister);
    RegisterSubtree(layer->companion, unregister);
    const int planes = layer->GetPlaneCount();
    for (int i = 0; i < planes; ++i) RegisterSubtree(layer->GetPlane(i), unregister);
    for (FBitmap* child : *layer) RegisterSubtree(child, unregister);
}

// Recurses through children, planes and mask. Along the companion chain it only stores the root
// field, without descending into each companion's own subtree.
void FBitmap::SetRoot(FBitmap* newRoot) {
    root = newRoot;
    for (FBitmap* child : *this)
        if (child) child->SetRoot(newRoot);
    const int planes = GetPlaneCount();
    for (int i = 0; i < planes; ++i)
        if (FBitmap* plane = GetPlane(i)) plane->SetRoot(newRoot);
    if (mask) mask->SetRoot(newRoot);
    for (FBitmap* c = companion; c; c = c->companion) c->root = newRoot;
}

// ---- children ----------------------------------------------------------------

void FBitmap::DropDisplayCache() {
    if (displayCache) displayCache->InvalidateAll(-1);
}

// Null children and the excluded layer are skipped. A true result makes callers invalidate whole
// layers rather than just content.
bool FBitmap::HasVisibleFilterChild(FBitmap* except) {
    for (FBitmap* child : *this)
        if (child && child != except && child->visible && child->IsFilterLayer()) return true;
    return false;
}

namespace {

// Links the child and places it (a negative index appends), then invalidates
// it: wholly when a visible filter child sees everything below it.
int PlaceChild(FBitmap& parent, int index, FBitmap* child) {
    // The filter check runs before the child is added, so the new child itself is never counted as
    // the visible filter that forces a full invalidation.
    parent.LinkChild(child);
    const bool filterBelow = parent.HasVisibleFilterChild(nullptr);
    const int used = index < 0 ? parent.Add(child) : parent.Insert(index, child);
    if (child) {
        if (filterBelow)
            child->InvalidateAll(true);
        else
            child->InvalidateContent(TmpPoint<int>(), true);
    }
    parent.MarkBoundsDirty();
    return used;
}

}  // namespace

// With notify, the parent event carries the index Add chose, and then the child gets its own
// event. The display cache is dropped either way.
int FBitmap::AddChild(FBitmap* child, bool notify) {
    const int used = PlaceChild(*this, -1, child);
    if (notify) {
        NotifyListeners(LayerEventChildAdded, this, child, used);
        if (child) child->NotifyListeners(LayerEventAddedToParent, child, nullptr, 0);
    }
    DropDisplayCache();
    return used;
}

// Neither layer is deleted: the old occupant is only unlinked. Nothing is invalidated or
// announced.
void FBitmap::AdoptCopiedPart(FBitmap*& slot, FBitmap* part) {
    if (slot) UnlinkChild(slot);
    if (part) LinkChild(part);
    slot = part;
}

// Always notifies. Unlike AddChild it does not invalidate the child or look for filter children.
void FBitmap::AdoptCopiedChild(FBitmap* child) {
    LinkChild(child);
    const int used = Add(child);
    MarkBoundsDirty();
    NotifyListeners(LayerEventChildAdded, this, child, used);
    if (child) child->NotifyListeners(LayerEventAddedToParent, child, nullptr, 0);
    DropDisplayCache();
}

int FBitmap::InsertChild(int index, FBitmap* child, bool notify) {
    const int used = PlaceChild(*this, index, child);
    if (notify) {
        // The event carries the requested index, not the index Insert returned.
        NotifyListeners(LayerEventChildInserted, this, child, index);
        if (child) child->NotifyListeners(LayerEventInsertedIntoParent, child, nullptr, 0);
    }
    DropDisplayCache();
    return used;
}

// An index out of range does nothing. The child's content is invalidated while it is still linked,
// so the area it covered is redrawn. Listeners hear "removing" before the unlink and "removed"
// after it. The child is not deleted, and a null entry is tolerated.
void FBitmap::RemoveChild(int index, bool notify) {
    if (index < 0 || index >= Count()) return;
    FBitmap* child = (*this)[index];
    DropDisplayCache();
    if (child) {
        child->InvalidateContent(TmpPoint<int>(), true);
        delete child->parentChangeMap;
        child->parentChangeMap = nullptr;
    }
    if (notify) {
        NotifyListeners(LayerEventChildRemoving, this, child, index);
        if (child) child->NotifyListeners(LayerEventRemovedFromParent, child, nullptr, 0);
    }
    UnlinkChild(child);
    RemoveAt(index);
    MarkBoundsDirty();
    // A visible filter child depends on everything below it, so losing a layer changes the whole
    // result.
    if (HasVisibleFilterChild(nullptr)) InvalidateAll(true);
    if (notify) NotifyListeners(LayerEventChildRemoved, this, child, index);
}

// ---- planes --------------------------------------------------------------------

void FBitmap::ReplacePlane(int index, FBitmap* layer, bool notify) {
    // The old plane is unlinked and loses its plane flag but is not deleted. A null layer leaves
    // the slot empty.
    if (FBitmap* old = GetPlane(index)) {
        UnlinkChild(old);
        old->isPlane = false;
    }
    SetPlane(index, layer);
    if (layer) {
        LinkChild(layer);
        layer->isPlane = true;
    }
    if (notify) NotifyListeners(LayerEventPlaneReplaced, this, layer, index);
}

bool FBitmap::IsPlaneOfParent(int* index) {
    if (!parent) return false;
    const int planes = parent->GetPlaneCount();
    for (int i = 0; i < planes; ++i)
        if (parent->GetPlane(i) == this) {
            // The out index is written only when the layer is found.
            if (index) *index = i;
            return true;
        }
    return false;
}

// ---- attached layers -------------------------------------------------------------

void FBitmap::SetMaskLayer(FBitmap* newMask, bool notify) {
    // Invalidates once with the old mask and once with the new one, so both areas are redrawn. The
    // old mask is unlinked, not deleted.
    InvalidateContent(TmpPoint<int>(), true);
    if (mask) UnlinkChild(mask);
    if (newMask) LinkChild(newMask);
    mask = newMask;
    InvalidateContent(TmpPoint<int>(), true);
    if (notify) NotifyListeners(LayerEventMask, this, newMask, 0);
}

void FBitmap::SetCompanion(FBitmap* newCompanion, bool notify) {
    InvalidateContent(TmpPoint<int>(), true);
    if (companion) UnlinkChild(companion);
    if (newCompanion) LinkChild(newCompanion);
    companion = newCompanion;
    InvalidateContent(TmpPoint<int>(), true);
    if (notify) NotifyListeners(LayerEventCompanion, this, newCompanion, 0);
}

// The layer must be non-null; bounds come from its own content, in its own coordinates.
void FBitmap::InvalidatePreviewArea(FBitmap* layer) {
    TmpRect<int> r;
    layer->FindContentBounds(r, 0);
    layer->InvalidateRect(r, true);
}

void FBitmap::AddToRootPreviews(FBitmap* layer) {
    if (RootRegistries* registries = root ? RegistriesOf(root) : nullptr) registries->AddPreviewLayer(layer);
}

void FBitmap::RemoveFromRootPreviews(FBitmap* layer) {
    if (RootRegistries* registries = root ? RegistriesOf(root) : nullptr) registries->RemovePreviewLayer(layer);
}

void FBitmap::SetPreviewLayer(FBitmap* layer) {
    // The old preview is invalidated while it is still linked, so its area is reached, then it
    // leaves the root's previews. It is not deleted here; DropPreviewLayer deletes it.
    if (previewLayer) {
        InvalidatePreviewArea(previewLayer);
        UnlinkChild(previewLayer);
        RemoveFromRootPreviews(previewLayer);
    }
    previewLayer = layer;
    if (layer) {
        // Linked before invalidating so the new preview's area is reached through this layer. It
        // is added to the root's previews separately, because linking registers only a linked
        // layer's own preview, not the layer itself.
        LinkChild(layer);
        InvalidatePreviewArea(layer);
        AddToRootPreviews(layer);
    }
}

void FBitmap::ResetMask(std::uint16_t value, int bits) {
    FBitmap* old = mask;
    // Detaching goes through SetMaskLayer so listeners hear of it before the old mask is deleted.
    SetMaskLayer(nullptr, true);
    delete old;
    // The fresh mask has this layer's size and flags. When CreateNBit yields null (no maker, or
    // bits not 1, 8 or 16, so bits 0 fails because no model layer is given), the layer is left
    // with no mask.
    if (FBitmap* fresh = CreateNBit(width, height, flags, bits, nullptr)) {
        ChannelValues v;
        v.Add(value);
        fresh->Fill(v, true);
        SetMaskLayer(fresh, true);
    }
}

void FBitmap::ResetCompanion(std::uint16_t value, int bits) {
    FBitmap* old = companion;
    SetCompanion(nullptr, true);
    delete old;
    if (FBitmap* fresh = CreateNBit(width, height, flags, bits, nullptr)) {
        ChannelValues v;
        v.Add(value);
        fresh->Fill(v, true);
        SetCompanion(fresh, true);
    }
}

void FBitmap::ResetPreviewLayer(std::uint16_t value, int bits) {
    DropPreviewLayer();
    if (FBitmap* fresh = CreateNBit(width, height, flags, bits, nullptr)) {
        ChannelValues v;
        v.Add(value);
        fresh->Fill(v, true);
        SetPreviewLayer(fresh);
    }
}

void FBitmap::DropPreviewLayer() {
    FBitmap* old = previewLayer;
    SetPreviewLayer(nullptr);
    delete old;
}

bool FBitmap::IsParentPreview() const { return parent && parent->previewLayer == this; }

// ---- size, position, attributes -----------------------------------------------------

void FBitmap::SetSize(int newWidth, int newHeight) {
    // Same size returns early. Otherwise caches are refitted and the display cache and both change
    // maps are deleted; listeners hear of the size before selection caches are rebuilt.
    if (newWidth == width && newHeight == height) return;
    width = newWidth;
    height = newHeight;
    MarkBoundsDirty();
    for (Cache* cache : caches) cache->FitToLayer();
    delete displayCache;
    displayCache = nullptr;
    delete ownChangeMap;
    ownChangeMap = nullptr;
    delete parentChangeMap;
    parentChangeMap = nullptr;
    NotifyListeners(LayerEventSize, this, nullptr, 0);
    RebuildSelectionCaches();
}

void FBitmap::SetOffset(TmpPoint<int> p, bool invalidate) {
    if (p == offset) return;
    // Invalidates the area at the old offset before moving and the new area after. Without
    // invalidate the offset is only stored.
    if (invalidate) InvalidateForMove();
    offset = p;
    if (invalidate) {
        MarkBoundsDirty();
        InvalidateForMove();
    }
}

void FBitmap::InvalidateForMove() {
    // A root selection mask invalidates its content bounds, shifted by its offset into the
    // parent's coordinates, deep in the parent; empty bounds invalidate nothing.
    if (IsRootSelectionMask()) {
        TmpRect<int> r;
        FindContentBounds(r, 0);
        if (!r.IsValid()) return;
        r.Offset(offset);
        parent->InvalidateRectDeep(r, true);
        return;
    }
    InvalidateContent(TmpPoint<int>(), true);
}

void FBitmap::SetVisibleEx(bool v, bool update) {
    if (v == visible) return;
    // Hiding invalidates before the flag changes, while the layer still draws; showing invalidates
    // after. Without update only the flag changes and no event is sent.
    if (update) {
        MarkColorSpaceDirtyUpward();
        if (parent && parent->HasVisibleFilterChild(this)) {
            // Whatever lies below a filter changes with this layer.
            if (!v) InvalidateAll(true);
            visible = v;
            MarkBoundsDirty();
            if (v) InvalidateAll(true);
            NotifyListeners(LayerEventVisible, this, nullptr, 0);
            return;
        }
        if (!v) InvalidateContent(TmpPoint<int>(), true);
        visible = v;
        MarkBoundsDirty();
        if (v) InvalidateContent(TmpPoint<int>(), true);
        NotifyListeners(LayerEventVisible, this, nullptr, 0);
    } else {
        visible = v;
    }
    if (vectorModel) {
        vectorModel->UpdateViews();
        vectorModel->Invalidate();
    }
}

void FBitmap::SetEditable(bool e) {
    if (e == editable) return;
    editable = e;
    NotifyListeners(LayerEventEditable, this, nullptr, 0);
    if (vectorModel) vectorModel->SetEditable(e);
}

void FBitmap::SetOpacity(std::uint16_t value, bool update) {
    if (value == opacity) return;
    // Only a nonzero opacity draws anything, so 0 to 128 invalidates once, after the change, and
    // 128 to 0 once, before it.
    if (update && opacity != 0) InvalidateContent(TmpPoint<int>(), true);
    opacity = value;
    if (update && value != 0) InvalidateContent(TmpPoint<int>(), true);
    if (update) NotifyListeners(LayerEventOpacity, this, nullptr, 0);
}

void FBitmap::SetName(const char* text) {
    // The comparison ignores case, so renaming "layer" to "Layer" keeps the old text and sends no
    // event; null text is compared as empty.
    if (NamesEqualNoCase(name.Text(), text ? text : "")) return;
    name.Assign(text);
    NotifyListeners(LayerEventName, this, nullptr, 0);
}

void FBitmap::SetBlendMode(int type, const char* moduleName) {
    const char* given = moduleName ? moduleName : "";
    // Only type 4096 also compares module names. For any other unchanged type the call returns,
    // even if the module name differs, and the new name is not stored.
    if (type == blendType && (type != 4096 || std::strcmp(given, blendModuleName.Text()) == 0)) return;
    InvalidateContent(TmpPoint<int>(), true);
    blendType = type;
    blendModuleName.Assign(moduleName);
    blendModuleHash = ByteSum(moduleName);
    InvalidateContent(TmpPoint<int>(), true);
    NotifyListeners(LayerEventBlendMode, this, nullptr, 0);
}

int FBitmap::FindOwnBlendModule() { return FindBlendModule(blendModuleName.Text(), blendModuleHash); }

void FBitmap::GetBlendParams(TransferParams& out) {
    // Type 4096 with a found module passes the module index, its data block and the parent's size
    // (0 by 0 without a parent). When the module is not found it falls back to type 1; other types
    // pass through with module -1.
    const int module = blendType == 4096 ? FindOwnBlendModule() : -1;
    if (module >= 0) {
        out = TransferParams(4096, module, reinterpret_cast<std::intptr_t>(blendModuleData.Data()),
                             static_cast<std::int32_t>(blendModuleData.ByteSize()), parent ? parent->width : 0,
                             parent ? parent->height : 0);
        return;
    }
    out = TransferParams(blendType == 4096 ? 1 : blendType, -1, 0, 0, 0, 0);
}

void FBitmap::SetScale(int value) {
    // Pushed down recursively to children, planes, companion and mask, and to each of their vector
    // models; OnScaleChanged runs last.
    scale = static_cast<float>(value);
    const auto pass = [this](FBitmap* layer) {
        if (!layer) return;
        layer->SetScale(static_cast<int>(scale));
        if (layer->vectorModel) layer->vectorModel->SetScale(scale);
    };
    for (FBitmap* child : *this) pass(child);
    const int planes = GetPlaneCount();
    for (int i = 0; i < planes; ++i) pass(GetPlane(i));
    pass(companion);
    pass(mask);
    OnScaleChanged(value);
}

// ---- geometry ----------------------------------------------------------------------------

TmpPoint<int>& FBitmap::GetAbsoluteOffset(TmpPoint<int>& out, bool excludeSelf, FBitmap* stopAt) {
    // Adds ancestor offsets up to but not including stopAt, or to the top when it is null. For
    // example, self (2,3), parent (10,0) and grandparent (5,5) give (17,8), or (15,5) with
    // excludeSelf.
    out = excludeSelf ? TmpPoint<int>() : offset;
    for (FBitmap* layer = parent; layer && layer != stopAt; layer = layer->parent) out += layer->offset;
    return out;
}

void FBitmap::GetBounds(TmpRect<int>& out) {
    // A bounded layer reports inclusive corners, so 100 by 50 gives (0,0)-(99,49). An unbounded
    // one reports the union of its visible children's bounds, each shifted by its offset, cached
    // until marked dirty.
    if (!unbounded) {
        out = TmpRect<int>(0, 0, width - 1, height - 1);
        return;
    }
    if (boundsDirty) {
        boundsCache = TmpRect<int>();
        for (FBitmap* child : *this) {
            if (!child || !child->visible) continue;
            TmpRect<int> r;
            child->GetBounds(r);
            r.Offset(child->offset);  // an empty child still reaches its origin
            boundsCache.Union(r.Normalized());
        }
        boundsDirty = false;
    }
    out = boundsCache;
}

void FBitmap::MarkBoundsDirty() {
    // The walk stops at the first bounded ancestor, since a bounded layer's bounds come from its
    // size alone.
    if (unbounded) boundsDirty = true;
    for (FBitmap* layer = parent; layer && layer->unbounded; layer = layer->parent) layer->boundsDirty = true;
}

bool FBitmap::FindInActiveChildren() {
    RootRegistries* registries = root ? RegistriesOf(root) : nullptr;
    // False when there is no root or the root has no registries.
    return registries && registries->HasActiveChild(this);
}

// ---- caches and guides -------------------------------------------------------------------------

int FBitmap::AddCache(Cache* cache, bool notify) {
    // A cache already present returns -1 and sends no event.
    if (caches.Find(cache) >= 0) return -1;
    const int index = caches.Add(cache);
    if (notify) NotifyListeners(LayerEventCacheAdded, this, cache, 0);
    return index;
}

bool FBitmap::RemoveCache(Cache* cache, bool deleteIt, bool notify) {
    const int index = caches.Find(cache);
    if (index < 0) return false;
    caches.RemoveAt(index);
    // Listeners are told before the cache is deleted, while the pointer is still live.
    if (notify) NotifyListeners(LayerEventCacheRemoved, this, cache, 0);
    if (deleteIt) delete cache;
    return true;
}

void FBitmap::AddGuides(GuideRow& list, int row, bool notify) {
    // A negative row is ignored. Empty rows are added up to the one asked for, so row 2 on a layer
    // with none makes three rows.
    if (row < 0) return;
    while (guideRows.Count() <= row) guideRows.Add(new GuideRow);
    if (notify)
        for (Cache* cache : caches) cache->AddOutlines(&list);
    GuideRow* target = guideRows[row];
    for (Guide* guide : list) target->Add(guide);
    list.Free();
}

int FBitmap::ClearGuides(int row, bool notify) {
    // Returns how many guides were deleted, 0 for a missing row. Caches get each outline before
    // deletion, and the row stays, empty.
    GuideRow* target = GetGuideRow(row);
    if (!target) return 0;
    if (notify)
        for (Guide* guide : *target)
            for (Cache* cache : caches) cache->AddOutline(guide);
    const int count = target->Count();
    for (Guide* guide : *target) delete guide;
    target->RemoveAll();
    return count;
}

FBitmap::GuideRow* FBitmap::GetGuideRow(int row) {
    return row >= 0 && row < guideRows.Count() ? guideRows[row] : nullptr;
}

// ---- tree-wide operations ------------------------------------------------------------------------

void FBitmap::OptimizeTree() {
    // Order is this layer, then companion, mask, planes and children; CompressTree follows the
    // same order.
    Optimize();
    if (companion) companion->OptimizeTree();
    if (mask) mask->OptimizeTree();
    const int planes = GetPlaneCount();
    for (int i = 0; i < planes; ++i)
        if (FBitmap* plane = GetPlane(i)) plane->OptimizeTree();
    for (FBitmap* child : *this)
        if (child) child->OptimizeTree();
}

void FBitmap::CompressTree() {
    Compress();
    if (companion) companion->CompressTree();
    if (mask) mask->CompressTree();
    const int planes = GetPlaneCount();
    for (int i = 0; i < planes; ++i)
        if (FBitmap* plane = GetPlane(i)) plane->CompressTree();
    for (FBitmap* child : *this)
        if (child) child->CompressTree();
}

// The first argument is only passed on. Recursion reaches children but not planes, mask or
// companion.
void FBitmap::MarkColorSpaceDirty(bool ignored, bool recurse) {
    colorSpaceDirty = true;
    if (!recurse) return;
    for (FBitmap* child : *this)
        if (child) child->MarkColorSpaceDirty(ignored, true);
}

Palette* FBitmap::FindPalette() {
    // Only indexed or group layers are asked for a palette. The walk ends after a root-kind layer
    // even if it has a parent.
    for (FBitmap* layer = this; layer; layer = layer->parent) {
        Palette* palette = nullptr;
        if (layer->IsIndex() || layer->IsGroup()) palette = layer->colorSpace.GetPalette();
        if (palette) return palette;
        if (layer->GetKind() == LayerKindRoot) break;
    }
    return nullptr;
}

void FBitmap::SwapContent(FBitmap* other, bool invalidate) {
    ExchangeContent(other, invalidate);
    if (vectorModel) vectorModel->MarkChanged();
}

// ---- making layers ---------------------------------------------------------------------------------

FBitmap* FBitmap::CreateNBit(int w, int h, std::uint8_t f, int bits, FBitmap* like) {
    // Bits 0 with a model layer takes its depth: 1-bit gives 1, 16-bit gives 16, anything else 8.
    // Other depths and a missing maker give null.
    if (bits == 0 && like) {
        const int kind = like->GetKind();
        bits = kind == LayerKind1Bit ? 1 : kind == LayerKind16Bit ? 16 : 8;
    }
    if (bits != 1 && bits != 8 && bits != 16) return nullptr;
    return nbitMaker ? nbitMaker(w, h, f, bits) : nullptr;
}

FBitmap* FBitmap::CreateEmptyLike(int w, int h, std::uint8_t f, bool withMask) {
    // The unique_ptr owns the new layer until it is released on return. A null mask from
    // CreateEmpty leaves the copy without a mask.
    std::unique_ptr<FBitmap> fresh(CreateEmpty(w, h, f));
    if (!fresh) return nullptr;
    if (withMask && mask) {
        std::unique_ptr<FBitmap> freshMask(mask->CreateEmpty(w, h, f));
        fresh->SetMaskLayer(freshMask.release(), true);
    }
    fresh->ink = ink;
    fresh->colorSpaceDirty = true;
    fresh->InvalidateAll(true);
    return fresh.release();
}

FBitmap* FBitmap::Duplicate(bool withMask) {
    std::unique_ptr<FBitmap> copy(CreateEmptyLike(width, height, flags, withMask));
    if (!copy) return nullptr;
    // Mask content is copied only when both masks exist. The offset is then set with invalidation,
    // so the copy's area at its new place is redrawn.
    copy->CopyContentFrom(this);
    if (withMask && mask && copy->mask) copy->mask->CopyContentFrom(mask);
    copy->SetOffset(offset, true);
    return copy.release();
}

}  // namespace VQ
