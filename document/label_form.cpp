/*
 * Builds label outlines from vector shapes read from numbered files in the program's env folder.
 * The constructor loads them into a table of entries, and each entry owns one shape and its box
 * size. GetOutline draws an entry's shape into a new grey RGB layer, scaled to the requested
 * extent, then turned by quarter turns and mirrored by the label's code. It keeps one copy per
 * entry for filled pictures and one for outlined pictures, and reuses it when a request matches.
 * MakeShape and MakeShape2 return turned, scaled vector copies instead, and the free forwarders
 * reach the store through the label sheet shell.
 */
#include "document/label_form.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "document/label_sheet_shell.h"
#include "document/label_vector_model.h"
#include "document/sheet_records.h"
#include "document/shell_helpers.h"
#include "document/user_folders.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/pen_stroker.h"

namespace {

using VQ::FStroke::Basis;

// Codes 1 to 4, negative for the mirrored forms; anything else is upright.
int TurnCode(const LabelRect* rect) {
    // A null rect counts as upright. For example, -3 passes through and is read as mirrored with
    // two quarter turns, while 0 or 7 become 1.
    const int code = rect ? rect->shapeCode2 : 1;
    return code == 0 || code > 4 || code < -4 ? 1 : code;
}

// Resetting the pointer makes the next cache check see no picture, and a later clear or the
// destructor does not delete the bitmap again.
void ClearCache(CLabelForm::CLabelFormData::Cache& cache) {
    delete cache.bitmap;
    cache.bitmap = nullptr;
}

// All three channels get the same level, so the colour is grey; the layers start at 0xFFFF for the
// background.
VQ::ChannelValues Grey(std::uint16_t value) {
    VQ::ChannelValues v;
    v.Fill(3, value);
    return v;
}

constexpr float kOutlineWidth = 0.5f;
constexpr std::int32_t kOutlinePenValue = 25;

// The outline is a pen stroke once the tool library has installed its pen.
// Without one (the outline generator, tool-free builds and tests) thin
// bands along the flattened outline still show the label's edge.
void StrokeOutline(Basis& shape, VQ::FBitmap* layer, std::uint16_t value) {
    if (VQ::InstalledPenStroker()) {
        shape.StrokeWithColor(layer, VQ::WRGBColor(value, value, value), kOutlineWidth, kOutlinePenValue, true);
        return;
    }
    // Each edge of each flattened path becomes a rectangle kOutlineWidth wide, centred on the
    // edge.
    VQ::TmpPolyPolygon<float> polygons(8, 8);
    shape.FlattenUnitShapes(polygons, true, true);
    const float half = kOutlineWidth / 2;
    for (const VQ::TmpPolygon<float>& path : polygons) {
        // The modulo joins the last point back to the first, so the path is closed.
        for (int i = 0; i < path.Count(); ++i) {
            const VQ::TmpPoint<float> a = path[i];
            const VQ::TmpPoint<float> b = path[(i + 1) % path.Count()];
            const float dx = b.x - a.x, dy = b.y - a.y;
            const float length = std::sqrt(dx * dx + dy * dy);
            // Zero-length edges have no direction and would divide by zero. The negated comparison
            // also skips a NaN length.
            if (!(length > 0)) continue;
            // This is the unit normal scaled to half the width. An edge from (0,0) to (10,0) gives
            // dx 10 and dy 0, so (nx, ny) = (0, 0.25) and the band spans y -0.25 to 0.25.
            const float nx = -dy / length * half, ny = dx / length * half;
            VQ::TmpPolygon<float> band(4, 4);
            band.Add({a.x + nx, a.y + ny});
            band.Add({b.x + nx, b.y + ny});
            band.Add({b.x - nx, b.y - ny});
            band.Add({a.x - nx, a.y - ny});
            layer->FillPolygon(band, Grey(value), 0xFFFF, true, 1);
        }
    }
}

}  // namespace

std::int32_t ClipOutlineIndex(const LabelRect& rect) {
    constexpr std::int32_t kEllipseOutline = 2, kBarrelOutline = 22;
    // Only the low byte of shape picks the case, so round and oval discs get the ellipse whatever
    // their shapeIndex.
    switch (rect.shape & 0xFF) {
        case 0:           // CD
        case kShapeOval:  // oval, CD-OVAL
        case 5:           // CD-8cm
            return kEllipseOutline;
        case kShapeBarrel: return kBarrelOutline;
        default: return rect.shapeIndex;
    }
}

std::string LabelFormFilePath(int index) {
    char name[32];
    // Indexes below kMaxLabelFormFiles give at most "LabelFormat49.INI", which fits well inside
    // the 32 chars.
    std::snprintf(name, sizeof name, "LabelFormat%d.INI", index);
    return GetProgramFolder() + "env\\" + name;
}

