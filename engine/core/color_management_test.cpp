/*
 * Tests the colour-management reader and the process-wide interpolation tables with GoogleTest.
 * The file tests read the shipped file from disk and from memory, and check that damaged copies
 * leave no grids. The interpolation tests build tables from synthetic grids and compare each
 * conversion's output with samples read straight from those grids, so the expected values never
 * depend on the cell layout. Every conversion reads the shared tables, so each test builds the
 * tables it needs first. The fixture rebuilds the default model afterwards, so no test depends on
 * the order the tests run in.
 */
#include "engine/core/color_management.h"
#include "engine/core/vq_global.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using VQ::CMMData;
using u16 = std::uint16_t;
using u8 = std::uint8_t;

// Tests run in the source folder of this module.
const char* const kShippedFile = "../../resources/Env/defaultCMM.vcm";

// Reads the whole file as bytes. A file that cannot be opened gives an empty vector, which the
// callers turn into a failed read or a failed assertion.
std::vector<u8> ReadBytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every grid sample a different-looking byte, so that a wrong corner, axis or
// channel shows.
CMMData HashedData() {
    CMMData d;
    // ResizeBuffers gives the seven grids their lengths; without it the loop below would fill
    // nothing.
    d.ResizeBuffers();
    for (int i = 0; i < CMMData::GridCount; ++i) {
        auto& g = d.buffers[i];
        // A multiplicative hash of the sample index is shifted so that neighbouring indices differ
        // in more than their low bits. Adding 31 per grid makes equal positions in different grids
        // differ too. Only the low byte is kept.
        for (std::size_t p = 0; p < g.size(); ++p) g[p] = u8((p * 2654435761u >> 7) + i * 31);
    }
    return d;
}

// Gives sample ch of grid point (r, g, b) in a file grid: red varies fastest, then green, then
// blue, with `channels` bytes per point. For example, point (1, 0, 0) of the four-channel CMYK
// grid starts at byte 4.
u8 RgbSample(const CMMData& d, int buffer, int channels, int r, int g, int b, int ch) {
    return d.buffers[buffer][((std::size_t(b) * 17 + g) * 17 + r) * channels + ch];
}
// The CMYK-to-RGB grid has cyan varying fastest, then magenta, yellow and black, with three bytes
// per point. Point (0, 1, 0, 0) starts at byte 17 * 3 = 51.
u8 CmykSample(const CMMData& d, int c, int m, int y, int k, int ch) {
    return d
        .buffers[CMMData::CmykToRgbGrid][(((std::size_t(k) * 17 + y) * 17 + m) * 17 + c) * 3 + ch];
}

// Each test leaves the process-wide tables as the program's default.
class ColorTables : public ::testing::Test {
protected:
    // Data built with the default constructor has no grids, so this rebuilds the fallback model
    // and resets the threshold from the default levelThreshold.
    void TearDown() override { VQ::BuildColorTables(CMMData()); }
};

// --- The file ----------------------------------------------------------------

TEST_F(ColorTables, ShippedFileHoldsTheBuiltInModel) {
    // The shipped file must match the fallback grids byte for byte, so a build from the file and a
    // fallback build give the same tables.
    CMMData shipped(kShippedFile);
    ASSERT_TRUE(shipped.HasGrids()) << "cannot read " << kShippedFile;
    CMMData model;
    model.SetFallbackGrids();
    for (int i = 0; i < CMMData::GridCount; ++i)
        EXPECT_TRUE(shipped.buffers[i] == model.buffers[i]) << "grid " << i;
    for (int i = CMMData::GridCount; i < CMMData::BufferCount; ++i)
        EXPECT_TRUE(shipped.buffers[i].empty());
    EXPECT_EQ(shipped.levelThreshold, 0.15);
    // 9830 is 0.15 * 65536 = 9830.4 truncated, the 16.16 form of the threshold.
    EXPECT_EQ(shipped.levelThresholdFixed, 9830);
}

TEST_F(ColorTables, MemoryAndFileReadersAgree) {
    const std::vector<u8> bytes = ReadBytes(kShippedFile);
    // Reads the same bytes through both entry points. The comparison below covers every buffer,
    // including the four that stay empty.
    CMMData fromMemory(bytes.data(), bytes.size());
    CMMData fromFile(kShippedFile);
    ASSERT_TRUE(fromMemory.HasGrids());
    EXPECT_TRUE(fromMemory.buffers == fromFile.buffers);
}

// Bad files are cut or altered copies of the shipped one.
struct BadFile {
    const char* name;
    // Edits the copy of the good file in place.
    std::function<void(std::vector<u8>&)> damage;
};

// Returns the byte offset of the length word of the table at position tableInFile in kFileOrder.
// Each grid is preceded by eight bytes whose second four hold its length, and the first such
// prefix starts at byte 36. For example, table 1 starts at 36 + 8 + 19652 = 19696, so its length
// word is at 19700.
std::size_t LengthWordOffset(int tableInFile) {
    std::size_t at = 36;
    for (int t = 0; t < tableInFile; ++t) at += 8 + CMMData::GridSize(CMMData::kFileOrder[t]);
    return at + 4;
}

