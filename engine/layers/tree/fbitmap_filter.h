#pragma once
// The filter layer: a one-plane multi-plane layer that holds no picture of
// its own but a block filter, run while a group is composited over whatever
// the layers below it produced, within the coverage its plane gives (all of
// it without a plane). It runs its filter in a tool engine of its own.

#include <cstdint>
#include <vector>

#include "engine/layers/tree/fbitmap_multi_plane.h"

namespace VQ {

class FilterPixBlk;
class Pinsel;

class FBitmapFilterPixBlk : public FBitmapMLT {
public:
    // A layer of that size with no plane slot and no filter.
    FBitmapFilterPixBlk(int width, int height, std::uint8_t flags);
    ~FBitmapFilterPixBlk() override;

    // Makes the owned tool engine (when the tool library installed its
    // maker) and drops the filter.
    void InitFilterLayer();
    // Takes the filter (null for none); the previous one is deleted when
    // deleteOld is true and otherwise left to the caller. An unread record
    // goes with it.
    void SetFilter(FilterPixBlk* filter, bool deleteOld);
    FilterPixBlk* GetFilter() const { return filter_; }
    // The record of a filter the factory does not make (empty for none): the
    // layer composites as if it had no filter and writes the record back as
    // it was read.
    const std::vector<std::uint8_t>& UnreadFilterRecord() const { return unreadRecord_; }
    Pinsel* GetToolEngine() const { return engine_; }

    // The body after the multi-plane part: has-filter, filter, record end.
    // A filter of a class the factory does not make is kept as its record.
    void ReadData(ARCBase& archive) override;

    int GetKind() override { return LayerKindFilter; }
    bool IsFilterLayer() override { return true; }
    int GetMaxPlanes() override { return 1; }
    // Without a plane the coverage is full everywhere.
    void GetTileChannelsRaw(PixBlk16Planes& out, TmpPoint<int> tile) override;
    void WriteData(ARCBase& archive, Progress* progress, PaletteWriteRegistry* palettes) override;
    void UpdateColorSpace() override;
    // One plane slot, empty at the new size when this layer has a plane; no filter.
    FBitmap* CreateEmpty(int width, int height, std::uint8_t flags) override;
    // The plane copied deeply and the filter copied through its record (an
    // unread record as it stands).
    FBitmap* CreateCopy(const CopyOptions& options, PaletteCloneMap* palettes) override;

    // Runs the filter on one composite tile at p (the parent's coordinates)
    // and merges the result back where coverage is not 0; planes and alpha
    // stay as they were where it is 0 and when there is nothing to do.
    void ApplyOnCompose(PixBlk16Planes& planes, PixBlk16& alpha, const PixBlk16& coverage, TmpPoint<int> p,
                        const FColors& space) override;

protected:
    int KindPlaneLimit() const override { return 1; }

private:
    void DestroyToolEngine();
    // Builds the filter from its whole record (read with the settings'
    // version), or keeps the record when the factory does not make its class.
    void TakeFilterRecord(std::vector<std::uint8_t> record, const ARCBase& settings);

    Pinsel* engine_ = nullptr;
    FilterPixBlk* filter_ = nullptr;
    std::vector<std::uint8_t> unreadRecord_;
};

}  // namespace VQ
