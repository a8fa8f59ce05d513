// The picture front end: its type table and extension lists, loading and
// saving the standard formats with their error codes, thumbnails, the
// program's own kinds, the pixel exchange's bands, and import plug-ins.
#include "document/image_access.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <cstring>
#include <filesystem>
#include <memory>

#include "document/label_files.h"
#include "document/label_info.h"
#include "document/label_sheet_file.h"
#include "document/label_sheet_model.h"
#include "document/susie_plugins.h"
#include "document/testing/document_test_env.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/core/transfer_params.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "platform/cp932.h"
#include "platform/private_profile.h"
#include "platform/win_path.h"

namespace {

using document_testing::Bytes;

// Each test starts from a fresh registration with no options folder and no plug-in folder, so
// every test sees the default save options and no import plug-ins. This holds even after a test
// has changed CurrentSaveOptions or scanned plug-ins.
class ImageAccessTest : public document_testing::DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        FImageAccess::RegisterImageFormats("", "");
    }
    void TearDown() override {
        // The plug-in list is cleared here because SusieTest::Scan also clears it before
        // registering, which shows registration alone does not empty it. Without this, plug-ins
        // found by one test would still answer in later ones.
        GetSusiePluginList().Clear();
        DocumentTest::TearDown();
    }
    // The front end takes system paths (CP932), so every file name under the test's data folder is
    // converted before it is handed over.
    std::string Path(const std::string& name) { return platform::ToSystemPath((DataDir() / name).string()); }

    // A 32-bit bitmap of w x h whose pixel (x, y) is blue x*4, green y*4, red 200, opaque.
    static std::unique_ptr<ImageBuffer> Gradient(int w, int h) {
        // Create is checked with EXPECT rather than ASSERT because ASSERT cannot return from a
        // function that gives a value. A failed Create still lets the loops run on the buffer.
        auto b = std::make_unique<ImageBuffer>();
        EXPECT_TRUE(b->Create(w, h, 32));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The bytes go in the order blue, green, red, alpha. The casts keep only the low
                // byte, so on pictures wider than 64 or taller than 64 the ramps wrap; at x = 70
                // blue is 280 mod 256 = 24. Pixel (9, 5) holds blue 36, green 20, red 200, the
                // same colour WrittenByQt fills with.
                const std::uint8_t px[4] = {static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 4), 200,
                                            255};
                // One pixel per PutRow call, so the ramp is exact at every column whatever PutRow
                // does with longer runs.
                b->PutRow(x, y, 1, px);
            }
        return b;
    }
    static VQ::ChannelValues PixelOf(ImageBuffer& b, int x, int y) {
        VQ::ChannelValues v;
        // Child 0 of the loaded layer tree carries the picture's pixels. ChannelValues holds
        // 16-bit samples in the order red, green, blue, so the tests shift right by 8 to compare
        // with byte values.
        b.layer->GetChild(0)->GetPixel({x, y}, v);
        return v;
    }
};

// A 40 x 30 picture in the format, as Qt writes it.
Bytes WrittenByQt(const char* format) {
    QImage image(40, 30, QImage::Format_RGB32);
    // QColor takes red, green, blue, so every pixel is red 200, green 20, blue 36. A loader that
    // reads this file back should give about 200 in values[0].
    image.fill(QColor(200, 20, 36));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(QImageWriter(&buffer, format).write(image)) << format;
    return Bytes(bytes.begin(), bytes.end());
}

// A one-pixel red GIF (Qt writes none).
const Bytes kRedGif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0, 0, 0, 0, 0, ',', 0, 0, 0, 0,
                       1,   0,   1,   0,   0,   2,   2, 'D', 1, 0, ';'};

TEST_F(ImageAccessTest, ExtensionListAndTypeTable) {
    // The open list puts the standard extensions first, then the four own kinds, then the
    // upper-case alternates ".TIFF" and ".JPEG" at the end.
    const FStringArray& list = FImageAccess::OpenExtensionList();
    const std::vector<std::string> want = {".bmp", ".jpg", ".png", ".gif", ".tif", ".vqf",
                                           ".vlb", ".vla", ".vls", ".TIFF", ".JPEG"};
    EXPECT_EQ(static_cast<const std::vector<std::string>&>(list), want);
    struct Case {
        int bits;
        std::vector<std::string> ext;
    } cases[] = {
        {kImageFormatOther, {".bmp", ".jpg", ".png", ".gif", ".tif", ".TIFF", ".JPEG"}},
        {kImageFormatVls, {".vls"}},
        {kImageFormatVlb | kImageFormatVla, {".vlb", ".vla"}},
        {kImageFormatVqf, {".vqf"}},
        {kImageFormatAll, want},
        {0, {}},
    };
    for (const Case& c : cases) {
        FStringArray got{};
        // The "stale" entry proves GetImageExtensions empties its output first. The case with bits
        // 0 must come back empty, not holding "stale".
        got.push_back("stale");
        FImageAccess::GetImageExtensions(got, c.bits);
        EXPECT_EQ(static_cast<const std::vector<std::string>&>(got), c.ext) << c.bits;
    }
    const auto& table = FImageAccess::TypeTable();
    // There are nine types: the five standard ones at indices 0 to 4, then VQF, VLB, VLA and VLS
    // at 5 to 8. This is the dialog order TypeTable documents.
    ASSERT_EQ(table.size(), 9u);
    EXPECT_EQ(table[5].name, "VQF");
    // The code is pinned as the table gives it; nothing else in these tests reads it.
    EXPECT_EQ(table[5].code, 14);
    EXPECT_FALSE(table[8].canSave);  // label sheets are never a save type
    // A path with a folder part and an upper-case extension still finds its type, since case is
    // ignored and only the extension counts.
    EXPECT_EQ(FImageAccess::TypeOfPath("a\\b.JPEG")->name, "JPEG");
    EXPECT_EQ(FImageAccess::TypeOfPath("a.tiff")->name, "TIFF");
    EXPECT_EQ(FImageAccess::TypeOfPath("a.xyz"), nullptr);
    const std::vector<std::string> save = FImageAccess::NameFilters(kImageFormatAll, true);
    // No save filter may offer "*.vls", because label sheets cannot be saved. The plain list for
    // kImageFormatVls still gives the one filter when opening.
    for (const std::string& f : save) EXPECT_EQ(f.find("*.vls"), std::string::npos) << f;
    EXPECT_EQ(FImageAccess::NameFilters(kImageFormatVls, false).size(), 1u);
}

