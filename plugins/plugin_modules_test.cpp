// The project's plug-ins and the loader's test modules, loaded by absolute
// path from where the build put them: the loader's refusals, and runs of
// every kind against the same filters written in-process.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/filters/compose_filter.h"
#include "engine/filters/filter_buff.h"
#include "engine/filters/filter_direct.h"
#include "engine/filters/filter_dot.h"
#include "engine/filters/filter_matrix2.h"
#include "engine/filters/plugin_host.h"
#include "engine/filters/plugin_loader.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/tools/testing/host_engine.h"
#include "platform/cp932.h"
#include "platform/plugin_module.h"

namespace VQ {
namespace plugin_modules_test {

namespace fs = std::filesystem;
using platform::PluginRefusal;
using testing_tools::HostEngine;

// Folders set by the build: kProgram holds the project's plug-ins, kTestProgram the loader's test
// modules, each in its Plugin subfolder.
const std::string kProgram = MARROWBY_PROGRAM_BUILD_DIR;
const std::string kTestProgram = MARROWBY_TEST_PROGRAM_DIR;

// Points the program folder at dir for the test's span.
class ProgramFolder {
public:
    // Saves any old value so the destructor restores it, or unsets the variable if there was none,
    // keeping later tests independent of this one.
    explicit ProgramFolder(const std::string& dir) {
        const char* old = std::getenv("MARROWBY3_PROGRAM_DIR");
        if (old) old_ = old;
        had_ = old != nullptr;
        ::setenv("MARROWBY3_PROGRAM_DIR", dir.c_str(), 1);
    }
    ~ProgramFolder() {
        if (had_)
            ::setenv("MARROWBY3_PROGRAM_DIR", old_.c_str(), 1);
        else
            ::unsetenv("MARROWBY3_PROGRAM_DIR");
    }

private:
    std::string old_;
    bool had_ = false;
};

// A fresh folder (mode 0700), removed with what it holds.
class TempFolder {
public:
    TempFolder() {
        // mkdtemp fills in the XXXXXX in place and creates the folder; on failure path_ stays
        // empty, which the test checks before use.
        std::string pattern = (fs::temp_directory_path() / "vqplugXXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        // Removal errors are ignored so the destructor never throws.
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Opens and closes at once, keeping only the reason the loader gave; kNone means the module
// opened.
PluginRefusal Refusal(const std::string& path) {
    PluginRefusal why = PluginRefusal::kNone;
    void* module = platform::OpenPluginModule(path.c_str(), &why);
    platform::ClosePluginModule(module);
    return why;
}

TEST(PluginLoader, ListsTheProjectsModulesAsAbsolutePaths) {
    ProgramFolder program(kProgram);
    // The listing must be exactly the two project modules, in this order, as absolute paths in the
    // plug-in folder, and each must open.
    const std::vector<std::string> modules = platform::ListPluginModules();
    const std::string folder = platform::PluginFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.front(), '/');
    const std::vector<std::string> expected = {folder + "/vq_services.vpf", folder + "/vq_tone.vpf"};
    EXPECT_EQ(modules, expected);
    for (const std::string& m : modules) EXPECT_EQ(Refusal(m), PluginRefusal::kNone) << m;
}

TEST(PluginLoader, RefusesRelativeBareOutsideAndMismatchedModules) {
    ProgramFolder program(kTestProgram);
    const std::string folder = platform::PluginFolder();
    ASSERT_FALSE(folder.empty());
    // Relative names, paths with .. or . parts and the empty path all count as not absolute, even
    // where they would resolve into the folder.
    EXPECT_EQ(Refusal("test_gap.vpf"), PluginRefusal::kNotAbsolute);
    EXPECT_EQ(Refusal("Plugin/test_gap.vpf"), PluginRefusal::kNotAbsolute);
    EXPECT_EQ(Refusal(folder + "/../Plugin/test_gap.vpf"), PluginRefusal::kNotAbsolute);
    EXPECT_EQ(Refusal(folder + "/./test_gap.vpf"), PluginRefusal::kNotAbsolute);
    EXPECT_EQ(Refusal(""), PluginRefusal::kNotAbsolute);
    // A null path yields no module, with no refusal out-parameter given.
    EXPECT_EQ(platform::OpenPluginModule(nullptr), nullptr);
    // The project's modules live in another program folder.
    EXPECT_EQ(Refusal(kProgram + "/Plugin/vq_tone.vpf"), PluginRefusal::kOutsideFolder);
    // A missing file is reported as not a regular file.
    EXPECT_EQ(Refusal(folder + "/missing.vpf"), PluginRefusal::kNotRegularFile);
    // Modules declaring another ABI or none are refused, while test_gap in the same folder opens.
    EXPECT_EQ(Refusal(folder + "/test_abi_other.vpf"), PluginRefusal::kAbiMismatch);
    EXPECT_EQ(Refusal(folder + "/test_abi_none.vpf"), PluginRefusal::kAbiMismatch);
    EXPECT_EQ(Refusal(folder + "/test_gap.vpf"), PluginRefusal::kNone);
}

TEST(PluginLoader, RefusesModulesAndFoldersOthersMayWrite) {
    TempFolder temp;
    ASSERT_FALSE(temp.Path().empty());
    // canonical resolves any links in the temp path, so the program folder and module path below
    // contain none.
    const fs::path program = fs::canonical(temp.Path());
    fs::create_directories(program / "Plugin");
    // Folder and module start owner-only, so the first open succeeds and each later refusal comes
    // from one added write bit.
    fs::permissions(program / "Plugin", fs::perms::owner_all);
    const fs::path module = program / "Plugin" / "test_gap.vpf";
    fs::copy_file(fs::path(kTestProgram) / "Plugin" / "test_gap.vpf", module);
    fs::permissions(module, fs::perms::owner_read | fs::perms::owner_write);
    ProgramFolder folder(program.string());
    EXPECT_EQ(Refusal(module.string()), PluginRefusal::kNone);
    // Group write on the module, others write on it, and others write on the folder each cause a
    // refusal; each bit is removed before the next check.
    fs::permissions(module, fs::perms::group_write, fs::perm_options::add);
    EXPECT_EQ(Refusal(module.string()), PluginRefusal::kWritableByOthers);
    fs::permissions(module, fs::perms::group_write, fs::perm_options::remove);
    fs::permissions(module, fs::perms::others_write, fs::perm_options::add);
    EXPECT_EQ(Refusal(module.string()), PluginRefusal::kWritableByOthers);
    fs::permissions(module, fs::perms::others_write, fs::perm_options::remove);
    fs::permissions(program / "Plugin", fs::perms::others_write, fs::perm_options::add);
    EXPECT_EQ(Refusal(module.string()), PluginRefusal::kWritableByOthers);
    // The listing skips a folder others may write, giving no modules at all.
    EXPECT_TRUE(platform::ListPluginModules().empty());
    fs::permissions(program / "Plugin", fs::perms::others_write, fs::perm_options::remove);
    // A link into the folder is not a module file.
    fs::create_symlink(module, program / "Plugin" / "link.vpf");
    // The link points at an accepted module, yet the link itself is refused as not a regular file.
    EXPECT_EQ(Refusal((program / "Plugin" / "link.vpf").string()), PluginRefusal::kNotRegularFile);
}

// ---- through the engine ----------------------------------------------------------------------

class ModuleTest : public testing_layers::TiledLayerTest {
protected:
    void SetUp() override {
        TiledLayerTest::SetUp();
        // The loader in use is saved and replaced by the platform loader for this test; TearDown
        // puts the saved one back.
        InstallEngineFilters();
        previous_ = SetPluginModuleLoader(PluginModuleLoader{});
        platform::InstallPluginModuleLoader();
        // A 192 by 128 layer with 16-bit samples is the engine's target; the pattern (x*331 +
        // y*977) & 0xFFFF differs between neighbours, e.g. (1,0) is 331 and (0,1) is 977, so blurs
        // and tone changes alter it.
        layer = FBitmap::CreateNBit(192, 128, 0, 16, nullptr);
        root.AddChild(layer, false);
        engine.target = engine.guideLayer = layer;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 192; ++x)
                layer->SetValueRaw({x, y}, static_cast<std::uint16_t>((x * 331 + y * 977) & 0xFFFF), false);
        original = Pixels();
        // The mask limits every run to the 130 by 90 square at (20, 10).
        mask = Square(20, 10, 130, 90);
    }
    void TearDown() override {
        SetPluginModuleLoader(previous_);
        TiledLayerTest::TearDown();
    }
    static std::unique_ptr<FBitmap> Square(int x, int y, int w, int h) {
        std::unique_ptr<FBitmap> m(FBitmap::CreateNBit(w, h, 0, 16, nullptr));
        m->Invert(false);
        m->SetOffset({x, y}, false);
        return m;
    }
    // Runs f through a ComposeFilter within the mask; engine.composition points at it only during
    // the run, and each run leaves an undo group.
    void Compose(Filter& f) {
        ComposeFilter c(&f);
        engine.composition = &c;
        ASSERT_TRUE(c.Begin(&root, &engine));
        c.Apply(&root, &engine, mask.get(), nullptr);
        c.End(&root, &engine);
        engine.composition = nullptr;
    }
    std::vector<std::uint16_t> Pixels() {
        std::vector<std::uint16_t> out;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 192; ++x) out.push_back(At(*layer, x, y));
        return out;
    }
    // Runs the in-process filter, then the entry, and compares; undo
    // restores the layer after each.
    void ExpectSame(Filter& reference, const std::string& module, int entry, int kind) {
        Compose(reference);
        const std::vector<std::uint16_t> expected = Pixels();
        // The reference must change the layer, or matching it would prove nothing.
        ASSERT_NE(expected, original) << module << " " << entry;
        // Undoing the last group must restore the original exactly before the module runs.
        engine.groups.back()->Undo(true);
        ASSERT_EQ(Pixels(), original);
        // The module's entry, loaded by path, must report the kind the reference stands for, run
        // without error, give the same pixels and undo as cleanly.
        FilterPlugin plugin(module.c_str(), 0, entry);
        ASSERT_TRUE(plugin.HasModule()) << module;
        ASSERT_NE(plugin.Selected(), nullptr);
        EXPECT_EQ(plugin.SelectedKind(), kind);
        Compose(plugin);
        EXPECT_EQ(plugin.lastRunError, 0);
        EXPECT_EQ(Pixels(), expected) << module << " entry " << entry;
        engine.groups.back()->Undo(true);
        EXPECT_EQ(Pixels(), original) << "undo after " << module << " entry " << entry;
    }
    std::string ProjectModule(const char* name) { return kProgram + "/Plugin/" + name; }
    std::string TestModule(const char* name) { return kTestProgram + "/Plugin/" + name; }

