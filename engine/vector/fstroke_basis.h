#pragma once
// A vector layer: the container of every point, unit, attribute and picture
// of one layer, kept in a circular object chain whose sentinel is the layer
// itself (oldest object first, which is also the drawing order).
//
// The layer tree holds vector layers as FBitmap::VectorModel, which this
// class implements; everything virtual is defined here. Reading a layer
// needs every object kind and lives in the vector library, which installs
// its codec at start-up; cloning goes through that codec.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/array.h"
#include "engine/core/color_values.h"
#include "engine/core/geometry.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/vector/fstroke_base.h"
#include "engine/vector/fstroke_drafter.h"
#include "engine/vector/fstroke_undo.h"
#include "engine/vector/fstroke_view.h"
#include "engine/vector/gstroke.h"
#include "engine/vector/render_stroke.h"
#include "engine/vector/undo_path.h"

namespace VQ::FStroke {

class AttrBitmapFrame;
class AttrColor;
class AttributeSummary;

// Sub-blocks of the vector formats are built in buffers of this size and step.
inline constexpr std::int32_t kSubRecordBytes = 65536;
// Archive flag word of the buffer a layer is cloned through.
inline constexpr std::int32_t kCloneArchiveFlag = 10000;
// Bytes of the layer settings as written.
inline constexpr std::int32_t kLayerSettingsBytes = 42;

// The serial form of a vector layer (its object record), as the clipboard and
// cloning use it; installed by the vector library.
class StreamCodec {
public:
    virtual ~StreamCodec() = default;
    virtual void Write(Basis& layer, ARCBase& archive) = 0;
    // A new vector layer (the caller owns it); bad bytes throw ErrBadData.
    virtual Basis* Read(ARCBase& archive) = 0;
};

inline StreamCodec*& InstalledStreamCodec() {
    static StreamCodec* codec = nullptr;
    return codec;
}

// A layer's selection: a list that counts in each object how many of its
// entries name it, so that asking whether an object is selected costs no
// search (a whole layer selected runs to many thousands of objects).
class ActiveList : public BaseList {
public:
    ActiveList() : BaseList(0, kArrayGrowStep) {}
    ActiveList(const ActiveList&) = delete;
    ActiveList& operator=(const ActiveList&) = delete;
    // The layer has deleted its objects by then: nothing is counted down.
    ~ActiveList() = default;

    std::int32_t Add(Base* object) {
        // Room doubles, as a whole layer may be selected one by one.
        if (Count() == Capacity()) Reserve(Count());
        const std::int32_t at = BaseList::Add(object);
        if (object) ++object->activeEntries;
        return at;
    }
    void RemoveAt(std::int32_t index) {
        if (index < 0 || index >= Count()) return;
        if (Base* object = (*this)[index]) --object->activeEntries;
        BaseList::RemoveAt(index);
    }
    void RemoveAll() {
        for (Base* object : *this)
            if (object) --object->activeEntries;
        BaseList::RemoveAll();
    }
    static bool Holds(const Base* object) { return object && object->activeEntries > 0; }
    std::int32_t Insert(std::int32_t, Base*) = delete;
    void Free() = delete;
    void DeleteAll() = delete;
};

class Basis : public Base, public FBitmap::VectorModel {
public:
    Basis() : Basis(nullptr, 0) {}
    Basis(Basis* owner, std::int32_t mode) : Base(owner, nullptr), mode(mode) {
        prev = this;
        next = this;
    }
    // Reads a layer's object record. Bad data throws ErrBadData.
    Basis(ARCBase& archive, Basis* owner);

    ~Basis() override {
        if (listener) listener->layer = nullptr;
        listener = nullptr;
        Chain* c = next;
        while (c && c != static_cast<Chain*>(this)) {
            Chain* following = c->next;
            delete FromChain(c);
            c = following;
        }
        prev = next = this;
        for (View* v : views)
            if (v) v->layer = nullptr;
        for (Guide* g : guides) delete g;
    }

    // ---- slots ----
    std::int32_t Kind() const override { return KindBasis; }
    bool IsBasis() const override { return true; }
    void MarkDirty() override {
        for (Chain* c = next; c != static_cast<Chain*>(this); c = c->next)
            if (FromChain(c)->IsUnit()) FromChain(c)->MarkDirty();
    }
    void Write(ARCBase& archive) override { WriteBody(archive); }

