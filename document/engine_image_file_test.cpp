// Engine image files built here as real compound files with libgsf's writer.
#include "engine/layers/records/engine_image_file.h"

#include <gsf/gsf.h>
#include <gsf/gsf-doc-meta-data.h>
#include <gsf/gsf-meta-names.h>
#include <gsf/gsf-msole-utils.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/compound_storage.h"
#include "engine/layers/records/engine_image_stream.h"
#include "engine/layers/tree/fbitmap_group.h"
#include "engine/layers/records/layer_tree_reader.h"
#include "engine/layers/tiles/tiled_bitmap.h"

namespace engine_image_file_test {

using Bytes = std::vector<std::uint8_t>;

// Appends v low byte first. SetInt writes the same four bytes over b at offset at, which must
// already exist.
void PutInt(Bytes& b, std::int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
}
void SetInt(Bytes& b, std::size_t at, std::int32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
}

// A stand-in layer record: width and height, read back as a group.
VQ::FBitmap* ReadSizeRecord(VQ::ARCBase& archive, VQ::Progress*) {
    // Reads two int32 and builds a group of that size. Tests check which record was read through
    // the returned tree's width and height.
    std::int32_t w = 0, h = 0;
    archive.ReadInt(w);
    archive.ReadInt(h);
    return new VQ::FBitmapGroup(w, h, 1);
}

// The defaults describe an image the reader accepts; each rejection case changes one field.
struct ImageOptions {
    std::int32_t version = 512;
    std::int32_t colorKind = 1;
    std::int32_t infoLength = kPictureInfoBytes;
    bool thumbnail = true;
};

// Offsets, matched by what the first test reads back: version 0, width 4, height 8, resolution 12,
// bits per sample 16, colour kind 20, red 28, hue 40, page setup from 68 (68 + 44 is entry 11),
// extra value 116, second extra value 124, option selector 384, options 388 and 392.
Bytes PictureInfo(const ImageOptions& o) {
    Bytes info(static_cast<std::size_t>(o.infoLength), 0);
    // A length under kPictureInfoBytes is left all zeros; a chunk of another length is refused for
    // its length alone.
    if (o.infoLength < kPictureInfoBytes) return info;
    SetInt(info, 0, o.version);
    SetInt(info, 4, 1234);
    SetInt(info, 8, 567);
    SetInt(info, 12, 300);
    SetInt(info, 16, 16);
    SetInt(info, 20, o.colorKind);
    SetInt(info, 28, 100);
    const float hue = 0.5f;
    // memcpy keeps the float's bit pattern, so the reader can give back exactly 0.5f.
    std::memcpy(&info[40], &hue, 4);
    SetInt(info, 68, 18200);
    SetInt(info, 68 + 44, 77);
    // Low byte first, so the two bytes read back as 0x1234.
    info[116] = 0x34;
    info[117] = 0x12;
    SetInt(info, 124, -3);
    SetInt(info, 384, 0);
    SetInt(info, 388, 4);
    SetInt(info, 392, 5);
    return info;
}

// The Image stream holds a header from MakeVqfHeader, the tagged info chunk, an optional thumbnail
// record and the main record.
Bytes ImageStream(const ImageOptions& o) {
    Bytes b(VQ::kVqfHeaderBytes);
    VQ::MakeVqfHeader(b.data(), 512);
    PutInt(b, kPictureInfoTag);
    PutInt(b, o.infoLength);
    const Bytes info = PictureInfo(o);
    b.insert(b.end(), info.begin(), info.end());
    if (o.thumbnail) {
        // The thumbnail record; the tests expect a 16 x 12 thumbnail tree from it.
        for (std::int32_t v : {0, 20, 3, 16, 12, 16, 12}) PutInt(b, v);
    }
    // The main record; its 1234 and 567 are the sizes the tests read back.
    for (std::int32_t v : {1, -1, 3, 1234, 567, 1234, 567, 255, 0}) PutInt(b, v);
    return b;
}

// A framework string of one-byte length.
void PutText(Bytes& b, const std::string& text) {
    // The size is cast to one byte, so texts must stay under 256 bytes.
    b.push_back(static_cast<std::uint8_t>(text.size()));
    b.insert(b.end(), text.begin(), text.end());
}

// Three length-prefixed texts, the int32 count, then three filler bytes the reader accepts.
Bytes StatStream(const std::string& manager, const std::string& company, const std::string& category,
                 std::int32_t count = 3) {
    Bytes b;
    PutText(b, manager);
    PutText(b, company);
    PutText(b, category);
    PutInt(b, count);
    for (int i = 0; i < 3; ++i) b.push_back(0xEE);
    return b;
}

// gsf_doc_meta_data_insert takes ownership of the duplicated name and of the value, so neither is
// freed here.
void AddString(GsfDocMetaData* meta, const char* name, const char* text) {
    GValue* value = g_new0(GValue, 1);
    g_value_init(value, G_TYPE_STRING);
    g_value_set_string(value, text);
    gsf_doc_meta_data_insert(meta, g_strdup(name), value);
}

class EngineImageFileTest : public ::testing::Test {
protected:
    // gsf_init must come before any libgsf writer call.
    void SetUp() override {
        gsf_init();
        VQ::SetLayerTreeReader(ReadSizeRecord);
        document::InstallCompoundStorage();
        // The folder name joins the run's random seed and the test name, so tests and repeated
        // runs never share files.
        folder_ = std::filesystem::temp_directory_path() /
                  ("engine_image_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        // Clears the hooks set in SetUp, so later tests start without them.
        VQ::SetLayerTreeReader(nullptr);
        VQ::SetStructuredStorageOpener(nullptr);
        std::filesystem::remove_all(folder_);
    }

    // Writes a compound file with the given streams and, when given, a
    // document-summary set; answers its path.
    std::string Write(const std::map<std::string, Bytes>& streams, bool docSummary = false) {
        // files_ numbers the paths. The f and r prefixes keep Write and WriteBytes files apart
        // within one folder.
        const std::string path = (folder_ / ("f" + std::to_string(++files_) + ".bin")).string();
        GError* error = nullptr;
        GsfOutput* sink = gsf_output_stdio_new(path.c_str(), &error);
        EXPECT_TRUE(sink);
        GsfOutfile* ole = gsf_outfile_msole_new(sink);
        // Streams are written in map order, sorted by name.
        for (const auto& [name, data] : streams) {
            GsfOutput* s = gsf_outfile_new_child(ole, name.c_str(), FALSE);
            gsf_output_write(s, data.size(), data.data());
            gsf_output_close(s);
            g_object_unref(s);
        }
        if (docSummary) {
            GsfDocMetaData* meta = gsf_doc_meta_data_new();
            AddString(meta, GSF_META_NAME_MANAGER, "管理者");
            AddString(meta, GSF_META_NAME_COMPANY, "Company B");
            AddString(meta, GSF_META_NAME_CATEGORY, "Category B");
            // TRUE writes the document-summary form of the property set; the SummaryInformation
            // stream below is written with FALSE.
            GsfOutput* s = gsf_outfile_new_child(ole, "\005DocumentSummaryInformation", FALSE);
            gsf_doc_meta_data_write_to_msole(meta, s, TRUE);
            gsf_output_close(s);
            g_object_unref(s);
            GsfDocMetaData* summary = gsf_doc_meta_data_new();
            AddString(summary, GSF_META_NAME_TITLE, "Title A");
            s = gsf_outfile_new_child(ole, "\005SummaryInformation", FALSE);
            gsf_doc_meta_data_write_to_msole(summary, s, FALSE);
            gsf_output_close(s);
            g_object_unref(s);
            g_object_unref(summary);
            g_object_unref(meta);
        }
        // Every child is closed before the outfile, and the sink is released last.
        gsf_output_close(GSF_OUTPUT(ole));
        g_object_unref(ole);
        g_object_unref(sink);
        return path;
    }
    std::string WriteBytes(const Bytes& bytes) {
        const std::string path = (folder_ / ("r" + std::to_string(++files_) + ".bin")).string();
        // Writes a flat file, not a compound one; empty bytes give a zero-length file.
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }

    std::filesystem::path folder_;
    int files_ = 0;
};

// A null Data() gives an empty string, so unset texts compare equal to "".
std::string Text(const VQ::String& s) { return s.Data() ? std::string(s.Data(), s.Length()) : std::string(); }

TEST_F(EngineImageFileTest, ReadsTreeSettingsAndStatTexts) {
    const std::string path = Write({{"Image", ImageStream({})}, {"Stat", StatStream("m", "co", "cat")}});
    ASSERT_TRUE(IsEngineImageFile(path.c_str()));
    FBitmapFileIO meta;
    std::unique_ptr<VQ::FBitmap> tree(ReadEngineImageFile(path.c_str(), &meta, false));
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->width, 1234);
    EXPECT_EQ(meta.root, tree.get());
    // A successful read sets kind to 6; the rejection test shows the default of 1.
    EXPECT_EQ(meta.kind, 6);
    EXPECT_EQ(meta.version, 512);
    EXPECT_EQ(meta.width, 1234);
    EXPECT_EQ(meta.height, 567);
    EXPECT_EQ(meta.resolution, 300);
    EXPECT_EQ(meta.bitsPerSample, 16);
    EXPECT_EQ(meta.colorKind, 1);
    EXPECT_EQ(meta.color.red, 100);
    EXPECT_EQ(meta.color.hue, 0.5f);
    EXPECT_EQ(meta.pageSetup[0], 18200);
    EXPECT_EQ(meta.pageSetup[11], 77);
    EXPECT_EQ(meta.extraValue, 0x1234);
    EXPECT_EQ(meta.extraValueB, -3);
    EXPECT_EQ(meta.optionA, 4);
    EXPECT_EQ(meta.optionB, 5);
    EXPECT_EQ(Text(meta.manager), "m");
    EXPECT_EQ(Text(meta.company), "co");
    EXPECT_EQ(Text(meta.category), "cat");
}

TEST_F(EngineImageFileTest, StatTextsInUtf16AndWithLongPrefixes) {
    Bytes stat = {0xFF, 0xFE, 0xFF, 1, 0xA1, 0x7B};  // UTF-16 mark, one unit: U+7BA1
    for (std::uint8_t b : {0xFF, 0x02, 0x00, 0x61, 0x62}) stat.push_back(b);  // 16-bit length
    for (std::uint8_t b : {0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 0x7A}) stat.push_back(b);  // 32-bit length
    // A count of 0 is accepted after the three texts.
    PutInt(stat, 0);
    const std::string path = Write({{"Image", ImageStream({})}, {"Stat", stat}});
    FBitmapFileIO meta;
    std::unique_ptr<VQ::FBitmap> tree(ReadEngineImageFile(path.c_str(), &meta, false));
    ASSERT_TRUE(tree);
    // The UTF-16 text comes back converted to these two bytes.
    EXPECT_EQ(Text(meta.manager), "\x8a\xc7");
    EXPECT_EQ(Text(meta.company), "ab");
    EXPECT_EQ(Text(meta.category), "z");
}

TEST_F(EngineImageFileTest, ThumbnailFlagGivesTheThumbnailTree) {
    const std::string path = Write({{"Image", ImageStream({})}});
    FBitmapFileIO meta;  // no "Stat": the texts stay empty
    std::unique_ptr<VQ::FBitmap> thumbnail(ReadEngineImageThumbnail(path.c_str(), &meta));
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(meta.root, thumbnail.get());
    EXPECT_TRUE(meta.manager.IsEmpty());
    EXPECT_EQ(thumbnail->width, 16);
    EXPECT_EQ(thumbnail->height, 12);
}

TEST_F(EngineImageFileTest, DocumentSummaryReplacesStatTexts) {
    // The docSummary flag adds both property sets; their manager, company and category replace
    // what Stat holds.
    const std::string path =
        Write({{"Image", ImageStream({})}, {"Stat", StatStream("m", "co", "cat")}}, true);
    FBitmapFileIO meta;
    std::unique_ptr<VQ::FBitmap> tree(ReadEngineImageFile(path.c_str(), &meta, false));
    ASSERT_TRUE(tree);
    EXPECT_EQ(Text(meta.manager), "\x8a\xc7\x97\x9d\x8e\xd2");  // 管理者 in CP932
    EXPECT_EQ(Text(meta.company), "Company B");
    EXPECT_EQ(Text(meta.category), "Category B");
    // Index 2 of Summary() holds the title written into SummaryInformation.
    EXPECT_EQ(Text(meta.summary.Summary().at(2)), "Title A");
}

TEST_F(EngineImageFileTest, RejectedFilesGiveNullAndLeaveDefaults) {
    struct Case {
        const char* what;
        std::map<std::string, Bytes> streams;
    };
    ImageOptions v528, kind2, noInfo, shortInfo;
    v528.version = 528;
    kind2.colorKind = 2;
    shortInfo.infoLength = 348;
    const Bytes whole = ImageStream({});
    // Cutting the last 12 bytes leaves the main record short.
    const Bytes truncated(whole.begin(), whole.end() - 12);
    Bytes longText = StatStream("m", "co", "cat");
    // Byte 0 is the manager's length byte.
    longText[0] = 200;  // more text than the stream holds
    Bytes longCompany = StatStream("m", "co", "cat");
    // Byte 2 is the company's length byte, after the manager's length and its single byte.
    longCompany[2] = 200;  // the first text reads, the second does not
    const Case cases[] = {
        {"version 528", {{"Image", ImageStream(v528)}}},
        {"colour kind 2", {{"Image", ImageStream(kind2)}}},
        {"info chunk of another length", {{"Image", ImageStream(shortInfo)}}},
        {"truncated image", {{"Image", truncated}}},
        {"stat text past its end", {{"Image", ImageStream({})}, {"Stat", longText}}},
        {"second stat text past its end", {{"Image", ImageStream({})}, {"Stat", longCompany}}},
        {"empty stat", {{"Image", ImageStream({})}, {"Stat", {}}}},
        {"stat without its count", {{"Image", ImageStream({})}, {"Stat", Bytes{1, 'm', 0, 0}}}},
        {"negative stat count", {{"Image", ImageStream({})}, {"Stat", StatStream("a", "b", "c", -1)}}},
    };
    // Each rejection must leave meta at its defaults: no root, kind 1, width 640 and an empty
    // manager.
    for (const Case& c : cases) {
        const std::string path = Write(c.streams);
        FBitmapFileIO meta;
        EXPECT_EQ(ReadEngineImageFile(path.c_str(), &meta, false), nullptr) << c.what;
        EXPECT_EQ(meta.root, nullptr) << c.what;
        EXPECT_EQ(meta.kind, 1) << c.what;
        EXPECT_EQ(meta.width, 640) << c.what;
        EXPECT_TRUE(meta.manager.IsEmpty()) << c.what;
    }
}

TEST_F(EngineImageFileTest, FilesThatAreNotEngineImages) {
    // A compound file without an Image stream.
    const std::string noImage = Write({{"Other", {1, 2, 3}}});
    EXPECT_FALSE(IsEngineImageFile(noImage.c_str()));
    EXPECT_EQ(ReadEngineImageFile(noImage.c_str(), nullptr, false), nullptr);
    // The same Image bytes written as a flat file are not recognised.
    const std::string flat = WriteBytes(ImageStream({}));
    EXPECT_FALSE(IsEngineImageFile(flat.c_str()));
    const std::string empty = WriteBytes({});
    EXPECT_FALSE(IsEngineImageFile(empty.c_str()));
    // Compound-file magic followed by 0xFF bytes forms a damaged compound file, which both checks
    // refuse.
    Bytes garbage(4096, 0xFF);
    const std::uint8_t oleMagic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(garbage.data(), oleMagic, 8);
    const std::string damaged = WriteBytes(garbage);
    EXPECT_FALSE(IsEngineImageFile(damaged.c_str()));
    EXPECT_FALSE(ProbeEngineImageFile(damaged.c_str(), nullptr));
    EXPECT_FALSE(IsEngineImageFile((folder_ / "missing.bin").string().c_str()));
}

TEST_F(EngineImageFileTest, ProbeGivesSizesWithoutReadingTrees) {
    VQ::SetLayerTreeReader(nullptr);  // a probe must not need the record reader
    const std::string path = Write({{"Image", ImageStream({})}});
    ImgFileInfo_t info;
    ASSERT_TRUE(ProbeEngineImageFile(path.c_str(), &info));
    EXPECT_EQ(info.width, 1234);
    EXPECT_EQ(info.height, 567);
    EXPECT_EQ(info.thumbnailWidth, 16);
    EXPECT_EQ(info.thumbnailHeight, 12);
    // The probe reports 72 and 8, not the 300 and 16 written in the info chunk.
    EXPECT_EQ(info.resolution, 72);
    EXPECT_EQ(info.bits, 8);
    EXPECT_EQ(info.planes, 1);
}

// The "Stat" files of the compound-file fuzz corpus: real compound files
// around a 24 x 16 picture written by the engine, read with the real records.
class StatFixtureTest : public EngineImageFileTest {
protected:
    // Installs MakeTiledLayer and the real ReadNode reader so that the fixtures' engine records
    // load. The previous maker is saved here and restored in TearDown.
    void SetUp() override {
        EngineImageFileTest::SetUp();
        previousMaker_ = VQ::FBitmap::SetNBitMaker(VQ::MakeTiledLayer);
        VQ::SetLayerTreeReader([](VQ::ARCBase& archive, VQ::Progress* progress) {
            return VQ::FBitmap::ReadNode(archive, progress, nullptr);
        });
    }
    void TearDown() override {
        VQ::FBitmap::SetNBitMaker(previousMaker_);
        EngineImageFileTest::TearDown();
    }
    // The path is relative to the working directory of the test run.
    static std::string Fixture(const char* name) { return std::string("fuzz/corpus_compound_file/") + name; }

private:
    VQ::FBitmap::NBitMaker previousMaker_ = nullptr;
};

TEST_F(StatFixtureTest, DamagedOrEmptyStatRefusesTheFileAndMissingStatKeepsDefaults) {
    struct Case {
        const char* file;
        bool accepted;
        const char* manager;
    };
    const Case cases[] = {
        {"stat_missing", true, ""},
        {"stat_utf16", true, "\x8a\xc7"},
        {"stat_empty", false, ""},
        {"stat_damaged", false, ""},  // its first text is sound, and is not kept either
        {"stat_negative_count", false, ""},
    };
    // Every fixture is a valid compound file; only its Stat stream differs from case to case.
    for (const Case& c : cases) {
        const std::string path = Fixture(c.file);
        ASSERT_TRUE(IsEngineImageFile(path.c_str())) << c.file;
        FBitmapFileIO meta;
        std::unique_ptr<VQ::FBitmap> tree(ReadEngineImageFile(path.c_str(), &meta, false));
        EXPECT_EQ(tree != nullptr, c.accepted) << c.file;
        EXPECT_EQ(meta.root, tree.get()) << c.file;
        EXPECT_EQ(meta.kind, c.accepted ? 6 : 1) << c.file;
        EXPECT_EQ(meta.width, c.accepted ? 24 : 640) << c.file;
        EXPECT_EQ(Text(meta.manager), c.manager) << c.file;
        // A refused file leaves company empty, as it leaves the manager.
        EXPECT_TRUE(meta.company.IsEmpty() || c.accepted) << c.file;
        // Without metadata the texts are not wanted and the stream is not read.
        std::unique_ptr<VQ::FBitmap> bare(ReadEngineImageFile(path.c_str(), nullptr, false));
        EXPECT_TRUE(bare) << c.file;
    }
}

// Writes 12 as bits per sample and 0xFFFF as the option selector at 384.
TEST(CopyHeaderInfoTest, SelectorFFFFGivesDefaultOptionsAndVersionStays) {
    ImageOptions o;
    Bytes info = PictureInfo(o);
    SetInt(info, 16, 12);
    SetInt(info, 384, 0xFFFF);
    FBitmapFileIO meta;
    meta.version = 300;
    CopyHeaderInfo(&meta, info.data());
    // Selector 0xFFFF yields options 1 and 9, not the 4 and 5 stored at 388 and 392.
    EXPECT_EQ(meta.optionA, 1);
    EXPECT_EQ(meta.optionB, 9);
    EXPECT_EQ(meta.bitsPerSample, 8);
    // version is not taken from the info chunk here, so it keeps its 300.
    EXPECT_EQ(meta.version, 300);
    // With either pointer null, the calls must simply return.
    CopyHeaderInfo(nullptr, info.data());
    CopyHeaderInfo(&meta, nullptr);
}

}  // namespace engine_image_file_test