    FBitmapRoot root{192, 128};
    FBitmap* layer = nullptr;
    HostEngine engine;
    std::vector<std::uint16_t> original;
    std::unique_ptr<FBitmap> mask;

private:
    PluginModuleLoader previous_;
};

TEST_F(ModuleTest, EntriesOfTheTestModules) {
    ProgramFolder program(kTestProgram);
    // test_gap offers two entries; a module refusing all its entries loads as no module, one
    // refusing some keeps the rest, here one whose text is kept.
    FilterPlugin gap(TestModule("test_gap.vpf").c_str(), 0, 0, true);
    EXPECT_EQ(gap.EntryCount(), 2);
    FilterPlugin all(TestModule("test_refuse_all.vpf").c_str(), 0, 0, true);
    EXPECT_FALSE(all.HasModule());
    FilterPlugin some(TestModule("test_refuse_some.vpf").c_str(), 0, 0, true);
    ASSERT_EQ(some.EntryCount(), 1);
    EXPECT_EQ(some.GetPluginEntryText(0, 1), "kept");
    FilterPlugin abi(TestModule("test_abi_other.vpf").c_str(), 0, 0, true);
    EXPECT_FALSE(abi.HasModule());
}

// ---- the same filters in-process ---------------------------------------------------------

class Negative : public FilterDot {
public:
    int ProcessPixels(Pinsel*, int width, int height, int, TmpPoint<int>, int planeCount, std::uint16_t** planes,
                      std::uint16_t*, std::uint16_t*) override {
        // Each sample becomes its complement: 0 becomes 65535 and 1000 becomes 64535.
        for (int c = 0; c < planeCount; ++c)
            for (int i = 0; i < width * height; ++i) planes[c][i] = static_cast<std::uint16_t>(0xFFFF - planes[c][i]);
        return 2;
    }
};

class Posterize : public FilterDot {
public:
    explicit Posterize(int l) : levels(l) {}
    int ProcessPixels(Pinsel*, int width, int height, int, TmpPoint<int>, int planeCount, std::uint16_t** planes,
                      std::uint16_t*, std::uint16_t*) override {
        // Rounds each sample to the nearest of levels evenly spaced values. With 4 levels steps is
        // 3, and 40000 gives q = (120000 + 32767) / 65535 = 2, written back as 2 * 65535 / 3 =
        // 43690. Products stay within 32 bits up to 256 levels.
        const std::uint32_t steps = static_cast<std::uint32_t>(levels - 1);
        for (int c = 0; c < planeCount; ++c)
            for (int i = 0; i < width * height; ++i) {
                const std::uint32_t q = (planes[c][i] * steps + 32767u) / 65535u;
                planes[c][i] = static_cast<std::uint16_t>(q * 65535u / steps);
            }
        return 2;
    }
    int levels;
};

class Darken : public FilterPixBlk {
public:
    int ProcessBlock(Pinsel*, TmpPoint<int>, PixBlk16Planes& planes, PixBlk16& alpha, PixBlk16& coverage) override {
        alpha.WritableData(true);
        coverage.WritableData(true);
        for (int c = 0; c < planes.count; ++c) {
            std::uint16_t* s = planes.plane[c].WritableData(true);
            // Halves every sample; a plane holding one value is collapsed again after writing, as
            // alpha is after the loop.
            for (int i = 0; i < PixBlk16::kSamples; ++i) s[i] = static_cast<std::uint16_t>(s[i] / 2);
            planes.plane[c].CollapseIfUniform();
        }
        alpha.CollapseIfUniform();
        return 2;
    }
};

// The negative of each row; the whole-area form then declares it all done.
template <class Base>
class BandNegative : public Base {
public:
    bool ProcessBand(Pinsel*, const TmpRect<int>* area, int stride, int width, const TmpPoint<int>* position,
                     std::uint16_t*, int channelCount, std::uint16_t** input, std::uint16_t* inputAlpha,
                     std::uint16_t** output, std::uint16_t* outputAlpha, std::uint8_t*) override {
        const TmpRect<int> a = area->Normalized();
        const bool all = this->wholeArea != 0;
        // With wholeArea the band covers every row of the normalized area, otherwise only the row
        // at position->y.
        const int first = all ? a.y1 : position->y, last = all ? a.y2 : position->y;
        for (int y = first; y <= last; ++y) {
            // Rows are addressed relative to the row at position->y: row y lies (y - position->y)
            // strides from the given pointers, computed in 64 bits.
            const std::int64_t at = std::int64_t{y - position->y} * stride;
            for (int c = 0; c < channelCount; ++c)
                for (int i = 0; i < width; ++i) output[c][at + i] = static_cast<std::uint16_t>(0xFFFF - input[c][at + i]);
            // Alpha passes through unchanged.
            for (int i = 0; i < width; ++i) outputAlpha[at + i] = inputAlpha[at + i];
        }
        // A square of side 1 << 20 from the origin marks the whole area done.
        if (all) this->MarkDone(TmpRect<int>(0, 0, 1 << 20, 1 << 20));
        return true;
    }
};

class WholeNegative : public FilterCommonFunction {
public:
    // Transparent pixels are not skipped.
    bool SkipsTransparent() override { return false; }
    bool ProcessWhole(Pinsel*, const TmpRect<int>& a, const TmpRect<int>&) override {
        const TmpRect<int> r = a.Normalized();
        // Walks the inclusive normalized rectangle, sampling each pixel through the source cursor
        // and writing its complement.
        for (int y = r.y1; y <= r.y2; ++y)
            for (int x = r.x1; x <= r.x2; ++x) {
                ChannelValues v;
                SamplePixel({x, y}, v, sourceCursor);
                for (int c = 0; c < v.count; ++c) v.values[c] = static_cast<std::uint16_t>(0xFFFF - v.values[c]);
                WritePixel({x, y}, v);
            }
        return true;
    }
};

TEST_F(ModuleTest, TheToneModulesPixelAndBlockEntriesMatchTheirInProcessFilters) {
    ProgramFolder program(kProgram);
    const std::string tone = ProjectModule("vq_tone.vpf");
    Negative negative;
    // Entries 0, 1 and 2 of the tone module are compared with Negative, four-level Posterize and
    // Darken, and must report pixel, pixel and block kinds.
    ExpectSame(negative, tone, 0, VQ_KIND_PIXEL);
    Posterize four(4);
    ExpectSame(four, tone, 1, VQ_KIND_PIXEL);
    Darken darken;
    ExpectSame(darken, tone, 2, VQ_KIND_BLOCK);
}

TEST_F(ModuleTest, PosterizeKeepsItsLevelsInItsBlob) {
    ProgramFolder program(kProgram);
    const std::string tone = ProjectModule("vq_tone.vpf");
    FilterPlugin f(tone.c_str(), 0, 1);
    // Entry texts are compared as CP932 bytes.
    EXPECT_EQ(f.GetPluginEntryText(1, 1), platform::Utf8ToCp932("ﾎﾟｽﾀﾘｾﾞｰｼｮﾝ"));
    EXPECT_EQ(f.GetPluginEntryText(1, 2), platform::Utf8ToCp932("ﾎﾟｽﾀﾘｾﾞｰｼｮﾝ..."));
    std::int32_t size = 0;
    ASSERT_NE(f.GetParameters(size), nullptr);
    // The parameter blob is 8 bytes.
    EXPECT_EQ(size, 8);
    // Levels out of 2..256 are refused; no value keeps the levels held.
    for (std::intptr_t refused : {1, -3, 257}) EXPECT_FALSE(f.ShowDialog(&engine, refused)) << refused;
    ASSERT_TRUE(f.ShowDialog(&engine, 3));
    const std::vector<char> three(f.GetParameters(size), f.GetParameters(size) + size);
    ASSERT_TRUE(f.ShowDialog(&engine, 0));
    EXPECT_EQ(std::vector<char>(f.GetParameters(size), f.GetParameters(size) + size), three);
    // A second filter takes the stored blob back and posterizes alike.
    ASSERT_TRUE(f.ShowDialog(&engine, 6));
    FilterPlugin g(tone.c_str(), 0, 1);
    g.SetParameters(three.data(), static_cast<std::int32_t>(three.size()));
    Posterize reference(3);
    ExpectSame(reference, tone, 1, VQ_KIND_PIXEL);
}

TEST_F(ModuleTest, TheServicesModulesKernelAndWholeImageEntriesMatchTheirInProcessFilters) {
    ProgramFolder program(kProgram);
    const std::string services = ProjectModule("vq_services.vpf");
    FilterMatrix2 blur(0, 0);
    const std::int16_t ones[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    blur.expansionMode = 1;
    // A 3 by 3 kernel of ones is compared with the services module's kernel entry 0, and
    // WholeNegative with its whole-image entry 1.
    blur.SetKernelAndInvalidate(1, 1, 1, 1, 1, ones, 1, 0);
    ExpectSame(blur, services, 0, VQ_KIND_KERNEL);
    WholeNegative whole;
    ExpectSame(whole, services, 1, VQ_KIND_WHOLE);
}

TEST_F(ModuleTest, BandEntriesOfTheTestModuleMatchTheirInProcessFilters) {
    ProgramFolder program(kTestProgram);
    const std::string bands = TestModule("test_bands.vpf");
    BandNegative<FilterBuff> band;
    // The row-by-row form is compared with the band entry and the whole-area form with the
    // band-all entry of the same test module.
    ExpectSame(band, bands, 0, VQ_KIND_BAND);
    BandNegative<FilterBuffAll> area;
    ExpectSame(area, bands, 1, VQ_KIND_BAND_ALL);
}

}  // namespace plugin_modules_test
}  // namespace VQ