    // An independent layer with equal content, selection and settings; mode
    // 0, no views, no listener.
    Basis* Clone() const override;

    // Moves the layer's points (or only the selected ones) by one affine
    // map: a scale about scalePivot, a turn by angle (radians) about
    // rotationPivot, then a translation; a null pivot is the point of the
    // points' bounds at the given fractions. Attributes transform themselves
    // when asked; a replacement goes into the slot that held the attribute.
    // Returns the undo (the caller's) only with wantUndo.
    virtual UndoAry* Transform(int selectionOnly, float angle, float scaleX, float scaleY,
                               const TmpPoint<float>* translation, float rotationU, float rotationV,
                               const TmpPoint<float>* rotationPivot, float scaleU, float scaleV,
                               const TmpPoint<float>* scalePivot, bool wantUndo, bool withAttributes,
                               bool refitUnits, int keepPictureShape, int attributeFlag);

    // Size and frame corners of the one selected text mesh.
    struct SingleTextSize {
        std::int32_t sizeValid = 0;
        float width = 0;
        float height = 0;
        std::int32_t cornersValid = 0;
        TmpPoint<float> corners[4];
    };
    // False unless exactly one attributed unit, a mesh, is selected.
    bool GetSingleTextSize(SingleTextSize& out);

    // ---- what the raster layer calls ----
    FBitmap::VectorModel* CloneModel() const override { return Clone(); }
    // Transform, its undo wrapped as a raster undo record.
    FBitmap::UndoBase* TransformModel(int selectionOnly, float angle, float scaleX, float scaleY,
                                      const TmpPoint<float>* translation, float rotationU, float rotationV,
                                      const TmpPoint<float>* rotationPivot, float scaleU, float scaleV,
                                      const TmpPoint<float>* scalePivot, bool wantUndo, bool withAttributes,
                                      bool refitUnits, int keepPictureShape, int attributeFlag) override {
        std::unique_ptr<UndoAry> undo(Transform(selectionOnly, angle, scaleX, scaleY, translation, rotationU,
                                                rotationV, rotationPivot, scaleU, scaleV, scalePivot, wantUndo,
                                                withAttributes, refitUnits, keepPictureShape, attributeFlag));
        if (!undo) return nullptr;
        auto* record = new FBitmap::UndoPath(undo.get());
        undo.release();
        return record;
    }
    void SetEditable(bool e) override { editable = e ? 1 : 0; }
    void SetScale(float scale) override { resolution = scale; }
    void UpdateViews() override {
        for (View* v : views) v->Refresh();
    }
    void Invalidate() override { Invalidate(true); }
    void MarkChanged() override { Invalidate(true); }

    // ---- chain and notification ----
    // Appends the object as the newest of the chain.
    void Insert(Base* object) {
        Link(this, object);
        object->owner = this;
        object->inLayer = 1;
        object->MarkDirty();
    }
    void Invalidate(bool redrawAll) {
        for (View* v : views) v->SetDirtyAll(redrawAll);
        if (redrawAll) changed = 1;
        NotifyListener();
    }
    void NotifyViewsWith(GStroke* shape) {
        for (View* v : views) v->AddObject(shape);
    }
    void NotifyViews() {
        for (View* v : views) v->RebuildItems();
    }
    void NotifyDirtyObject(Base* object) {
        if (!notifyObjects || !object) return;
        for (View* v : views) v->AddDirtyObject(object);
    }
    void NotifyListener() {
        if (listener) listener->OnActiveChanged(this, active.Count(), 0);
    }
    // Objects of the chain, oldest first.
    std::int32_t ObjectCount() const {
        std::int32_t n = 0;
        for (const Chain* c = next; c != static_cast<const Chain*>(this); c = c->next) ++n;
        return n;
    }
    Base* First() const { return next != this ? FromChain(next) : nullptr; }
    Base* After(const Base* object) const {
        return object->next != static_cast<const Chain*>(this) ? FromChain(object->next) : nullptr;
    }

