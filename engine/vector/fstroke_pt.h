#pragma once
// A point of a vector layer. Units reference points rather than holding
// coordinates, so one anchor can be shared by the two segments it joins.

#include "engine/core/geometry.h"
#include "engine/vector/fstroke_base.h"

namespace VQ::FStroke {

class Pt : public Base {
public:
    explicit Pt(Basis* owner, TmpPoint<float> at = {});
    // Reads a point's object record.
    Pt(ARCBase& archive, Basis* owner);

    std::int32_t Kind() const override { return KindPt; }
    bool IsPt() const override { return true; }
    bool IsHandle() const override;
    TmpRect<float> GetBounds() override { return {position.x, position.y, position.x, position.y}; }
    Base* Clone() const override;
    void Write(ARCBase& archive) override;

    // Appends the anchors this point is a handle of / the handles of this anchor.
    void AnchorsOf(BaseList& list) const;
    void HandlesOf(BaseList& list) const;

    // which 0: the main position, 1: the provisional one.
    TmpPoint<float> GetPosition(int which) const { return which == 1 ? provisional : position; }
    void SetPosition(TmpPoint<float> p, int which);

    // A snapshot of both positions; Flip exchanges it with the current ones.
    class Storage {
    public:
        explicit Storage(Pt* point) : point(point), main(point->position), provisional(point->provisional) {}
        virtual ~Storage() = default;
        virtual void Flip();

        Pt* point;
        TmpPoint<float> main;
        TmpPoint<float> provisional;
    };
    Storage* SaveState() { return new Storage(this); }

    TmpPoint<float> position;
    TmpPoint<float> provisional;
};

}  // namespace VQ::FStroke
