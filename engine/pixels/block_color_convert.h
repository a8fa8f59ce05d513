#pragma once
// Whole-block colour conversion: RGB to CMYK and back, RGB blocks through the
// RGB-to-RGB correction tables, the separation preview of an RGB tile and the
// out-of-gamut mask. These are the block counterparts of the per-colour
// conversions of engine/core/color_management.h and read its cell tables.
//
// A 16-bit converter picks, in this order: the full-precision per-sample form
// while the conversion precision is above 8; one conversion of the uniform
// values when every input is uniform; the packed table path when the engine's
// MMX flag is set; otherwise the fast per-colour routine per sample. The 8-bit
// converters have the last three forms and ignore the precision.
//
// Input and output blocks must be distinct objects (they may share storage);
// the in-place operations read and write the same three blocks.

#include <array>
#include <cstdint>

#include "engine/core/color_management.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {

// ---- Conversion precision ------------------------------------------------

// Bits per sample of the layer a composition, a filter run or a converted
// copy works on; above 8 the 16-bit block converters use their precise
// per-sample forms, otherwise their table forms. Initially 8; per thread,
// since art filters run on a worker while the window composites.
int SetConversionPrecision(int bits);
int GetConversionPrecision();

// Sets the precision for one composition and restores the previous value on
// the way out, also when an error is thrown.
class ConversionPrecisionScope {
public:
    explicit ConversionPrecisionScope(int bits) : previous_(GetConversionPrecision()) {
        SetConversionPrecision(bits);
    }
    ~ConversionPrecisionScope() { SetConversionPrecision(previous_); }
    ConversionPrecisionScope(const ConversionPrecisionScope&) = delete;
    ConversionPrecisionScope& operator=(const ConversionPrecisionScope&) = delete;

private:
    int previous_;
};

// ---- Weight tables of the packed paths -------------------------------------

using WeightQuad = std::array<std::uint16_t, 4>;
// Entry t: four words t (t = 0..15).
extern const std::array<WeightQuad, 16> LinearWeightTable;
// Entry a + 16 b = ((16-a)(16-b), (16-a)b, a(16-b), ab): a is the green (yellow)
// fraction, b the blue (black) one. The same values as weight table A.
extern const WeightTable& BilinearWeightTable;

// ---- Nibble splitting ------------------------------------------------------

// hi = the cell step, frac = the next four bits (16-bit: s >> 12 and
// (s >> 8) & 15; 8-bit: s >> 4 and s & 15).
void SplitNibbles16(const std::uint16_t* src, std::uint8_t* hi, std::uint8_t* frac, int n);
void SplitNibbles8(const std::uint8_t* src, std::uint8_t* hi, std::uint8_t* frac, int n);
// Two inputs; their fractions packed as fracA + 16 fracB.
void SplitNibblePair16(const std::uint16_t* a, const std::uint16_t* b, std::uint8_t* hiA,
                       std::uint8_t* hiB, std::uint8_t* pair, int n);
void SplitNibblePair8(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* hiA,
                      std::uint8_t* hiB, std::uint8_t* pair, int n);

// ---- 16-bit blocks ---------------------------------------------------------

// Replaces an (R, G, B) triple in place.
using RgbMapper16 = void (*)(std::uint16_t& r, std::uint16_t& g, std::uint16_t& b);
using RgbMapper8 = void (*)(std::uint8_t& r, std::uint8_t& g, std::uint8_t& b);

// The outputs' previous contents are discarded.
void RgbToCmykBlocks(const PixBlk16& r, const PixBlk16& g, const PixBlk16& b, PixBlk16& c,
                     PixBlk16& m, PixBlk16& y, PixBlk16& k);
void RgbToCmykBlocksPrecise(const PixBlk16& r, const PixBlk16& g, const PixBlk16& b, PixBlk16& c,
                            PixBlk16& m, PixBlk16& y, PixBlk16& k);
// The packed form's low bits differ from the per-sample routine's: it halves
// each corner value before weighting, the routine halves the weights (up to
// four steps above, one below).
void CmykToRgbBlocks(const PixBlk16& c, const PixBlk16& m, const PixBlk16& y, const PixBlk16& k,
                     PixBlk16& r, PixBlk16& g, PixBlk16& b);
void CmykToRgbBlocksPrecise(const PixBlk16& c, const PixBlk16& m, const PixBlk16& y,
                            const PixBlk16& k, PixBlk16& r, PixBlk16& g, PixBlk16& b);

// `table` is the RGB-to-RGB cell table that `mapper` reads, so that the packed
// path and the mapper agree.
void MapRgbBlocks(const std::uint8_t* table, RgbMapper16 mapper, PixBlk16& r, PixBlk16& g,
                  PixBlk16& b);
// Uniform shortcut or the mapper per sample; the table is not read.
void MapRgbBlocksPrecise(const std::uint8_t* table, RgbMapper16 mapper, PixBlk16& r, PixBlk16& g,
                         PixBlk16& b);
void MapRgbBlocksTable2(PixBlk16& r, PixBlk16& g, PixBlk16& b);
void MapRgbBlocksTable4(PixBlk16& r, PixBlk16& g, PixBlk16& b);
void MapRgbBlocksPreciseTable4(PixBlk16& r, PixBlk16& g, PixBlk16& b);

// Separation preview types.
enum SeparationType : int {
    SeparationNone = 0,           // -1 too
    SeparationPrint = 1,          // print simulation through RGB table 1
    SeparationWithoutBlack = 2,   // CMYK round trip with black 0
    SeparationCyan = 3,           // 3..6: one ink shown as a negative gray
    SeparationMagenta = 4,
    SeparationYellow = 5,
    SeparationBlack = 6,
};
void SeparationPreview(PixBlk16& r, PixBlk16& g, PixBlk16& b, int type);
void SeparationPreviewPrecise(PixBlk16& r, PixBlk16& g, PixBlk16& b, int type);

// 65535 where the level of the colour lies below the threshold, else 0;
// collapsed when uniform.
void GamutMaskBlock(const PixBlk16& r, const PixBlk16& g, const PixBlk16& b, PixBlk16& mask);

// ---- 8-bit blocks ----------------------------------------------------------

void RgbToCmykBlocks8(const PixBlk8& r, const PixBlk8& g, const PixBlk8& b, PixBlk8& c,
                      PixBlk8& m, PixBlk8& y, PixBlk8& k);
void CmykToRgbBlocks8(const PixBlk8& c, const PixBlk8& m, const PixBlk8& y, const PixBlk8& k,
                      PixBlk8& r, PixBlk8& g, PixBlk8& b);
// mapper16 converts uniform values, mapper8 samples; both read `table`.
void MapRgbBlocks8(const std::uint8_t* table, RgbMapper16 mapper16, RgbMapper8 mapper8,
                   PixBlk8& r, PixBlk8& g, PixBlk8& b);
void MapRgbBlocks8Table2(PixBlk8& r, PixBlk8& g, PixBlk8& b);
void SeparationPreview8(PixBlk8& r, PixBlk8& g, PixBlk8& b, int type);
// 255 per sample where below the threshold; a uniform answer is 65535 or 0.
void GamutMaskBlock8(const PixBlk8& r, const PixBlk8& g, const PixBlk8& b, PixBlk8& mask);

}  // namespace VQ