    // ---- selection ----
    UndoAry* SetActive(Base* object, bool wantUndo, bool exclusive);
    Undo* Deactivate(Base* object, bool wantUndo);
    Undo* DeactivateAll(bool wantUndo);
    const BaseList& ActiveObjects() const { return active; }

    // ---- selection lists, collections and searches ----
    // Each object of the list in turn: deactivated when active, else activated.
    UndoAry* ToggleActive(const BaseList& list, bool wantUndo, bool exclusive);
    // Appends the whole list to the selection as one step.
    UndoAry* ActivateList(const BaseList& list, bool wantUndo);
    // The derived lists; current only after RebuildSelectionLists.
    const BaseList& ActiveUnits() const { return activeUnits; }
    const BaseList& ActivePointUnits() const { return pointedUnits; }
    const BaseList& ActivePoints() const { return activePoints; }
    const BaseList& ActiveAnchors() const { return activeAnchors; }
    const BaseList& PathCompanions() const { return pathCompanions; }
    const BaseList& IdleAnchors() const { return idleAnchors; }
    const BaseList& ShownHandles() const { return shownHandles; }
    // Rebuilds the derived lists when the layer changed; true when it did.
    bool RebuildSelectionLists();
    // Appends the units the attribute and arrangement commands act on.
    void CollectAttributedUnits(BaseList& list);
    // Appends every point the selection moves, each once.
    void CollectActivePoints(BaseList& list);
    // Moves the points of CollectActivePoints; false when there were none.
    bool MoveActivePoints(float dx, float dy);
    // Appends the units that use any of the points, each once.
    static void CollectPointUsers(const BaseList& points, std::vector<Base*>& units);
    // Tells the views of each unit's painted area, once a Bezier path (its
    // painted area is the whole path's). Moves of many points are told to
    // the views by this before and after, with notifyObjects off between.
    void NotifyUnitAreas(const std::vector<Base*>& units);
    // A selected point or anchor within tolerance on each axis, else null.
    class Pt* FindPointNear(TmpPoint<float> position, float tolerance);
    // The first selected, unlocked unit whose outline or path fill is hit.
    class Unit* HitUnit(TmpPoint<float> position, float tolerance);
    // The front-most unlocked unit whose outline passes within the
    // tolerance, or whose path (headed by it) is filled under the point.
    class Unit* FindUnitAt(TmpPoint<float> point, float tolerance);
    // Units of the exact name, oldest first; without a name the attributed units.
    void FindUnits(BaseList& list, const char* name);
    // One unit per selected path: the path's first unit.
    void CollectPathHeads(BaseList& list);
    // Copies the selected units with their points and attributes into list.
    void DuplicateSelection(BaseList& list, bool newPictures);
    // Refits the attributed units to their texts.
    UndoAry* RefitUnits(bool wantUndo, int positionKind, class Unit* exceptUnit, bool useGiven, float u, float v);
    // Rebuilds the point, handle and Bezier guides of the selection.
    void BuildGuides(Array<Guide*>& guideList, bool withCompanions);
    // Guide mode 2: markers on the ends of the selected Bezier units and the
    // frame corners of the selected meshes, and Bezier guides along the
    // border of every mesh whose text carries an alternate text.
    void BuildUnitGuides(Array<Guide*>& guideList);
    // Outlines of the selected units at their provisional (dragged) positions.
    void BuildDragOutlines(Array<GStroke*>& shapes);
    // The Bezier control points of every unit whose bounds meet the
    // rectangle (all units without one), four per segment.
    void CollectUnitOutlines(TmpPolygon<float>& points, const TmpRect<float>* rect);
    // Aligns (1-6), distributes (7-10) or centres (11) the selected paths in
    // the reference rectangle, or in their own bounds without one. None when
    // nothing moved.
    UndoAry* ArrangeUnits(int arrangement, const TmpRect<float>* reference, bool wantUndo);
    // Locks the selected units (and drops the selection), or unlocks every
    // locked unit and selects them. None when there was nothing to change.
    UndoAry* SetUnitsLocked(bool lock, bool wantUndo);
    // Keep-character-shape of the selected units, refitted to their texts.
    UndoAry* SetUnitsCrct(bool value, bool wantUndo);
    // Turns the source of the selected meshes (texts only when asked).
    UndoAry* SetMeshSourceDirection(int direction, bool textsOnly, bool wantUndo);
    // Gives the selected meshes a new grid (as UnitMesh::ApplyPattern) and
    // refits them; keep-shape path texts are left alone.
    UndoAry* ChangeMeshPattern(std::int32_t columns, std::int32_t rows, const TmpPoint<float>* positions,
                               bool useTextTurn, bool absolute, bool includeFrame, bool withHandles, bool wantUndo);
    // ---- end of selection lists ----