TEST_F(ImageAccessTest, StandardFormatsSaveAndLoad) {
    // The same 40 x 30 gradient is saved in each listed save format and read back. Pixel (9, 5) is
    // checked against red 200, green 20, blue 36.
    std::unique_ptr<ImageBuffer> picture = Gradient(40, 30);
    struct Case {
        const char* name;
        int tolerance;
    } cases[] = {{"p.png", 0}, {"p.bmp", 0}, {"p.tif", 0}, {"p.jpg", 12}, {"p.JPEG", 12}};
    for (const Case& c : cases) {
        int error = 0;
        ASSERT_TRUE(FImageAccess::SaveImageFileQuietly(Path(c.name), picture.get(), &error)) << c.name << error;
        std::unique_ptr<ImageBuffer> back(FImageAccess::LoadImageFile(Path(c.name)));
        ASSERT_NE(back, nullptr) << c.name;
        // A loaded picture is always in engine mode with a layer tree, so the checks below read
        // pixels from the layer, not from a bitmap.
        ASSERT_TRUE(back->engineMode);
        ASSERT_NE(back->layer, nullptr);
        EXPECT_EQ(back->layer->width, 40);
        EXPECT_EQ(back->layer->height, 30);
        const VQ::ChannelValues v = PixelOf(*back, 9, 5);
        EXPECT_NEAR(v.values[0] >> 8, 200, c.tolerance) << c.name;
        EXPECT_NEAR(v.values[1] >> 8, 20, c.tolerance) << c.name;
        EXPECT_NEAR(v.values[2] >> 8, 36, c.tolerance) << c.name;
        // The gradient is opaque, so the mask of the loaded layer must be full (0xFFFF) at the
        // checked pixel.
        EXPECT_EQ(back->layer->GetChild(0)->GetMaskValue({9, 5}), 0xFFFF) << c.name;
    }
    // Qt writes no GIF, so a prepared one-pixel file stands in for GIF reading. The loaded pixel's
    // red must be full.
    document_testing::WriteAll(DataDir() / "r.gif", kRedGif);
    std::unique_ptr<ImageBuffer> red(FImageAccess::LoadImageFile(Path("r.gif")));
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(PixelOf(*red, 0, 0).values[0], 0xFFFF);
}

// The save options come from the options folder, and every save uses the
// JPEG quality they hold.
TEST_F(ImageAccessTest, SaveOptionsReachTheEncoder) {
    const std::string folder = platform::ToSystemPath(DataDir().string());
    const std::string ini = folder + "\\ImageOptions.ini";
    // The options file lives in the folder passed to RegisterImageFormats. It is written before
    // registering because registration is when it is read.
    ASSERT_TRUE(platform::WritePrivateProfileString("JPEG", "Quality", "20", ini.c_str()));
    ASSERT_TRUE(platform::WritePrivateProfileString("Save", "Type", "jpeg", ini.c_str()));
    FImageAccess::RegisterImageFormats(folder, "");
    EXPECT_EQ(FImageAccess::CurrentSaveOptions().jpegQuality, 20);
    // The type is written in lower case as "jpeg" and read back as the table's name "JPEG", so the
    // save type is matched to the type table without regard to case.
    EXPECT_EQ(FImageAccess::CurrentSaveOptions().saveType, "JPEG");
    // Only JPEG has a quality setting; any other type answers -1, the codec's default.
    EXPECT_EQ(FImageAccess::CurrentSaveOptions().QualityFor("PNG"), -1);

    std::unique_ptr<ImageBuffer> picture = Gradient(64, 64);
    ASSERT_TRUE(FImageAccess::SaveImageFile(Path("low.jpg"), picture.get()));
    // CurrentSaveOptions returns a reference, so setting the quality here changes the options the
    // next SaveImageFile passes.
    FImageAccess::CurrentSaveOptions().jpegQuality = 98;
    ASSERT_TRUE(FImageAccess::SaveImageFile(Path("high.jpg"), picture.get()));
    // With the same 64 x 64 picture, quality 20 must give a smaller file than quality 98. This
    // shows the option reaches the encoder.
    EXPECT_LT(std::filesystem::file_size(DataDir() / "low.jpg"), std::filesystem::file_size(DataDir() / "high.jpg"));

    // Values out of range, and a type that cannot be saved, keep the defaults.
    ASSERT_TRUE(platform::WritePrivateProfileString("JPEG", "Quality", "500", ini.c_str()));
    ASSERT_TRUE(platform::WritePrivateProfileString("Save", "Type", "VLS", ini.c_str()));
    // Quality 500 is outside 1..100 and VLS cannot be saved, so ReadFileDLGOPT falls back to 85
    // and "PNG" for each value on its own.
    const ImageLIB::FileDLGOPT fallback = ImageLIB::ReadFileDLGOPT(folder);
    EXPECT_EQ(fallback.jpegQuality, ImageLIB::FileDLGOPT::kDefaultJpegQuality);
    EXPECT_EQ(fallback.saveType, "PNG");
    // Registering again with no options folder puts the defaults back in the current options.
    // Quality 98, set above, does not survive a registration.
    FImageAccess::RegisterImageFormats("", "");
    EXPECT_EQ(FImageAccess::CurrentSaveOptions().jpegQuality, ImageLIB::FileDLGOPT::kDefaultJpegQuality);
}

