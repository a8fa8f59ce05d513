/*
 * Tests round trips of layer records through FBitmap::Write and FBitmap::ReadNode. Each test
 * builds a layer or tree, stores it with Store into a growable buffer archive at a chosen version,
 * and reads it back with Load from a memory archive, checking kinds, pixels and attributes.
 * Damaged input is made by patching 32-bit words at fixed byte offsets with PutIntAt, and refusals
 * are compared through ErrOf as Err codes. The serializer codec, the vector model codec and the
 * filter-kind reader are process-wide hooks, so the tests that install them set them back to null
 * after use.
 */
#include "engine/layers/records/layer_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/err.h"
#include "engine/core/palette.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tiles/tile_group.h"
#include "engine/layers/tree/fbitmap_group.h"
#include "engine/layers/tree/fbitmap_index.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/layers/tree/progress.h"

namespace VQ {
namespace layer_records_test {

// Returns the Err code the call throws, or 0 when it returns normally; only Err is caught, so any
// other exception still reaches the test framework.
int ErrOf(const std::function<void()>& call) {
    try {
        call();
    } catch (Err e) {
        return e;
    }
    return 0;
}

// Copies the written bytes, from Data() up to Size(), so a record can be patched and read again
// without the archive.
std::vector<std::uint8_t> Bytes(BuffArc& arc) { return {arc.Data(), arc.Data() + arc.Size()}; }

// Writes the layer at the given version, with the accepted colour modes (-1 by default) and an
// optional list of layers to write unconverted; the two expectations check that Write leaves the
// archive's version and accepted modes as they were set.
std::vector<std::uint8_t> Store(FBitmap& layer, int version, int modes = -1,
                                const Array<FBitmap*>* keepAsIs = nullptr) {
    BuffArc out(1024, 65536);
    out.SetVersion(version);
    out.SetAcceptedModes(modes);
    layer.Write(out, nullptr, keepAsIs, nullptr);
    EXPECT_EQ(out.Version(), version);
    EXPECT_EQ(out.AcceptedModes(), modes);
    return Bytes(out);
}

// Reads one record; the whole input must be taken.
std::unique_ptr<FBitmap> Load(const std::vector<std::uint8_t>& bytes, int version) {
    // The reading archive gets the storing version, because the layout depends on it: for example,
    // a record length follows the kind word only from version 1.
    MemArc in(static_cast<const void*>(bytes.data()), static_cast<std::int32_t>(bytes.size()));
    in.SetVersion(version);
    std::unique_ptr<FBitmap> layer(FBitmap::ReadNode(in, nullptr, nullptr));
    // Bytes left over mean the reader stopped short of the stored record end.
    EXPECT_EQ(in.Remaining(), 0);
    return layer;
}

// memcpy reads the word at any byte offset without an aligned load; the value is taken in host
// byte order.
std::int32_t IntAt(const std::vector<std::uint8_t>& b, std::size_t at) {
    std::int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
// Counterpart of IntAt, used to overwrite one field of a stored record before reading it back.
void PutIntAt(std::vector<std::uint8_t>& b, std::size_t at, std::int32_t v) { std::memcpy(b.data() + at, &v, 4); }

// Byte offsets inside a record with a length (version 1 and later).
constexpr std::size_t kAtBlend = 8, kAtX = 18, kAtWidth = 30, kAtScale = 94;

// Fixture for all the record tests below.
class LayerRecordTest : public testing_layers::TiledLayerTest {
protected:
    // Returns a new 8-bit layer filled with the 16-bit value; the caller owns it, and most tests
    // hand it straight to a parent with AddChild.
    static FBitmap* Gray8(int w, int h, std::uint16_t v) {
        auto* l = new FBitmap8Bit(w, h, 0);
        Fill(*l, v);
        return l;
    }
};

// A document-like tree of every kind read here, stored and read back at
// every version.
TEST_F(LayerRecordTest, TreesOfEveryKindReadBackAtEveryVersion) {
    // Version 0 has neither record lengths nor 16-bit layers, so it runs alongside each later
    // version up to the newest.
    for (int version : {0, 1, 2, 3, 4, kArchiveVersionNewest}) {
        SCOPED_TRACE(version);
        FBitmapRoot root(300, 200);
        // This child carries a non-ASCII name, a negative offset, a mask and a 1-bit companion, so
        // every optional part of the common attributes is written.
        FBitmap* a = Gray8(300, 200, 0x4040);
        FillRect(*a, 10, 10, 20, 20, 0x8080);
        a->SetName("背景");
        a->SetOffset({-5, 7}, false);
        a->SetMaskLayer(Gray8(300, 200, 0xFFFF), false);
        a->SetCompanion(new FBitmap1Bit(300, 200, 0), false);
        root.AddChild(a, false);
        auto* deep = new FBitmap16Bit(70, 70, 0);
        // The one pixel at the far corner checks the last tile of the 16-bit layer; at version 0
        // the layer comes back 8-bit, and 0x1234 reads as 0x1212.
        FillRect(*deep, 69, 69, 69, 69, 0x1234);
        root.AddChild(deep, false);
        auto* rgb = new FBitmapRGB(64, 64, 0, 8, true);
        Fill(*rgb->GetPlane(1), 0x7F7F);
        auto* group = new FBitmapGroup(100, 100, 0);
        group->AddChild(rgb, false);
        // A null child slot is written and read back as null, keeping the group's child count at
        // 2.
        group->AddChild(nullptr, false);
        root.AddChild(group, false);
        root.AddChild(new FBitmapSimpleColor(static_cast<std::uint16_t>(0x1111)), false);
        auto* index = new FBitmapIndex(40, 30, 0);
        index->SetPalette(new Palette());
        // 3 * 257 is 0x0303, palette index 3 in both bytes of the 16-bit value.
        Fill(*index, 3 * 257);
        root.AddChild(index, false);
        // After EnsureMask(1) the root is expected back with two planes, of which only plane 1 is
        // present.
        root.EnsureMask(1);

        const auto bytes = Store(root, version);
        // From version 1 the kind word has kKindWordLengthFlag (8192) added, so the first word
        // reaches that value exactly when a length follows.
        EXPECT_EQ(IntAt(bytes, 0) >= kKindWordLengthFlag, version >= 1);
        std::unique_ptr<FBitmap> back = Load(bytes, version);
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->GetKind(), LayerKindRoot);
        // GetRoot returning the read root itself, and the parent links checked below, show that
        // ReadNode rebuilds the tree's links as well as its data.
        EXPECT_EQ(back->GetRoot(), back.get());
        ASSERT_EQ(back->GetChildCount(), 5);
        EXPECT_EQ(back->GetPlaneCount(), 2);
        EXPECT_EQ(back->GetPlane(0), nullptr);
        ASSERT_NE(back->GetPlane(1), nullptr);

        FBitmap* a2 = back->GetChild(0);
        EXPECT_EQ(a2->GetKind(), LayerKind8Bit);
        EXPECT_STREQ(a2->name.Text(), "背景");
        EXPECT_EQ(a2->offset, TmpPoint<int>(-5, 7));
        EXPECT_EQ(At(*a2, 15, 15), 0x8080);
        EXPECT_EQ(At(*a2, 0, 0), 0x4040);
        ASSERT_NE(a2->mask, nullptr);
        EXPECT_EQ(a2->mask->GetParent(), a2);
        ASSERT_NE(a2->companion, nullptr);
        EXPECT_EQ(a2->companion->GetKind(), LayerKind1Bit);
        EXPECT_EQ(a2->GetParent(), back.get());

        // Version 0 has no 16-bit layers.
        FBitmap* deep2 = back->GetChild(1);
        EXPECT_EQ(deep2->GetKind(), version <= 0 ? LayerKind8Bit : LayerKind16Bit);
        EXPECT_EQ(At(*deep2, 69, 69), version <= 0 ? 0x1212 : 0x1234);

        FBitmap* group2 = back->GetChild(2);
        ASSERT_EQ(group2->GetChildCount(), 2);
        EXPECT_EQ(group2->GetChild(1), nullptr);
        FBitmap* rgb2 = group2->GetChild(0);
        ASSERT_EQ(rgb2->GetKind(), LayerKindRGB);
        ASSERT_EQ(rgb2->GetPlaneCount(), 3);
        EXPECT_EQ(At(*rgb2->GetPlane(1), 5, 5), 0x7F7F);
        // Planes are mask-less: the record holds 2 where a mask would be.
        EXPECT_TRUE(rgb2->GetPlane(0)->maskNotOwned);
        EXPECT_EQ(rgb2->GetPlane(0)->mask, nullptr);

        EXPECT_EQ(back->GetChild(3)->GetKind(), LayerKindSimpleColor);
        FBitmap* index2 = back->GetChild(4);
        ASSERT_EQ(index2->GetKind(), LayerKindIndex);
        EXPECT_EQ(At(*index2, 39, 29), 3 * 257);
        EXPECT_EQ(index2->GetColorSpace().Mode(), ColorModeIndexed);
    }
}

// Each case gives a blend value written and the one read back. At versions 0 to 2 some values are
// translated one way or the other (at version 2, 12 comes back as 1030 and 1030 as 8), while
// version 3 keeps each value unchanged. editable=false survives at versions 0 and 1; from version
// 2 the layer reads back editable.
TEST_F(LayerRecordTest, AttributesFollowTheVersionRules) {
    struct Case {
        int version;
        std::int32_t blend, blendBack;
        bool editStateKept;
    } cases[] = {
        {0, 12, 1030, false}, {1, 1030, 8, false}, {2, 12, 1030, true}, {2, 1030, 8, true},
        {2, 15, 2, true},     {2, 4096, 1, true},  {2, 11, 1029, true}, {3, 12, 12, true},
        {3, 1030, 1030, true}, {3, 4096, 4096, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "version " << c.version << " blend " << c.blend);
        std::unique_ptr<FBitmap> layer(Gray8(10, 10, 0));
        layer->blendType = c.blend;
        layer->visible = true;
        layer->editable = false;
        layer->storedFlagA = true;
        layer->opacity = 0x8000;
        layer->storedWordA = 77;
        layer->storedWordB = -3;
        layer->vectorRenderValue = 5;
        layer->ink.firstName.Assign("ink");
        // Each case is written and read at the same version.
        std::unique_ptr<FBitmap> back = Load(Store(*layer, c.version), c.version);
        EXPECT_EQ(back->blendType, c.blendBack);
        EXPECT_EQ(back->editable, !c.editStateKept);
        EXPECT_EQ(back->opacity, 0x8000);
        EXPECT_EQ(back->storedWordA, 77);
        EXPECT_EQ(back->storedWordB, -3);
        EXPECT_EQ(back->vectorRenderValue, 5);
        // The ink's first name is not carried by the record, so it reads back empty at every
        // version.
        EXPECT_TRUE(back->ink.firstName.IsEmpty());
    }
}

// At version 3, with storedFlagA false, a layer written non-editable reads back editable, and
// storedFlagA itself comes back false.
TEST_F(LayerRecordTest, EditStateZeroMakesTheLayerEditable) {
    std::unique_ptr<FBitmap> layer(Gray8(10, 10, 0));
    layer->storedFlagA = false;
    layer->editable = false;
    std::unique_ptr<FBitmap> back = Load(Store(*layer, 3), 3);
    EXPECT_TRUE(back->editable);
    EXPECT_FALSE(back->storedFlagA);
}

// The scale word at byte 94 is read either as a float's bits or as an integer. Overwriting the
// stored 50.0f with the integer 50 still reads back as 50.0f.
TEST_F(LayerRecordTest, ScaleStoredAsIntegerOrFloat) {
    std::unique_ptr<FBitmap> layer(Gray8(10, 10, 0));
    layer->scale = 50.0f;
    auto bytes = Store(*layer, 3);
    EXPECT_EQ(Load(bytes, 3)->scale, 50.0f);
    PutIntAt(bytes, kAtScale, 50);
    EXPECT_EQ(Load(bytes, 3)->scale, 50.0f);
    PutIntAt(bytes, kAtScale, 0x7FC00000);  // a NaN cannot be handed on as an int
    EXPECT_EQ(ErrOf([&] { Load(bytes, 3); }), ErrBadData);
}

// A layer kind with no reader, stored as its kind with a group's body.
template <int Kind>
class ForeignKind : public FBitmapGroup {
public:
    ForeignKind() : FBitmapGroup(20, 20, 0) {}
    // Only the reported kind changes, so the body written is a group's, and a reader installed for
    // Kind can take it with FBitmapGroup::ReadData.
    int GetKind() override { return Kind; }
};

// At version 2 the gradient child is skipped by its record length, leaving a null slot between the
// two gray layers whose pixels still read correctly.
TEST_F(LayerRecordTest, KindsWithoutReaderAreSkippedOrRefused) {
    FBitmapGroup group(50, 50, 0);
    group.AddChild(Gray8(50, 50, 0x1000), false);
    group.AddChild(new ForeignKind<LayerKindGrad>(), false);
    group.AddChild(Gray8(50, 50, 0x2020), false);
    std::unique_ptr<FBitmap> back = Load(Store(group, 2), 2);
    ASSERT_EQ(back->GetChildCount(), 3);
    EXPECT_EQ(back->GetChild(1), nullptr);
    EXPECT_EQ(At(*back->GetChild(2), 0, 0), 0x2020);
    // Without a length nothing can be skipped.
    EXPECT_EQ(ErrOf([&] { Load(Store(group, 0), 0); }), ErrBadData);

    // Filter layers hold pixels: refused until their reader is installed.
    FBitmapGroup withFilter(50, 50, 0);
    withFilter.AddChild(new ForeignKind<LayerKindFilter>(), false);
    // Stored once and then read twice: refused before the filter reader is installed, accepted
    // after.
    const auto bytes = Store(withFilter, 3);
    EXPECT_EQ(ErrOf([&] { Load(bytes, 3); }), ErrBadData);

    // Creates a group and reads a group body, which matches what ForeignKind wrote.
    struct GroupBodyReader : LayerKindReader {
        FBitmap* Create(int w, int h, std::uint8_t f) override { return new FBitmapGroup(w, h, f); }
        void ReadBody(FBitmap& l, ARCBase& a, PaletteReadRegistry* p) override {
            static_cast<FBitmapGroup&>(l).ReadData(a, p);
        }
    } reader;
    // SetLayerKindReader returns the reader it replaces, which is null here because none was
    // installed for the filter kind.
    EXPECT_EQ(SetLayerKindReader(LayerKindFilter, &reader), nullptr);
    EXPECT_EQ(SetLayerKindReader(LayerKind8Bit, &reader), nullptr);  // built-in kinds keep theirs
    std::unique_ptr<FBitmap> read = Load(bytes, 3);
    // Removed right after reading, so that later reads refuse filter records again.
    SetLayerKindReader(LayerKindFilter, nullptr);
    ASSERT_EQ(read->GetChildCount(), 1);
    ASSERT_NE(read->GetChild(0), nullptr);
    // 20 is the width ForeignKind's constructor gives.
    EXPECT_EQ(read->GetChild(0)->width, 20);
}

// At version 2 the record ends with kRecordEndExtended and a word written as 0. Rewriting that
// word as 6, appending six bytes and adding 6 to the record length at byte 4 makes an extended
// end, which the reader passes over before the pixels are checked.
TEST_F(LayerRecordTest, ExtendedRecordEndsArePassedOver) {
    std::unique_ptr<FBitmap> layer(Gray8(10, 10, 0x3333));
    auto bytes = Store(*layer, 2);
    ASSERT_EQ(IntAt(bytes, bytes.size() - 8), kRecordEndExtended);
    PutIntAt(bytes, bytes.size() - 4, 6);
    bytes.insert(bytes.end(), {1, 2, 3, 4, 5, 6});
    PutIntAt(bytes, 4, IntAt(bytes, 4) + 6);
    EXPECT_EQ(At(*Load(bytes, 2), 9, 9), 0x3333);
}

// With only RGB accepted, a CMYK layer is written as a converted RGB copy unless it is listed in
// keepAsIs.
TEST_F(LayerRecordTest, UnacceptedModesAreStoredAsConvertedCopies) {
    std::unique_ptr<FBitmap> cmyk(new FBitmapCMYK(64, 64, 0, 8, true));
    // The accepted modes form a bit set with one bit per colour mode.
    const int rgbOnly = 1 << ColorModeRGB;
    EXPECT_EQ(Load(Store(*cmyk, 3, rgbOnly), 3)->GetKind(), LayerKindRGB);
    Array<FBitmap*> keep;
    keep.Add(cmyk.get());
    EXPECT_EQ(Load(Store(*cmyk, 3, rgbOnly, &keep), 3)->GetKind(), LayerKindCMYK);
    // Gray takes RGB's place when that is not accepted either; 1 bit widens to 8.
    std::unique_ptr<FBitmap> gray = Load(Store(*cmyk, 3, 1 << ColorModeIndexed), 3);
    EXPECT_EQ(gray->GetColorSpace().Mode(), ColorModeGray);
    // Masks and companions are gray whatever the destination accepts.
    std::unique_ptr<FBitmap> masked(Gray8(10, 10, 0));
    masked->SetMaskLayer(Gray8(10, 10, 0xFFFF), false);
    std::unique_ptr<FBitmap> back = Load(Store(*masked, 3, rgbOnly), 3);
    EXPECT_EQ(back->GetKind(), LayerKindRGB);
    ASSERT_NE(back->mask, nullptr);
    EXPECT_EQ(back->mask->GetKind(), LayerKind8Bit);
}

// An archive that reports CanSeek false must receive exactly the bytes a seekable one gets,
// including every record length.
TEST_F(LayerRecordTest, UnseekableArchivesGetTheSameBytes) {
    class Unseekable : public BuffArc {
    public:
        Unseekable() : BuffArc(64, 65536) {}
        bool CanSeek() const override { return false; }
    };
    FBitmapGroup group(100, 100, 0);
    group.AddChild(Gray8(100, 100, 0x4242), false);
    group.AddChild(new FBitmapRGB(30, 30, 0, 16, true), false);
    Store(group, 3);  // settles the colour spaces, whose rebuild flags are stored
    Unseekable out;
    out.SetVersion(3);
    group.Write(out, nullptr, nullptr, nullptr);
    const auto seekable = Store(group, 3);
    ASSERT_EQ(out.Size(), static_cast<std::int32_t>(seekable.size()));
    // Compares byte by byte and streams the failing index.
    for (std::size_t i = 0; i < seekable.size(); ++i) ASSERT_EQ(out.Data()[i], seekable[i]) << i;
}

// The root's active children are carried in the record, so the floating layer is active again
// after reading and the full-size layer is not.
TEST_F(LayerRecordTest, ActiveChildrenReturnToTheirRoot) {
    FBitmapRoot root(100, 100);
    FBitmap* floating = Gray8(20, 20, 0x5000);
    root.AddChild(Gray8(100, 100, 0), false);
    root.AddChild(floating, false);
    root.AddActiveChild(floating, false);
    std::unique_ptr<FBitmap> back = Load(Store(root, 3), 3);
    auto* root2 = static_cast<FBitmapRoot*>(back.get());
    EXPECT_TRUE(root2->HasActiveChild(root2->GetChild(1)));
    EXPECT_FALSE(root2->HasActiveChild(root2->GetChild(0)));
}

// A stand-in for the document subsystem's coder: "JPEG" payloads hold each
// plane's value at the origin.
struct FakeSerializer : Serializer {
    std::int32_t quality = 0;
};
// Read returns null for a negative quality, which stands for a serializer record the codec does
// not know. The coded payload is two bytes per plane, and DecodeBitmap checks that size against
// payloadSize.
struct FakeCodec : SerializerCodec {
    bool failDecode = false;
    // A negative quality stands for a record of an unknown kind.
    Serializer* Read(ARCBase& a) override {
        auto s = std::make_unique<FakeSerializer>();
        a.ReadInt(s->quality);
        return s->quality < 0 ? nullptr : s.release();
    }
    void Write(ARCBase& a, const Serializer& s) override { a.WriteInt(static_cast<const FakeSerializer&>(s).quality); }
    bool IsJpeg(const Serializer&) override { return true; }
    bool EncodeBitmap(FBitmap& layer, ARCBase& a, const Serializer&) override {
        // Only each plane's origin pixel goes into the payload, so the layers coded here are
        // filled with a single value per plane.
        for (int i = 0; i < layer.GetPlaneCount(); ++i) a.WriteShort(std::int16_t(layer.GetPlane(i)->GetValueRaw({0, 0})));
        return true;
    }
    bool DecodeBitmap(ARCBase& a, FBitmap& layer, std::int32_t size) override {
        // failDecode makes decoding fail on demand; a payload of the wrong size fails as well.
        if (failDecode || size != 2 * layer.GetPlaneCount()) return false;
        for (int i = 0; i < layer.GetPlaneCount(); ++i) {
            std::int16_t v;
            a.ReadShort(v);
            Fill(*layer.GetPlane(i), static_cast<std::uint16_t>(v));
        }
        return true;
    }
    // Fills a whole layer with one raw value set through ChannelValues::SetSingle.
    static void Fill(FBitmap& l, std::uint16_t v) {
        ChannelValues c;
        c.SetSingle(v);
        l.Fill(c, false);
    }
};

// Without a codec, writing a layer that has a serializer throws ErrJpegWrite. With one installed,
// version 3 writes the planes as a single coded payload, which is read back through DecodeBitmap.
TEST_F(LayerRecordTest, SerializedPlanesNeedTheirCodec) {
    FBitmapRGB rgb(64, 64, 0, 8, true);
    // Plane i holds 0x1111 × (i + 1), so plane 2 holds 0x3333.
    for (int i = 0; i < 3; ++i) Fill(*rgb.GetPlane(i), std::uint16_t(0x1111 * (i + 1)));
    rgb.serializer = new FakeSerializer;
    EXPECT_EQ(ErrOf([&] { Store(rgb, 3); }), ErrJpegWrite);

    FakeCodec codec;
    SetSerializerCodec(&codec);
    const auto bytes = Store(rgb, 3);
    std::unique_ptr<FBitmap> back = Load(bytes, 3);
    ASSERT_EQ(back->GetPlaneCount(), 3);
    EXPECT_EQ(At(*back->GetPlane(2), 63, 63), 0x3333);
    // The layer read back carries no serializer.
    EXPECT_EQ(back->serializer, nullptr);
    // Below version 3 the planes go as records of their own.
    EXPECT_EQ(At(*Load(Store(rgb, 2), 2)->GetPlane(1), 1, 1), 0x2222);
    // A layer with no planes writes no coded block, which readers would not expect.
    std::unique_ptr<FBitmap> flat(Gray8(10, 10, 0x0F0F));
    flat->serializer = new FakeSerializer;
    EXPECT_EQ(At(*Load(Store(*flat, 3), 3), 2, 2), 0x0F0F);

    // The same bytes are refused when decoding fails, and again once no codec is installed.
    codec.failDecode = true;
    EXPECT_EQ(ErrOf([&] { Load(bytes, 3); }), ErrBadData);
    SetSerializerCodec(nullptr);
    EXPECT_EQ(ErrOf([&] { Load(bytes, 3); }), ErrBadData);
}

// Records what SetEditable last gave it; its other overrides do nothing.
struct FakeModel : FBitmap::VectorModel {
    std::int32_t tag = 0;
    bool editable = true;
    void SetEditable(bool e) override { editable = e; }
    void SetScale(float) override {}
    void UpdateViews() override {}
    void Invalidate() override {}
    void MarkChanged() override {}
};
// Writes only the tag word and reads it into a new model, which the caller owns.
struct FakeModelCodec : VectorModelCodec {
    void Write(ARCBase& a, FBitmap::VectorModel& m) override { a.WriteInt(static_cast<FakeModel&>(m).tag); }
    FBitmap::VectorModel* Read(ARCBase& a, FBitmap&) override {
        auto* m = new FakeModel;
        a.ReadInt(m->tag);
        return m;
    }
};

// Without a codec, writing a layer that has a vector model is ErrBadData rather than dropping the
// model; the round trip then runs at version 4.
TEST_F(LayerRecordTest, VectorModelsTravelThroughTheirCodec) {
    std::unique_ptr<FBitmap> layer(Gray8(10, 10, 0));
    auto* model = new FakeModel;
    model->tag = 99;
    layer->vectorModel = model;
    layer->editable = false;
    EXPECT_EQ(ErrOf([&] { Store(*layer, 3); }), ErrBadData);
    FakeModelCodec codec;
    SetVectorModelCodec(&codec);
    const auto bytes = Store(*layer, 4);
    std::unique_ptr<FBitmap> back = Load(bytes, 4);
    auto* read = dynamic_cast<FakeModel*>(back->vectorModel);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->tag, 99);
    // The model starts editable, so false here means the reader passed false through SetEditable.
    EXPECT_FALSE(read->editable);
    // Version 0 has no vector part.
    EXPECT_EQ(Load(Store(*layer, 0), 0)->vectorModel, nullptr);
    SetVectorModelCodec(nullptr);
    // With the codec removed, the stored model makes the whole record bad data.
    EXPECT_EQ(ErrOf([&] { Load(bytes, 4); }), ErrBadData);
}

// A plane given a mask of its own, after maskNotOwned is cleared, reads back with its pixels but
// with no mask.
TEST_F(LayerRecordTest, APlaneRecordCarryingAMaskLosesIt) {
    FBitmapMLT mlt(40, 40, 0);
    mlt.AddPlane();
    FBitmap* plane = Gray8(40, 40, 0x6060);
    mlt.SetPlane(0, plane);
    plane->maskNotOwned = false;
    plane->SetMaskLayer(Gray8(40, 40, 0xFFFF), false);
    std::unique_ptr<FBitmap> back = Load(Store(mlt, 3), 3);
    ASSERT_NE(back->GetPlane(0), nullptr);
    EXPECT_EQ(back->GetPlane(0)->mask, nullptr);
    EXPECT_EQ(At(*back->GetPlane(0), 1, 1), 0x6060);
}

// The stored tree is cut at every length from 0 up to one byte short of the whole, and each cut
// must throw ErrBadData. Versions 0 and 3 cover records without and with lengths.
TEST_F(LayerRecordTest, EveryTruncationIsBadData) {
    FBitmapRoot root(80, 80);
    FBitmap* child = Gray8(80, 80, 0x2020);
    FillRect(*child, 3, 3, 40, 40, 0x9999);
    child->SetMaskLayer(new FBitmap1Bit(80, 80, 0), false);
    root.AddChild(child, false);
    root.AddChild(new FBitmapRGB(70, 70, 0, 16, true), false);
    for (int version : {0, 3}) {
        const auto bytes = Store(root, version);
        for (std::size_t n = 0; n < bytes.size(); ++n) {
            std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
            MemArc in(static_cast<const void*>(cut.data()), static_cast<std::int32_t>(n));
            // The delete frees a layer if a cut read returns one, in which case the assertion
            // fails.
            ASSERT_EQ(ErrOf([&] { delete FBitmap::ReadNode(in, nullptr, nullptr); }), ErrBadData) << n;
        }
    }
}

// Each case overwrites one word of a version-3 record of a 10×10 gray layer: sizes negative, above
// kMaxLayerExtent, beyond the bytes present, or over kMaxLayerPixels (1 << 24 × 10 rows); offsets
// beyond ±kMaxLayerExtent; and record lengths negative or past the end.
TEST_F(LayerRecordTest, BadFieldsAreRefused) {
    std::unique_ptr<FBitmap> layer(Gray8(10, 10, 0));
    FBitmapGroup group(10, 10, 0);
    group.AddChild(Gray8(10, 10, 0), false);
    const auto base = Store(*layer, 3);
    const auto tree = Store(group, 3);
    struct Case {
        const char* what;
        std::size_t at;
        std::int32_t value;
    } cases[] = {
        {"negative width", kAtWidth, -1},
        {"huge width", kAtWidth, kMaxLayerExtent + 1},
        {"width beyond its data", kAtWidth, 1 << 20},
        {"area beyond the limit", kAtWidth, 1 << 24},
        {"offset beyond the limit", kAtX, kMaxLayerExtent + 1},
        {"offset beyond the limit, negative", kAtX, -kMaxLayerExtent - 1},
        {"record length beyond the data", 4, 1 << 30},
        {"negative record length", 4, -5},
    };
    for (const Case& c : cases) {
        auto bytes = base;
        PutIntAt(bytes, c.at, c.value);
        EXPECT_EQ(ErrOf([&] { Load(bytes, 3); }), ErrBadData) << c.what;
    }
    // The unbounded byte follows width and height: a container may carry it,
    // a pixel grid may not.
    auto unboundedGrid = base;
    // kAtWidth + 8 passes the width and height words to reach the unbounded byte.
    unboundedGrid[kAtWidth + 8] = 1;
    EXPECT_EQ(ErrOf([&] { Load(unboundedGrid, 3); }), ErrBadData);
    auto unboundedGroup = tree;
    unboundedGroup[kAtWidth + 8] = 1;
    EXPECT_TRUE(Load(unboundedGroup, 3)->IsUnbounded());
    // The final words: record end of the planes, child count, record end.
    const std::size_t tail = base.size() - 32;
    ASSERT_EQ(IntAt(base, tail), 0);  // no planes
    struct TailCase {
        const char* what;
        std::size_t at;
        std::int32_t value;
    } tails[] = {
        {"negative plane count", tail, -1},
        {"planes on a kind without planes", tail, 1},
        {"bad planes end", tail + 4, 12345},
        {"negative child count", tail + 12, -1},
        {"child count beyond the data", tail + 12, 1000},
        {"bad final record end", tail + 24, 99999997},
    };
    for (const TailCase& c : tails) {
        auto bytes = base;
        PutIntAt(bytes, c.at, c.value);
        EXPECT_EQ(ErrOf([&] { Load(bytes, 3); }), ErrBadData) << c.what;
    }
    // A child entry whose presence mark is neither 0 nor 1.
    auto bad = tree;
    bool found = false;
    // Finds a presence mark of 1 directly followed by an 8-bit kind word with the length flag,
    // which is where the child entry starts, and turns the mark into 3, a value ReadPresenceFlag
    // refuses.
    for (std::size_t at = 0; at + 8 <= bad.size(); ++at) {
        if (IntAt(bad, at) == 1 && IntAt(bad, at + 4) == LayerKind8Bit + kKindWordLengthFlag) {
            PutIntAt(bad, at, 3);
            found = true;
            break;
        }
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(ErrOf([&] { Load(bad, 3); }), ErrBadData);
}

// Layers at the pixel limit and just inside it, in every shape a picture
// may take (the grid is sparse, so that it costs little), read back with
// their pixels; a layer one row past the limit is refused by the writer
// before anything is written, as the reader would refuse it.
TEST_F(LayerRecordTest, LayersAtThePixelLimitReadBack) {
    struct Case {
        int width, height;
        bool storable;
    } cases[] = {
        {8192, 16384, true},     // the limit exactly
        {16384, 8192, true},
        {11584, 11584, true},    // the largest square within it
        {65535, 2048, true},     // the widest a picture file gives
        {2048, 65535, true},
        {8192, 16385, false},
    };
    // 8192 × 16384 = 2^27, so the first two cases sit exactly at kMaxLayerPixels, and 16385 rows
    // goes 8192 pixels past it.
    static_assert(std::int64_t{8192} * 16384 == kMaxLayerPixels);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        FBitmap8Bit layer(c.width, c.height, 0);
        const TmpPoint<int> marks[] = {{0, 0}, {c.width - 1, c.height - 1}, {c.width / 2, c.height / 3}};
        // The corners and one inner point get distinct values taken from x, while every other
        // pixel stays 0, as the check at (1, 1) confirms.
        for (const TmpPoint<int>& p : marks) layer.SetValueRaw(p, static_cast<std::uint16_t>(0x1234 + p.x), false);
        BuffArc out(1024, 65536);
        out.SetVersion(kArchiveVersionNewest);
        if (!c.storable) {
            // The refused write throws ErrBadData and leaves the archive empty.
            EXPECT_EQ(ErrOf([&] { layer.Write(out, nullptr, nullptr, nullptr); }), ErrBadData);
            EXPECT_EQ(out.Size(), 0);
            continue;
        }
        layer.Write(out, nullptr, nullptr, nullptr);
        const std::unique_ptr<FBitmap> back = Load(Bytes(out), kArchiveVersionNewest);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->width, c.width);
        EXPECT_EQ(back->height, c.height);
        for (const TmpPoint<int>& p : marks) EXPECT_EQ(back->GetValueRaw(p), layer.GetValueRaw(p)) << p.x;
        EXPECT_EQ(back->GetValueRaw({1, 1}), 0);
    }
}

