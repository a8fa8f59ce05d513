#pragma once
// Pen drawing: straight hatching strokes of one direction at random
// places; dark where the picture is dark (black, or the pixel's colour) and
// following the dark area, light where it is light, and a short dark dot
// on every very dark pixel, on a ground of opaque white. Seeded with the
// time of day in seconds.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "artfilters/framework/filter_common_buff.h"
#include "engine/core/color_values.h"

// The stored record: id, type (0 black and white, 1 colour), amount
// (1..100), size (2..200), direction (0 down right, 1 up right, 2 vertical,
// 3 horizontal).
inline constexpr std::int32_t kGPenRecordId = 3830;
inline constexpr int kGPenRecordFields = 5;
inline constexpr std::int32_t kGPenDefaults[kGPenRecordFields] = {kGPenRecordId, 0, 50, 50, 1};
inline constexpr int kGPenAmountMin = 1, kGPenAmountMax = 100, kGPenSizeMin = 2, kGPenSizeMax = 200;

// A stroke colour: 16-bit red, green and blue, the fourth component 65535.
using ColorWRGB = VQ::WRGBColor;

// A stroke as a band's draws made it: its start, length, kind, the tone it
// keeps to (its rank among the tones, which orders as they do) and its
// colour.
struct GPenStroke {
    int x, y, length;
    bool dark;
    int threshold;
    ColorWRGB colour;
};

class FilterGPen : public FilterCommonBuff {
public:
    FilterGPen(int type, int amount, int size, int direction);
    const char* ClassName() const override { return "FilterGPen"; }
    // RGB layers only.
    std::uint32_t SupportedColorModes() override { return 4; }
    // Tones and strokes come from and go to the colour channels alone.
    bool UsesChannelsOnly() override { return true; }
    // The strokes, drawn in order on this thread, are most of a band's work:
    // its tones, coloured painting and copies on other threads finish it no
    // sooner for the cores they take (black and white or colour, on two
    // threads as on eight), as each band passes between the cores.
    bool BandWorthSplitting() override { return false; }
    // Opaque white under the strokes.
    bool GetFillColor(VQ::FBitmap* layer, VQ::FBitmap* maskLayer, VQ::FColor& out, std::uint16_t* alpha) override;
    // Reach of the strokes around a band of size rows; seeds the generator.
    void GetMargins(std::int32_t* top, std::int32_t* bottom, std::int32_t* left, std::int32_t* right,
                    std::int32_t* rowStep, std::int32_t* mergeKind) override;
    bool ProcessBand(VQ::Pinsel* engine, const VQ::TmpRect<int>* area, int stride, int width,
                     const VQ::TmpPoint<int>* position, std::uint16_t* mask, int channelCount, std::uint16_t** input,
                     std::uint16_t* inputAlpha, std::uint16_t** output, std::uint16_t* outputAlpha,
                     std::uint8_t* columnFlags) override;

    // The tone of a source pixel of the band (x, y relative to its first row).
    int Tone(int x, int y) const;
    void DarkStroke(int x, int y, int length);
    void LightStroke(int x, int y, int length);