TEST_F(ImageAccessTest, FailuresAnswerNullOrTheirCode) {
    // 200 bytes of 0x42 under a ".png" name match no picture signature, so the load and the
    // thumbnail must both answer null instead of throwing.
    document_testing::WriteAll(DataDir() / "junk.png", Bytes(200, 0x42));
    document_testing::WriteAll(DataDir() / "x.xyz", Bytes(20, 1));
    EXPECT_EQ(FImageAccess::LoadImageFile(Path("missing.png")), nullptr);
    EXPECT_EQ(FImageAccess::LoadImageFile(Path("junk.png")), nullptr);
    // ".xyz" has no type in the table, and no plug-in is registered in this fixture, so no road
    // can take the file.
    EXPECT_EQ(FImageAccess::LoadImageFile(Path("x.xyz")), nullptr);  // no type, no plug-in
    std::int32_t info[3] = {};
    EXPECT_EQ(FImageAccess::LoadImageThumbnail(Path("junk.png"), 64, 64, info), nullptr);
    // An empty path gives no layer.
    EXPECT_EQ(FImageAccess::LoadImageAsRGB(""), nullptr);

    std::unique_ptr<ImageBuffer> picture = Gradient(4, 4);
    struct Case {
        std::string path;
        int code;
    } cases[] = {
        {Path("a.gif"), ImageLIB::kErrWrite},             // not a save type
        {Path("a.vls"), ImageLIB::kErrWrite},             // label sheets are never written here
        {Path("a.xyz"), ImageLIB::kErrWrite},             // unknown type
        {Path("a.vlb"), ImageLIB::kErrWrite},             // no current label
        {Path("none/a.png"), ImageLIB::kErrWrite},        // the folder does not exist
    };
    for (const Case& c : cases) {
        int error = 0;
        EXPECT_FALSE(FImageAccess::SaveImageFileQuietly(c.path, picture.get(), &error)) << c.path;
        EXPECT_EQ(error, c.code) << c.path;
        // This check runs after every case, not only the ".vls" one. No refused save may leave a
        // label sheet file behind.
        EXPECT_FALSE(std::filesystem::exists(DataDir() / "a.vls"));
    }
    // The non-quiet save shows its failure instead of giving a code. Exactly one message box
    // appears, and it holds the kErrWrite message.
    EXPECT_FALSE(FImageAccess::SaveImageFile(Path("a.vls"), picture.get()));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], ImageLIB::Err{ImageLIB::kErrWrite}.Message());
}

// The file's own bytes choose the decoder among the formats the program
// reads, whatever the name says.
TEST_F(ImageAccessTest, APictureOpensAsWhatItIsUnderAnotherListedName) {
    // Each file is named with a listed extension that differs from its content. Loading,
    // thumbnails and the RGB road must all follow the bytes.
    struct Case {
        Bytes bytes;
        const char* name;
        int width, height;
    } cases[] = {
        {WrittenByQt("png"), "png.jpg", 40, 30},  {WrittenByQt("png"), "png.TIFF", 40, 30},
        {WrittenByQt("jpeg"), "jpeg.png", 40, 30}, {WrittenByQt("jpeg"), "jpeg.gif", 40, 30},
        {WrittenByQt("bmp"), "bmp.tif", 40, 30},   {WrittenByQt("bmp"), "bmp.JPEG", 40, 30},
        {WrittenByQt("tiff"), "tiff.bmp", 40, 30}, {WrittenByQt("tiff"), "tiff.jpg", 40, 30},
        {kRedGif, "gif.png", 1, 1},                {kRedGif, "gif.bmp", 1, 1},
    };
    for (const Case& c : cases) {
        document_testing::WriteAll(DataDir() / c.name, c.bytes);
        std::unique_ptr<ImageBuffer> picture(FImageAccess::LoadImageFile(Path(c.name)));
        ASSERT_NE(picture, nullptr) << c.name;
        EXPECT_EQ(picture->layer->width, c.width) << c.name;
        EXPECT_EQ(picture->layer->height, c.height) << c.name;
        // The Qt pictures are filled red 200 and the GIF is full red. The one-pixel width tells
        // the GIF case apart: it expects 255, the others 200, within 8 either way.
        EXPECT_NEAR(PixelOf(*picture, 0, 0).values[0] >> 8, c.width == 1 ? 255 : 200, 8) << c.name;
        std::int32_t info[3] = {};
        std::unique_ptr<ImageBuffer> thumb(FImageAccess::LoadImageThumbnail(Path(c.name), 16, 16, info));
        ASSERT_NE(thumb, nullptr) << c.name;
        // The thumbnail's info reports the file's own width, not the 16 x 16 box.
        EXPECT_EQ(info[0], c.width) << c.name;
        std::unique_ptr<VQ::FBitmap> rgb(FImageAccess::LoadImageAsRGB(Path(c.name)));
        EXPECT_NE(rgb, nullptr) << c.name;
    }
}