// Writes v little-endian, lowest byte first, over that length word.
void PutLength(std::vector<u8>& f, int tableInFile, std::uint32_t v) {
    const std::size_t at = LengthWordOffset(tableInFile);
    for (int i = 0; i < 4; ++i) f[at + i] = u8(v >> (8 * i));
}

// Each entry breaks one thing the reader checks. The grid lengths are 19652 for RGB to CMYK,
// 250563 for CMYK to RGB, 4913 for the level grid and 14739 for each RGB-to-RGB grid. Each length
// written below is therefore one off, or belongs to a different grid, as when the CMYK-to-RGB slot
// gets 14739.
const BadFile kBadFiles[] = {
    {"empty", [](std::vector<u8>& f) { f.clear(); }},
    {"header only", [](std::vector<u8>& f) { f.resize(32); }},
    {"ends inside a length word", [](std::vector<u8>& f) { f.resize(LengthWordOffset(2) + 2); }},
    {"ends inside the last grid", [](std::vector<u8>& f) { f.pop_back(); }},
    {"ends after six grids", [](std::vector<u8>& f) { f.resize(LengthWordOffset(6) - 4); }},
    {"first grid one byte short", [](std::vector<u8>& f) { PutLength(f, 0, 19651); }},
    {"level grid one byte long", [](std::vector<u8>& f) { PutLength(f, 3, 4914); }},
    {"grids swapped", [](std::vector<u8>& f) { PutLength(f, 1, 14739); }},
    {"huge length", [](std::vector<u8>& f) { PutLength(f, 6, 0xFFFFFFFFu); }},
    {"last grid one byte short, file cut to match",
     [](std::vector<u8>& f) {
         // The file stays consistent: the last length is short by one and the file ends where that
         // shorter grid ends. Only the length check can reject it.
         PutLength(f, 6, 14738);
         f.pop_back();
     }},
};

TEST_F(ColorTables, BadFilesAreRejectedWithoutGrids) {
    const std::vector<u8> good = ReadBytes(kShippedFile);
    ASSERT_FALSE(good.empty());
    // Each damaged copy is checked through ReadMemory and, after being written to a temporary
    // file, through ReadFile, since the two readers are separate entry points.
    const auto path = std::filesystem::temp_directory_path() / "color_management_test_bad.vcm";
    for (const BadFile& bad : kBadFiles) {
        std::vector<u8> bytes = good;
        bad.damage(bytes);
        CMMData fromMemory(bytes.data(), bytes.size());
        EXPECT_FALSE(fromMemory.HasGrids()) << bad.name;
        // The temporary stream is flushed and closed at the end of this statement, before ReadFile
        // opens the path.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        CMMData d;
        EXPECT_FALSE(d.ReadFile(path.string().c_str())) << bad.name;
        EXPECT_FALSE(d.HasGrids()) << bad.name;
    }
    std::filesystem::remove(path);

    CMMData d;
    // A null path, an unopenable path and null bytes with a nonzero size all fail, and the object
    // still has no grids afterwards.
    EXPECT_FALSE(d.ReadFile(nullptr));
    EXPECT_FALSE(d.ReadFile("no such folder/defaultCMM.vcm"));
    EXPECT_FALSE(d.ReadMemory(nullptr, 100));
    EXPECT_FALSE(d.HasGrids());
}

TEST_F(ColorTables, BytesAfterTheLastGridAreIgnored) {
    std::vector<u8> bytes = ReadBytes(kShippedFile);
    // Adds ten bytes past the seventh grid. The reader stops after the last grid, so trailing data
    // is accepted.
    bytes.resize(bytes.size() + 10, 0xEE);
    CMMData d;
    EXPECT_TRUE(d.ReadMemory(bytes.data(), bytes.size()));
}

// Unreadable data must not build tables from unfilled grids: the built-in
// model is used and the fact is kept for callers.
TEST_F(ColorTables, DataWithoutGridsBuildsTheBuiltInModel) {
    // Builds from the file first, to capture its tables for comparison.
    VQ::BuildColorTables(CMMData(kShippedFile));
    EXPECT_FALSE(VQ::ColorTablesUseFallback());
    // Copied by value, because the next build rewrites the same process-wide vectors in place and
    // a reference would then show the new contents.
    const VQ::ColorTables fromFile = VQ::GetColorTables();

    // A path that cannot be read gives data without grids. The build must still succeed, and its
    // tables must equal the file's, since the fallback model is the shipped model.
    VQ::BuildColorTables(CMMData("no such folder/defaultCMM.vcm"));
    EXPECT_TRUE(VQ::ColorTablesBuilt());
    EXPECT_TRUE(VQ::ColorTablesUseFallback());
    const VQ::ColorTables& built = VQ::GetColorTables();
    EXPECT_TRUE(built.rgbToCmyk == fromFile.rgbToCmyk);
    EXPECT_TRUE(built.cmykToRgb == fromFile.cmykToRgb);
    EXPECT_TRUE(built.rgbToLevel == fromFile.rgbToLevel);
    EXPECT_TRUE(built.rgbToRgb == fromFile.rgbToRgb);

    // The engine's own loading (no such file in the test folder) ends the same way.
    VQ::VQGlobal::LoadColorTables();
    // LoadColorTables finds no file relative to the test folder, so it also ends on the fallback.
    EXPECT_TRUE(VQ::ColorTablesUseFallback());
}