// The entry owns its shape and both cached bitmaps.
CLabelForm::CLabelFormData::~CLabelFormData() {
    delete shape;
    ClearCache(filled);
    ClearCache(outline);
}

CLabelForm::CLabelForm() {
    // Loading runs from file 0 upward. The first file that fails to load, is not an FBitmapRoot,
    // has no vector layer or a non-positive size, or whose first vector layer is not a Basis ends
    // the loop. Later files are then never read, and each table index matches its file number.
    for (int n = 0; n < kMaxLabelFormFiles; ++n) {
        std::unique_ptr<VQ::FBitmap> tree(LoadEngineBitmapFile(LabelFormFilePath(n), 0));
        auto* root = dynamic_cast<VQ::FBitmapRoot*>(tree.get());
        if (!root || root->VectorLayers().Count() == 0 || root->width < 1 || root->height < 1) break;
        auto* shape = dynamic_cast<Basis*>(root->VectorLayers()[0]);
        if (!shape) break;
        // The shape is taken out of the root before the unique_ptr frees the tree at the end of
        // this pass; from here the entry's destructor deletes it.
        root->RemoveVectorLayer(0);
        table_.Add(new CLabelFormData(shape, root->width, root->height));
    }
}

CLabelForm::~CLabelForm() { table_.DeleteAll(); }

VQ::FBitmap* CLabelForm::GetOutline(const OutlineRequest& r) {
    if (table_.Count() == 0 || !r.rect) return nullptr;
    if (r.outWidth < 1 || r.outHeight < 1 || r.extentWidth < 1 || r.extentHeight < 1) return nullptr;
    // An out-of-range shapeIndex falls back to entry 0.
    CLabelFormData* entry = Entry(r.rect->shapeIndex);
    if (!entry) entry = table_[0];
    const int code = TurnCode(r.rect);
    const bool mirrored = code < 0;
    const int turns = std::abs(code) - 1;
    const std::uint16_t value = static_cast<std::uint16_t>(r.value & 0xFFFF);
    // Each entry has one slot per kind. A request that differs in any key field redraws the
    // picture and replaces that slot.
    CLabelFormData::Cache& cache = r.filled ? entry->filled : entry->outline;
    // A hit returns a duplicate, so every caller owns its result and the cache keeps its own copy.
    // Extents are compared minus one, as they are stored below.
    if (cache.bitmap && cache.rotation == std::abs(code) - 1 && cache.x == r.x && cache.y == r.y &&
        cache.extentWidth == r.extentWidth - 1 && cache.extentHeight == r.extentHeight - 1 && cache.value == value &&
        cache.mirrored == mirrored)
        return cache.bitmap->Duplicate(true);

    // Odd turn counts draw in the swapped size, so the rotation below yields the asked outWidth x
    // outHeight. For example, code 2 with 60x40 draws 40x60, and one turn gives 60x40.
    const bool across = (turns & 1) != 0;
    const int width = across ? r.outHeight : r.outWidth;
    const int height = across ? r.outWidth : r.outHeight;
    const int extentWidth = across ? r.extentHeight : r.extentWidth;
    const int extentHeight = across ? r.extentWidth : r.extentHeight;
    std::unique_ptr<VQ::FBitmap> layer(VQ::NewRGBLayer(width, height, false, false, 8));
    if (!layer) VQ::VQGlobal::Throw(VQ::ErrNoMemory);
    layer->Fill(Grey(0xFFFF), true);

    std::unique_ptr<Basis> shape(entry->shape->Clone());
    // Centred, then scaled about the layer's centre.
    const float d = static_cast<float>(entry->width / width);
    const float sx = (extentWidth - 1) / (entry->width + d);
    const float sy = (extentHeight - 1) / (entry->height + d);
    const float cx = width / 2.0f, cy = height / 2.0f;
    const float ox = (width - entry->width) / 2.0f, oy = (height - entry->height) / 2.0f;
    // The offsets equal (o - c)·s + c, which folds centring by (ox, oy) and then scaling by (sx,
    // sy) about (cx, cy) into one map.
    MapShapePoints(*shape, sx, sy, (ox - cx) * sx + cx, (oy - cy) * sy + cy);
    // Filled pictures get the value inside with a black edge drawn on top. Outlines get only the
    // edge, in the value, on white.
    if (r.filled) {
        shape->FillWithColor(layer.get(), VQ::WRGBColor(value, value, value), true);
        StrokeOutline(*shape, layer.get(), 0);
    } else {
        StrokeOutline(*shape, layer.get(), value);
    }
    if (turns != 0) {
        std::unique_ptr<VQ::FBitmap> turned(layer->RotateQuarterTiles(turns, true));
        if (!turned) VQ::VQGlobal::Throw(VQ::ErrNoMemory);
        layer = std::move(turned);
    }
    // The flip comes after the turn, so negative codes are first turned by |code| - 1 and then
    // flipped.
    if (mirrored) layer->Flip(true, false, true, true);

    // The cache gets a duplicate and the caller gets the drawn layer itself, so the two never
    // share a bitmap.
    ClearCache(cache);
    cache.bitmap = layer->Duplicate(true);
    cache.rotation = turns;
    cache.x = r.x;
    cache.y = r.y;
    cache.extentWidth = r.extentWidth - 1;
    cache.extentHeight = r.extentHeight - 1;
    cache.value = value;
    cache.mirrored = mirrored;
    return layer.release();
}

