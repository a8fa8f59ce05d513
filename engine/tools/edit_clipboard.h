#pragma once
// Copy, cut, clear, paste and duplicate of the engine: on raster layers the
// engine works on the selection and the floating layers itself and keeps
// its own clipboard of layer copies (offered to the system clipboard with
// delayed rendering); under a vector command the work goes to the vector
// layer's edit context as vector edit actions.
//
// Window handles are pointer-wide (WindowHandle) all the way to the host.

#include <cstdint>

#include "engine/core/vq_global.h"
#include "engine/tools/pinsel.h"
#include "engine/vector/fstroke_drafter.h"

namespace VQ {

namespace FStroke {

// The vector edit actions of the clipboard operations. Each runs one
// operation of the vector edit context and is done.
class AidEditActivedUnit : public Aid {
public:
    explicit AidEditActivedUnit(Owner owner) : Aid(owner) {}
};

class AidEditCopy : public AidEditActivedUnit {
public:
    AidEditCopy(Owner owner, WindowHandle window) : AidEditActivedUnit(owner), window(window) {}
    void Apply(Drafter* context) override;
    WindowHandle window;
};

class AidEditCut : public AidEditActivedUnit {
public:
    AidEditCut(Owner owner, WindowHandle window) : AidEditActivedUnit(owner), window(window) {}
    void Apply(Drafter* context) override;
    WindowHandle window;
};

class AidEditClear : public AidEditActivedUnit {
public:
    explicit AidEditClear(Owner owner) : AidEditActivedUnit(owner) {}
    void Apply(Drafter* context) override;
};

class AidEditPaste : public AidEditActivedUnit {
public:
    AidEditPaste(Owner owner, const TmpPoint<float>* point, WindowHandle window, const TmpRect<float>* rect);
    void Apply(Drafter* context) override;
    TmpPoint<float> point;
    std::uint8_t pointGiven = 0;
    TmpRect<float> rect;
    std::uint8_t rectGiven = 0;
    WindowHandle window;
};

// Copies of the selected units, 16 pixels right and down, selected.
class AidEditDup : public AidEditActivedUnit {
public:
    explicit AidEditDup(Owner owner) : AidEditActivedUnit(owner) {}
    void Apply(Drafter* context) override;
};

// The arrow nudge of the selected vector objects.
class AidMove : public AidEditActivedUnit {
public:
    AidMove(Owner owner, const TmpPoint<float>& offset) : AidEditActivedUnit(owner), offset(offset) {}
    void Apply(Drafter* context) override;
    TmpPoint<float> offset;
    std::uint8_t duplicateFirst = 0;
};

}  // namespace FStroke

// Deletes the engine clipboard's copies.
void EmptyEngineClipboard(Pinsel& engine);

}  // namespace VQ