TEST_F(ColorTables, BuildKeepsTableAddressesAndTellsTheDisplay) {
    // A static counter lets a captureless lambda reach it, and a captureless lambda converts to
    // the plain function pointer the setter takes.
    static int calls = 0;
    calls = 0;
    VQ::SetColorTablesChangedCallback([] { ++calls; });
    VQ::BuildColorTables(CMMData());
    const u8* before = VQ::GetColorTables().cmykToRgb.data();
    VQ::BuildColorTables(HashedData());
    // Rebuilding reuses the vectors, so pointers taken into the tables before a build stay valid
    // after it.
    EXPECT_EQ(VQ::GetColorTables().cmykToRgb.data(), before);
    // One callback per build: the default build and the hashed build.
    EXPECT_EQ(calls, 2);
    // Cleared so that later builds, including the one in TearDown, do not call into this test.
    VQ::SetColorTablesChangedCallback(nullptr);

    const VQ::ColorTables& t = VQ::GetColorTables();
    // Each size is (cell count + 1 spare) times the cell bytes: 4097 * 32 = 131104, 4097 * 24 =
    // 98328, 4097 * 8 = 32776 and (16 * 16 * 16 * 17 + 1) * 24 = 69633 * 24 = 1671192.
    EXPECT_EQ(t.rgbToCmyk.size(), 131104u);
    EXPECT_EQ(t.rgbToRgb[3].size(), 98328u);
    EXPECT_EQ(t.rgbToLevel.size(), 32776u);
    EXPECT_EQ(t.cmykToRgb.size(), 1671192u);
}

TEST(WeightTables, SumToTheirScale) {
    // Table A's weights total (16 - p + p) * (16 - q + q) = 256. Table B halves each weight with
    // truncation, losing a half per odd weight. When p and q are both odd, all four weights are
    // odd and the total drops to 126.
    for (int i = 0; i < 256; ++i) {
        int a = 0, b = 0;
        for (int j = 0; j < 4; ++j) a += VQ::kWeightTableA[i][j], b += VQ::kWeightTableB[i][j];
        EXPECT_EQ(a, 256);
        EXPECT_GE(b, 126);
        EXPECT_LE(b, 128);
    }
    // p = blue fraction 3, q = green fraction 5.
    EXPECT_EQ(VQ::kWeightTableA[3 * 16 + 5][1], 3 * 11);
    EXPECT_EQ(VQ::kWeightTableA[3 * 16 + 5][2], 13 * 5);
}

// --- Interpolation on a hashed grid -----------------------------------------

// One RGB-indexed routine in its three precisions, with the grid it reads.
struct RgbRoutine {
    const char* name;
    // The file grid the routine reads, used to fetch expected samples.
    int buffer;
    // Output channels: four for CMYK, three for RGB, one for the level.
    int channels;
    // Each routine writes its outputs into the array; the RGB-to-RGB wrappers copy their in-place
    // results out.
    std::function<void(u16, u16, u16, u16*)> fast;
    std::function<void(u16, u16, u16, u16*)> precise;  // may be empty
    std::function<void(u8, u8, u8, u8*)> eight;
};