// Formats the program does not list reach no decoder, though Qt has one for
// each: every road refuses them, under any listed name.
TEST_F(ImageAccessTest, UnlistedFormatsUnderListedNamesAreRefused) {
    const char* const listed[] = {"png", "jpg", "bmp", "gif", "tif", "JPEG"};
    const char* const unlisted[] = {"ico", "cur", "icns", "webp", "wbmp", "ppm", "pgm", "pbm", "xpm", "xbm"};
    int n = 0;
    auto refused = [&](const Bytes& bytes, const char* format) {
        // The names cycle through the six listed extensions by n mod 6. Each unlisted format
        // therefore arrives under a name the program would otherwise accept.
        const std::string name = std::string("u") + std::to_string(n) + "." + listed[n % std::size(listed)];
        ++n;
        document_testing::WriteAll(DataDir() / name, bytes);
        if (format) {
            // Qt reads it when told the format.
            QImageReader reader(QString::fromStdString((DataDir() / name).string()), format);
            // Reading the file with Qt and the format named first shows the bytes are a good
            // picture. The refusals below are then not just unreadable data.
            EXPECT_FALSE(reader.read().isNull()) << format;
        }
        EXPECT_EQ(std::unique_ptr<ImageBuffer>(FImageAccess::LoadImageFile(Path(name))), nullptr) << name;
        std::int32_t info[3] = {};
        EXPECT_EQ(std::unique_ptr<ImageBuffer>(FImageAccess::LoadImageThumbnail(Path(name), 64, 64, info)), nullptr)
            << name;
        EXPECT_EQ(std::unique_ptr<VQ::FBitmap>(FImageAccess::LoadImageAsRGB(Path(name))), nullptr) << name;
        // PictureBeyondLimit must also say false. A refused format is not reported as too large,
        // so TooLargeMessage has nothing to say for it.
        EXPECT_FALSE(FImageAccess::PictureBeyondLimit(Path(name), nullptr, nullptr)) << name;
    };
    for (const char* format : unlisted) refused(WrittenByQt(format), format);
    // An MNG signature over one header of 82 x 1,327,104 pixels (its decoder
    // took half a minute and a gigabyte), without the fuzz target's mode byte.
    Bytes mng = document_testing::ReadAll("../platform/fuzz/crashes_picture_file/picture_mng_signed_named_png_slow.bin");
    // The stored sample has one extra leading byte, which is erased so the file starts with the
    // picture's own bytes.
    ASSERT_EQ(mng.size(), 131u);
    mng.erase(mng.begin());
    // Six calls give the same bytes each of the six listed extensions in turn, because n keeps
    // counting from the loop above.
    for (int i = 0; i < 6; ++i) refused(mng, nullptr);
}

TEST_F(ImageAccessTest, ThumbnailsFitTheirBox) {
    std::unique_ptr<ImageBuffer> picture = Gradient(300, 200);
    ASSERT_TRUE(FImageAccess::SaveImageFile(Path("big.png"), picture.get()));
    std::int32_t info[3] = {};
    std::unique_ptr<ImageBuffer> thumb(FImageAccess::LoadImageThumbnail(Path("big.png"), 128, 128, info));
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->Width(), 128);
    // A 300 x 200 picture fitted into a 128 box scales by 128 / 300. Width becomes 128 and height
    // 200 x 128 / 300 = 85.3, kept as 85.
    EXPECT_EQ(thumb->Height(), 85);
    EXPECT_EQ(thumb->header.bitCount, 24);
    EXPECT_EQ(info[0], 300);
    EXPECT_EQ(info[1], 200);
    // The info array gives the file's size and bit depth (300, 200, 32), while the thumbnail
    // itself is 24-bit.
    EXPECT_EQ(info[2], 32);
    std::unique_ptr<ImageBuffer> small(FImageAccess::LoadImageThumbnail(Path("big.png"), 96, 72, info));
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->Width(), 96);
    // For a 96 x 72 box the width bounds the scale: 96 / 300 = 0.32 is less than 72 / 200 = 0.36.
    // The result is 96 x 64.
    EXPECT_EQ(small->Height(), 64);
}

// A run-length BMP header declaring a square picture: enough for the probe.
Bytes DeclaredSquareBmp(int side) {
    // 14 bytes of file header and 40 of BITMAPINFOHEADER, with no pixel data. Only the probe for
    // the declared size reads it.
    Bytes bmp(14 + 40, 0);
    const auto put32 = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bmp[std::size_t(at + i)] = std::uint8_t(v >> (8 * i));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    // Following the BMP layout, this puts the pixel data offset at 54, the info header size at 40,
    // then width and height at offsets 18 and 22.
    put32(10, 14 + 40);
    put32(14, 40);
    put32(18, std::uint32_t(side));
    put32(22, std::uint32_t(side));
    // One plane and 8 bits per pixel. Compression 1 at offset 30 is the 8-bit run-length kind.
    bmp[26] = 1;
    bmp[28] = 8;
    put32(30, 1);
    return bmp;
}

