#pragma once
// Index layers: 8-bit layers whose samples are entries of a 256-colour
// palette, either their own or the one of the nearest ancestor that carries
// a palette. Palette edits are collected per layer and repainted, tile by
// tile, only where a changed entry is shown.

#include <cstdint>

#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tiles/tiled_bitmap.h"

namespace VQ {

class FBitmapIndex : public FBitmap8Bit {
public:
    FBitmapIndex(int width, int height, std::uint8_t flags);
    ~FBitmapIndex() override;

    // Reads a record body from outside: the size (checked against what the
    // archive can hold before anything is allocated), then the 8-bit body,
    // the own colour space with its palette, the index word and a skipped
    // extension. Bad data throws ErrBadData.
    static FBitmapIndex* Read(ARCBase& archive, int width, int height, std::uint8_t flags, Progress* progress,
                              PaletteReadRegistry* palettes);
    // The body after the size is known.
    void ReadData(ARCBase& archive, Progress* progress, PaletteReadRegistry* palettes);

    FColors& GetColorSpace() override;
    int GetKind() override { return LayerKindIndex; }
    void InheritPalette(FBitmap* from) override;
    bool IsIndex() override { return true; }
    void WriteData(ARCBase& archive, Progress* progress, PaletteWriteRegistry* palettes) override;
    void UpdateColorSpace() override {}
    FBitmap* CreateEmpty(int width, int height, std::uint8_t flags) override;
    FBitmapNBit8* Clone() override;

    // The layer's own palette (none: it draws through an ancestor's).
    void SetPalette(Palette* palette);
    Palette* OwnPalette() const { return own_.GetPalette(); }

    // Replaces sample value a by b everywhere; -1 stands for transparent
    // (b = -1 makes the pixels of entry a transparent through the mask,
    // a = -1 makes every transparent pixel opaque with entry b). Every tile
    // of the layer and its mask is told to the layer's undo recorder before
    // it changes. With makeUndo the answer is a step (the caller's; null when
    // nothing changed) that undoes the remap whole, the mask replaced or
    // dropped included; an error part-way puts back what was changed and
    // passes on.
    UndoAry* RemapIndex(int a, int b, bool makeUndo = false);

    // Invalidates the tiles that show an entry marked in the layer's
    // observer. Called by FlushPaletteChanges.
    void RepaintChangedEntries();

    // Stored with the layer and restored; nothing here interprets it.
    std::int32_t indexWord = -1;

private:
    FColors own_;
};

// Program-wide list of index layers whose palette changed since the last
// flush: the display flushes it before it redraws.
void RegisterPaletteChange(FBitmap* layer);
void FlushPaletteChanges();
int PendingPaletteChangeCount();

}  // namespace VQ

