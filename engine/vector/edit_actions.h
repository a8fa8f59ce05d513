#pragma once
// Vector edit actions: each runs one layer edit inside one undo group of the
// Drafter (one menu command, one undo step), and the enable tests that tell
// the menus when they apply.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/aligned_buffer.h"
#include "engine/core/geometry.h"
#include "engine/vector/attribute_summary.h"
#include "engine/vector/fstroke_drafter.h"

namespace VQ {
class FBitmap;
}

namespace VQ::FStroke {

class Attr;
class Unit;

// Moves, scales, turns and flips the selection (or copies of it).
class AidModify : public Aid {
public:
    AidModify(Owner owner, bool duplicateFirst, float angle, float scaleX, float scaleY,
              const TmpPoint<float>* translation, float rotationU, float rotationV,
              const TmpPoint<float>* rotationPivot, float scaleU, float scaleV, const TmpPoint<float>* scalePivot,
              bool withAttributes);
    void Apply(Drafter* drafter) override;

    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float angle = 0.0f;
    TmpPoint<float> rotationPivot;
    TmpPoint<float> scalePivot;
    float rotationU = 0, rotationV = 0;
    float scaleU = 0, scaleV = 0;
    bool hasRotationPivot = false;
    bool hasScalePivot = false;
    TmpPoint<float> translation;
    bool hasTranslation = false;
    bool duplicateFirst = false;
    bool withAttributes = false;

protected:
    // The transform inside the open group.
    void TransformSelection(Drafter* drafter);
};

class AidModifyRev : public AidModify {
public:
    using AidModify::AidModify;
};
class AidModifyRot : public AidModify {
public:
    using AidModify::AidModify;
};
class AidModifyScale : public AidModify {
public:
    using AidModify::AidModify;
};

// Fits the outline bounds of the selected paths into a rectangle, each axis
// on its own.
class AidModifyFit : public AidModify {
public:
    AidModifyFit(Owner owner, const TmpRect<float>& target, bool duplicateFirst, bool withAttributes);
    void Apply(Drafter* drafter) override;

    TmpRect<float> target;

private:
    // Scales and moves the selection's outline bounds onto the target.
    void Fit(Drafter* drafter);
};

// A text unit at a position, selected alone.
class AidNewString : public Aid {
public:
    AidNewString(Owner owner, TmpPoint<float> position, const char* text, const AttributeSummary* summary,
                 const char* unitName);
    void Apply(Drafter* drafter) override;

    TmpPoint<float> position;
    std::unique_ptr<std::string> text;
    std::unique_ptr<AttributeSummary> summary;
    std::unique_ptr<std::string> unitName;
};

// A picture unit at a position, selected alone; the picture stays the
// caller's (the layer keeps a copy).
class AidNewBitmap : public Aid {
public:
    AidNewBitmap(Owner owner, TmpPoint<float> position, FBitmap* picture)
        : Aid(owner), position(position), picture(picture) {}
    void Apply(Drafter* drafter) override;

    TmpPoint<float> position;
    FBitmap* picture;
};

// New text settings (and text) for the units of a name, or the attributed
// units; tells the host when a Japanese font was substituted.
class AidSetStringInfo : public Aid {
public:
    AidSetStringInfo(Owner owner, const char* unitName, const char* text, const AttributeSummary* summary,
                     bool clearSpecialNames, bool fontCheck);
    void Apply(Drafter* drafter) override;

    std::unique_ptr<std::string> unitName;
    std::unique_ptr<std::string> text;
    std::unique_ptr<AttributeSummary> summary;
    bool clearSpecialNames;
    bool fontCheck;
};

// A clone of the template (kept by the action) for each path's first unit.
class AidReplaceAttr : public Aid {
public:
    AidReplaceAttr(Owner owner, const char* unitName, const Attr* templ, std::int32_t kindFilter,
                   bool clearSpecialNames);
    ~AidReplaceAttr() override;
    void Apply(Drafter* drafter) override;

