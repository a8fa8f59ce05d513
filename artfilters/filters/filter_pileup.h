#pragma once
// Torn-paper collage: a ground of one colour, then two rows of paper pieces
// (circles, squares or triangles) per band at jittered places, each in the
// picture's local colour with a soft dark shadow to its lower right.
// Random numbers come from the worker's fresh generator, so a run repeats;
// the triangles' orientation alternates by a counter that lives as long
// as the program.
#include <atomic>
#include <cstdint>

#include "artfilters/framework/filter_common_buff.h"
#include "engine/core/color_values.h"

// The stored record (24 bytes): id, type (0 circle, 1 square, 2 triangle),
// size (6..200), scatter (0, 1), and the ground colour as four 16-bit values
// (red and green in field 4, blue and alpha in field 5, low half first).
inline constexpr std::int32_t kPileupRecordId = 3500;
inline constexpr int kPileupRecordFields = 6;
inline constexpr std::int32_t kPileupDefaults[kPileupRecordFields] = {kPileupRecordId, 0, 24, 0, 0,
                                                                      static_cast<std::int32_t>(0xFFFF0000u)};
inline constexpr int kPileupSizeMin = 6, kPileupSizeMax = 200;
// Layers with more channels only get the ground.
inline constexpr int kPileupMaxChannels = 8;

// The pieces of one row: count n and spacing d, from k = W / S + 1.
struct PileupRowLayout {
    int k, n;
    float d;
};
PileupRowLayout PileupRowLayoutFor(int width, int size, bool scatter);

// The ground colour of a record, and a colour into a record.
VQ::WRGBColor PileupGround(const std::int32_t* record);
void SetPileupGround(std::int32_t* record, const VQ::WRGBColor& colour);

// Flips with every triangle drawn; never reset.
std::atomic<std::uint32_t>& PileupTriangleCounter();

class FilterPileup : public FilterCommonBuff {
public:
    FilterPileup(int type, int size, bool scatter, const VQ::WRGBColor& ground);
    const char* ClassName() const override { return "FilterPileup"; }
    // Transparent parts get pieces too: the whole work rectangle.
    bool SkipsTransparent() override { return false; }
    bool GetFillColor(VQ::FBitmap* layer, VQ::FBitmap* maskLayer, VQ::FColor& out, std::uint16_t* alpha) override;
    void GetMargins(std::int32_t* top, std::int32_t* bottom, std::int32_t* left, std::int32_t* right,
                    std::int32_t* rowStep, std::int32_t* mergeKind) override;
    bool ProcessBand(VQ::Pinsel* engine, const VQ::TmpRect<int>* area, int stride, int width,
                     const VQ::TmpPoint<int>* position, std::uint16_t* mask, int channelCount, std::uint16_t** input,
                     std::uint16_t* inputAlpha, std::uint16_t** output, std::uint16_t* outputAlpha,
                     std::uint8_t* columnFlags) override;

    int type;
    int size;    // S
    bool scatter;
    int bandHeight;  // B
    VQ::WRGBColor ground;
    int bandCounter = 0;

private:
    bool Writable(int x, int y) const;
    std::uint16_t* At(int channel, int x, int y) const;
    void Circle(int x, int y, int a);
    void Square(int x, int y, int a, bool triangle);
    void Shadow(int x, int y, float w);
    void Piece(int x, int y, float w);

    int W_ = 0, H_ = 0, stride_ = 0, channels_ = 0;
    std::uint16_t** input_ = nullptr;
    std::uint16_t* inputAlpha_ = nullptr;
    std::uint16_t** output_ = nullptr;
    std::uint16_t colour_[kPileupMaxChannels] = {};
    std::uint16_t shadow_[kPileupMaxChannels] = {};
};

class FilterPileupWithData : public FilterPileup {
public:
    using FilterPileup::FilterPileup;
    const char* ClassName() const override { return "FilterPileupWithData"; }
};

// A record restored from disk: every field into its range.
void ClampPileupRecord(std::int32_t* record);
// The engine filter of a record: null unless its id is the torn paper's.
FilterPileupWithData* MakePileupFilter(const std::int32_t* record);