// Table n of rgbToRgb is built from grid RgbToRgbGrid(n + 1), as the entries for grids 3 and 4
// show.
std::vector<RgbRoutine> RgbRoutines() {
    return {
        {"RgbToCmyk", CMMData::RgbToCmykGrid, 4,
         [](u16 r, u16 g, u16 b, u16* o) { VQ::RgbToCmyk(r, g, b, o[0], o[1], o[2], o[3]); },
         [](u16 r, u16 g, u16 b, u16* o) { VQ::RgbToCmykPrecise(r, g, b, o[0], o[1], o[2], o[3]); },
         [](u8 r, u8 g, u8 b, u8* o) { VQ::RgbToCmyk8(r, g, b, o[0], o[1], o[2], o[3]); }},
        {"MapRGBTable1", CMMData::RgbToRgbGrid1, 3,
         [](u16 r, u16 g, u16 b, u16* o) {
             // The comma operator runs the in-place mapping first, then copies the lambda's own r,
             // g and b into the outputs.
             VQ::MapRGBTable1(r, g, b), o[0] = r, o[1] = g, o[2] = b;
         },
         nullptr,
         [](u8 r, u8 g, u8 b, u8* o) {
             VQ::MapRGBTable1_8(r, g, b), o[0] = r, o[1] = g, o[2] = b;
         }},
        {"MapRGBTable2", CMMData::RgbToRgbGrid2, 3,
         [](u16 r, u16 g, u16 b, u16* o) {
             VQ::MapRGBTable2(r, g, b), o[0] = r, o[1] = g, o[2] = b;
         },
         nullptr,
         [](u8 r, u8 g, u8 b, u8* o) {
             VQ::MapRGBTable2_8(r, g, b), o[0] = r, o[1] = g, o[2] = b;
         }},
        {"MapRGBThroughTable 3", CMMData::RgbToRgbGrid3, 3,
         [](u16 r, u16 g, u16 b, u16* o) {
             // Grid 3 has no named wrapper, so it is reached through the generic mapper with its
             // table.
             VQ::MapRGBThroughTable(VQ::GetColorTables().rgbToRgb[2].data(), r, g, b);
             o[0] = r, o[1] = g, o[2] = b;
         },
         nullptr,
         [](u8 r, u8 g, u8 b, u8* o) {
             VQ::MapRGBThroughTable8(VQ::GetColorTables().rgbToRgb[2].data(), r, g, b);
             o[0] = r, o[1] = g, o[2] = b;
         }},
        {"MapRGBTable4", CMMData::RgbToRgbGrid4, 3,
         [](u16 r, u16 g, u16 b, u16* o) {
             VQ::MapRGBTable4(r, g, b), o[0] = r, o[1] = g, o[2] = b;
         },
         [](u16 r, u16 g, u16 b, u16* o) {
             VQ::MapRGBTable4Precise(r, g, b), o[0] = r, o[1] = g, o[2] = b;
         },
         [](u8 r, u8 g, u8 b, u8* o) {
             // No eight-bit wrapper for table 4 is declared, so its eight-bit path goes through
             // the generic mapper with rgbToRgb[3].
             VQ::MapRGBThroughTable8(VQ::GetColorTables().rgbToRgb[3].data(), r, g, b);
             o[0] = r, o[1] = g, o[2] = b;
         }},
        {"RgbToLevel", CMMData::RgbToLevelGrid, 1,
         [](u16 r, u16 g, u16 b, u16* o) { o[0] = VQ::RgbToLevel(r, g, b); }, nullptr,
         [](u8 r, u8 g, u8 b, u8* o) { o[0] = VQ::RgbToLevel8(r, g, b); }},
    };
}

// These adapters give the CMYK conversions the array-output form the tests use.
void Cmyk16(u16 c, u16 m, u16 y, u16 k, u16* o) { VQ::CmykToRgb(c, m, y, k, o[0], o[1], o[2]); }
void CmykPrecise(u16 c, u16 m, u16 y, u16 k, u16* o) {
    VQ::CmykToRgbPrecise(c, m, y, k, o[0], o[1], o[2]);
}

// Inputs that are exact grid points (i * 4096, or i * 16 in eight bits) have zero fractions. Every
// precision must then return the corner-0 sample, with 16-bit outputs widened by 257, so 255
// becomes 65535.
TEST_F(ColorTables, GridPointsGiveTheirSamplesInEveryPrecision) {
    const CMMData d = HashedData();
    VQ::BuildColorTables(d);
    // Points reach 15 on an axis but never 16, whose input 65536 does not fit in 16 bits.
    const int pts[][3] = {{0, 0, 0}, {4, 4, 4}, {15, 0, 7}, {1, 14, 9}, {12, 3, 15}};
    for (const RgbRoutine& rt : RgbRoutines()) {
        for (const auto& p : pts) {
            u16 fast[4], precise[4];
            u8 eight[4];
            rt.fast(u16(p[0] * 4096), u16(p[1] * 4096), u16(p[2] * 4096), fast);
            rt.eight(u8(p[0] * 16), u8(p[1] * 16), u8(p[2] * 16), eight);
            if (rt.precise)
                rt.precise(u16(p[0] * 4096), u16(p[1] * 4096), u16(p[2] * 4096), precise);
            for (int ch = 0; ch < rt.channels; ++ch) {
                const u8 s = RgbSample(d, rt.buffer, rt.channels, p[0], p[1], p[2], ch);
                EXPECT_EQ(fast[ch], s * 257) << rt.name << " ch " << ch;
                EXPECT_EQ(eight[ch], s) << rt.name << " ch " << ch;
                if (rt.precise) {
                    EXPECT_EQ(precise[ch], s * 257) << rt.name << " ch " << ch;
                }
            }
        }
    }
    // CMYK points are given in the order cyan, magenta, yellow, black.
    const int cpts[][4] = {{0, 0, 0, 0}, {4, 4, 4, 4}, {15, 3, 15, 0}, {7, 0, 2, 15}};
    for (const auto& p : cpts) {
        u16 fast[3], precise[3];
        u8 e[3];
        Cmyk16(u16(p[0] * 4096), u16(p[1] * 4096), u16(p[2] * 4096), u16(p[3] * 4096), fast);
        VQ::CmykToRgb8(u8(p[0] * 16), u8(p[1] * 16), u8(p[2] * 16), u8(p[3] * 16), e[0], e[1],
                       e[2]);
        CmykPrecise(u16(p[0] * 4096), u16(p[1] * 4096), u16(p[2] * 4096), u16(p[3] * 4096),
                    precise);
        for (int ch = 0; ch < 3; ++ch) {
            const u8 s = CmykSample(d, p[0], p[1], p[2], p[3], ch);
            EXPECT_EQ(fast[ch], s * 257);
            EXPECT_EQ(e[ch], s);
            EXPECT_EQ(precise[ch], s * 257);
        }
    }
}