    std::unique_ptr<std::string> unitName;
    Attr* templ = nullptr;
    std::int32_t kindFilter;
    bool clearSpecialNames;
};

// Pictures along the edge of each path; the picture stays the caller's.
class AidSetBitmapFrame : public Aid {
public:
    // settings: turn, picture width, picture height, third size, gap, fifth
    // value, angle.
    AidSetBitmapFrame(Owner owner, const char* unitName, FBitmap* picture, const float (&settings)[7],
                      bool clearSpecialNames, const void* sourceName, std::int32_t sourceLength);
    void Apply(Drafter* drafter) override;

    std::unique_ptr<std::string> unitName;
    FBitmap* picture;
    float settings[7];
    bool clearSpecialNames;
    AlignedBuffer<char> sourceName;  // with a terminating zero
};

// The selected meshes take a preset pattern of the mesh pattern library.
class AidChgActiveUnitMeshPtn : public Aid {
public:
    AidChgActiveUnitMeshPtn(Owner owner, std::int32_t entry, float strength, bool useTextTurn)
        : Aid(owner), entry(entry), strength(strength), useTextTurn(useTextTurn) {}
    void Apply(Drafter* drafter) override;

    std::int32_t entry;
    float strength;
    bool useTextTurn;
};

// The actions over one layer edit of the selection, each with its value.
class AidUnitLock : public Aid {
public:
    using Aid::Aid;
    void Apply(Drafter* drafter) override;
};
class AidUnitUnlock : public Aid {
public:
    using Aid::Aid;
    void Apply(Drafter* drafter) override;
};
class AidUnitArrange : public Aid {
public:
    AidUnitArrange(Owner owner, const TmpRect<float>& reference, std::int32_t kind)
        : Aid(owner), reference(reference), kind(kind) {}
    void Apply(Drafter* drafter) override;

    TmpRect<float> reference;  // used when valid
    std::int32_t kind;
};
class AidUnitCrct : public Aid {
public:
    AidUnitCrct(Owner owner, bool value) : Aid(owner), value(value) {}
    void Apply(Drafter* drafter) override;

    bool value;
};
class AidUnitMeshSrcDir : public Aid {
public:
    AidUnitMeshSrcDir(Owner owner, std::int32_t direction, bool textsOnly)
        : Aid(owner), direction(direction), textsOnly(textsOnly) {}
    void Apply(Drafter* drafter) override;

    std::int32_t direction;
    bool textsOnly;
};
class AidEditBringFrontBehind : public Aid {
public:
    AidEditBringFrontBehind(Owner owner, bool toBack, bool keep) : Aid(owner), toBack(toBack), keep(keep) {}
    void Apply(Drafter* drafter) override;

    bool toBack;
    bool keep;
};

// ---- enable tests (false without a layer) ----

// A test of a unit's first attribute for the picture frame commands.
using UnitAttributeTest = std::function<bool(Attr* attribute, Unit* unit, int reserved)>;

bool CanChangeMeshPattern(Drafter* drafter);
bool CanUnlock(Drafter* drafter);
// Alignments need two separate paths, distributions three; within the
// label one is enough. Keep-shape path texts never arrange.
bool CanArrangeUnits(Drafter* drafter, std::int32_t kind, bool inLabel);
bool CanCrctOff(Drafter* drafter, bool value);
bool CanSetMeshSourceDirection(Drafter* drafter, std::int32_t direction, bool textsOnly);
bool CanSetBitmapFrame(Drafter* drafter, const char* unitName, const UnitAttributeTest& test);
bool CanClearBitmapFrame(Drafter* drafter, const char* unitName);
// Whether a mesh of the list has a keep-character-shape flag other than value.
bool AnyMeshCrctDiffers(const BaseList& units, bool value);
// With a name: a unit bears it; without: some unit is selected.
bool HasUnitNamed(Basis* layer, const char* unitName);
// Whether every unit tested (the attributed units, or the Bezier units of
// the name) passes; false when none was tested. The default test accepts an
// outlined, unfilled colour.
bool AllUnitsMatch(Basis* layer, const char* unitName, const UnitAttributeTest& test);

// Whether the selection may be turned, scaled or flipped: a keep-shape text
// mesh is never scaled, and one along a path is not turned or flipped either.
bool CanFitToLabel(Drafter* drafter, bool rotate, bool scale, bool flip);

}  // namespace VQ::FStroke
