// Label and template files: their byte layout, labels written and read back,
// versions, the JPEG background of templates, geometry and previews, the
// sheet picture of ".vls" files and the flat engine image file.
#include "document/label_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>

#include "document/label_info.h"
#include "document/label_sheet_file.h"
#include "document/label_sheet_model.h"
#include "document/label_vector_model.h"
#include "document/safe_save.h"
#include "document/testing/document_test_env.h"
#include "engine/blend/reduced_copy.h"
#include "engine/layers/records/layer_records.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/vector/fstroke_bitmap.h"
#include "platform/win_path.h"

namespace {

using document_testing::Bytes;

// Copies the four bytes at offset at into an int32 in the host's byte order. memcpy avoids an
// unaligned read. The caller keeps at + 4 within b.
std::int32_t IntAt(const Bytes& b, std::size_t at) {
    std::int32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
}

// Samples are 16 bits and go in red, green, blue order, so values[0] is red in the checks below
// and a full channel is 0xFFFF.
VQ::ChannelValues Rgb(std::uint16_t r, std::uint16_t g, std::uint16_t b) {
    VQ::ChannelValues v;
    v.Add(r);
    v.Add(g);
    v.Add(b);
    return v;
}

// Each test starts from the first label of a freshly set up sheet. Its layer 0 has a red pixel at
// (40, 50), and title1 and artist2 are set, so a round trip can check both the picture and the
// texts.
class LabelFilesTest : public document_testing::DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        document_testing::WriteOutlineFiles(ProgramDir());
        shell.model = &model;
        model.SetUpSheet(nullptr, nullptr, true);
        // The tree is owned by model. The fixture keeps only a raw pointer, and the tests expect
        // it to hold five layers.
        tree = model.GetLabel(0)->tree;
        tree->GetChild(0)->SetPixel({40, 50}, Rgb(0xFFFF, 0, 0), false);
        texts.title1.Assign("Disc");
        texts.artist2.Assign("Band");
    }
    // The readers and writers take system paths. Read and Put work on the raw bytes of the same
    // DataDir files, so a test can patch a written file and read it again.
    std::string Path(const char* name) { return platform::ToSystemPath((DataDir() / name).string()); }
    Bytes Read(const char* name) { return document_testing::ReadAll(DataDir() / name); }
    void Put(const char* name, const Bytes& b) { document_testing::WriteAll(DataDir() / name, b); }

    // A one-layer picture: transparent but for an opaque green square.
    std::unique_ptr<VQ::FBitmapRoot> SquareTree() {
        // The 20 x 10 size is what the preview test checks. The square covers x and y from 2 to 5,
        // so (3, 3) lies inside it and (10, 8) lies outside.
        std::unique_ptr<VQ::FBitmapRoot> root(VQ::NewRootLayer(20, 10));
        VQ::FBitmap* layer = VQ::NewRGBLayer(20, 10, true, false, 8);
        for (int y = 2; y < 6; ++y)
            for (int x = 2; x < 6; ++x) {
                layer->SetPixel({x, y}, Rgb(0, 0xFFFF, 0), false);
                // Only the square gets a full mask value. The rest of the layer stays at mask 0,
                // so previews show it with alpha 0.
                layer->SetMaskValue({x, y}, 0xFFFF, false);
            }
        root->AddChild(layer, true);
        return root;
    }

    CLabelFormData model;
    VQ::FBitmapRoot* tree = nullptr;
    CLabelInfoData texts;
};