// Half a cell along one axis gives the mean of the two samples along that
// axis: this pins which corner of a cell belongs to which axis.
TEST_F(ColorTables, HalfStepAlongEachAxisAveragesThatAxis) {
    const CMMData d = HashedData();
    VQ::BuildColorTables(d);
    const int base[3] = {5, 9, 2};
    for (const RgbRoutine& rt : RgbRoutines()) {
        for (int axis = 0; axis < 3; ++axis) {
            int in[3];
            // Puts the input half a cell along one axis: the fast fraction is 2048 >> 8 = 8 of 16
            // and the precise one 2048 of 4096, both exactly half.
            for (int a = 0; a < 3; ++a) in[a] = base[a] * 4096 + (a == axis ? 2048 : 0);
            u16 fast[4], precise[4];
            rt.fast(u16(in[0]), u16(in[1]), u16(in[2]), fast);
            if (rt.precise) rt.precise(u16(in[0]), u16(in[1]), u16(in[2]), precise);
            for (int ch = 0; ch < rt.channels; ++ch) {
                int up[3] = {base[0], base[1], base[2]};
                ++up[axis];
                const int s0 = RgbSample(d, rt.buffer, rt.channels, base[0], base[1], base[2], ch);
                const int s1 = RgbSample(d, rt.buffer, rt.channels, up[0], up[1], up[2], ch);
                // The fast path halves the byte sum before widening, so samples 10 and 13 give 11
                // * 257 = 2827. The precise path widens first: 23 * 257 / 2 = 2955.
                EXPECT_EQ(fast[ch], (s0 + s1) / 2 * 257) << rt.name << " axis " << axis;
                if (rt.precise) {
                    EXPECT_EQ(precise[ch], (s0 + s1) * 257 / 2) << rt.name << " axis " << axis;
                }
            }
        }
    }
    // Cyan 3, magenta 6, yellow 11, black 8. The half step on cyan checks that the next cyan
    // record follows directly.
    const int cbase[4] = {3, 6, 11, 8};
    for (int axis = 0; axis < 4; ++axis) {
        int in[4];
        for (int a = 0; a < 4; ++a) in[a] = cbase[a] * 4096 + (a == axis ? 2048 : 0);
        u16 fast[3], precise[3];
        Cmyk16(u16(in[0]), u16(in[1]), u16(in[2]), u16(in[3]), fast);
        CmykPrecise(u16(in[0]), u16(in[1]), u16(in[2]), u16(in[3]), precise);
        for (int ch = 0; ch < 3; ++ch) {
            int up[4] = {cbase[0], cbase[1], cbase[2], cbase[3]};
            ++up[axis];
            const int s0 = CmykSample(d, cbase[0], cbase[1], cbase[2], cbase[3], ch);
            const int s1 = CmykSample(d, up[0], up[1], up[2], up[3], ch);
            EXPECT_EQ(fast[ch], (s0 + s1) / 2 * 257) << "CmykToRgb axis " << axis;
            EXPECT_EQ(precise[ch], (s0 + s1) * 257 / 2) << "CmykToRgbPrecise axis " << axis;
        }
    }
}