// A root placed inside a group makes the record bad data.
TEST_F(LayerRecordTest, RootsOnlyHeadTrees) {
    FBitmapGroup group(10, 10, 0);
    group.AddChild(new FBitmapRoot(10, 10), false);
    EXPECT_EQ(ErrOf([&] { Load(Store(group, 3), 3); }), ErrBadData);
}

// nested(n) builds a chain of n groups, each the only child of the one above. kMaxLayerRecordDepth
// levels read back; one more level ends in ErrBadData, whether from storing or from reading.
TEST_F(LayerRecordTest, NestingDepthIsBounded) {
    auto nested = [](int levels) {
        auto* top = new FBitmapGroup(10, 10, 0);
        FBitmap* at = top;
        for (int i = 1; i < levels; ++i) {
            auto* g = new FBitmapGroup(10, 10, 0);
            at->AddChild(g, false);
            at = g;
        }
        return std::unique_ptr<FBitmap>(top);
    };
    EXPECT_NE(Load(Store(*nested(kMaxLayerRecordDepth), 3), 3), nullptr);
    EXPECT_EQ(ErrOf([&] { Load(Store(*nested(kMaxLayerRecordDepth + 1), 3), 3); }), ErrBadData);
}

// Counts begins and steps and tracks how many ranges are open. With cancelAt set, ProgressStep
// throws ErrCancelled once the step count reaches it.
class CountingProgress : public Progress {
public:
    void ProgressBegin(int, const char*) override { ++open; ++begins; }
    void ProgressStep(int n) override {
        steps += n;
        if (cancelAt > 0 && steps >= cancelAt) throw ErrCancelled;
    }
    void ProgressEnd() override { --open; }
    int open = 0, begins = 0, steps = 0, cancelAt = 0;
};