TEST_F(LabelFilesTest, LabelFileLayoutAndRoundTrip) {
    std::vector<VQ::FBitmap*> order;
    for (int i = 0; i < tree->GetChildCount(); ++i) order.push_back(tree->GetChild(i));
    // Layer 2 is hidden before the write. The tree must keep that flag, while the file is read
    // back with all four layers visible.
    tree->GetChild(2)->SetVisible(false);
    ASSERT_EQ(WriteLabelFile(Path("a.vlb"), tree, &texts, nullptr), 1);
    // The tree keeps its five layers in their order and its visibility.
    ASSERT_EQ(tree->GetChildCount(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(tree->GetChild(i), order[static_cast<std::size_t>(i)]);
    EXPECT_FALSE(tree->GetChild(2)->visible);

    const Bytes b = Read("a.vlb");
    // The maker name and its NUL fill bytes 0 to 7, and the kind "vlb" is padded with NULs to byte
    // 16. Byte 16 holds the major version (3) and byte 17 the minor version (0); the version cases
    // below patch exactly these bytes.
    EXPECT_EQ(std::memcmp(b.data(), "Velquor\0vlb\0\0\0\0\0\x03\x00", 18), 0);
    EXPECT_EQ(std::memcmp(b.data() + 32, "QRTZ\x03", 5), 0);
    // Chunk 3 (the texts) has its id at 64 and its byte length at 68, and its payload ends with
    // -1. With textBytes = 200, that -1 sits at 268, chunk 1's id at 272 and a -1 word at 276.
    EXPECT_EQ(IntAt(b, 64), 3);
    const std::int32_t textBytes = IntAt(b, 68);
    EXPECT_EQ(IntAt(b, 72 + textBytes - 4), -1);
    EXPECT_EQ(IntAt(b, 72 + textBytes), 1);
    EXPECT_EQ(IntAt(b, 76 + textBytes), -1);
    EXPECT_EQ(IntAt(b, b.size() - 8), -1);
    EXPECT_EQ(IntAt(b, b.size() - 4), -1);

    VQ::FBitmap* back = nullptr;
    CLabelInfoData* backTexts = nullptr;
    ASSERT_TRUE(ReadLabelFile(Path("a.vlb"), &back, &backTexts, nullptr, false));
    std::unique_ptr<VQ::FBitmap> ownedTree(back);
    std::unique_ptr<CLabelInfoData> ownedTexts(backTexts);
    // Five layers were written, but the fifth is the clip layer and stays out of the file.
    ASSERT_EQ(back->GetChildCount(), 4);  // the clip layer stays out
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(back->GetChild(i)->visible);
    VQ::ChannelValues pixel;
    back->GetChild(0)->GetPixel({40, 50}, pixel);
    EXPECT_EQ(pixel.values[0], 0xFFFF);
    EXPECT_EQ(pixel.values[1], 0);
    EXPECT_EQ(backTexts->title1, "Disc");
    EXPECT_EQ(backTexts->artist2, "Band");

    CLabelInfoData info;
    ASSERT_TRUE(ReadLabelFileInfo(Path("a.vlb"), &info));
    EXPECT_EQ(info.title1, "Disc");
    ImgFileInfo_t geometry;
    ASSERT_TRUE(GetLabelFileImageInfo(Path("a.vlb"), &geometry));
    // 864 and 180 are kLabelPreviewSide and kLabelFileResolution. They are answered for any label,
    // whatever the size of its tree.
    EXPECT_EQ(geometry.width, 864);
    EXPECT_EQ(geometry.height, 864);
    EXPECT_GT(geometry.thumbnailWidth, 0);
    EXPECT_LE(geometry.thumbnailWidth, 128);
    EXPECT_EQ(geometry.resolution, 180);
    EXPECT_EQ(geometry.bits, 8);
    EXPECT_EQ(geometry.planes, 1);
    EXPECT_FALSE(GetTemplateFileImageInfo(Path("a.vlb"), &geometry));  // the wrong kind
}

// A save after an edit takes the unchanged part of its thumbnail from what the
// label's tree kept from the save before; the file is the one a save with
// nothing kept writes.
TEST_F(LabelFilesTest, SaveAfterAnEditWritesTheFreshThumbnail) {
    // The first write lets the tree keep its reduced picture. After the edit, the second write
    // reuses the unchanged part of it. DropKeptReduction forces the third write to start from
    // nothing, so equal bytes show that the partial update matches a full one.
    ASSERT_EQ(WriteLabelFile(Path("first.vlb"), tree, &texts, nullptr), 1);
    VQ::FBitmap* background = tree->GetChild(0);
    // This paints a 60 x 40 blue block at (200, 300) to (259, 339) on layer 0, which is a changed
    // area the thumbnail must pick up.
    for (int y = 300; y < 340; ++y) background->FillRow({200, y}, 60, Rgb(0, 0, 0xFFFF), true);
    ASSERT_EQ(WriteLabelFile(Path("kept.vlb"), tree, &texts, nullptr), 1);
    VQ::DropKeptReduction(*tree);
    ASSERT_EQ(WriteLabelFile(Path("fresh.vlb"), tree, &texts, nullptr), 1);
    EXPECT_NE(Read("first.vlb"), Read("kept.vlb"));
    EXPECT_EQ(Read("kept.vlb"), Read("fresh.vlb"));
}

TEST_F(LabelFilesTest, VersionsAndKinds) {
    ASSERT_EQ(WriteTemplateFile(Path("t.vla"), tree, &texts, nullptr, false), 1);
    ASSERT_EQ(WriteLabelFile(Path("l.vlb"), tree, &texts, nullptr), 1);
    Bytes t = Read("t.vla");
    // Byte 16 of a template is the major version 2, from kTemplateFileVersion 0x0200.
    EXPECT_EQ(t[16], 2);
    EXPECT_EQ(std::memcmp(t.data() + 8, "vla", 3), 0);
    struct Case {
        const char* source;
        int offset;
        std::uint8_t value;
        bool templateFile;
        bool reads;
    } cases[] = {
        {"t.vla", 16, 2, true, true},    // 2.0 template
        {"t.vla", 17, 1, true, false},   // 2.1: too new
        {"l.vlb", 17, 1, false, false},  // 3.1: too new
        {"l.vlb", 16, 2, false, true},   // an older label file
        {"l.vlb", 0, 'X', false, false}, // another maker
        {"l.vlb", 8, 'x', false, false}, // another kind
    };
    // Each case patches one byte of a fresh copy and reads it as the given kind. A lower major
    // version is accepted, a higher minor one is refused, and so are another maker or another
    // kind. The tree pointer must be null exactly when the read fails.
    for (const Case& c : cases) {
        Bytes b = Read(c.source);
        b[static_cast<std::size_t>(c.offset)] = c.value;
        Put("case", b);
        VQ::FBitmap* back = nullptr;
        CLabelInfoData* backTexts = nullptr;
        const bool read = c.templateFile ? ReadTemplateFile(Path("case"), &back, &backTexts, nullptr, false)
                                         : ReadLabelFile(Path("case"), &back, &backTexts, nullptr, false);
        EXPECT_EQ(read, c.reads) << c.source << " " << c.offset;
        EXPECT_EQ(back != nullptr, c.reads);
        delete back;
        delete backTexts;
    }
    // Cut short and damaged files are refused quietly.
    Bytes l = Read("l.vlb");
    // The cuts are 20 (inside the header), 70 (splitting chunk 3's length word at 68), half the
    // file (inside the tree stream) and size - 4 (losing the last -1). Each one must be refused
    // with a null tree.
    for (std::size_t cut : {std::size_t{20}, std::size_t{70}, l.size() / 2, l.size() - 4}) {
        Put("cut.vlb", Bytes(l.begin(), l.begin() + static_cast<long>(cut)));
        VQ::FBitmap* back = nullptr;
        CLabelInfoData* backTexts = nullptr;
        EXPECT_FALSE(ReadLabelFile(Path("cut.vlb"), &back, &backTexts, nullptr, false)) << cut;
        EXPECT_EQ(back, nullptr);
    }
    // A null tree or null texts answers 0, so neither is written.
    EXPECT_EQ(WriteLabelFile(Path("x.vlb"), nullptr, &texts, nullptr), 0);
    EXPECT_EQ(WriteLabelFile(Path("x.vlb"), tree, nullptr, nullptr), 0);
    // Here "quietly" means these refusals left nothing in the fixture's Boxes().
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(LabelFilesTest, TemplateBackgroundTravelsAsJpeg) {
    // A flat, known colour lets the lossy JPEG round trip be checked within a small tolerance on
    // each channel.
    tree->GetChild(0)->Fill(Rgb(0x8080, 0x4040, 0xC0C0), false);
    ASSERT_EQ(WriteTemplateFile(Path("plain.vla"), tree, &texts, nullptr, false), 1);
    ASSERT_EQ(WriteTemplateFile(Path("jpeg.vla"), tree, &texts, nullptr, true), 1);
    // jpegBackground sets a serializer on layer 0 only during the write, and it must be cleared
    // afterwards.
    EXPECT_EQ(tree->GetChild(0)->serializer, nullptr);  // only for the write
    // FF D8 FF is a JPEG start-of-image marker followed by another marker. The plain template must
    // not contain it anywhere.
    auto hasJpeg = [](const Bytes& b) {
        for (std::size_t i = 0; i + 3 < b.size(); ++i)
            if (b[i] == 0xFF && b[i + 1] == 0xD8 && b[i + 2] == 0xFF) return true;
        return false;
    };
    EXPECT_TRUE(hasJpeg(Read("jpeg.vla")));
    EXPECT_FALSE(hasJpeg(Read("plain.vla")));

    VQ::FBitmap* back = nullptr;
    CLabelInfoData* backTexts = nullptr;
    ASSERT_TRUE(ReadTemplateFile(Path("jpeg.vla"), &back, &backTexts, nullptr, false));
    std::unique_ptr<VQ::FBitmap> owned(back);
    delete backTexts;
    VQ::ChannelValues pixel;
    back->GetChild(0)->GetPixel({300, 300}, pixel);
    // >> 8 takes the high byte of the 16-bit sample. The ±3 tolerance allows for JPEG loss.
    EXPECT_NEAR(pixel.values[0] >> 8, 0x80, 3);
    EXPECT_NEAR(pixel.values[1] >> 8, 0x40, 3);
    EXPECT_NEAR(pixel.values[2] >> 8, 0xC0, 3);
    EXPECT_EQ(back->GetChild(0)->serializer, nullptr);
}

TEST_F(LabelFilesTest, FailedSavesKeepTheOldFile) {
    ASSERT_EQ(WriteLabelFile(Path("a.vlb"), tree, &texts, nullptr), 1);
    const Bytes before = Read("a.vlb");
    texts.title1.Assign("Changed");
    // The capped save capacity makes the second write run out of space, which must give -1 and
    // leave the first file's bytes. The cap is lifted again right after.
    SetSaveCapacityForTesting(3000);
    EXPECT_EQ(WriteLabelFile(Path("a.vlb"), tree, &texts, nullptr), -1);
    SetSaveCapacityForTesting(-1);
    EXPECT_EQ(Read("a.vlb"), before);
    // The clip layer taken out for the write is back in the tree even though the write failed.
    EXPECT_EQ(tree->GetChildCount(), 5);
    // An engine error half-way: the JPEG codec is missing.
    VQ::SerializerCodec* codec = VQ::SetSerializerCodec(nullptr);
    EXPECT_EQ(WriteTemplateFile(Path("a.vlb"), tree, &texts, nullptr, true), 0);
    VQ::SetSerializerCodec(codec);
    EXPECT_EQ(Read("a.vlb"), before);
    EXPECT_EQ(tree->GetChild(0)->serializer, nullptr);
    // "plain" is made a regular file, so "plain/x.vlb" cannot be created. That failure answers 0,
    // not the disk-full -1.
    document_testing::WriteAll(DataDir() / "plain", {1});
    EXPECT_EQ(WriteLabelFile(platform::ToSystemPath((DataDir() / "plain" / "x.vlb").string()), tree, &texts, nullptr),
              0);
}

TEST_F(LabelFilesTest, PreviewsFlattenWithOrWithoutBackground) {
    std::unique_ptr<VQ::FBitmapRoot> square = SquareTree();
    ASSERT_EQ(WriteLabelFile(Path("s.vlb"), square.get(), &texts, nullptr), 1);
    // Pixels start after the 8-byte width and height, four bytes each in blue, green, red, alpha
    // order. For (3, 3) in a 20-wide block the offset is 8 + (3 × 20 + 3) × 4 = 260.
    auto pixel = [](const PreviewBlock& b, int x, int y) {
        const std::int32_t w = IntAt(b, 0);
        return &b[8 + (static_cast<std::size_t>(y) * w + x) * 4];
    };
    std::unique_ptr<PreviewBlock> clear = RenderLabelFilePreview(Path("s.vlb"), false, -1);
    ASSERT_NE(clear, nullptr);
    // With no maxSide the preview keeps the picture's own 20 x 10 size: 8 + 800 bytes.
    ASSERT_EQ(IntAt(*clear, 0), 20);
    ASSERT_EQ(IntAt(*clear, 4), 10);
    ASSERT_EQ(clear->size(), 8u + 20 * 10 * 4);
    EXPECT_EQ(pixel(*clear, 10, 8)[3], 0);  // transparent
    EXPECT_EQ(pixel(*clear, 3, 3)[1], 0xFF);  // green, opaque
    EXPECT_EQ(pixel(*clear, 3, 3)[3], 0xFF);

    // In 0x00BBGGRR, 0xFF0000 is pure blue. The transparent pixel therefore comes out as blue 0xFF
    // with alpha 0xFF, and the square stays green on top.
    std::unique_ptr<PreviewBlock> blue = RenderLabelFilePreview(Path("s.vlb"), false, 0xFF0000);
    ASSERT_NE(blue, nullptr);
    const std::uint8_t* p = pixel(*blue, 10, 8);
    EXPECT_EQ(p[0], 0xFF);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[2], 0);
    EXPECT_EQ(p[3], 0xFF);
    EXPECT_EQ(pixel(*blue, 3, 3)[1], 0xFF);
    // The template renderer refuses a label file, and a missing file gives null instead of
    // throwing.
    EXPECT_EQ(RenderTemplateFilePreview(Path("s.vlb"), false, -1), nullptr);
    EXPECT_EQ(RenderLabelFilePreview(Path("missing.vlb"), true, -1), nullptr);
}

TEST_F(LabelFilesTest, ThinPicturePreviewPicksItsPixelsWithinTheBox) {
    // Far too thin for a reduction by a whole factor: 5000 x 3 into 100.
    std::unique_ptr<VQ::FBitmapRoot> root(VQ::NewRootLayer(5000, 3));
    // Stretches of 300 columns cycle through three kinds. Kind 0 is blue rising with x (x × 13
    // stays below 65536 for x < 5000), kind 1 is red and kind 2 is left transparent. Because of
    // the rising blue, a pick from the wrong column shows up as a different colour.
    VQ::FBitmap* layer = VQ::NewRGBLayer(5000, 3, true, false, 8);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5000; ++x) {
            if ((x / 300) % 3 == 2) continue;  // transparent stretches
            layer->SetPixel({x, y}, (x / 300) % 3 ? Rgb(0xFFFF, 0, 0) : Rgb(0, 0, static_cast<std::uint16_t>(x * 13)), false);
            layer->SetMaskValue({x, y}, 0xFFFF, false);
        }
    root->AddChild(layer, true);
    std::unique_ptr<PreviewBlock> full = FlattenToPreview(root.get(), -1);
    // 5000 x 3 fitted within 100 gives 100 x 1: 3 × 100 / 5000 rounds down to 0, and the height is
    // kept at 1.
    std::unique_ptr<PreviewBlock> preview = FlattenToPreview(root.get(), -1, 100);
    ASSERT_NE(full, nullptr);
    ASSERT_NE(preview, nullptr);
    ASSERT_EQ(IntAt(*preview, 0), 100);
    ASSERT_EQ(IntAt(*preview, 4), 1);
    int transparent = 0;
    for (int x = 0; x < 100; ++x) {
        // Each output column must take the source column at its centre: sx = (2x + 1) × 5000 /
        // 200. So x = 0 takes 25, x = 12 takes 625 (a transparent stretch) and x = 99 takes 4975.
        const int sx = (2 * x + 1) * 5000 / 200;
        const std::uint8_t* picked = &(*preview)[8 + static_cast<std::size_t>(x) * 4];
        // The full preview's row 1, the middle of the three rows, starts at pixel 5000.
        const std::uint8_t* source = &(*full)[8 + (std::size_t{5000} + sx) * 4];
        EXPECT_TRUE(std::equal(picked, picked + 4, source))
            << x << ": " << int(picked[0]) << "," << int(picked[1]) << "," << int(picked[2]) << "," << int(picked[3])
            << " vs " << int(source[0]) << "," << int(source[1]) << "," << int(source[2]) << "," << int(source[3]);
        transparent += picked[3] == 0;
    }
    // Some picks fall in transparent stretches, such as x = 12. Their alpha 0 must be copied as it
    // is, not blended with the neighbouring pixels.
    EXPECT_GT(transparent, 0);
}

TEST_F(LabelFilesTest, SheetPictureOfLabelSheetFiles) {
    CSystemInfoData info;
    ASSERT_TRUE(WriteLabelSheetFile(Path("s.vls"), &info, &model));
    std::unique_ptr<VQ::FBitmap> picture(LoadLabelSheetImage(Path("s.vls"), false));
    ASSERT_NE(picture, nullptr);
    // The sheet picture of a written ".vls" is 512 wide, and its geometry below must agree with
    // the loaded picture and thumbnail.
    EXPECT_EQ(picture->width, 512);
    std::unique_ptr<VQ::FBitmap> thumb(LoadLabelSheetImage(Path("s.vls"), true));
    ASSERT_NE(thumb, nullptr);
    EXPECT_LE(thumb->width, 128);
    ImgFileInfo_t geometry;
    ASSERT_TRUE(GetLabelSheetImageInfo(Path("s.vls"), &geometry));
    EXPECT_EQ(geometry.width, 512);
    EXPECT_EQ(geometry.height, 512);
    EXPECT_EQ(geometry.thumbnailWidth, thumb->width);
    EXPECT_NE(RenderLabelSheetFilePreview(Path("s.vls"), true, -1), nullptr);

    // A chunk before the picture whose length reaches past the file.
    Bytes b = Read("s.vls");
    // Offset 68 is the length word of the first chunk, as in the label layout. 0x7FFFFFFF there
    // makes the loader and the geometry both refuse the file instead of seeking past its end.
    std::memcpy(&b[68], "\xFF\xFF\xFF\x7F", 4);
    Put("bad.vls", b);
    EXPECT_EQ(LoadLabelSheetImage(Path("bad.vls"), false), nullptr);
    EXPECT_FALSE(GetLabelSheetImageInfo(Path("bad.vls"), &geometry));
}

TEST(LabelFileNames, IsLabelSheetFileName) {
    struct Case {
        const char* path;
        bool sheet;
    } cases[] = {
        {"C:\\a\\b.vls", true},  {"/x/SHEET.VLS", true},   {"b.Vls", true},   {"b.vls.bak", false},
        {"b.vlb", false},        {"dir.vls/file", false},  {"vls", false},    {"b.vlsx", false},
    };
    // Only the last extension counts, in any case. A ".vls" directory, a longer extension and a
    // bare "vls" with no dot are all rejected.
    for (const Case& c : cases) EXPECT_EQ(IsLabelSheetFileName(c.path), c.sheet) << c.path;
}

TEST_F(LabelFilesTest, FlatEngineImageWithDocumentRecord) {
    std::unique_ptr<VQ::FBitmapRoot> doc(VQ::NewPictureDocument(300, 200, true, 8, false));
    ASSERT_NE(doc, nullptr);
    ImageDocumentInfo info;
    info.width = 300;
    info.height = 200;
    info.resolution = 180;
    info.further[0] = 7;
    info.bitsPerChannel = 16;
    ImageDocumentInfo back;
    for (int mode : {0, 1}) {
        // SaveVqfFile answers false instead of throwing, so a false result is turned into a throw
        // to make WriteFileSafely fail the save.
        const SaveResult saved = WriteFileSafely(Path("flat.vqf"), [&](VQ::ARCBase& archive) {
            if (!SaveVqfFile(archive, doc.get(), info, mode)) VQ::VQGlobal::Throw(VQ::ErrBadData);
        });
        ASSERT_EQ(saved, SaveResult::Ok);
        std::unique_ptr<VQ::FBitmap> thumb(LoadVqfFile(Path("flat.vqf"), &back));
        ASSERT_NE(thumb, nullptr);
        EXPECT_LE(thumb->width, 128);
        EXPECT_EQ(back.width, 300);
        EXPECT_EQ(back.height, 200);
        EXPECT_EQ(back.resolution, 180);
        EXPECT_EQ(back.further[0], 7);
        // Mode 0 records 8 bits per channel whatever info says, while mode 1 keeps the 16 from
        // info. The other fields come back in both modes.
        EXPECT_EQ(back.bitsPerChannel, mode == 1 ? 16 : 8);
    }
    ImgFileInfo_t geometry;
    ASSERT_TRUE(GetVqfFileInfo(Path("flat.vqf"), &geometry));
    EXPECT_EQ(geometry.width, 300);
    EXPECT_EQ(geometry.height, 200);
    VQ::BuffArc sink(16, 16);
    // Mode 2 is refused before anything is written, so the sink stays empty.
    EXPECT_FALSE(SaveVqfFile(sink, doc.get(), info, 2));
    EXPECT_EQ(sink.Size(), 0);
}

// Counts what the allocator asks the heap to move while alive: every
// reallocation of at least 64 KiB and the bytes it asks for (at most what it
// copies, at least what a moving block copies).
class CountedMoves {
public:
    // previous_ is set to the default functions before this body runs. The new set keeps its
    // malloc and aligned allocation and swaps only realloc, and SetHeapFunctions hands back the
    // old set for the destructor to restore.
    CountedMoves() { previous_ = VQ::VQGlobal::SetHeapFunctions({previous_.malloc, &Realloc, previous_.alignedAlloc}); }
    ~CountedMoves() { VQ::VQGlobal::SetHeapFunctions(previous_); }
    CountedMoves(const CountedMoves&) = delete;
    CountedMoves& operator=(const CountedMoves&) = delete;
    // These counters are static and shared by every instance and test, so the user zeroes them
    // after construction.
    static inline std::atomic<std::int64_t> moves{0}, bytes{0};

private:
    static void* Realloc(void* p, std::size_t n) {
        // Only reallocations of 64 KiB or more are counted. Smaller ones fall below the staging
        // growth this test measures.
        if (n >= 65536) {
            ++moves;
            bytes += static_cast<std::int64_t>(n);
        }
        return std::realloc(p, n);
    }
    VQ::VQGlobal::HeapFunctions previous_ = VQ::VQGlobal::DefaultHeapFunctions();
};

// A photo of 2048 x 2048 noisy pixels (12 MiB) on the shape layer: the
// layer's record is staged whole in memory before it goes to the file. The
// staging asks the heap to move a bounded multiple of the picture's bytes;
// growing by its fixed 64 KiB step it asked about 1.2 GB in 190 moves.
TEST_F(LabelFilesTest, ALabelWithALargePictureSavesWithBoundedCopying) {
    // The photo is 2048 × 2048 × 3 bytes = 12,582,912 bytes. The noise keeps compression from
    // making the file smaller than the picture, which the check below relies on.
    constexpr int kSide = 2048;
    VQ::FBitmap* photo = VQ::NewRGBLayer(kSide, kSide, false, false, 8);
    std::vector<std::uint16_t> r(kSide), g(kSide), b(kSide);
    const std::uint16_t* rows[3] = {r.data(), g.data(), b.data()};
    const auto noise = [](int x, int y, int c) {
        std::uint32_t h = static_cast<std::uint32_t>(x * 3 + c) * 0x9E3779B1u ^ static_cast<std::uint32_t>(y) * 0x85EBCA77u;
        h ^= h >> 15;
        // The hash gives a value from 0 to 255, and × 257 makes both bytes of the 16-bit sample
        // equal. The 8-bit layer then stores it exactly, and read-back samples can be compared
        // with ==.
        return static_cast<std::uint16_t>((h * 0x2C1B3C6Du >> 24) * 257);
    };
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) r[x] = noise(x, y, 0), g[x] = noise(x, y, 1), b[x] = noise(x, y, 2);
        photo->PutRowRaw({0, y}, kSide, rows, false);
    }
    // Layer 2 of the label holds vector content. The photo goes in as a bitmap object, so its
    // record is staged with the shapes.
    VQ::FStroke::Basis* shapes = VectorContent(tree->GetChild(2));
    ASSERT_NE(shapes, nullptr);
    shapes->Insert(new VQ::FStroke::Bitmap(photo, shapes));
    {
        CountedMoves counted;
        CountedMoves::moves = CountedMoves::bytes = 0;
        ASSERT_EQ(WriteLabelFile(Path("photo.vlb"), tree, &texts, nullptr), 1);
    }
    const std::int64_t pictureBytes = std::int64_t{kSide} * kSide * 3;
    const auto fileBytes = static_cast<std::int64_t>(std::filesystem::file_size(DataDir() / "photo.vlb"));
    EXPECT_GT(fileBytes, pictureBytes);
    // The bytes asked of realloc must stay within four times the file's size, however many moves
    // that takes.
    EXPECT_LE(CountedMoves::bytes.load(), 4 * fileBytes) << CountedMoves::moves << " moves";

    VQ::FBitmap* back = nullptr;
    CLabelInfoData* backTexts = nullptr;
    ASSERT_TRUE(ReadLabelFile(Path("photo.vlb"), &back, &backTexts, nullptr, false));
    std::unique_ptr<VQ::FBitmap> ownedTree(back);
    std::unique_ptr<CLabelInfoData> ownedTexts(backTexts);
    const VQ::FStroke::Base* object = VectorContent(back->GetChild(2))->First();
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->Kind(), VQ::FStroke::KindBitmap);
    VQ::FBitmap* picture = static_cast<const VQ::FStroke::Bitmap*>(object)->Picture();
    ASSERT_NE(picture, nullptr);
    // Two corners and one interior point are compared with regenerated noise, to show the picture
    // object came back exactly.
    for (const VQ::TmpPoint<int> p : {VQ::TmpPoint<int>{0, 0}, VQ::TmpPoint<int>{kSide - 1, kSide - 1},
                                      VQ::TmpPoint<int>{1234, 567}}) {
        VQ::ChannelValues v;
        picture->GetPixel(p, v);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(v.values[c], noise(p.x, p.y, c)) << p.x << "," << p.y << " " << c;
    }
}

}  // namespace