// Weights of every precision sum to their full scale: a flat grid gives its
// value everywhere.
TEST_F(ColorTables, FlatGridsGiveTheirValueEverywhere) {
    CMMData d;
    d.ResizeBuffers();
    for (int i = 0; i < CMMData::GridCount; ++i)
        std::fill(d.buffers[i].begin(), d.buffers[i].end(), u8(201 + i));
    VQ::BuildColorTables(d);
    std::mt19937 rng(3);
    for (int i = 0; i < 2000; ++i) {
        // Random 16-bit inputs cover arbitrary fractions; the eight-bit paths take their low
        // bytes.
        const u16 a = u16(rng()), b = u16(rng()), c = u16(rng()), e = u16(rng());
        for (const RgbRoutine& rt : RgbRoutines()) {
            u16 fast[4], precise[4];
            u8 eight[4];
            rt.fast(a, b, c, fast);
            rt.eight(u8(a), u8(b), u8(c), eight);
            if (rt.precise) rt.precise(a, b, c, precise);
            for (int ch = 0; ch < rt.channels; ++ch) {
                ASSERT_EQ(fast[ch], (201 + rt.buffer) * 257) << rt.name;
                ASSERT_EQ(eight[ch], 201 + rt.buffer) << rt.name;
                if (rt.precise) {
                    ASSERT_EQ(precise[ch], (201 + rt.buffer) * 257) << rt.name;
                }
            }
        }
        const int flat = 201 + CMMData::CmykToRgbGrid;
        u16 fast[3], precise[3];
        Cmyk16(a, b, c, e, fast);
        CmykPrecise(a, b, c, e, precise);
        for (int ch = 0; ch < 3; ++ch) {
            // Fast CMYK weights (table B) are halved and sum to 126..128.
            ASSERT_LE(fast[ch], flat * 257);
            // With table B the total weight can fall to 126 of 128. For flat 203 this allows down
            // to 203 * 126 / 128 = 199, times 257.
            ASSERT_GE(fast[ch], flat * 126 / 128 * 257);
            // The precise CMYK path shows no such loss, so its weights sum to full scale.
            ASSERT_EQ(precise[ch], flat * 257);
        }
    }
}

// 65535 lies in cell 15 with fraction 15: 15/16 of the way to point 16.
TEST_F(ColorTables, TopOfRangeStaysInTheLastCell) {
    const CMMData d = HashedData();
    VQ::BuildColorTables(d);
    u16 o[4];
    // Red 65535 is cell 15 with fast fraction (65535 >> 8) & 15 = 15. Green and blue at 0 keep the
    // blend on the red edge of the cell.
    VQ::RgbToCmyk(65535, 0, 0, o[0], o[1], o[2], o[3]);
    for (int ch = 0; ch < 4; ++ch) {
        const int s15 = RgbSample(d, CMMData::RgbToCmykGrid, 4, 15, 0, 0, ch);
        const int s16 = RgbSample(d, CMMData::RgbToCmykGrid, 4, 16, 0, 0, ch);
        // The blend (1 * s15 + 15 * s16) / 16 is truncated before widening.
        EXPECT_EQ(o[ch], (s15 + 15 * s16) / 16 * 257) << ch;
    }
    // Cyan 65535 blends cyan levels 15 and 16.
    Cmyk16(65535, 0, 0, 0, o);
    for (int ch = 0; ch < 3; ++ch) {
        const int s15 = CmykSample(d, 15, 0, 0, 0, ch), s16 = CmykSample(d, 16, 0, 0, 0, ch);
        EXPECT_EQ(o[ch], (s15 + 15 * s16) / 16 * 257) << ch;
    }
    u8 e[3];
    // In the eight-bit path 255 is also cell 15 with fraction 15, so it gives the same blend
    // without widening.
    VQ::CmykToRgb8(255, 0, 0, 0, e[0], e[1], e[2]);
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_EQ(e[ch],
                  (CmykSample(d, 15, 0, 0, 0, ch) + 15 * CmykSample(d, 16, 0, 0, 0, ch)) / 16);
}

TEST_F(ColorTables, FastPathIgnoresLowBitsAndMatchesTheEightBitPath) {
    VQ::BuildColorTables(HashedData());
    std::mt19937 rng(7);
    for (const RgbRoutine& rt : RgbRoutines()) {
        for (int i = 0; i < 300; ++i) {
            const u8 r = u8(rng()), g = u8(rng()), b = u8(rng());
            const u8 lr = u8(rng()), lg = u8(rng()), lb = u8(rng());
            u16 wide[4], noisy[4];
            u8 eight[4];
            // r * 257 has low byte r, and r << 8 | lr keeps the same high byte with random low
            // bits. Only the high byte decides the cell (its top four bits) and the fraction (its
            // next four).
            rt.fast(u16(r * 257), u16(g * 257), u16(b * 257), wide);
            rt.fast(u16(r << 8 | lr), u16(g << 8 | lg), u16(b << 8 | lb), noisy);
            rt.eight(r, g, b, eight);
            for (int ch = 0; ch < rt.channels; ++ch) {
                ASSERT_EQ(wide[ch], noisy[ch]) << rt.name;
                // The eight-bit path takes the same cell and fraction from the byte, so the fast
                // result equals its output widened.
                ASSERT_EQ(wide[ch], eight[ch] * 257) << rt.name;
            }
        }
    }
    for (int i = 0; i < 1000; ++i) {
        u8 in[4];
        for (u8& v : in) v = u8(rng());
        u16 wide[3], noisy[3];
        u8 eight[3];
        Cmyk16(u16(in[0] * 257), u16(in[1] * 257), u16(in[2] * 257), u16(in[3] * 257), wide);
        // Each CMYK channel gets a different fixed low byte, from 0 to 0xFF, and none of them may
        // change the result.
        Cmyk16(u16(in[0] << 8), u16(in[1] << 8 | 0xFF), u16(in[2] << 8 | 0x80), u16(in[3] << 8 | 1),
               noisy);
        VQ::CmykToRgb8(in[0], in[1], in[2], in[3], eight[0], eight[1], eight[2]);
        for (int ch = 0; ch < 3; ++ch) {
            ASSERT_EQ(wide[ch], noisy[ch]);
            ASSERT_EQ(wide[ch], eight[ch] * 257);
        }
    }
}