    int type, amount, size, direction;
    float k;  // darkness factor: 2.0 for amount 1, 0.02 for amount 100
    ColorWRGB dataOfColor;
    int threshold = 0;
    int bandCounter = 0;
    // Seen by tests: every painted pixel as (dark, start x, start row, x,
    // row), rows counted from the area's top.
    std::function<void(bool, int, int, int, int)> paintProbe;

private:
    void Paint(bool dark, int sx, int sy, int x, int y);
    void Stroke(bool dark, int x, int y, int length);
    // A band's steps: the tones it reads, its strokes in order, the painting.
    void MakeTones();
    void DrawStrokes();
    // A hatching stroke at (x, y): dark when its tone is below twice the
    // draw, else light.
    void HatchingStroke(int x, int y, int draw);
    void HatchInBlackAndWhite(int count);
    void PaintStrokes();
    // The strokes painted over columns [c0, c1) alone, in order.
    void PaintColumns(int c0, int c1);
    // Pixels a stroke paints before it leaves its side of its tone.
    int StrokeLength(const GPenStroke& s) const;
    int ToneAt(int x, int y) const;
    ColorWRGB ColourAt(int x, int y) const;
    // A light stroke's colour (white, or a paler form of the picture's).
    ColorWRGB LightColourAt(int x, int y) const;
    int W_ = 0, H_ = 0, stride_ = 0;
    std::vector<std::uint16_t> rankOfMean_;  // the rank of each mean sample's tone
    std::vector<int> toneOfRank_;            // the tones in increasing order
    std::vector<std::uint32_t> darkBelow_;   // ranks of the tones below twice each draw
    std::vector<std::uint16_t> darkBelow16_;  // the same in 16 bits, when they fit
    std::uint32_t dotRanks_ = 0;             // ranks of the tones that make dots
    // The band's tone ranks laid along the strokes: the tone of (x, y) at
    // toneAt_ + x toneX_ + y toneY_ + tone0_, a step along a stroke one
    // sample further. The next band's tones lie toneShift_ further on, so
    // the plane slides over slack and moves back now and then.
    std::size_t ToneIndex(int x, int y) const {
        return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(toneAt_) + static_cast<std::ptrdiff_t>(x) * toneX_ +
                                        static_cast<std::ptrdiff_t>(y) * toneY_ + tone0_);
    }
    const std::uint16_t* ToneRef(int x, int y) const { return toneBuf_.data() + ToneIndex(x, y); }
    std::vector<std::uint16_t> toneBuf_;
    std::size_t toneAt_ = 0, toneSpan_ = 0, toneShift_ = 0;
    std::ptrdiff_t toneX_ = 0, toneY_ = 0, tone0_ = 0;
    int planeWidth_ = 0;
    int tonesBand_ = -1;  // the band the tones are of
    std::vector<std::uint16_t> newRows_;  // the band's new tone rows, by row
    // One thread's black and white strokes, a byte a pixel laid as the
    // tones are (a stroke's pixels one after another), and a row of them.
    std::vector<std::uint8_t> canvas_;
    std::size_t canvasFront_ = 0;  // room before the canvas's places
    std::vector<std::uint8_t> rowBytes_;
    // The columns of the very dark pixels of rows 0 .. 2 size - 1, in order.
    std::vector<std::vector<int>> dotRows_;
    // Black and white strokes on one thread: each painted when known.
    bool paintNow_ = false;
    void Emit(const GPenStroke& s);
    // A stroke's pixels within the picture onto the canvas.
    void CanvasStroke(const GPenStroke& s);
    // Rows [yFrom, yTo) of the band painted from the canvas.
    void CanvasToRows(int yFrom, int yTo);
    // Its pixels within columns [c0, c1) and the picture, n of them.
    void PaintClipped(const GPenStroke& s, int n, int c0, int c1);
    template <class Table, class Stay, class Fill>
    void HatchAndPaint(int count, const Table* darkBelow, Stay stay, Fill fill);
    void HatchAndPaintPortable(int count);
    void HatchAndPaintWide(int count);
    std::vector<GPenStroke> strokes_;
    // Black and white hatching's draws, and which of its strokes are drawn.
    struct GPenPlace {
        int x, y, draw;
    };
    std::vector<GPenPlace> places_;
    // Black and white hatching on one thread: the pieces of the tones the
    // places lie in, the places in the order of the pieces (j: the place's
    // own index), and where on the canvas each stroke starts and the
    // bytes [from, to) from there it paints with value (0: none).
    struct GPenSpan {
        std::int32_t at = 0;  // the stroke's first place on the canvas
        std::uint8_t from = 0, to = 0, value = 0;
    };
    struct GPenSortedPlace {
        std::int32_t at;
        std::uint32_t below, j;  // j's top bit: the reach passes the picture
    };
    std::vector<std::uint16_t> pieceOf_;
    std::vector<std::uint32_t> pieceStarts_;
    std::vector<GPenSortedPlace> sorted_;
    std::vector<GPenSpan> spans_;
    std::vector<std::uint8_t> kept_;
    // A stroke's pixels within one piece of columns: where they start, how
    // many, the colour. Lists of them by run of strokes and piece.
    struct GPenRun {
        std::ptrdiff_t at;
        int count;
        std::uint16_t red, green, blue;
    };
    std::vector<std::vector<GPenRun>> runs_;
    std::uint16_t** input_ = nullptr;
    std::uint16_t** output_ = nullptr;
};

class FilterGPenWithData : public FilterGPen {
public:
    using FilterGPen::FilterGPen;
    const char* ClassName() const override { return "FilterGPenWithData"; }
};

// Pixels a stroke from tones[0] paints (1 .. length): it goes on while the
// tones along it stay at most threshold (dark) or at least threshold
// (light). Wide compares 16 tones at once (AVX2; reads up to 15 tones past
// the stroke's reach) and answers as the plain walk does.
int GPenStayLength(const std::uint16_t* tones, int length, int threshold, bool dark, bool wide);
// out[x] = table[(r[x] + g[x] + b[x]) / 3] for x of 0 .. n - 1 (a table of
// 65536 entries). Wide makes 16 means at once (AVX2) and answers as the
// plain loop does.
void GPenRanksOfMeans(const std::uint16_t* r, const std::uint16_t* g, const std::uint16_t* b,
                      const std::uint16_t* table, std::uint16_t* out, int n, bool wide);
// Whether the bands walk 16 tones at once: AVX2 here, and not turned off
// (tests run the plain walk on such machines too).
bool GPenWideWalk();
void SetGPenWideWalk(bool allowed);

// A record restored from disk: every field into its dialog's range (a
// stored size of 0 would divide by zero; type and direction index tables).
void ClampGPenRecord(std::int32_t* record);
// The engine filter of a record, its fields held to their ranges: null
// unless its id is the pen drawing's.
FilterGPenWithData* MakeGPenFilter(const std::int32_t* record);