// Pictures are counted in whole 64 x 64 tiles: the message names the largest
// square really taken, and that square is taken while the next is not.
TEST_F(ImageAccessTest, TheTooLargeMessageNamesTheLargestSquareTaken) {
    const int side = FImageAccess::LargestSquareTaken();
    // 11584 is 181 whole tiles of 64, a footprint of 181 x 181 x 4096 = 134,189,056 pixels. One
    // more pixel needs 182 tiles a side, 135,675,904 pixels, so the limit lies between the two.
    EXPECT_EQ(side, 11584);
    for (int s : {side, side + 1}) {
        const std::string name = "square" + std::to_string(s) + ".bmp";
        document_testing::WriteAll(DataDir() / name, DeclaredSquareBmp(s));
        // Only the declared header is written. The side 11584 must be within the limit and 11585
        // beyond it, which checks the tile rounding at its edge.
        EXPECT_EQ(FImageAccess::PictureBeyondLimit(Path(name), nullptr, nullptr), s > side) << s;
    }
    const std::string message = platform::Cp932ToUtf8(FImageAccess::TooLargeMessage(Path("square11585.bmp")));
    // The message is turned to UTF-8 before searching, since TooLargeMessage answers in CP932. It
    // must name the largest square taken, not the file's own size.
    EXPECT_NE(message.find("(11584 x 11584 まで)"), std::string::npos) << message;
}

// The layer handed on is the picture as composing it onto a clear layer
// would give, taken without that extra copy.
TEST_F(ImageAccessTest, LoadImageAsRGBGivesThePictureAsComposed) {
    QImage image(70, 66, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgba(x * 3, y * 3, 90, (x * 37 + y * 11) % 256));
    ASSERT_TRUE(image.save(QString::fromStdString((DataDir() / "alpha.png").string()), "PNG"));
    std::unique_ptr<ImageBuffer> buffer(FImageAccess::LoadImageFile(Path("alpha.png")));
    ASSERT_NE(buffer, nullptr);
    std::unique_ptr<VQ::FBitmap> composed(VQ::NewRGBLayer(70, 66, true, false, 8));
    // The reference is built by composing the loaded layer tree onto a new clear RGB layer with
    // normal blending.
    composed->ComposeFrom(VQ::TransferParams(VQ::TransferParams::kBlendNormal, -1), buffer->layer, true);
    std::unique_ptr<VQ::FBitmap> taken(FImageAccess::LoadImageAsRGB(Path("alpha.png")));
    ASSERT_NE(taken, nullptr);
    ASSERT_NE(taken->mask, nullptr);
    // The layer handed on belongs to no tree, so the caller can insert it anywhere.
    EXPECT_EQ(taken->GetParent(), nullptr);
    int differing = 0;
    for (int y = 0; y < 66; ++y)
        for (int x = 0; x < 70; ++x) {
            VQ::ChannelValues a, b, ma, mb;
            composed->GetPixel({x, y}, a);
            taken->GetPixel({x, y}, b);
            composed->mask->GetPixel({x, y}, ma);
            taken->mask->GetPixel({x, y}, mb);
            const bool shown = ma.values[0] != 0;
            // The masks must agree everywhere. Colours are compared only where the reference mask
            // shows the pixel, since a hidden pixel's colour is not part of the picture.
            differing += ma.values[0] != mb.values[0] || (shown && !std::equal(a.values, a.values + 3, b.values));
        }
    EXPECT_EQ(differing, 0);
}