// --- Threshold ---------------------------------------------------------------

TEST_F(ColorTables, LevelThresholdDefaultsTo9830) {
    struct Case {
        u8 level;
        bool below16, below8;
    };
    // 16-bit levels are multiples of 257: 38 * 257 = 9766 <= 9829 is below;
    // the 8-bit test compares with 9830 / 256 = 38, so 37 is its last level below.
    const Case cases[] = {{0, true, true}, {37, true, true}, {38, true, false}, {39, false, false}};
    for (const Case& c : cases) {
        // A fresh copy of the fallback grids for each case, with a flat level grid so that every
        // input maps to exactly that level.
        CMMData d;
        d.SetFallbackGrids();
        std::fill(d.buffers[CMMData::RgbToLevelGrid].begin(),
                  d.buffers[CMMData::RgbToLevelGrid].end(), c.level);
        VQ::BuildColorTables(d);
        // The default 0.15 gives trunc(0.15 * 65535) = trunc(9830.25) = 9830.
        EXPECT_EQ(VQ::LevelThresholdWord(), 9830);
        EXPECT_EQ(VQ::RgbToLevel(1000, 40000, 65535), c.level * 257);
        EXPECT_EQ(VQ::IsBelowLevelThreshold(1000, 40000, 65535), c.below16) << int(c.level);
        // On the flat grid the eight-bit level is the byte itself. The expected results show a
        // strict comparison with 38: 37 is below and 38 is not.
        EXPECT_EQ(VQ::IsBelowLevelThreshold8(4, 156, 255), c.below8) << int(c.level);
    }
    // Data without grids but with its own threshold: the build falls back for the grids yet still
    // takes the threshold from the data, so 0.5 * 65535 = 32767.5 truncates to 32767.
    CMMData half;
    half.levelThreshold = 0.5;
    VQ::BuildColorTables(half);
    EXPECT_EQ(VQ::LevelThresholdWord(), 32767);
    half.levelThreshold = std::numeric_limits<double>::quiet_NaN();
    // Only completion is checked; no value is expected for the threshold word.
    VQ::BuildColorTables(half);  // must not be undefined behaviour
}

// --- Precisions agree ---------------------------------------------------------

// The fast path drops up to 255/4096 of a cell on each axis and truncates
// once; so per channel it may differ from the precise one by the cell's
// sample range times 1/16 per axis, plus two output steps.
int CellRange(const u8* cell, int ch) {
    // The eight samples of one output channel sit contiguously, eight bytes per channel. Their
    // spread bounds how far interpolation inside the cell can move.
    const u8* s = cell + 8 * ch;
    return *std::max_element(s, s + 8) - *std::min_element(s, s + 8);
}

TEST_F(ColorTables, FastAndPreciseAgreeWithinTheCellSlope) {
    // Uses the shipped tables, whose slopes are realistic, rather than the hashed grid.
    VQ::BuildColorTables(CMMData(kShippedFile));
    const VQ::ColorTables& t = VQ::GetColorTables();
    std::mt19937 rng(11);
    for (int i = 0; i < 20000; ++i) {
        const u16 r = u16(rng()), g = u16(rng()), b = u16(rng()), k = u16(rng());
        // Uses the same cell index as the tables, so the tolerance comes from the very cell being
        // interpolated.
        const std::size_t cell = (b >> 12) * 256 + (g >> 12) * 16 + (r >> 12);
        u16 f[4], p[4];
        VQ::RgbToCmyk(r, g, b, f[0], f[1], f[2], f[3]);
        VQ::RgbToCmykPrecise(r, g, b, p[0], p[1], p[2], p[3]);
        for (int ch = 0; ch < 4; ++ch) {
            const int range = CellRange(&t.rgbToCmyk[cell * 32], ch);
            // Each of three axes contributes up to range / 16, rounded up, plus two eight-bit
            // output steps. For range 40 this gives 257 * (2 + 135 / 16) = 257 * 10 = 2570.
            ASSERT_LE(std::abs(f[ch] - p[ch]), 257 * (2 + (3 * range + 15) / 16))
                << r << " " << g << " " << b;
        }
        u16 fr = r, fg = g, fb = b, pr = r, pg = g, pb = b;
        VQ::MapRGBTable4(fr, fg, fb);
        VQ::MapRGBTable4Precise(pr, pg, pb);
        const int tol = 257 * (2 + (3 * 23 + 15) / 16);  // the gamma grid rises at most 23 per cell
        ASSERT_LE(std::abs(fr - pr), tol);
        ASSERT_LE(std::abs(fg - pg), tol);
        ASSERT_LE(std::abs(fb - pb), tol);

        // The random r, g, b and k are fed in as cyan, magenta, yellow and black. The record index
        // therefore takes black from k, yellow from b, magenta from g and cyan from r.
        const std::size_t rec = ((k >> 12) * 256 + (b >> 12) * 16 + (g >> 12)) * 17 + (r >> 12);
        VQ::CmykToRgb(r, g, b, k, f[0], f[1], f[2]);
        VQ::CmykToRgbPrecise(r, g, b, k, p[0], p[1], p[2]);
        for (int ch = 0; ch < 3; ++ch) {
            // The cyan axis spans this record and the next one 24 bytes on. The range therefore
            // takes both records' spreads and the gap between their first corners.
            const int range = std::max(
                {CellRange(&t.cmykToRgb[rec * 24], ch), CellRange(&t.cmykToRgb[rec * 24 + 24], ch),
                 std::abs(t.cmykToRgb[rec * 24 + 8 * ch] - t.cmykToRgb[rec * 24 + 24 + 8 * ch])});
            // Four axes now, with one more output step of slack than in the RGB case.
            ASSERT_LE(std::abs(f[ch] - p[ch]), 257 * (3 + (4 * range + 15) / 16));
        }
    }
}