namespace {

// Small files for the reader's fuzz target (its first byte picks the reader),
// and inputs it once failed on, replayed.
TEST_F(LabelFilesTest, FuzzSeedsAndFixtures) {
    // A tiny 6 x 4 tree keeps the seeds small. The label, its thumbnail-only read and a JPEG
    // template cover the reader's three paths.
    std::unique_ptr<VQ::FBitmapRoot> small(VQ::NewRootLayer(6, 4));
    small->AddChild(VQ::NewRGBLayer(6, 4, true, false, 8), true);
    ASSERT_EQ(WriteLabelFile(Path("s.vlb"), small.get(), &texts, nullptr), 1);
    ASSERT_EQ(WriteTemplateFile(Path("s.vla"), small.get(), &texts, nullptr, true), 1);
    auto seed = [&](const char* name, std::uint8_t mode, const Bytes& body) {
        // The first byte picks the reader: bit 0 selects a template and bit 1 selects
        // thumbnailOnly. The modes 0, 2 and 1 below match the seeds.
        Bytes b(1 + body.size(), mode);
        std::copy(body.begin(), body.end(), b.begin() + 1);
        document_testing::WriteSeed("label_file", name, b);
    };
    seed("label", 0, Read("s.vlb"));
    seed("label_thumbnail", 2, Read("s.vlb"));
    seed("template_jpeg", 1, Read("s.vla"));
    for (const auto& entry : std::filesystem::directory_iterator("fuzz/corpus_label_file")) {
        const Bytes b = document_testing::ReadAll(entry.path());
        ASSERT_FALSE(b.empty());
        // The archive starts after the mode byte, at the file header, as ReadLabelArchive expects.
        VQ::MemArc arc(b.data() + 1, static_cast<std::int32_t>(b.size() - 1));
        VQ::FBitmap* tree = nullptr;
        CLabelInfoData* got = nullptr;
        const bool read = ReadLabelArchive(arc, (b[0] & 1) != 0, &tree, &got, (b[0] & 2) != 0);
        // Every stored input must end in a result that agrees with the tree pointer, whether it is
        // read or refused.
        EXPECT_EQ(read, tree != nullptr) << entry.path();
        delete tree;
        delete got;
    }
}

}  // namespace