TEST_F(ImageAccessTest, OwnKindsThroughTheHandlers) {
    CLabelFormData model;
    // The own kinds write the current label, not the buffer. So the model is set up and label 0
    // made current through the test environment's shell before any save.
    model.SetUpSheet(nullptr, nullptr, true);
    shell.model = &model;
    shell.current = 0;
    VQ::ChannelValues red;
    red.Fill(3, 0);
    red.values[0] = 0xFFFF;
    model.GetLabel(0)->tree->GetChild(0)->SetPixel({10, 10}, red, false);
    model.labelInfos[0]->title1.Assign("T");

    // The 2 x 2 buffer is only a required argument. Saving ".vlb", ".vla" and ".vqf" writes the
    // current label, as the later width checks show.
    std::unique_ptr<ImageBuffer> none = Gradient(2, 2);
    int error = 0;
    ASSERT_TRUE(FImageAccess::SaveImageFileQuietly(Path("l.vlb"), none.get(), &error)) << error;
    ASSERT_TRUE(FImageAccess::SaveImageFileQuietly(Path("t.vla"), none.get(), &error)) << error;
    ASSERT_TRUE(FImageAccess::SaveImageFileQuietly(Path("f.vqf"), none.get(), &error)) << error;
    CLabelInfoData texts;
    // The label file also carries the label's texts, here the title set above.
    ASSERT_TRUE(ReadLabelFileInfo(Path("l.vlb"), &texts));
    EXPECT_EQ(texts.title1, "T");

    std::unique_ptr<ImageBuffer> label(FImageAccess::LoadImageFile(Path("l.vlb")));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->layer->width, model.GetLabel(0)->tree->width);
    EXPECT_EQ(PixelOf(*label, 10, 10).values[0], 0xFFFF);
    std::unique_ptr<ImageBuffer> flat(FImageAccess::LoadImageFile(Path("f.vqf")));
    ASSERT_NE(flat, nullptr);
    // Loading a ".vqf" gives the stored thumbnail, at most 128 wide. The RGB road below gives the
    // full label width.
    EXPECT_LE(flat->layer->width, 128);  // the stored thumbnail
    std::unique_ptr<VQ::FBitmap> rgb(FImageAccess::LoadImageAsRGB(Path("f.vqf")));
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(rgb->width, model.GetLabel(0)->tree->width);

    CSystemInfoData system;
    ASSERT_TRUE(WriteLabelSheetFile(Path("s.vls"), &system, &model));
    // A label sheet is not offered to the loader, yet its thumbnail and description are still
    // available.
    EXPECT_EQ(FImageAccess::LoadImageFile(Path("s.vls")), nullptr);  // not offered to the loader
    std::int32_t info[3] = {};
    std::unique_ptr<ImageBuffer> sheetThumb(FImageAccess::LoadImageThumbnail(Path("s.vls"), 64, 64, info));
    ASSERT_NE(sheetThumb, nullptr);
    // info[0] gives the full widths: 512 for the sheet and 864 for the label. The thumbnails
    // themselves fit the 64 x 64 box.
    EXPECT_EQ(info[0], 512);
    std::unique_ptr<ImageBuffer> labelThumb(FImageAccess::LoadImageThumbnail(Path("l.vlb"), 64, 64, info));
    ASSERT_NE(labelThumb, nullptr);
    EXPECT_EQ(info[0], 864);

    // The handlers' picture descriptions.
    ImageFileDescription d;
    ASSERT_TRUE(FImageAccess::DescribeOwnFile(Path("l.vlb"), &d));
    EXPECT_EQ(d.width, 864);
    EXPECT_EQ(d.furtherWidth, 128);  // the stored thumbnail's
    EXPECT_EQ(d.colorType, 3);
    EXPECT_EQ(d.samples, 4);
    EXPECT_EQ(d.resolutionY, 180);
    ASSERT_TRUE(FImageAccess::DescribeOwnFile(Path("f.vqf"), &d));
    EXPECT_EQ(d.width, model.GetLabel(0)->tree->width);
    // The stored colour code 1 becomes colour type 6, by the same map VqfColorType applies.
    EXPECT_EQ(d.colorType, 6);  // colour code 1
    EXPECT_EQ(d.bitsPerPixel, 32);
    EXPECT_EQ(d.bitsPerSample, 8);
    EXPECT_LE(d.furtherWidth, 128);
    EXPECT_EQ(d.flagA, 1);
    ASSERT_TRUE(FImageAccess::DescribeOwnFile(Path("s.vls"), &d));
    EXPECT_EQ(d.width, 512);
    EXPECT_FALSE(FImageAccess::DescribeOwnFile(Path("missing.vqf"), &d));
    // A ".png" is not an own kind, so DescribeOwnFile says false without probing. The missing
    // ".vqf" fails as a file that cannot be probed.
    EXPECT_FALSE(FImageAccess::DescribeOwnFile(Path("l.png"), &d));
    // Codes 1, 2 and 3 map to 6, 2 and 1. Every other code, including 0, 4 and -1, maps to 3.
    const std::int32_t types[][2] = {{1, 6}, {2, 2}, {3, 1}, {0, 3}, {4, 3}, {-1, 3}};
    for (const auto& t : types) EXPECT_EQ(FImageAccess::VqfColorType(t[0]), t[1]) << t[0];
}

