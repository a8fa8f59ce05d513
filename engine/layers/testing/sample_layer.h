/*
 * SampleLayer stores one 16-bit sample per pixel, row by row, in samples. Its tile, rectangle,
 * fill and fill-state methods are all built on At and Set. Reads outside the layer give 0 and
 * writes outside are dropped, so tiles that cross an edge are padded with zeros. MakeSampleLayer
 * matches the maker's signature so tests can install it.
 */
#pragma once
// A bounded layer of 16-bit samples held in a plain vector, for tests of the
// root and the selection queries.

#include <cstdint>
#include <vector>

#include "engine/layers/compose/coverage_plane.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/pixels/pix_blk.h"

namespace VQ::testing_layers {

class SampleLayer : public FBitmap {
public:
    // The sample count w*h is computed in size_t; every sample starts at 0.
    SampleLayer(int w, int h, int kind = LayerKind8Bit)
        : FBitmap(w, h, 1), kind_(kind), samples(static_cast<std::size_t>(w) * h, 0) {}

    int GetKind() override { return kind_; }
    // Every kind, index included, counts as N-bit.
    bool IsNBit() override { return true; }
    bool IsIndex() override { return kind_ == LayerKindIndex; }
    FBitmap* CreateEmpty(int w, int h, std::uint8_t) override { return new SampleLayer(w, h, kind_); }

    std::uint16_t At(int x, int y) const {
        return x < 0 || y < 0 || x >= width || y >= height ? 0 : samples[static_cast<std::size_t>(y) * width + x];
    }
    void Set(int x, int y, std::uint16_t v) {
        if (x >= 0 && y >= 0 && x < width && y < height) samples[static_cast<std::size_t>(y) * width + x] = v;
    }
    void FillRect(int x1, int y1, int x2, int y2, std::uint16_t v) {
        // Both corners are inclusive, so FillRect(0,0,1,1,v) sets four samples; Set clips anything
        // outside.
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) Set(x, y, v);
    }

    void Fill(const ChannelValues& values, bool invalidate) override {
        // Only the first channel value is used; with no values, every sample becomes 0.
        for (std::uint16_t& s : samples) s = values.count > 0 ? values.values[0] : 0;
        if (invalidate) InvalidateAll(true);
    }
    void Invert(bool invalidate) override {
        // For example, 0x1000 becomes 0xEFFF.
        for (std::uint16_t& s : samples) s = static_cast<std::uint16_t>(0xFFFF - s);
        if (invalidate) InvalidateAll(true);
    }
    void CopyContentFrom(FBitmap* other) override {
        // Copies only from another SampleLayer of the same size; anything else leaves the samples
        // unchanged.
        if (auto* o = dynamic_cast<SampleLayer*>(other); o && o->width == width && o->height == height)
            samples = o->samples;
    }
    std::uint16_t GetValueRaw(TmpPoint<int> p) override { return At(p.x, p.y); }
    void GetTileRaw(PixBlk16& out, TmpPoint<int> p) override {
        // p is the tile's top-left pixel. All 64x64 samples are written, then the block collapses
        // to a uniform value if they all match.
        out = PixBlk16(0);
        std::uint16_t* d = out.WritableData(true);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) d[y * 64 + x] = At(p.x + x, p.y + y);
        out.SetDirty(true);
        out.CollapseIfUniform();
    }
    void ReadRectRaw(TmpPoint<int> at, TmpPoint<int> into, int w, int h, CoveragePlane16& buffer) override {
        // The buffer must hold the w x h area placed at into; rows are laid out with a stride of
        // buffer.width.
        std::uint16_t* d = buffer.WritableData();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) d[(into.y + y) * buffer.width + into.x + x] = At(at.x + x, at.y + y);
        buffer.modified = 1;
    }
    void PutTileRaw(const PixBlk16& block, TmpPoint<int> p, bool) override {
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) Set(p.x + x, p.y + y, block.GetPixel(x, y));
    }
    void GetTileChannelsRaw(PixBlk16Planes& out, TmpPoint<int> p) override {
        out.Reset(1);
        GetTileRaw(*out.At(0), p);
    }
    void PutTileChannelsRaw(const PixBlk16Planes& blocks, TmpPoint<int> p, bool invalidate) override {
        // Only the first plane is written; any further planes are ignored.
        if (blocks.count > 0) PutTileRaw(*blocks.At(0), p, invalidate);
    }
    std::uint16_t GetTileFillStateRaw(TmpPoint<int> p) override {
        // Full only when all 4096 samples are 0xFFFF, empty when all are 0, otherwise mixed.
        // Samples outside the layer count as 0, so a 10x10 layer of 0xFFFF reports tile (0,0) as
        // mixed.
        bool any = false, all = true;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const std::uint16_t v = At(p.x + x, p.y + y);
                any = any || v != 0;
                all = all && v == 0xFFFF;
            }
        return all ? kFillFull : (any ? kFillMixed : kFillEmpty);
    }

private:
    int kind_;

public:
    std::vector<std::uint16_t> samples;
};

// The flags and the last int are ignored; the result always has the 8-bit kind.
inline FBitmap* MakeSampleLayer(int w, int h, std::uint8_t, int) { return new SampleLayer(w, h); }

}  // namespace VQ::testing_layers