Basis* CLabelForm::TurnedCopy(const CLabelFormData& entry, int code, float& width, float& height) const {
    Basis* copy = entry.shape->Clone();
    width = static_cast<float>(entry.width);
    height = static_cast<float>(entry.height);
    // A clockwise quarter turn takes (x, y) in a w x h box to (h - y, x).
    for (int t = 0; t < std::abs(code) - 1; ++t) {
        for (VQ::FStroke::Base* b = copy->First(); b; b = copy->After(b)) {
            if (!b->IsPt()) continue;
            auto* p = static_cast<VQ::FStroke::Pt*>(b);
            p->position = {height - p->position.y, p->position.x};
            // The provisional point is turned along with the position, so both stay in the same
            // frame.
            p->provisional = {height - p->provisional.y, p->provisional.x};
        }
        std::swap(width, height);
    }
    // This maps y to height - y in the turned box, a top-to-bottom flip like the one GetOutline
    // applies.
    if (code < 0) MapShapePoints(*copy, 1, -1, 0, height);
    return copy;
}

Basis* CLabelForm::MakeShape(const LabelRect* rect, int currentWidth, int currentHeight, int x, int y,
                             int targetWidth, int targetHeight) {
    if (table_.Count() == 0 || !rect || targetWidth < 1 || targetHeight < 1) return nullptr;
    CLabelFormData* entry = Entry(rect->shapeIndex);
    // Outline 0, or an unknown index, at the same size and origin needs no shape, so the result is
    // null. Any other valid index always gets a shape.
    if ((!entry || rect->shapeIndex == 0) && currentWidth == targetWidth && currentHeight == targetHeight && x == 0 &&
        y == 0)
        return nullptr;
    if (!entry) entry = table_[0];
    float width = 0, height = 0;
    Basis* shape = TurnedCopy(*entry, TurnCode(rect), width, height);
    // The 0.01 keeps the far edge just inside the target: an 80-wide target at x 10 ends near
    // 89.99.
    MapShapePoints(*shape, (targetWidth - 0.01f) / width, (targetHeight - 0.01f) / height, static_cast<float>(x),
                   static_cast<float>(y));
    return shape;
}

Basis* CLabelForm::MakeShape2(const LabelRect* rect, int x, int y, int targetWidth, int targetHeight) {
    // Entry 2 is used whatever the shapeIndex, and with no 0.01 margin, so the hole fills exactly
    // targetWidth x targetHeight from (x, y).
    if (!rect || (rect->shape & kShapeCdBit) == 0 || table_.Count() < 3 || targetWidth < 1 || targetHeight < 1)
        return nullptr;
    float width = 0, height = 0;
    Basis* shape = TurnedCopy(*table_[2], TurnCode(rect), width, height);
    MapShapePoints(*shape, targetWidth / width, targetHeight / height, static_cast<float>(x), static_cast<float>(y));
    return shape;
}

// ---- forwarders ---------------------------------------------------------------------

namespace {
CLabelForm* Store() {
    // Without a shell there is no store, and every forwarder below then returns null.
    LabelSheetShell* shell = GetLabelSheetShell();
    return shell ? shell->LabelForm() : nullptr;
}
}  // namespace

Basis* MakeLabelShape(const LabelRect* rect, int currentWidth, int currentHeight, int x, int y, int targetWidth,
                      int targetHeight) {
    CLabelForm* store = Store();
    return store ? store->MakeShape(rect, currentWidth, currentHeight, x, y, targetWidth, targetHeight) : nullptr;
}

Basis* MakeLabelShape2(const LabelRect* rect, int x, int y, int targetWidth, int targetHeight) {
    CLabelForm* store = Store();
    return store ? store->MakeShape2(rect, x, y, targetWidth, targetHeight) : nullptr;
}

VQ::FBitmap* GetLabelOutline(const CLabelForm::OutlineRequest& request) {
    CLabelForm* store = Store();
    return store ? store->GetOutline(request) : nullptr;
}