// Rows delivered in any order within their bands give the same layer; a
// band left and entered again starts anew.
TEST_F(ImageAccessTest, PixelExchangeBands) {
    // Each row sent is BGRA with blue = x, green = y, red 9 and full alpha. The green channel read
    // back therefore names the row and blue names the column.
    auto receive = [](const std::vector<int>& order, int h) {
        auto buffer = std::make_unique<ImageBuffer>();
        buffer->engineMode = true;
        FImageAccess::FileIO io(buffer.get());
        DocInfo_t doc;
        doc.width = 70;
        doc.height = h;
        // BeginImage empties the buffer and creates it at 70 x h. Rows can only be written after
        // it.
        io.BeginImage(doc);
        std::vector<std::uint8_t> row(70 * 4);
        for (int y : order) {
            for (int x = 0; x < 70; ++x) {
                row[4 * x] = static_cast<std::uint8_t>(x);
                row[4 * x + 1] = static_cast<std::uint8_t>(y);
                row[4 * x + 2] = 9;
                row[4 * x + 3] = 255;
            }
            io.WriteRows(0, y, 70, row.data());
        }
        // EndTransfer flushes the last band. Without it, the rows of the band still open would
        // never reach the layer.
        io.EndTransfer();
        return buffer;
    };
    std::vector<int> down, up;
    for (int y = 0; y < 130; ++y) down.push_back(y);
    for (int y = 129; y >= 0; --y) up.push_back(y);
    // Rows 0..129 span the bands 0-63, 64-127 and 128-129. Written top down or bottom up, each
    // band is entered once, so both orders must give the same layer.
    std::unique_ptr<ImageBuffer> a = receive(down, 130), b = receive(up, 130);
    for (int y : {0, 63, 64, 100, 129}) {
        EXPECT_EQ(PixelOf(*a, 33, y).values[1] >> 8, y) << y;
        EXPECT_EQ(PixelOf(*b, 33, y).values[1] >> 8, y) << y;
        EXPECT_EQ(PixelOf(*b, 33, y).values[2] >> 8, 33) << y;
    }
    // Rows 0 and 1 open band 0. Row 70 moves to band 64 and flushes band 0. Row 2 then reopens
    // band 0 from nothing, which drops rows 0 and 1.
    std::unique_ptr<ImageBuffer> back = receive({0, 1, 70, 2}, 80);
    EXPECT_EQ(back->layer->GetChild(0)->GetMaskValue({5, 0}), 0);  // lost when the band began anew
    EXPECT_EQ(back->layer->GetChild(0)->GetMaskValue({5, 2}), 0xFFFF);
    EXPECT_EQ(back->layer->GetChild(0)->GetMaskValue({5, 70}), 0xFFFF);

    // Reading back: opaque rows answer state 1, empty ones 2.
    FImageAccess::FileIO source(a.get());
    DocInfo_t doc;
    // DescribeDocument fills the description from the buffer being saved, with the default
    // resolution of 180.
    source.DescribeDocument(doc);
    EXPECT_EQ(doc.width, 70);
    EXPECT_EQ(doc.resolutionX, 180);
    std::vector<std::uint8_t> rows(70 * 4 * 2);
    int state = -1;
    // Rows 10 and 11 come back one after the other, 70 x 4 bytes each. Byte 4 x 70 + 4 x 5 + 1 is
    // the green of pixel 5 in row 11, so it holds 11.
    EXPECT_EQ(source.ReadRows(10, 2, rows.data(), &state), 2);
    // Every pixel was written with alpha 255, so the band is all opaque and state is 1.
    EXPECT_EQ(state, 1);
    EXPECT_EQ(rows[4 * 70 + 4 * 5 + 1], 11);
    // A count of 0 answers at once with 0.
    EXPECT_EQ(source.ReadRows(0, 0, rows.data(), &state), 0);
    source.EndTransfer();
    auto empty = std::make_unique<ImageBuffer>();
    empty->engineMode = true;
    ASSERT_TRUE(empty->Create(64, 64, 32));
    FImageAccess::FileIO blank(empty.get());
    // A buffer created with nothing drawn has all alpha 0, so state is 2.
    blank.ReadRows(3, 1, rows.data(), &state);
    EXPECT_EQ(state, 2);

    // A bitmap-mode sink ends as a 32-bit top-down bit-field bitmap.
    ImageBuffer bitmap;
    FImageAccess::FileIO into(&bitmap);
    doc = DocInfo_t{};
    doc.width = 5;
    doc.height = 3;
    into.BeginImage(doc);
    const std::uint8_t px[4] = {1, 2, 3, 4};
    into.WriteRows(4, 2, 1, px);
    into.EndTransfer();
    // A negative height marks a top-down bitmap. Compression 3 is BI_BITFIELDS, the bit-field
    // layout of 32-bit rows.
    EXPECT_EQ(bitmap.header.height, -3);
    EXPECT_EQ(bitmap.header.compression, 3u);
    // Pixel 4 of row 2 starts at byte 16. Its fourth byte, 4, is the alpha that was written, kept
    // in place.
    EXPECT_EQ(bitmap.Row(2)[16 + 3], 4);
}

// ---- import plug-ins ----------------------------------------------------------------------

class SusieTest : public ImageAccessTest {
protected:
    // Plug-ins are copied into a folder of the test's own data and scanned from there.
    std::filesystem::path PluginDir() { return DataDir() / "plugins"; }
    void Install(const char* variant, const char* as) {
        std::filesystem::create_directories(PluginDir());
        // Each variant is a test plug-in built beside the tests. The name it gets here decides the
        // order of the scan.
        std::filesystem::copy_file(std::filesystem::path(TEST_PLUGIN_DIR) / (std::string("test_spi_") + variant + ".spi"),
                                   PluginDir() / as);
    }
    void Scan() {
        // The list is cleared before registering again, so only this folder's plug-ins are
        // counted.
        GetSusiePluginList().Clear();
        FImageAccess::RegisterImageFormats("", platform::ToSystemPath(PluginDir().string()));
    }
    void Picture(const char* name, int w, int h, int bits, int xd, int yd, int offset = 0) {
        // offset bytes of 0x20 come before the "TPIC" magic. This shows where in the file a
        // plug-in looks for it.
        Bytes b(static_cast<std::size_t>(offset), 0x20);
        const char magic[] = "TPIC";
        b.insert(b.end(), magic, magic + 4);
        auto i32 = [&](std::int32_t v) {
            for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        };
        auto u16 = [&](int v) {
            b.push_back(static_cast<std::uint8_t>(v));
            b.push_back(static_cast<std::uint8_t>(v >> 8));
        };
        // The header after the magic holds width and height as 32-bit little-endian values, then
        // bits per pixel and the x and y densities as 16-bit values.
        i32(w);
        i32(h);
        u16(bits);
        u16(xd);
        u16(yd);
        document_testing::WriteAll(DataDir() / name, b);
    }
};