// Writing and reading must close every range they open and take at least four steps for the four
// children; reading must still close its ranges when a cancellation is thrown partway through.
TEST_F(LayerRecordTest, ProgressRangesStayBalanced) {
    FBitmapGroup group(100, 100, 0);
    for (int i = 0; i < 4; ++i) group.AddChild(Gray8(100, 100, std::uint16_t(i)), false);
    CountingProgress write;
    BuffArc out(1024, 65536);
    out.SetVersion(3);
    group.Write(out, &write, nullptr, nullptr);
    EXPECT_EQ(write.open, 0);
    EXPECT_GE(write.steps, 4);

    CountingProgress read;
    // The buffer archive is rewound and read directly.
    out.SetPos(0);
    std::unique_ptr<FBitmap> back(FBitmap::ReadNode(out, &read, nullptr));
    EXPECT_EQ(read.open, 0);
    EXPECT_GE(read.steps, 4);

    CountingProgress cancel;
    cancel.cancelAt = 2;
    out.SetPos(0);
    EXPECT_EQ(ErrOf([&] { delete FBitmap::ReadNode(out, &cancel, nullptr); }), ErrCancelled);
    EXPECT_EQ(cancel.open, 0);
}

// Builds a tile group's bytes by hand: sixteen entries, each a length followed by a raw 1-bit
// block record padded with zeros to that length. Entries of 520 bytes are accepted and 521
// refused.
TEST_F(LayerRecordTest, OneBitBlockEntriesLongerThanARawRecordAreRefused) {
    for (std::int32_t length : {520, 521}) {
        BuffArc group(1024, 65536);
        group.WriteShort(0);
        group.WriteByte(2);  // sixteen block records
        group.WriteByte(1);
        group.WriteInt(1);
        for (int i = 0; i < 16; ++i) {
            group.WriteInt(length);
            PixBlk1 block(0);
            StackArc<> record;
            block.Write(record);
            // The zero padding extends the block record to the declared length.
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length), 0);
            std::memcpy(bytes.data(), record.Data(), static_cast<std::size_t>(record.GetPos()));
            group.Write(bytes.data(), length);
        }
        group.SetPos(0);
        TileGroup<PixBlk1> read;
        EXPECT_EQ(ErrOf([&] { read.Read(group); }), length <= 520 ? 0 : ErrBadData) << length;
    }
}

// The codec's Read returns null for quality -1, and that serializer record is skipped on reading.
// At version 2 the planes are plain records, so their pixels still read back and the layer has no
// serializer.
TEST_F(LayerRecordTest, UnknownSerializerRecordIsSkipped) {
    FBitmapRGB rgb(32, 32, 0, 8, true);
    for (int i = 0; i < 3; ++i) Fill(*rgb.GetPlane(i), std::uint16_t(0x1010 * (i + 1)));
    auto* unknown = new FakeSerializer;
    unknown->quality = -1;
    rgb.serializer = unknown;
    FakeCodec codec;
    SetSerializerCodec(&codec);
    // Below version 3 the planes go as plain records, while the extension
    // still carries the serializer record.
    const auto bytes = Store(rgb, 2);
    std::unique_ptr<FBitmap> back = Load(bytes, 2);
    SetSerializerCodec(nullptr);
    ASSERT_EQ(back->GetPlaneCount(), 3);
    EXPECT_EQ(back->serializer, nullptr);
    EXPECT_EQ(At(*back->GetPlane(2), 31, 31), 0x3030);
}

}  // namespace layer_records_test
}  // namespace VQ