// --- The shipped tables ---------------------------------------------------------

TEST_F(ColorTables, ShippedTablesSeparateWhiteGreyAndBlack) {
    VQ::BuildColorTables(CMMData(kShippedFile));
    u16 c, m, y, k;
    VQ::RgbToCmyk(65535, 65535, 65535, c, m, y, k);
    EXPECT_EQ(c + m + y + k, 0) << "white takes no ink";
    VQ::RgbToCmykPrecise(65535, 65535, 65535, c, m, y, k);
    EXPECT_EQ(c + m + y + k, 0);
    VQ::RgbToCmyk(0, 0, 0, c, m, y, k);
    EXPECT_EQ(k, 65535);
    EXPECT_EQ(c + m + y, 0) << "black is printed with black ink alone";
    // 0x8000 is cell 8 with zero fraction, so this grey reads one grid point directly.
    VQ::RgbToCmyk(0x8000, 0x8000, 0x8000, c, m, y, k);
    EXPECT_EQ(c + m + y, 0) << "grey is printed with black ink alone";
    EXPECT_NEAR(k, 32767, 257);

    u16 r = 0, g = 0, b = 0;
    VQ::CmykToRgb(0, 0, 0, 0, r, g, b);
    EXPECT_EQ(r, 65535);
    EXPECT_EQ(g, 65535);
    EXPECT_EQ(b, 65535);
    VQ::CmykToRgb(0, 0, 0, 0xFFFF, r, g, b);
    // Full black ink alone leaves every channel at or below 16 levels of 255.
    EXPECT_LE(std::max({r, g, b}), 257 * 16);

    // Tables 1 and 3 leave colours alone; 2 and 4 lift the mid-tones.
    r = g = b = 0x8000;
    VQ::MapRGBTable1(r, g, b);
    // The mid-grey grid point maps to 0x80, widened to 32896.
    EXPECT_EQ(r, 0x80 * 257);
    r = g = b = 0x8000;
    VQ::MapRGBTable2(r, g, b);
    EXPECT_EQ(r, 140 * 257);  // (128/255)^(7/8) x 255 = 139.52
    // 0x1000 is grid point 1 and 0x3000 grid point 3. Under the default threshold the shipped
    // level grid puts the first below it and the second not.
    EXPECT_TRUE(VQ::IsBelowLevelThreshold(0x1000, 0x1000, 0x1000));
    EXPECT_FALSE(VQ::IsBelowLevelThreshold(0x3000, 0x3000, 0x3000));
}

TEST_F(ColorTables, ShippedTablesRoundTripRgbThroughCmyk) {
    VQ::BuildColorTables(CMMData(kShippedFile));
    std::mt19937 rng(5);
    int worst = 0, worstGrey = 0;
    for (int i = 0; i < 20000; ++i) {
        // Every fourth sample is grey (r = g = b); its error is tracked separately with a tighter
        // bound.
        const bool grey = i % 4 == 0;
        const u16 r = u16(rng()), g = grey ? r : u16(rng()), b = grey ? r : u16(rng());
        u16 c, m, y, k, r2, g2, b2;
        VQ::RgbToCmykPrecise(r, g, b, c, m, y, k);
        VQ::CmykToRgbPrecise(c, m, y, k, r2, g2, b2);
        // The largest channel error, converted to levels of 255 by dividing by 257 and truncating.
        const int err = std::max({std::abs(r - r2), std::abs(g - g2), std::abs(b - b2)}) / 257;
        (grey ? worstGrey : worst) = std::max(grey ? worstGrey : worst, err);
    }
    EXPECT_LE(worstGrey, 2) << "levels of 255";
    EXPECT_LE(worst, 20)
        << "levels of 255; the ink impurity alone moves saturated colours by up to 18";
}

}  // namespace