TEST_F(SusieTest, PluginsFoundRefusedAndAnswering) {
    Install("first", "a_first.spi");
    Install("export", "b_export.spi");
    document_testing::WriteAll(PluginDir() / "c_broken.spi", Bytes(100, 0));
    Scan();
    SusiePluginList& list = GetSusiePluginList();
    // Three files are in the folder, but only the one import plug-in counts. An export plug-in and
    // a file that is no plug-in are both refused.
    ASSERT_EQ(list.Count(), 1);  // the export plug-in and the broken file are refused
    FStringArray patterns;
    list.CopyPatterns(patterns);
    // Patterns are kept as the plug-in states them, case included.
    EXPECT_EQ(static_cast<const std::vector<std::string>&>(patterns), (std::vector<std::string>{"*.tpx", "*.TPY"}));

    struct Case {
        int bits;
        int x, y;
        std::uint8_t r, g, b;
    } cases[] = {
        // paletted: index (x + 2y) mod size; entry i = (i * 40, 255 - i * 40, i * 7)
        {1, 1, 0, 40, 215, 7},
        {4, 3, 1, 200, 55, 35},
        {8, 5, 0, 200, 55, 35},
        {16, 4, 2, 33, 16, 99},  // 5-6-5 of (32, 16, 100)
        {24, 4, 2, 32, 16, 100},
        {32, 7, 3, 56, 24, 100},
    };
    for (const Case& c : cases) {
        const std::string name = "p" + std::to_string(c.bits) + ".tpx";
        Picture(name.c_str(), 9, 5, c.bits, 96, 96);
        std::unique_ptr<ImageBuffer> got(FImageAccess::LoadImageFile(Path(name)));
        ASSERT_NE(got, nullptr) << c.bits;
        // Plug-in pictures come back with a layer tree like every other road, not as a bare
        // bitmap.
        ASSERT_TRUE(got->engineMode);  // every caller takes the engine layer
        ASSERT_NE(got->layer, nullptr);
        EXPECT_EQ(got->layer->width, 9);
        const VQ::ChannelValues v = PixelOf(*got, c.x, c.y);
        EXPECT_NEAR(v.values[0] >> 8, c.r, 1) << c.bits;
        EXPECT_NEAR(v.values[1] >> 8, c.g, 1) << c.bits;
        EXPECT_NEAR(v.values[2] >> 8, c.b, 1) << c.bits;
        EXPECT_EQ(got->layer->GetChild(0)->GetMaskValue({c.x, c.y}), 0xFFFF);
    }
    // Densities of 72 x 144 make a 100 x 50 picture 200 x 50.
    Picture("wide.TPX", 100, 50, 24, 72, 144);
    std::unique_ptr<ImageBuffer> wide(FImageAccess::LoadImageFile(Path("wide.TPX")));
    ASSERT_NE(wide, nullptr);
    // Densities of 72 x 144 make the width double: 100 x 50 becomes 200 x 50. The checks show the
    // height stays 50.
    EXPECT_EQ(wide->layer->width, 200);
    EXPECT_EQ(wide->layer->height, 50);
    // Behind a 128-byte header; and a file that matches at neither offset.
    Picture("late.tpx", 3, 3, 24, 1, 1, 128);
    // With the magic behind a 128-byte header the file is still taken. At offset 60 it matches at
    // neither place the plug-in looks, so no loader takes it.
    EXPECT_NE(std::unique_ptr<ImageBuffer>(FImageAccess::LoadImageFile(Path("late.tpx"))), nullptr);
    Picture("never.tpx", 3, 3, 24, 1, 1, 60);
    EXPECT_EQ(FImageAccess::LoadImageFile(Path("never.tpx")), nullptr);
    // No file of that name was written and no plug-in lists ".tpz", so the load answers null.
    EXPECT_EQ(FImageAccess::LoadImageFile(Path("p8.tpz")), nullptr);
}

TEST_F(SusieTest, FirstOfTwoPluginsWins) {
    // "A_second.spi" is scanned before "b_first.spi". The test expects the second variant to
    // answer, because it comes first in the list.
    Install("second", "A_second.spi");
    Install("first", "b_first.spi");
    Scan();
    ASSERT_EQ(GetSusiePluginList().Count(), 2);
    Picture("p.tpx", 4, 4, 24, 0, 0);
    std::unique_ptr<ImageBuffer> got(FImageAccess::LoadImageFile(Path("p.tpx")));
    ASSERT_NE(got, nullptr);
    // Grey 128 comes from the second variant, so the first plug-in in the list that takes the file
    // is the one used.
    EXPECT_EQ(PixelOf(*got, 3, 3).values[0] >> 8, 128);  // the second variant's grey, found first
}

TEST(SusieBitmaps, DamagedHeadersAreRefused) {
    // The array holds a 40-byte BITMAPINFOHEADER and room for a 256-entry palette. The buffer is
    // zeroed, so compression and colours used start at 0.
    std::uint8_t info[40 + 1024] = {};
    auto put = [&](int at, std::uint32_t v) { std::memcpy(info + at, &v, 4); };
    put(0, 40);
    put(4, 4);
    put(8, 2);
    // A 4 x 2 picture at 24 bits has rows of 12 bytes, already a multiple of 4, so 24 bytes of
    // pixels are needed.
    info[14] = 24;
    std::uint8_t bits[32] = {};
    std::unique_ptr<ImageBuffer> ok(ConvertSusieBitmap(info, 40, bits, 24));
    ASSERT_NE(ok, nullptr);
    // 23 bytes is one short of the 24 the two rows need, so the conversion is refused.
    EXPECT_EQ(ConvertSusieBitmap(info, 40, bits, 23), nullptr);  // rows cut short
    struct Case {
        int at;
        std::uint32_t value;
    } cases[] = {{0, 12}, {0, 5000}, {4, 0}, {4, 40000}, {8, 0}, {14, 7}, {16, 1}, {32, 300}};
    for (const Case& c : cases) {
        std::uint8_t copy[sizeof info];
        std::memcpy(copy, info, sizeof info);
        // The bit count at offset 14 is a 16-bit field, so only two bytes are overwritten there.
        std::memcpy(copy + c.at, &c.value, c.at == 14 ? 2 : 4);
        // 300 colours used only matters with a palette, so the bit count is set to 8 for that
        // case.
        if (c.at == 32) copy[14] = 8;
        EXPECT_EQ(ConvertSusieBitmap(copy, sizeof copy, bits, sizeof bits), nullptr) << c.at;
    }
}

}  // namespace