    // ---- attribute summary and changes (attribute_changes.cpp) ----
    // The text settings the attributed units share (the caller owns it);
    // none when they carry no text.
    AttributeSummary* GetActiveAttributes();
    // Applies the summary's masked settings and the new text (either may be
    // none) to the units of the name, or to the attributed units without
    // one. None with neither text nor summary, or when no unit is selected.
    UndoAry* SetUnitAttributes(const char* unitName, const char* newText, const AttributeSummary* summary,
                               bool clearSpecialNames, bool fontCheck, bool* fontSubstituted, bool wantUndo);
    UndoAry* SetActiveAttributes(const AttributeSummary* summary, bool clearSpecialNames, bool fontCheck,
                                 bool* fontSubstituted, bool wantUndo) {
        return SetUnitAttributes(nullptr, nullptr, summary, clearSpecialNames, fontCheck, fontSubstituted, wantUndo);
    }
    // The colour attributes of the attributed units merged into one clone
    // (the caller owns it); none when there is none.
    AttrColor* GetActiveColor(int mergeMode);
    // Every colour attribute of the attributed units replaced by a clone with
    // the colour's masked settings.
    UndoAry* SetActiveColor(const AttrColor* colour, int mergeMode, bool wantUndo);
    AttrBitmapFrame* GetFrameInfo();
    UndoAry* SetFrameInfo(const AttrBitmapFrame* settings, bool wantUndo);
    // Gives each path (its first Bezier unit with a slot-0 attribute of the
    // kind; 512 for any kind) a clone of the template; the path's other units
    // lose their slot-0 attribute.
    UndoAry* ReplaceAttr(const char* unitName, const Attr* templ, std::int32_t kindFilter, bool clearSpecialNames,
                         bool wantUndo);
    // Gives each path a new picture frame over a copy of the picture.
    UndoAry* SetBitmapFrame(const char* unitName, FBitmap* picture, const AttrBitmapFrame* settings,
                            const char* sourceName, bool clearSpecialNames, bool wantUndo);

    // ---- inserting texts and pictures (insert_units.cpp) ----
    // A keep-shape 1 x 1 text mesh at the position, fitted to the text; with
    // no text nothing is made.
    UndoAry* InsertString(TmpPoint<float> position, const char* text, const AttributeSummary* summary,
                          const char* unitName, bool activate, bool wantUndo);
    // A 1 x 1 picture mesh centred on the position over a copy of the
    // picture, scaled by the ratio of the resolutions; none without a picture.
    UndoAry* InsertBitmap(TmpPoint<float> position, FBitmap* picture, bool activate, bool wantUndo);

    // ---- painting the units (render_units.cpp) ----
    // Hands every unit (or with index >= 0 only that item) to the receiver,
    // path by path, culled by the clip; the layout and path painting do the
    // rest. True for index < 0, else whether the item was there.
    bool RenderUnits(RenderStroke& receiver, RenderContext context, const TmpPoint<float>* offset,
                     const TmpRect<float>* clip, std::int32_t index);
    // The Bezier polylines of every unit (all) or of the selected ones.
    void CollectUnitShapes(TmpPolyPolygon<float>& list, bool all);
    // The same flattened; keepStraight leaves straight segments as they are.
    void FlattenUnitShapes(TmpPolyPolygon<float>& list, bool all, bool keepStraight);
    // Composes the source into the target inside the units' outlines.
    void PaintWithBitmap(FBitmap* target, FBitmap* source, bool all);
    void FillWithColor(FBitmap* target, const WRGBColor& colour, bool all);
    // Strokes the outlines with a pen through the installed pen stroker;
    // nothing is drawn until the tool library installs it.
    void StrokeWithColor(FBitmap* target, const WRGBColor& colour, float width, std::int32_t value, bool all);

