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

}  // namespace FStroke

// The operations (the engine's Copy, Cut, Clear, Paste, Duplicate,
// ConvertForTarget and QueryClipboard).
namespace EngineEdit {

using Owner = Pinsel::Owner;

// True when something was copied (also under a vector command, and with no
// target, where nothing is copied). A null window fills the engine
// clipboard without touching the system clipboard.
bool Copy(Pinsel& engine, Owner owner, WindowHandle window);
void Cut(Pinsel& engine, Owner owner, WindowHandle window);
// With deselect the selection is removed after the selected pixels are erased.
void Clear(Pinsel& engine, Owner owner, bool deselect);
// Point null: the selection's, the floating layer's or the target's centre.
// Picture null: the host clipboard's picture, else the engine clipboard.
// The picture stays the caller's. pasteInto keeps the old selection as the
// new layer's companion.
void Paste(Pinsel& engine, Owner owner, const TmpPoint<float>* point, WindowHandle window, bool pasteInto,
           FBitmap* picture, const TmpRect<float>* rect);
void Duplicate(Pinsel& engine, Owner owner);
// The picture in the target's colour space (the same picture when nothing
// needs changing); with deleteSource a replaced picture is deleted.
FBitmap* ConvertForTarget(Pinsel& engine, FBitmap* picture, FBitmap* target, bool deleteSource);
// What a paste would bring: size, resolution, bits per sample and layer kind.
bool QueryClipboard(Pinsel& engine, WindowHandle window, int& width, int& height, int& resolution, int& bits,
                    int& kind);
// Deletes the engine clipboard's copies.
void EmptyEngineClipboard(Pinsel& engine);

}  // namespace EngineEdit

}  // namespace VQ
