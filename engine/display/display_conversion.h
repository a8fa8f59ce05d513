#pragma once
// Display conversion: the engine-wide display settings, the tone-curve
// correction of rendered tiles, ordered dithering for 8-bit and 5-bit
// screens, the shared transparency checkerboard, and the registry of cached
// views that a change of a display switch repaints.

#include <cstdint>

#include "engine/pixels/pix_blk.h"

namespace VQ {

class CacheViewBase;

// Colour modes of the display correction.
enum DisplayColorMode : int {
    DisplayColorNone = 0,
    DisplayColorTable = 1,
    DisplayColorManaged = 2,
};

// ---- registered views -------------------------------------------------------

// Re-applies the view tile budget once, builds the correction tables and
// appends the view.
void RegisterCacheView(CacheViewBase* view);
// Removes the first entry equal to the view, keeping the order of the rest.
void UnregisterCacheView(CacheViewBase* view);
int RegisteredViewCount();
// Every registered view repaints everything.
void RepaintAllViews();

// ---- switches ---------------------------------------------------------------

// A change repaints every view; the current value repaints nothing.
void SetDisplayDither8(bool on);
void SetDisplayDither16(bool on);
void SetDisplayColorMode(int mode);
bool GetDisplayDither8();
bool GetDisplayDither16();
int GetDisplayColorMode();

// Budget of the pool of rendered view tiles: value << 14 bytes and value x 2
// records; 20 at start. The first registered view grows a budget nobody
// chose to kViewRenderedTileBudget (16 MB and 2048 records: about 1000
// rendered tiles, a full screen's a few times over); one set here stays
// as set.
inline constexpr int kViewRenderedTileBudget = 1024;
void SetViewTileCacheSize(int value);
int GetViewTileCacheSize();

// ---- correction -------------------------------------------------------------

// Builds the tone-curve tables once.
void EnsureDisplayTables();
// The 256-entry tone curve; builds the tables first.
const std::uint8_t* DisplayToneCurve8();
// T16[i] = T8[i >> 8] x 257.
const std::uint16_t* DisplayToneCurve16();

// One 0x00BBGGRR colour as the screen shows it; mode -1 is the current mode,
// an unknown mode leaves the colour as it is.
std::uint32_t DisplayColor(std::uint32_t color, int mode);
// Three 8-bit planes corrected in place.
void DisplayConvertPlanes(PixBlk8Triple& planes, int mode);
// Three 16-bit planes corrected into three 8-bit planes.
void DisplayConvertPlanes16(const PixBlk16Triple& source, PixBlk8Triple& out, int mode);

// The two colour-management mappings a drawn layer may ask for (conversion
// types 8 and 16): RGB table 4 through its 8-bit cells, or precisely.
// Both build the colour tables first and map the planes in place.
void ColorManageType8(PixBlk16Triple& planes);
void ColorManageType16(PixBlk16Triple& planes);

// ---- dithering --------------------------------------------------------------

// Each sample becomes the 5-bit level of its position in the 4 x 4 cell, as
// 8 x level + 7 (0 stays 0). width is a multiple of 8.
void DitherBlock8(std::uint8_t* samples, int width, int rows);
// 16-bit samples to 8 bits, rounding up where the low byte beats the Bayer
// threshold of the position. The packed road compares the top four bits of
// the low byte only; the engine's MMX switch chooses it.
void DitherBlock16To8(const std::uint16_t* samples, std::uint8_t* out, int width, int rows);
void DitherBlock16To8Scalar(const std::uint16_t* samples, std::uint8_t* out, int width, int rows);
void DitherBlock16To8Packed(const std::uint16_t* samples, std::uint8_t* out, int width, int rows);
// Whole tiles; a uniform block comes out patterned.
void DitherPlanes8(PixBlk8Triple& planes);
void DitherPlanes(const PixBlk16Triple& source, PixBlk8Triple& out);

// ---- checkerboard -------------------------------------------------------------

// The shared background of transparent pixels: 8 x 8 squares, the square
// (r, c) white when r + c is odd, else grey 0xCC00 on its even rows and
// white on its odd rows.
const PixBlk16Triple& CheckerboardBlock();

// Puts every setting back to its start value and empties the registry; the
// built tables stay. For tests.
void ResetDisplayStateForTesting();

}  // namespace VQ