    // ---- the layer body ----
    void WriteBody(ARCBase& archive) {
        std::int32_t n = 0;
        for (Chain* c = next; c != static_cast<Chain*>(this); c = c->next) FromChain(c)->id = n++;
        archive.WriteInt(0);
        {
            BuffArc settings(kSubRecordBytes, kSubRecordBytes);
            WriteSettings(settings);
            archive.WriteInt(settings.Size());
            archive.Write(settings.Data(), settings.Size());
        }
        archive.WriteInt(kMarkerNone);
        archive.WriteInt(n);
        for (Chain* c = next; c != static_cast<Chain*>(this); c = c->next) {
            Base* object = FromChain(c);
            archive.WriteInt(object->Kind());
            if (auto* buffer = dynamic_cast<BuffArc*>(&archive)) {
                // In memory the record goes in place and its length after
                // it: the same bytes without a buffer of its own each.
                const std::int32_t at = buffer->GetPos();
                buffer->WriteInt(0);
                object->WriteRecord(*buffer);
                const std::int32_t end = buffer->GetPos();
                buffer->SetPos(at);
                buffer->WriteInt(end - at - 4);
                buffer->SetPos(end);
                continue;
            }
            BuffArc record(kSubRecordBytes, kSubRecordBytes);
            record.CopySettingsFrom(archive);
            object->WriteRecord(record);
            archive.WriteInt(record.Size());
            archive.Write(record.Data(), record.Size());
        }
        archive.WriteInt(active.Count());
        for (Base* b : active) ArcWriteRef(archive, b);
        archive.WriteInt(0);
        archive.WriteInt(kMarkerNone);
    }

    // ---- fields ----
    Array<View*> views{0, kArrayGrowStep};
    ActiveList active;
    BaseList activeUnits{0, kArrayGrowStep};
    BaseList pointedUnits{0, kArrayGrowStep};
    BaseList activePoints{0, kArrayGrowStep};
    BaseList activeAnchors{0, kArrayGrowStep};
    BaseList pathCompanions{0, kArrayGrowStep};
    BaseList idleAnchors{0, kArrayGrowStep};
    BaseList shownHandles{0, kArrayGrowStep};
    Array<Guide*> guides{300, kArrayGrowStep};
    std::uint8_t changed = 0;
    std::uint8_t viewFlag = 1;
    std::uint8_t editable = 1;
    std::int32_t mode = 0;
    std::uint8_t hasCentre = 0;
    std::uint8_t reservedFlag = 0;
    TmpPoint<float> centre;
    TmpRect<float> storedRect;
    float resolution = 0;
    std::uint8_t notifyObjects = 1;
    Drafter* listener = nullptr;
    // Set by the reader when the stored use lists named objects that do not
    // use what they were listed with (damaged or foreign data).
    bool usesRepaired = false;

private:
    void WriteSettings(ARCBase& a) const {
        a.WriteByte(hasCentre);
        a.WriteByte(reservedFlag);
        a.WriteFloat(centre.x);
        a.WriteFloat(centre.y);
        a.WriteFloat(storedRect.x1);
        a.WriteFloat(storedRect.y1);
        a.WriteFloat(storedRect.x2);
        a.WriteFloat(storedRect.y2);
        const std::uint8_t rectTail[4] = {storedRect.flags, 0, 0, 0};
        a.Write(rectTail, 4);
        a.WriteFloat(resolution);
        a.WriteInt(0);
        a.WriteInt(0);
    }
    void ReadBody(ARCBase& archive);
    void ReadSettings(ARCBase& archive);
};

inline Basis* Basis::Clone() const {
    StreamCodec* codec = InstalledStreamCodec();
    if (!codec) VQGlobal::Throw(ErrBadData);  // the vector library was not started
    BuffArc arc(kSubRecordBytes, kSubRecordBytes);
    arc.SetVersion(kCloneArchiveFlag);
    codec->Write(const_cast<Basis&>(*this), arc);
    arc.SetPos(0);
    return codec->Read(arc);
}

}  // namespace VQ::FStroke
