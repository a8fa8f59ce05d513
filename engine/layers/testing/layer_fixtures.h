/*
 * Test doubles for the layer tree that hold no pixels. TestLayer reports a chosen kind, chosen
 * tile fill states and the planes it owns. TestRoot adds the preview and active-child registries
 * as plain vectors. RecordingCache turns each cache notice into a text line that tests compare.
 * RecordingListener keeps the events it receives and can detach itself while handling one.
 */
#pragma once
// Small layer kinds, caches and listeners that record what the tree tells
// them, shared by the layer tests.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/layers/tree/fbitmap.h"

namespace VQ::layer_fixtures {

// A bounded layer whose every tile is full, or an unbounded container.
class TestLayer : public FBitmap {
public:
    // The default kind is group, so a default-built layer is a container: IsGroup is true and its
    // default alpha is 0.
    TestLayer() = default;
    TestLayer(int w, int h, int kind = LayerKind16Bit) : FBitmap(w, h, 0), kind_(kind) {}
    int GetKind() override { return kind_; }
    FBitmap* CreateEmpty(int w, int h, std::uint8_t) override { return new TestLayer(w, h, kind_); }
    bool IsGroup() override { return kind_ == LayerKindGroup || kind_ == LayerKindRoot; }
    bool IsFilterLayer() override { return kind_ == LayerKindFilter; }
    // This relies on the 1-bit through 16-bit kind constants forming one contiguous range.
    bool IsNBit() override { return kind_ >= LayerKind1Bit && kind_ <= LayerKind16Bit; }
    std::uint16_t GetDefaultAlpha() override { return IsGroup() ? 0 : 0xFFFF; }
    // Tiles listed in emptyTiles report empty; every other tile reports fill, wherever it lies.
    std::uint16_t GetTileFillStateRaw(TmpPoint<int> tile) override {
        for (const TmpPoint<int>& e : emptyTiles)
            if (e == tile) return kFillEmpty;
        return fill;
    }
    bool GetUniformValue(ChannelValues& out) override {
        // A mixed fill has no single value. Otherwise out is cleared and holds fill as its only
        // value.
        if (fill == kFillMixed) return false;
        out.count = 0;
        out.Add(fill);
        return true;
    }
    int GetPlaneCount() override { return static_cast<int>(planes.size()); }
    // An out-of-range index reads as null, and SetPlane ignores it.
    FBitmap* GetPlane(int i) override { return i >= 0 && i < GetPlaneCount() ? planes[i] : nullptr; }
    void SetPlane(int i, FBitmap* layer) override {
        if (i >= 0 && i < GetPlaneCount()) planes[i] = layer;
    }
    ~TestLayer() override {
        // The layer owns the pointers stored in planes and deletes them.
        for (FBitmap* p : planes) delete p;
    }

    std::uint16_t fill = kFillFull;
    std::vector<TmpPoint<int>> emptyTiles;
    std::vector<FBitmap*> planes;

private:
    int kind_ = LayerKindGroup;
};

class TestRoot : public TestLayer, public RootRegistries {
public:
    // The root is its own root, so layers placed under it can point back to it.
    TestRoot(int w, int h) : TestLayer(w, h, LayerKindRoot) { root = this; }
    void AddPreviewLayer(FBitmap* l) override {
        // Duplicate preview layers are ignored.
        if (Index(previews, l) < 0) previews.push_back(l);
    }
    void RemovePreviewLayer(FBitmap* l) override {
        if (int i = Index(previews, l); i >= 0) previews.erase(previews.begin() + i);
    }
    void AddActiveChild(FBitmap* l, bool move) override {
        const int i = Index(active, l);
        // A new layer is appended. An existing one moves to the end only when move is true: with
        // active {a,b}, AddActiveChild(a,true) gives {b,a}, and AddActiveChild(a,false) leaves
        // {a,b}.
        if (i < 0) {
            active.push_back(l);
        } else if (move) {
            active.erase(active.begin() + i);
            active.push_back(l);
        }
    }
    void RemoveActiveChild(FBitmap* l) override {
        // isActiveChild is cleared only for a layer that was registered.
        if (int i = Index(active, l); i >= 0) {
            active.erase(active.begin() + i);
            l->isActiveChild = false;
        }
    }
    bool HasActiveChild(FBitmap* l) const override { return Index(active, l) >= 0; }

    // Linear search by pointer; -1 when absent.
    static int Index(const std::vector<FBitmap*>& v, FBitmap* l) {
        for (std::size_t i = 0; i < v.size(); ++i)
            if (v[i] == l) return static_cast<int>(i);
        return -1;
    }
    std::vector<FBitmap*> previews;
    std::vector<FBitmap*> active;
};

// Records every notice as a line of text.
class RecordingCache : public FBitmap::Cache {
public:
    void SetPixelRect(const TmpRect<int>& r, bool) override { Log("rect", r); }
    void SetAtPixel(TmpPoint<int> p, bool) override { log.push_back("point " + Point(p)); }
    void SetAll(bool) override { log.push_back("all"); }
    void MarkRepaintPixelRect(const TmpRect<int>& r, bool) override { Log("repaint", r); }
    void MarkRepaintAll(bool) override { log.push_back("repaint all"); }
    void MarkPendingPixelRect(const TmpRect<int>& r, bool) override { Log("pending", r); }
    void SetUpdateMode(int mode) override { log.push_back("mode " + std::to_string(mode)); }

    static std::string Point(TmpPoint<int> p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
    void Log(const char* what, const TmpRect<int>& r) {
        // Lines read like "rect 1,2-3,4", with " invalid" appended when the rectangle fails
        // IsValid.
        log.push_back(std::string(what) + " " + Point({r.x1, r.y1}) + "-" + Point({r.x2, r.y2}) +
                      (r.IsValid() ? "" : " invalid"));
    }
    std::vector<std::string> log;
};

// OnEvent's last two ints are not kept, so comparing Events ignores them.
struct Event {
    int code;
    FBitmap* source;
    void* object;
    int index;
    bool operator==(const Event&) const = default;
};

class RecordingListener : public FBStat {
public:
    void OnEvent(int code, FBitmap* source, void* object, int index, int, int) override {
        events.push_back({code, source, object, index});
        // The event is recorded first; when its code equals removeSelfOn and layer is set, the
        // listener removes itself from that layer during the notice.
        if (removeSelfOn == code && layer) layer->RemoveListener(this);
    }
    void LayerGone() override { ++gone; }
    std::vector<Event> events;
    int gone = 0;
    int removeSelfOn = 0;
    FBitmap* layer = nullptr;
};

}  // namespace VQ::layer_fixtures
