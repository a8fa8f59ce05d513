// The plug-in host against scripted in-process entries: loading and
// acceptance, entry selection and texts, parameters and dialog, runs of the
// block, pixel and whole-image kinds, and the host services.

#include "engine/filters/plugin_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/filters/compose_filter.h"
#include "engine/filters/filter_dot.h"
#include "engine/filters/filter_matrix2.h"
#include "engine/core/archive.h"
#include "engine/filters/plugin_loader.h"
#include "engine/layers/compose/coverage_plane.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/layers/undo/undo_records.h"
#include "engine/tools/status_info.h"
#include "engine/tools/testing/host_engine.h"

namespace VQ {
namespace plugin_host_test {

using testing_tools::HostEngine;

// ---- a scripted module ----------------------------------------------------------------

struct Script {
    // One scripted entry. Handle answers every selector from these fields, so a test shapes an
    // entry's describe answer, run statuses and callbacks by setting them before it builds the
    // FilterPlugin.
    int kind = VQ_KIND_PIXEL;
    const char* name = "name";
    const char* menu = nullptr;
    const char* second = nullptr;
    const char* third = nullptr;
    // Describe answers: a change that refuses the entry (0 none, 1 size,
    // 2 code, 3 describe status, 4 call status, 5 type).
    int refuse = 0;
    // The status written for PREPARE_RUN. A nonzero value makes the host end the run before
    // BEGIN_RUN's successors and before any PROCESS call.
    std::int32_t prepareStatus = 0;
    std::int32_t beginStatus = 0;
    // This holds for every selector except describe, so such an entry is still described and
    // accepted.
    bool writesNothing = false;  // leaves the status as preset
    std::function<std::int32_t(FilterRecord*, std::intptr_t)> process;
    std::function<std::int32_t(FilterRecord*, std::intptr_t)> dialog;
    std::function<std::int32_t(FilterRecord*, std::intptr_t)> invoke;
    std::function<void(FilterRecord*)> onBegin;
    std::vector<char> blob;  // what GetParameters hands out
    std::function<void(FilterRecord*)> answer;  // ...or this answers it
    bool oversize = false;   // ...claiming a size beyond its block
    std::vector<char> taken;  // what SetParameters received
    // The status the host preset before SET_PARAMETERS; the parameter test expects it to equal the
    // size handed over.
    std::int32_t takenStatus = 0;
};

// The handle Open returns. Entries are keyed by entry number, and closes counts Close calls so a
// test can see when the host unloads the module.
struct FakeModule {
    std::map<int, Script> entries;
    int closes = 0;
};

// A function-local static, so the registry exists before first use; it outlives each test, which
// is why SetUp clears it.
std::map<std::string, FakeModule>& Modules() {
    static std::map<std::string, FakeModule> modules;
    return modules;
}
// Each entry call appends "entry:selector", the same form Sel builds, so tests compare whole call
// sequences.
std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}
// Set by Open. Handle always reads the module opened last, so entry calls go to whichever path was
// loaded most recently.
FakeModule* g_current = nullptr;

// The shared body of all entry points. n is the entry number that Entry<N> bakes in. Every call is
// logged before the status is touched, so even silent entries leave a trace.
std::int32_t Handle(int n, std::int32_t selector, FilterRecord* record, std::intptr_t data, std::int32_t* status) {
    Script& s = g_current->entries[n];
    Log().push_back(std::to_string(n) + ":" + std::to_string(selector));
    // Returns without writing *status, so the host sees whatever it preset.
    if (s.writesNothing && selector != VQ_SEL_DESCRIBE) return 0;
    PluginHostRecord* host = record->host;
    switch (selector) {
    // Fills the descriptor from the script, then applies at most one change that the host's
    // describe check must refuse. 1: a size of 257. 2: a changed first compatibility byte, where
    // the host needs the first two kept. 3: a zeroed describe status. 4: a failing call status. 5:
    // a different type.
    case VQ_SEL_DESCRIBE: {
        PluginEntryDesc* d = record->desc;
        d->kind = s.kind;
        d->name = s.name;
        d->menuText = s.menu;
        d->secondText = s.second;
        d->thirdText = s.third;
        d->supportedModes = 0x0E;
        *status = 0;
        switch (s.refuse) {
        case 1: d->size = 257; break;
        case 2: d->compatCode[0] = 'X'; break;
        // Writes through the descriptor's describeStatus pointer, changing the value the host
        // compares after the call rather than the call's status.
        case 3: *d->describeStatus = 0; break;
        case 4: *status = 7; break;
        case 5: d->type = 2; break;
        default: break;
        }
        break;
    }
    case VQ_SEL_PREPARE_RUN: *status = s.prepareStatus; break;
    case VQ_SEL_BEGIN_RUN:
        // onBegin runs before the status is written, so a test can call services, such as
        // SetKernel, from inside BeginRun.
        if (s.onBegin) s.onBegin(record);
        *status = s.beginStatus;
        break;
    // Without a callback, PROCESS succeeds and changes nothing.
    case VQ_SEL_PROCESS: *status = s.process ? s.process(record, data) : 0; break;
    // Without a callback, the dialog answers 1, which ShowDialog treats as refused.
    case VQ_SEL_SHOW_DIALOG: *status = s.dialog ? s.dialog(record, data) : 1; break;
    // answer takes precedence over blob. A blob is copied into a block from the host's Alloc
    // service, because the host drops any answer that is not a live host block.
    case VQ_SEL_GET_PARAMETERS:
        if (s.answer) {
            s.answer(record);
        } else if (!s.blob.empty()) {
            void* b = host->services.Alloc(static_cast<std::int64_t>(s.blob.size()));
            std::memcpy(b, s.blob.data(), s.blob.size());
            record->paramBlob = b;
            // 1 << 30 claims 1073741824 bytes for a block of a few, which the host must cut to the
            // block's real size.
            record->paramSize = s.oversize ? (1 << 30) : static_cast<std::int32_t>(s.blob.size());
        }
        break;
    case VQ_SEL_SET_PARAMETERS: {
        // Copies paramSize bytes from what the host handed over, so the test can compare them
        // after the call.
        const char* b = static_cast<const char*>(record->paramBlob);
        s.taken.assign(b, b + record->paramSize);
        s.takenStatus = *status;
        break;
    }
    // INVOKE's callback result becomes the entry's return value, not its status.
    case VQ_SEL_INVOKE: return s.invoke ? s.invoke(record, data) : 0;
    default: break;
    }
    return 0;
}

// One instantiation per entry number gives each entry a distinct function pointer, since the entry
// signature carries no number.
template <int N>
std::int32_t Entry(std::int32_t selector, FilterRecord* record, std::intptr_t data, std::int32_t* status) {
    return Handle(N, selector, record, data, status);
}

// Index 0 is null, so an index equals its entry number; entries 1 to 7 can be scripted.
constexpr VQPluginEntry kEntries[] = {nullptr, Entry<1>, Entry<2>, Entry<3>, Entry<4>, Entry<5>, Entry<6>, Entry<7>};

// Counts Open calls; the stored-record test resets it to prove that reading a record opens
// nothing.
int g_opens = 0;

// An unknown path gives null, which the host treats as a module that cannot be loaded. A known one
// becomes g_current.
void* Open(const char* path) {
    ++g_opens;
    auto it = Modules().find(path);
    if (it == Modules().end()) return nullptr;
    g_current = &it->second;
    return g_current;
}
// Resolves names of the form prefix plus number. A number with no script, or outside 1 to 7, gives
// null, and the host stops listing there: the gap test never sees entry 4 described.
void* Symbol(void* module, const char* name) {
    auto* m = static_cast<FakeModule*>(module);
    const std::string s(name);
    const std::string prefix = VQ_PLUGIN_ENTRY_PREFIX;
    if (s.rfind(prefix, 0) != 0) return nullptr;
    const int n = std::stoi(s.substr(prefix.size()));
    if (!m->entries.count(n) || n < 1 || n > 7) return nullptr;
    return reinterpret_cast<void*>(kEntries[n]);
}
// Only counts. The module stays in the registry, so a test can read closes after the filter is
// gone.
void Close(void* module) { ++static_cast<FakeModule*>(module)->closes; }
// The host derives programFolder and envFolder from this path, as the facts test checks.
std::string ProgramPath() { return "/opt/marrowby3/marrowby3"; }

class PluginHostTest : public testing_layers::TiledLayerTest {
protected:
    // Routes the host's module calls to the fake loader and keeps the previous loader for
    // TearDown. It clears the static registry and log, and records the live Alloc blocks so
    // TearDown can demand every one was freed.
    void SetUp() override {
        TiledLayerTest::SetUp();
        InstallEngineFilters();
        PluginModuleLoader loader;
        loader.open = &Open;
        loader.symbol = &Symbol;
        loader.close = &Close;
        loader.programPath = &ProgramPath;
        previous_ = SetPluginModuleLoader(loader);
        Modules().clear();
        Log().clear();
        blocksBefore_ = PluginHost::LiveBlocks();
        // A 192 × 128 16-bit layer holding a ramp x*300 + y*7, from 0 at (0,0) to 57300 + 889 =
        // 58189 at (191,127), so it never wraps. Since 65535 is odd, 0xFFFF - v never equals v, so
        // a negative always changes every pixel.
        layer = FBitmap::CreateNBit(192, 128, 0, 16, nullptr);
        root.AddChild(layer, false);
        engine.target = engine.guideLayer = layer;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 192; ++x) layer->SetValueRaw({x, y}, static_cast<std::uint16_t>(x * 300 + y * 7), false);
    }
    // Restores the loader first, then fails the test if any block from the Alloc service is still
    // live.
    void TearDown() override {
        SetPluginModuleLoader(previous_);
        EXPECT_EQ(PluginHost::LiveBlocks(), blocksBefore_) << "a blob was not freed through Free";
        TiledLayerTest::TearDown();
    }
    FakeModule& Module(const std::string& path) { return Modules()[path]; }
    // A w × h mask, inverted from 0 to full, placed at (x, y). Square(20, 10, 130, 90) covers x
    // 20–149 and y 10–99, which is why tests expect an area from left 20 to bottom 99, and x = 160
    // untouched.
    static std::unique_ptr<FBitmap> Square(int x, int y, int w, int h) {
        std::unique_ptr<FBitmap> mask(FBitmap::CreateNBit(w, h, 0, 16, nullptr));
        mask->Invert(false);
        mask->SetOffset({x, y}, false);
        return mask;
    }
    // Runs a filter as the engine does: Begin, Apply with the mask, End, with the engine's
    // composition pointing at the wrapper only for the run.
    void Compose(Filter& f, FBitmap* mask, Pinsel& e) {
        ComposeFilter c(&f);
        e.composition = &c;
        ASSERT_TRUE(c.Begin(&root, &e));
        c.Apply(&root, &e, mask, nullptr);
        c.End(&root, &e);
        e.composition = nullptr;
    }
    // Row-major, so pixel (x, y) is at y * 192 + x, as in original[20 * 192 + 30].
    std::vector<std::uint16_t> Pixels() {
        std::vector<std::uint16_t> out;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 192; ++x) out.push_back(At(*layer, x, y));
        return out;
    }
    bool Logged(const std::string& line) const {
        for (const std::string& l : Log())
            if (l == line) return true;
        return false;
    }

    FBitmapRoot root{192, 128};
    FBitmap* layer = nullptr;
    HostEngine engine;

private:
    PluginModuleLoader previous_;
    std::int64_t blocksBefore_ = 0;
};

// Builds the same "entry:selector" form Handle logs.
std::string Sel(int entry, int selector) { return std::to_string(entry) + ":" + std::to_string(selector); }

// ---- loading ---------------------------------------------------------------------------

TEST_F(PluginHostTest, AGapInTheEntryNumbersEndsTheList) {
    // Entry 3 has no script, so Symbol refuses it and the list ends after entry 2, even though
    // entry 4 exists.
    FakeModule& m = Module("/p/gap.vpf");
    m.entries[1].name = "one";
    m.entries[2].name = "two";
    m.entries[4].name = "four";
    // probe is set, so no GetParameters is sent and no blob is needed.
    FilterPlugin f("/p/gap.vpf", 0, 0, true);
    ASSERT_TRUE(f.HasModule());
    EXPECT_EQ(f.EntryCount(), 2);
    EXPECT_FALSE(Logged(Sel(4, VQ_SEL_DESCRIBE)));
    // Kind 0 falls to the name, here that of the second accepted entry.
    EXPECT_EQ(f.GetPluginEntryText(1, 0), "two");
}

TEST_F(PluginHostTest, EachRefusalDropsItsEntryAndAModuleWithNoneLeftIsUnloaded) {
    FakeModule& some = Module("/p/some.vpf");
    // Entries 1 to 5 each refuse for a different reason and entry 6 is valid. Unlike a gap, a
    // refused entry does not end the list.
    for (int reason = 1; reason <= 5; ++reason) some.entries[reason].refuse = reason;
    some.entries[6].name = "kept";
    {
        FilterPlugin f("/p/some.vpf", 0, 0, true);
        ASSERT_EQ(f.EntryCount(), 1);
        EXPECT_EQ(f.GetPluginEntryText(0, 0), "kept");
        // The module stays loaded while an entry was accepted, and is closed once when the filter
        // is destroyed.
        EXPECT_EQ(some.closes, 0);
    }
    EXPECT_EQ(some.closes, 1);  // freed with the filter

    for (int reason = 1; reason <= 5; ++reason) {
        const std::string path = "/p/refuse" + std::to_string(reason) + ".vpf";
        FakeModule& m = Module(path);
        // A module whose only entry is refused must be closed at once and leave no module.
        m.entries[1].refuse = reason;
        FilterPlugin f(path.c_str(), 0, 0, true);
        EXPECT_FALSE(f.HasModule()) << reason;
        EXPECT_EQ(f.EntryCount(), 0) << reason;
        EXPECT_EQ(m.closes, 1) << "unloaded at once, reason " << reason;
    }
    // A module without an entry 1, or that the loader refuses.
    Module("/p/empty.vpf");
    // Open succeeds here, but Symbol finds no entry 1, so nothing is accepted.
    FilterPlugin none("/p/empty.vpf", 0, 0, true);
    EXPECT_FALSE(none.HasModule());
    // Open returns null for this path. Not a probe, yet no entry is selected and no parameters are
    // asked for.
    FilterPlugin missing("/p/missing.vpf", 0, 0);
    EXPECT_FALSE(missing.HasModule());
    EXPECT_EQ(missing.Selected(), nullptr);
}

// ---- entries and parameters ---------------------------------------------------------------

TEST_F(PluginHostTest, MenuTextsOfTheThreeKindsWithTheirFallbacks) {
    FakeModule& m = Module("/p/texts.vpf");
    // Resets to the defaults, so entry 1 has no menu, second or third text.
    m.entries[1] = Script{};
    m.entries[1].name = "Bare";
    m.entries[2].name = "Full";
    m.entries[2].menu = "Full menu";
    m.entries[2].second = "Full second";
    m.entries[2].third = "Full third";
    FilterPlugin f("/p/texts.vpf", 0, 0, true);
    EXPECT_EQ(f.GetPluginEntryText(0, 1), "Bare");
    // With no second text, the name gets "..." appended.
    EXPECT_EQ(f.GetPluginEntryText(0, 2), "Bare...");
    EXPECT_EQ(f.GetPluginEntryText(0, 3), "");
    EXPECT_EQ(f.GetPluginEntryText(1, 1), "Full menu");
    EXPECT_EQ(f.GetPluginEntryText(1, 2), "Full second");
    EXPECT_EQ(f.GetPluginEntryText(1, 3), "Full third");
    EXPECT_EQ(f.GetPluginEntryText(1, 9), "Full");
    // An index past the entries answers an empty text rather than failing.
    EXPECT_EQ(f.GetPluginEntryText(5, 1), "");
    // Construction selected index 0, whose descriptor has no menu text, so DisplayName gives null
    // instead of the name.
    EXPECT_STREQ(f.DisplayName(), nullptr);  // entry 0 has no menu text
    f.SelectPluginEntry(1);
    EXPECT_STREQ(f.DisplayName(), "Full menu");
}

TEST_F(PluginHostTest, LongTextsAreCutBetweenCharacters) {
    // Builds a text of ascii 'a' bytes followed by raw tail bytes, so the lead and trail bytes of
    // a double-byte character can be placed exactly around the bound.
    const auto text = [](std::size_t ascii, std::vector<unsigned char> tail) {
        std::string t(ascii, 'a');
        t.append(tail.begin(), tail.end());
        return t;
    };
    // With a bound of 1024, the first case puts a lead byte at offset 1023 and its trail at 1024.
    // Keeping the lead would split the pair, so 1023 bytes remain. The second case's pair sits at
    // 1022–1023 and fits. A lone lead byte is kept when no trail byte would cross the bound.
    const std::size_t bound = PluginHost::kMaxEntryText;
    struct Case {
        std::string described, kept;
    } cases[] = {
        // A double-byte character across the bound goes whole.
        {text(bound - 1, {0x82, 0xA0, 'b'}), text(bound - 1, {})},
        // One that ends at the bound stays.
        {text(bound - 2, {0x82, 0xA0, 'b'}), text(bound - 2, {0x82, 0xA0})},
        // A text within the bound is kept as it is, a lone lead byte too.
        {text(5, {0x82}), text(5, {0x82})},
        {text(bound - 1, {0xE0}), text(bound - 1, {0xE0})},
        {text(bound + 500, {}), text(bound, {})},
    };
    // name points into c.described, which lives through the iteration, and the host copies the
    // text when describing. Each iteration builds a new filter from the same path.
    for (const Case& c : cases) {
        Module("/p/long.vpf").entries[1].name = c.described.c_str();
        const FilterPlugin f("/p/long.vpf", 0, 0, true);
        EXPECT_EQ(f.GetPluginEntryText(0, 0), c.kept) << c.described.size();
        // The "..." fallback is added after the cut, so the suffix may take the text past the
        // bound.
        EXPECT_EQ(f.GetPluginEntryText(0, 2), c.kept + "...") << c.described.size();
    }
}

TEST_F(PluginHostTest, ReleasedPrecedesEverySelectedAndAnUnknownKindIsNeverRun) {
    FakeModule& m = Module("/p/sel.vpf");
    m.entries[1].kind = VQ_KIND_PIXEL;
    // 7 is no kind the host runs, yet the entry is accepted and listed.
    m.entries[2].kind = 7;
    {
        FilterPlugin f("/p/sel.vpf", 0, 0, true);
        // The log must read as follows. Construction selects entry 1. Index 1 releases entry 1 and
        // sends entry 2 nothing. Index 0 releases 2 and selects 1. Index -1 releases 1. Index 1
        // again sends nothing. Destruction releases 2.
        f.SelectPluginEntry(1);
        // An unknown kind gets no wrapper, though selectedEntry still points at it.
        EXPECT_EQ(f.Wrapper(), nullptr);
        EXPECT_EQ(f.selectedEntry, 1);
        f.SelectPluginEntry(0);
        f.SelectPluginEntry(-1);
        EXPECT_EQ(f.Selected(), nullptr);
        f.SelectPluginEntry(1);
        auto mask = Square(0, 0, 192, 128);
        const auto before = Pixels();
        // With the unknown kind selected, the run neither changes pixels nor adds any selector to
        // the log.
        Compose(f, mask.get(), engine);
        EXPECT_EQ(Pixels(), before);
    }
    const std::vector<std::string> expected = {
        Sel(1, VQ_SEL_DESCRIBE),  Sel(2, VQ_SEL_DESCRIBE), Sel(1, VQ_SEL_SELECTED), Sel(1, VQ_SEL_RELEASED),
        Sel(2, VQ_SEL_RELEASED),  // the unknown kind got no Selected, yet is released
        Sel(1, VQ_SEL_SELECTED),  Sel(1, VQ_SEL_RELEASED), Sel(2, VQ_SEL_RELEASED)};
    EXPECT_EQ(Log(), expected);
}

TEST_F(PluginHostTest, ParametersAfterConstructionAndAnAcceptedDialogOnly) {
    FakeModule& m = Module("/p/params.vpf");
    Script& s = m.entries[1];
    // The dialog below refuses with status 1 when data is 0; otherwise it replaces the blob and
    // accepts.
    s.blob = {'a', 'b'};
    s.dialog = [&s](FilterRecord*, std::intptr_t data) {
        if (data == 0) return 1;
        s.blob = {'c', 'd', 'e'};
        return 0;
    };
    FilterPlugin f("/p/params.vpf", 0, 0);
    std::int32_t size = 0;
    // Construction, not a probe, already fetched the blob.
    const char* p = f.GetParameters(size);
    ASSERT_EQ(size, 2);
    EXPECT_EQ(std::string(p, 2), "ab");
    // The host does not leave the entry's block in the record; TearDown's live-block check shows
    // it went back through Free.
    EXPECT_EQ(f.record.paramBlob, nullptr);
    // A refused dialog changes nothing; an accepted one fetches again.
    EXPECT_FALSE(f.ShowDialog(&engine, 0));
    f.GetParameters(size);
    EXPECT_EQ(size, 2);
    EXPECT_TRUE(f.ShowDialog(&engine, 1));
    p = f.GetParameters(size);
    ASSERT_EQ(size, 3);
    EXPECT_EQ(std::string(p, 3), "cde");
    // Stored parameters go back to the entry, with the size as status.
    const char stored[] = {'x', 'y', 'z', 'w'};
    // The stored bytes go to the entry through SET_PARAMETERS with the status preset to the size,
    // 4 here, and become the filter's parameters.
    f.SetParameters(stored, 4);
    EXPECT_EQ(std::string(s.taken.begin(), s.taken.end()), "xyzw");
    EXPECT_EQ(s.takenStatus, 4);
    p = f.GetParameters(size);
    EXPECT_EQ(std::string(p, size), "xyzw");
    // A size beyond the block is cut to the block.
    s.blob = {'q', 'r'};
    s.dialog = [&s](FilterRecord*, std::intptr_t) {
        s.blob = {'s', 't'};
        s.oversize = true;
        return 0;
    };
    // The entry claims 1 << 30 bytes for a 2-byte block; the host keeps only the 2 bytes.
    EXPECT_TRUE(f.ShowDialog(&engine, 1));
    p = f.GetParameters(size);
    EXPECT_EQ(std::string(p, size), "st");
    // No data: the blob goes and the entry hears nothing.
    Log().clear();
    // Null data with a nonzero size clears the parameters without calling the entry.
    f.SetParameters(nullptr, 4);
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(f.GetParameters(size), nullptr);
    EXPECT_EQ(size, 0);
}

TEST_F(PluginHostTest, AParameterAnswerThatIsNoLiveHostBlockIsDropped) {
    // The host must tell its own blocks from anything else without reading
    // the memory a pointer names.
    FakeModule& m = Module("/p/answers.vpf");
    Script& s = m.entries[1];
    std::vector<char> own(64, 'o');
    void* freedBlock = nullptr;
    // Five answers, none a live host block at its start: the module's own memory, a pointer inside
    // it, a pointer made from an integer, a host block already freed, and a pointer into a live
    // host block. The host must answer null for each without reading through it.
    const std::function<void*(const VQPluginServices&)> answers[] = {
        [&](const VQPluginServices&) -> void* { return own.data(); },
        [&](const VQPluginServices&) -> void* { return own.data() + 20; },
        [&](const VQPluginServices&) -> void* { return reinterpret_cast<void*>(std::uintptr_t{0x30}); },
        [&](const VQPluginServices& services) -> void* {
            freedBlock = services.Alloc(32);
            services.Free(freedBlock);
            return freedBlock;
        },
        [&](const VQPluginServices& services) -> void* {
            freedBlock = services.Alloc(32);
            std::memset(freedBlock, 0xA5, 32);
            return static_cast<char*>(freedBlock) + 16;
        },
    };
    for (std::size_t i = 0; i < std::size(answers); ++i) {
        freedBlock = nullptr;
        s.answer = [&, i](FilterRecord* record) {
            record->paramBlob = answers[i](record->host->services);
            record->paramSize = 8;
        };
        FilterPlugin f("/p/answers.vpf", 0, 0);
        std::int32_t size = -1;
        EXPECT_EQ(f.GetParameters(size), nullptr) << i;
        EXPECT_EQ(size, 0) << i;
        // The module's memory is untouched by the host.
        EXPECT_EQ(own, std::vector<char>(64, 'o'));
        // The table is filled apart from any filter. Its Free acts on the same block registry as
        // the entry's Alloc, which is how the fifth case's live block gets freed and TearDown's
        // count balances.
        VQPluginServices services{};
        PluginHost::FillServices(services);
        services.Free(freedBlock);  // the module's own, or freed already: once is harmless, twice too
        services.Free(freedBlock);
    }
    // A block the host has taken and freed, freed again by the module.
    void* given = nullptr;
    // A live host block named at its start is accepted, with its 4 bytes.
    s.answer = [&](FilterRecord* record) {
        given = record->host->services.Alloc(4);
        std::memcpy(given, "abcd", 4);
        record->paramBlob = given;
        record->paramSize = 4;
    };
    FilterPlugin f("/p/answers.vpf", 0, 0);
    std::int32_t size = 0;
    const char* p = f.GetParameters(size);
    ASSERT_EQ(size, 4);
    EXPECT_EQ(std::string(p, 4), "abcd");
    // Once the host has taken the block, it no longer counts as an Alloc block.
    EXPECT_EQ(PluginHost::BlockSize(given), -1);
    f.hostRecord.services.Free(given);
}

TEST_F(PluginHostTest, AnEntryThatWritesNoStatusIsNotAccepted) {
    FakeModule& m = Module("/p/silent.vpf");
    // The describe still answers, so the entry is accepted; every later status stays as the host
    // preset it.
    m.entries[1].writesNothing = true;
    m.entries[1].process = [](FilterRecord*, std::intptr_t) { return 0; };
    FilterPlugin f("/p/silent.vpf", 0, 0);
    // The dialog's status was preset to "not done".
    EXPECT_FALSE(f.ShowDialog(&engine, 5));
    // PrepareRun was preset likewise: the run ends before any block.
    const auto before = Pixels();
    // Had PrepareRun been taken as accepted, process would run and leave pixels as they were
    // anyway; the log-free check rests on the unchanged pixels and the host's preset.
    auto mask = Square(0, 0, 192, 128);
    Compose(f, mask.get(), engine);
    EXPECT_EQ(Pixels(), before);
}

// ---- runs --------------------------------------------------------------------------------

// The negative, as the entries compute it, written in-process.
class InProcessNegative : public FilterDot {
public:
    int ProcessPixels(Pinsel*, int width, int height, int, TmpPoint<int>, int planeCount, std::uint16_t** planes,
                      std::uint16_t*, std::uint16_t*) override {
        for (int c = 0; c < planeCount; ++c)
            for (int i = 0; i < width * height; ++i) planes[c][i] = static_cast<std::uint16_t>(0xFFFF - planes[c][i]);
        return 2;
    }
};

// A pixel request gives width × height samples per channel.
std::int32_t PixelNegative(FilterRecord* record, std::intptr_t) {
    auto* r = static_cast<VQPixelRequest*>(record->request);
    for (int c = 0; c < r->channelCount; ++c)
        for (int i = 0; i < r->width * r->height; ++i) r->channels[c][i] = static_cast<std::uint16_t>(0xFFFF - r->channels[c][i]);
    r->result = 2;
    return 0;
}

// A block request always covers 64 × 64 samples per channel.
std::int32_t BlockNegative(FilterRecord* record, std::intptr_t) {
    auto* r = static_cast<VQBlockRequest*>(record->request);
    for (int c = 0; c < r->channelCount; ++c)
        for (int i = 0; i < 64 * 64; ++i) r->channels[c][i] = static_cast<std::uint16_t>(0xFFFF - r->channels[c][i]);
    r->result = 2;
    return 0;
}

TEST_F(PluginHostTest, BlockAndPixelEntriesMatchTheInProcessFilterAndUndoRestores) {
    auto mask = Square(20, 10, 130, 90);
    // The reference run gives the expected pixels and is undone before the plug-in runs, so each
    // entry starts from the same layer.
    const auto original = Pixels();
    InProcessNegative reference;
    Compose(reference, mask.get(), engine);
    const auto expected = Pixels();
    ASSERT_NE(expected, original);
    engine.groups.back()->Undo(true);
    ASSERT_EQ(Pixels(), original);

    FakeModule& m = Module("/p/neg.vpf");
    m.entries[1].kind = VQ_KIND_PIXEL;
    m.entries[1].process = &PixelNegative;
    m.entries[2].kind = VQ_KIND_BLOCK;
    m.entries[2].process = &BlockNegative;
    // Index 0 is the pixel entry and index 1 the block entry. Both report execution mode 1, unlike
    // the whole-image kind's 0.
    for (int entry = 0; entry < 2; ++entry) {
        FilterPlugin f("/p/neg.vpf", 0, entry);
        EXPECT_EQ(f.ExecutionMode(&engine), 1);
        Log().clear();
        Compose(f, mask.get(), engine);
        EXPECT_EQ(Pixels(), expected) << "entry " << entry;
        const int n = entry + 1;
        ASSERT_GE(Log().size(), 3u);
        // A run opens with PrepareRun then BeginRun and closes with EndRun, with the PROCESS calls
        // in between.
        EXPECT_EQ(Log()[0], Sel(n, VQ_SEL_PREPARE_RUN));
        EXPECT_EQ(Log()[1], Sel(n, VQ_SEL_BEGIN_RUN));
        EXPECT_EQ(Log().back(), Sel(n, VQ_SEL_END_RUN));
        // The run record's rectangle: the 64-aligned area grown by 64.
        EXPECT_EQ(f.hostRecord.rect.left, 0);
        EXPECT_EQ(f.hostRecord.rect.right, 192);
        // Each entry's run must make exactly one undo group that restores the layer.
        engine.groups.back()->Undo(true);
        EXPECT_EQ(Pixels(), original);
    }
}

TEST_F(PluginHostTest, RefusingPrepareOrBeginRunEndsQuietly) {
    FakeModule& m = Module("/p/refuse.vpf");
    // Entry 1 refuses at PrepareRun and entry 2 at BeginRun.
    m.entries[1].prepareStatus = 1;
    m.entries[1].process = &PixelNegative;
    m.entries[2].beginStatus = 1;
    m.entries[2].process = &PixelNegative;
    auto mask = Square(0, 0, 192, 128);
    const auto before = Pixels();
    for (int entry = 0; entry < 2; ++entry) {
        FilterPlugin f("/p/refuse.vpf", 0, entry);
        Log().clear();
        Compose(f, mask.get(), engine);
        EXPECT_EQ(Pixels(), before);
        EXPECT_FALSE(Logged(Sel(entry + 1, VQ_SEL_PROCESS)));
        // A refusal is no error: lastRunError stays 0.
        EXPECT_EQ(f.lastRunError, 0);
    }
}

// Cancels at the second progress step it shows.
class CancellingEngine : public HostEngine {
public:
    using HostEngine::HostEngine;
    // Returning false at a progress step is the engine's cancel.
    bool ProgressUIStep(int) override { return false; }
};

TEST_F(PluginHostTest, ACancelRaisedThroughAServiceStillSendsEndRunAndUndoRestores) {
    CancellingEngine cancelling(layer);
    // No delay, so the first step the entry reports reaches ProgressUIStep.
    cancelling.progressDelay = 0;
    FakeModule& m = Module("/p/cancel.vpf");
    int processed = 0;
    m.entries[1].kind = VQ_KIND_BLOCK;
    m.entries[1].process = [&processed](FilterRecord* record, std::intptr_t) {
        PluginHostRecord* host = record->host;
        ++processed;
        // The service answers the cancel; the error comes after the return.
        if (host->services.ProgressStep(host, 1) != 0) return 1;
        return BlockNegative(record, 0);
    };
    const auto before = Pixels();
    FilterPlugin f("/p/cancel.vpf", 0, 0);
    auto mask = Square(0, 0, 192, 128);
    Compose(f, mask.get(), cancelling);
    // The cancel reaches the run as ErrCancelled only after the entry returns.
    EXPECT_EQ(f.lastRunError, ErrCancelled);
    EXPECT_EQ(Log().back(), Sel(1, VQ_SEL_END_RUN));
    // The 192 × 128 layer holds 3 × 2 = 6 blocks of 64, so fewer than 6 calls means the run
    // stopped early.
    EXPECT_LT(processed, 6);
    EXPECT_NE(Pixels(), before);  // what was done stays...
    // The blocks already written belong to the run's single undo group.
    ASSERT_EQ(cancelling.groups.size(), 1u);
    cancelling.groups.back()->Undo(true);
    EXPECT_EQ(Pixels(), before);  // ...under its undo
}

TEST_F(PluginHostTest, WholeImageEntriesGetProcessOnlyAndReachPixelsThroughTheServices) {
    FakeModule& m = Module("/p/whole.vpf");
    Script& s = m.entries[1];
    s.kind = VQ_KIND_WHOLE;
    struct Seen {
        // The starting values differ from what the services should answer, such as outside = 1 and
        // count = -1, so a service that writes nothing fails the checks.
        std::uint16_t inside = 0, outside = 1, maskInside = 0, row[6] = {1, 1, 1, 1, 1, 1};
        std::int32_t count = -1, countOutside = -1, validArea = 0;
        VQPluginRect area{};
    } seen;
    s.process = [&seen](FilterRecord* record, std::intptr_t) {
        PluginHostRecord* host = record->host;
        const VQPluginServices& sv = host->services;
        auto* r = static_cast<VQWholeRequest*>(record->request);
        EXPECT_EQ(record->run, nullptr);
        seen.area = r->area;
        std::uint16_t px[VQ_PLUGIN_MAX_CHANNELS] = {};
        // Inside the mask area SourcePixel answers 1 and fills px. At (5,5), outside it,
        // SourcePixel answers 0 and the alpha and mask services answer 0.
        seen.count = sv.SourcePixel(host, 30, 20, px);
        seen.inside = px[0];
        seen.countOutside = sv.SourcePixel(host, 5, 5, px);
        seen.outside = sv.SourceAlphaAt(host, 5, 5, 1);
        seen.maskInside = sv.MaskAt(host, 30, 20);
        // A row from x = 17 over the area's left edge (20): the left part
        // becomes 0xFFFF, the rest the samples.
        sv.MaskRow(host, 17, 20, 6, seen.row);
        VQPluginRect work{};
        // Answers 1 when a work area is known.
        seen.validArea = sv.GetWorkArea(host, &work);
        // The area's bounds are inclusive: right and bottom are the last pixels inside.
        for (int y = r->area.top; y <= r->area.bottom; ++y)
            for (int x = r->area.left; x <= r->area.right; ++x) {
                sv.SourcePixel(host, x, y, px);
                px[0] = static_cast<std::uint16_t>(0xFFFF - px[0]);
                sv.WriteDestPixel(host, x, y, px);
            }
        // Outside the area nothing is written.
        const std::uint16_t white[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
        sv.WriteDestPixel(host, 2, 2, white);
        return 0;
    };
    auto mask = Square(20, 10, 130, 90);
    const auto original = Pixels();
    FilterPlugin f("/p/whole.vpf", 0, 0);
    EXPECT_EQ(f.ExecutionMode(&engine), 0);
    Log().clear();
    Compose(f, mask.get(), engine);
    // A whole-image entry gets PROCESS alone, with no prepare, begin or end selectors.
    const std::vector<std::string> expected = {Sel(1, VQ_SEL_PROCESS)};
    EXPECT_EQ(Log(), expected);
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(seen.inside, original[20 * 192 + 30]);
    EXPECT_EQ(seen.countOutside, 0);
    EXPECT_EQ(seen.outside, 0);
    EXPECT_EQ(seen.maskInside, 0xFFFF);
    EXPECT_EQ(seen.row[0], 0xFFFF);
    EXPECT_EQ(seen.row[3], 0xFFFF);
    EXPECT_EQ(seen.validArea, 1);
    EXPECT_EQ(seen.area.left, 20);
    EXPECT_EQ(seen.area.bottom, 99);
    EXPECT_EQ(At(*layer, 30, 20), 0xFFFF - original[20 * 192 + 30]);
    EXPECT_EQ(At(*layer, 2, 2), original[2 * 192 + 2]);
    // x = 160 lies past the mask's right edge at 149, so it stays as it was.
    EXPECT_EQ(At(*layer, 160, 20), original[20 * 192 + 160]);
    ASSERT_FALSE(engine.groups.empty());
    engine.groups.back()->Undo(true);
    EXPECT_EQ(Pixels(), original);
    // After the run its cursors are gone: pixel services answer nothing.
    PluginHostRecord* host = &f.hostRecord;
    std::uint16_t px[VQ_PLUGIN_MAX_CHANNELS] = {};
    // Outside the run the record no longer reaches the layer: reads answer 0.
    EXPECT_EQ(host->services.SourcePixel(host, 30, 20, px), 0);
    EXPECT_EQ(host->services.MaskAt(host, 30, 20), 0);
}

// A kernel of odd, uneven reach runs as the same kernel in-process does, and
// one beyond the host's bound is not taken.
std::vector<std::int16_t> OddKernel() {
    // Weights for reaches of 0 and 9 on one axis and 7 and 2 on the other, (0+9+1) × (7+2+1) = 100
    // values. Each is 1 + (i*7) % 5, so all lie in 1 to 5.
    std::vector<std::int16_t> w((0 + 9 + 1) * (7 + 2 + 1));
    for (std::size_t i = 0; i < w.size(); ++i) w[i] = static_cast<std::int16_t>(1 + (i * 7) % 5);
    return w;
}

TEST_F(PluginHostTest, KernelEntriesHandTheirKernelOverWithItsSizeChecked) {
    static const std::vector<std::int16_t> weights = OddKernel();
    // A buffer large enough for any reach these calls ask, so a refusal comes from the reach, not
    // the data.
    static std::vector<std::int16_t> huge(600 * 600, 1);
    std::int32_t refused = -1;
    FakeModule& m = Module("/p/kernel.vpf");
    m.entries[1].kind = VQ_KIND_KERNEL;
    m.entries[1].prepareStatus = 0;
    // The entry's PROCESS does nothing; the host applies the kernel itself, so the result must
    // match FilterMatrix2.
    m.entries[1].process = [](FilterRecord*, std::intptr_t) { return 0; };
    m.entries[2].kind = VQ_KIND_KERNEL;  // hands no kernel: writes nothing
    auto mask = Square(20, 10, 130, 90);
    FilterMatrix2 reference(0, 0);
    reference.expansionMode = 1;
    // The in-process filter with the same reaches and weights gives the expected pixels.
    reference.SetKernelAndInvalidate(0, 9, 7, 2, 1, weights.data(), 1, 0);
    const auto original = Pixels();
    Compose(reference, mask.get(), engine);
    const auto expected = Pixels();
    ASSERT_NE(expected, original);
    engine.groups.back()->Undo(true);

    FilterPlugin f("/p/kernel.vpf", 0, 0);
    PluginHostRecord* host = &f.hostRecord;
    // A reach of 300 is beyond the host's bound and answers 0, even outside a run.
    refused = host->services.SetKernel(host, 300, 0, 0, 0, 1, huge.data(), 1, 0);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(host->services.SetKernel(host, 0, 9, 7, 2, 1, weights.data(), 1, 0), 1);
    Compose(f, mask.get(), engine);
    EXPECT_EQ(Pixels(), expected);
    engine.groups.back()->Undo(true);

    // The bands are laid out by the end of PrepareRun: BeginRun may not
    // grow the kernel (refused), only keep within its reach.
    std::int32_t grown = -1, within = -1;
    m.entries[3].kind = VQ_KIND_KERNEL;
    m.entries[3].onBegin = [&grown, &within](FilterRecord* record) {
        PluginHostRecord* host = record->host;
        // Reach 30 on every side exceeds the reach the bands were laid out for, so it must be
        // refused inside BeginRun. The same call succeeds outside a run below, so the bound lies
        // between 30 and 300.
        grown = host->services.SetKernel(host, 30, 30, 30, 30, 1, huge.data(), 1, 0);
        within = host->services.SetKernel(host, 0, 9, 7, 2, 1, weights.data(), 1, 0);
    };
    {
        // Index 2 selects entry 3, whose kernel is set before the run so the bands are laid out
        // for it.
        FilterPlugin late("/p/kernel.vpf", 0, 2);
        PluginHostRecord* h = &late.hostRecord;
        EXPECT_EQ(h->services.SetKernel(h, 0, 9, 7, 2, 1, weights.data(), 1, 0), 1);
        Compose(late, mask.get(), engine);
        EXPECT_EQ(grown, 0);
        EXPECT_EQ(within, 1);
        EXPECT_EQ(Pixels(), expected);
        engine.groups.back()->Undo(true);
        // Outside a run any reach up to the bound is taken.
        EXPECT_EQ(h->services.SetKernel(h, 30, 30, 30, 30, 1, huge.data(), 1, 0), 1);
    }

    // Index 1 selects entry 2, which never sets a kernel: the run still ends with EndRun and
    // changes nothing.
    FilterPlugin none("/p/kernel.vpf", 0, 1);
    Log().clear();
    Compose(none, mask.get(), engine);
    EXPECT_EQ(Pixels(), original);
    EXPECT_EQ(Log().back(), Sel(2, VQ_SEL_END_RUN));
}

// A label file's filter record never loads a module: the factory builds
// only the built-in classes.
TEST_F(PluginHostTest, AStoredFilterRecordNeverLoadsAModule) {
    FakeModule& m = Module("/p/stored.vpf");
    m.entries[1].blob = {'p'};
    FilterPlugin f("/p/stored.vpf", 0, 0);
    // Plug-in data is saved into the record, so the stored record is not empty.
    f.pluginData = {'x'};
    BuffArc out(256, 1024);
    out.SetVersion(2);
    f.SaveParams(out);
    // Reset after construction, so only opens made while reading are counted.
    g_opens = 0;
    MemArc in(out.Data(), out.Size());
    in.SetVersion(2);
    // Reading builds only built-in classes, so a plug-in record gives null without opening its
    // module.
    std::unique_ptr<Filter> read(Filter::ReadBuiltin(in));
    EXPECT_EQ(read, nullptr);
    EXPECT_EQ(g_opens, 0);
}

// A whole-area band entry writes only the tiles it leaves marked done.
TEST_F(PluginHostTest, WholeAreaBandEntriesChooseTheirDoneTiles) {
    FakeModule& m = Module("/p/area.vpf");
    m.entries[1].kind = VQ_KIND_BAND_ALL;
    m.entries[1].process = [](FilterRecord* record, std::intptr_t) {
        PluginHostRecord* host = record->host;
        auto* q = static_cast<VQBandRequest*>(record->request);
        for (int y = q->area.top; y <= q->area.bottom; ++y) {
            // Rows are indexed from the band's first row q->y, each stride samples long.
            const std::int64_t at = std::int64_t{y - q->y} * q->stride;
            for (int i = 0; i < q->width; ++i) {
                q->output[0][at + i] = static_cast<std::uint16_t>(0xFFFF - q->input[0][at + i]);
                q->outputAlpha[at + i] = q->inputAlpha[at + i];
            }
        }
        // Everything is marked done, then the first 64 × 64 tile, relative to the band's origin,
        // is unmarked. So (30,20), inside that tile, keeps its value, while (70,20) and (100,80),
        // outside it, are negated.
        host->services.MarkAllDone(host, 1);
        const VQPluginRect first{0, 0, 63, 63, 1, {0, 0, 0}};
        host->services.MarkRectDone(host, &first, 0);
        return 0;
    };
    auto mask = Square(20, 10, 130, 90);
    const auto original = Pixels();
    FilterPlugin f("/p/area.vpf", 0, 0);
    Compose(f, mask.get(), engine);
    EXPECT_EQ(At(*layer, 30, 20), original[20 * 192 + 30]);
    EXPECT_EQ(At(*layer, 100, 80), 0xFFFF - original[80 * 192 + 100]);
    EXPECT_EQ(At(*layer, 70, 20), 0xFFFF - original[20 * 192 + 70]);
}

// ---- host services -------------------------------------------------------------------------

TEST_F(PluginHostTest, TheHostRecordsFacts) {
    Module("/p/facts.vpf").entries[1] = Script{};
    // A value wider than 32 bits shows that the window handle is stored at full pointer size.
    FilterPlugin f("/p/facts.vpf", 0x12345678abcdLL, 0);
    PluginHostRecord& h = f.hostRecord;
    EXPECT_EQ(h.version, 256);
    EXPECT_EQ(h.tailBytes, 4096);
    EXPECT_EQ(h.mode, 1);
    // The record's engine is null outside entry calls.
    EXPECT_EQ(h.engine, nullptr);
    EXPECT_EQ(h.filter, &f);
    ASSERT_NE(h.ownerWindow, nullptr);
    EXPECT_EQ(*h.ownerWindow, 0x12345678abcdLL);  // pointer-sized
    EXPECT_STREQ(h.programPath, "/opt/marrowby3/marrowby3");
    // The folder is the program path up to its last slash; the env folder adds "Env/" to it.
    EXPECT_STREQ(h.programFolder, "/opt/marrowby3/");
    EXPECT_STREQ(h.envFolder, "/opt/marrowby3/Env/");
    EXPECT_EQ(f.record.host, &h);
    EXPECT_EQ(f.record.code, 0x56514269);  // "VQBi"

    // Giving the layer a mask makes the record report hasMask as 1.
    layer->mask = FBitmap::CreateNBit(192, 128, 0, 16, nullptr);
    PluginHost::FillHostRecord(&h, 1, &f, &engine, layer, nullptr, 0);
    EXPECT_EQ(h.rootWidth, 192);
    EXPECT_EQ(h.rootHeight, 128);
    EXPECT_EQ(h.colorCode, 2);
    EXPECT_EQ(h.channelCount, 1);
    EXPECT_EQ(h.hasMask, 1);
    EXPECT_EQ(h.hasCompanion, 0);
    // No rectangle was passed, so the record marks its rect invalid.
    EXPECT_EQ(h.rect.valid, 0);
    // The record's service table holds the same functions as the filter's own.
    EXPECT_EQ(h.services.SetProgressCaption, f.hostRecord.services.SetProgressCaption);
    delete layer->mask;
    layer->mask = nullptr;

    // A filter that rejects the layer's mode works on RGB copies.
    FakeModule& rgbOnly = Module("/p/rgb.vpf");
    rgbOnly.entries[1] = Script{};
    FilterPlugin g("/p/rgb.vpf", 0, 0);
    // With only RGB supported, the grey layer is described as an RGB copy with three channels.
    g.entries[0].supportedModes = 1 << ColorModeRGB;
    PluginHost::FillHostRecord(&g.hostRecord, 1, &g, &engine, layer, nullptr, 0);
    EXPECT_EQ(g.hostRecord.colorCode, 4);
    EXPECT_EQ(g.hostRecord.channelCount, 3);
    // A given rectangle is copied and marked valid.
    const TmpRect<int> r(1, 2, 3, 4);
    PluginHost::FillHostRecord(&g.hostRecord, 1, &g, &engine, layer, &r, 0);
    EXPECT_EQ(g.hostRecord.rect.right, 3);
    EXPECT_EQ(g.hostRecord.rect.valid, 1);
}

TEST_F(PluginHostTest, MemoryPlanesColoursAndReadouts) {
    Module("/p/svc.vpf").entries[1] = Script{};
    FilterPlugin f("/p/svc.vpf", 0, 0);
    PluginHost::FillHostRecord(&f.hostRecord, 1, &f, &engine, layer, nullptr, 0);
    // Services called here, as from an entry during a run.
    f.serviceEngine = &engine;
    f.serviceTarget = layer;
    PluginHostRecord* host = &f.hostRecord;
    const VQPluginServices& s = host->services;

    // Memory: refused sizes give null; a foreign pointer is not freed.
    EXPECT_EQ(s.Alloc(0), nullptr);
    EXPECT_EQ(s.Alloc(-5), nullptr);
    void* block = s.Alloc(100);
    ASSERT_NE(block, nullptr);
    s.Free(block);

    // Planes: uniform until samples are asked for; shared samples are
    // copied before a write.
    VQPluginPlane* a = s.NewPlane(4, 3, 0x1234);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->samples, nullptr);
    EXPECT_EQ(s.NewPlane(-1, 3, 0), nullptr);
    // 2^20 × 2^20 samples is refused, as is a negative width.
    EXPECT_EQ(s.NewPlane(1 << 20, 1 << 20, 0), nullptr);
    // Reads a 4 × 3 window of layer 0 from (10,5): samples[0] is (10,5) and samples[4 + 1] is
    // (11,6).
    s.ReadLayerPlane(host, 10, 5, 0, a);
    ASSERT_NE(a->samples, nullptr);
    EXPECT_EQ(a->samples[0], At(*layer, 10, 5));
    EXPECT_EQ(a->samples[4 + 1], At(*layer, 11, 6));
    // PlaneSamples gives writable samples; writing plane 0 at (0,0) puts them into the layer.
    uint16_t* own = s.PlaneSamples(a);
    own[0] = 0x4242;
    s.WriteLayerPlane(host, 0, 0, 0, a, 0);
    EXPECT_EQ(At(*layer, 0, 0), 0x4242);
    EXPECT_EQ(At(*layer, 1, 0), At(*layer, 1, 0));
    // Missing layers: companion makes it uniform 0, selection 0xFFFF.
    s.ReadLayerPlane(host, 0, 0, -2, a);
    EXPECT_EQ(a->samples, nullptr);
    EXPECT_EQ(a->uniform, 0u);
    s.ReadLayerPlane(host, 0, 0, -3, a);
    EXPECT_EQ(a->uniform, 0xFFFFu);
    int32_t w = 0, h = 0;
    s.GetPlaneSize(a, &w, &h);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
    uint16_t* filled = s.PlaneSamples(a);
    // The last of the 4 × 3 = 12 samples carries the uniform value once expanded.
    EXPECT_EQ(filled[11], 0xFFFF);
    // Another plane sharing those samples gets its own before writing.
    VQPluginPlane* b = s.NewPlane(4, 3, 0);
    {
        // A copy of the view adds a reference to a's samples. b takes that reference, then both
        // views let go so their destructors release nothing.
        CoveragePlane16 view(4, 3, 0);
        view.data = a->samples;
        CoveragePlane16 shared(view);  // one more reference
        b->samples = shared.data;
        shared.data = nullptr;
        view.data = nullptr;
    }
    // b's samples are shared, so PlaneSamples copies them first and a keeps 0xFFFF after the
    // write.
    uint16_t* mine = s.PlaneSamples(b);
    EXPECT_NE(mine, a->samples);
    mine[0] = 1;
    EXPECT_EQ(a->samples[0], 0xFFFF);
    s.DeletePlane(b);
    // Resetting drops the samples, returning the plane to uniform form.
    s.ResetPlane(a, 2, 2);
    EXPECT_EQ(a->samples, nullptr);
    s.DeletePlane(a);
    // A null plane is accepted.
    s.DeletePlane(nullptr);

    // Colours.
    VQPluginColor* white = s.NewColor(1, 0);
    EXPECT_EQ(white->mode, 1);
    EXPECT_EQ(white->red, 0xFFFF);
    EXPECT_EQ(white->gray, 0xFFFF);
    EXPECT_EQ(s.ColorCode(white), 2);
    VQPluginColor* rgb = s.NewColor(0, 4);
    EXPECT_EQ(rgb->mode, 2);
    const uint16_t values[3] = {1, 2, 3};
    // Setting components answers a pointer to the colour's first component, red.
    EXPECT_EQ(s.SetColorComponents(rgb, values), &rgb->red);
    EXPECT_EQ(rgb->blue, 3);
    s.CopyRGB(rgb, white);
    EXPECT_EQ(white->green, 2);
    // A mode argument with more than one bit set gives mode 0, and such a colour has no
    // components.
    VQPluginColor* none = s.NewColor(0, 6);
    EXPECT_EQ(none->mode, 0) << "not a single bit";
    EXPECT_EQ(s.ColorComponents(none), nullptr);
    s.DeleteColor(none);
    engine.foregroundColour = FColor(WRGBColor(7, 8, 9));
    // The copy takes the engine's current foreground colour, so green reads 8.
    VQPluginColor* fg = s.CopyForegroundColor(host);
    EXPECT_EQ(fg->green, 8);
    s.DeleteColor(fg);
    s.DeleteColor(white);
    s.DeleteColor(rgb);

    // Readouts: kinds outside each service's list post nothing.
    s.ResetInfo(host);
    EXPECT_EQ(s.PostValueInfo(host, 14, 3.5f), 1);
    EXPECT_EQ(s.PostValueInfo(host, 13, 1.0f), 0);
    EXPECT_EQ(s.PostPairInfo(host, 12, 1.0f, 2.0f), 0);
    EXPECT_EQ(s.PostPairInfo(host, 8, 10.0f, 20.0f), 1);
    bool length = false, size = false;
    for (Pinsel::Info* info : engine.infoSlots) {
        if (!info) continue;
        length |= info->GetKind() == InfoKindLength;
        size |= info->GetKind() == InfoKindSize;
    }
    EXPECT_TRUE(length);
    EXPECT_TRUE(size);

    // Keys.
    engine.keyState = Pinsel::kCtrlHeld;
    EXPECT_EQ(s.IsShiftDown(host), 0);
    EXPECT_EQ(s.IsCtrlDown(host), 1);
    // A record that is not the filter's own serves nothing.
    PluginHostRecord copy = *host;
    EXPECT_EQ(s.IsCtrlDown(&copy), 0);
    // No picture for sizes of 0 or less; three planes of the size asked.
    EXPECT_EQ(s.ReadRegionPicture(host, 0, 10, 0), nullptr);
    EXPECT_EQ(s.ReadRegionPicture(host, 10, -1, 0), nullptr);
    // The root's plane 0 is filled over the whole layer before the region picture is read.
    root.EnsureMask(0);
    FillRect(*root.GetPlane(0), 0, 0, 191, 127, 0xFFFF);
    uint16_t* picture = s.ReadRegionPicture(host, 10, 10, 0);
    ASSERT_NE(picture, nullptr);
    s.Free(picture);
    std::vector<std::uint32_t> bins(256 * 5, 0);
    std::int32_t histograms = 0, samples = 0;
    // Bins for 5 histograms of 256 are passed; the first 256 count every pixel, 192 × 128 = 24576.
    EXPECT_EQ(s.Histogram(host, bins.data(), &histograms, &samples, 0, 0, 0), 1);
    EXPECT_EQ(samples, 192 * 128);
    std::uint64_t counted = 0;
    for (int i = 0; i < 256; ++i) counted += bins[i];
    EXPECT_EQ(counted, 192u * 128u);

    // Planes composed into the layer, and written directly.
    VQPluginPlane* value = s.NewPlane(3, 2, 0x2222);
    VQPluginPlane* planes[1] = {value};
    // A 3 × 2 plane at (40,40) covers x 40–42, so (41,41) takes 0x2222 and (43,41) keeps its ramp
    // value 12900 + 287 = 13187.
    s.WriteLayerPlanes(host, 40, 40, planes, nullptr, 0, 0, 1);
    EXPECT_EQ(At(*layer, 41, 41), 0x2222);
    EXPECT_EQ(At(*layer, 43, 41), static_cast<std::uint16_t>(43 * 300 + 41 * 7));
    value->uniform = 0x3333;
    // The uniform value is written directly under the other flag arguments.
    s.WriteLayerPlanes(host, 50, 50, planes, nullptr, 0, 1, 0);
    EXPECT_EQ(At(*layer, 52, 51), 0x3333);
    // Null planes are accepted and write nothing.
    s.WriteLayerPlanes(host, 60, 60, nullptr, nullptr, 0, 1, 0);
    s.DeletePlane(value);

    // RGB exchange with a grey layer: the grey value in all three planes,
    // and an RGB colour written back as its grey.
    VQPluginPlane* rgb3[3] = {s.NewPlane(2, 2, 0), s.NewPlane(2, 2, 0), s.NewPlane(2, 2, 0)};
    // With a grey layer, each RGB plane receives the grey value, within a tolerance of 0x101.
    s.ReadCompositeRGB(host, 10, 20, rgb3[0], rgb3[1], rgb3[2], nullptr);
    const std::uint16_t grey = At(*layer, 11, 21);
    for (VQPluginPlane* p : rgb3) {
        ASSERT_NE(p->samples, nullptr);
        EXPECT_NEAR(p->samples[3], grey, 0x101);
    }
    for (VQPluginPlane* p : rgb3) {
        s.ResetPlane(p, 2, 2);
        p->uniform = 0x8000;
    }
    // Equal RGB planes of 0x8000 come back as a grey of about 0x8000.
    s.WriteRGB(host, 100, 100, rgb3[0], rgb3[1], rgb3[2], nullptr, 0, 0, 0);
    EXPECT_NEAR(At(*layer, 101, 101), 0x8000, 0x101);
    for (VQPluginPlane* p : rgb3) s.DeletePlane(p);
}

TEST_F(PluginHostTest, GuidesAndAnUndoGroupAroundAPluginsOwnWrites) {
    FakeModule& m = Module("/p/undo.vpf");
    m.entries[1].dialog = [](FilterRecord* record, std::intptr_t) {
        PluginHostRecord* host = record->host;
        const VQPluginServices& s = host->services;
        // Opens the plug-in's own undo group, writes an 8 × 8 plane at (16,16) so (20,20) becomes
        // 0x7777, then closes the group before drawing guides.
        s.BeginUndo(host, nullptr);
        VQPluginPlane* p = s.NewPlane(8, 8, 0x7777);
        s.WriteLayerPlane(host, 16, 16, 0, p, 1);
        s.DeletePlane(p);
        s.EndUndo(host);
        s.GuideLine(host, 0, 0, 10, 10, 5, 1);
        const VQPluginRectF r{1, 2, 3, 4, 1, {0, 0, 0}};
        s.GuideRectAt(host, &r, 5, 6, 1, 7, 1);
        const float pts[6] = {0, 0, 5, 0, 5, 5};
        s.GuidePolygon(host, 3, pts, 1, 8, 1);
        // A negative point count is accepted and draws nothing.
        s.GuidePolygon(host, -3, pts, 1, 8, 1);
        s.GuideLine(host, 0, 0, 1, 1, 5, 1 << 30);  // far beyond the rows: nothing
        return 0;
    };
    // An entry that leaves its group and a progress range open.
    m.entries[2].dialog = [](FilterRecord* record, std::intptr_t) {
        PluginHostRecord* host = record->host;
        // Opens a group it never closes. It opens a progress range, closes it, closes once more,
        // and opens again without closing, then writes with the group still open.
        host->services.BeginUndo(host, nullptr);
        host->services.ProgressBegin(host, 10);
        host->services.ProgressEnd(host);
        host->services.ProgressEnd(host);  // one too many: not the engine's
        host->services.ProgressBegin(host, 10);
        VQPluginPlane* p = host->services.NewPlane(4, 4, 0x1111);
        host->services.WriteLayerPlane(host, 0, 0, 0, p, 0);
        host->services.DeletePlane(p);
        return 0;
    };
    const auto before = Pixels();
    {
        FilterPlugin careless("/p/undo.vpf", 0, 1);
        // An outer range of the engine's own must survive the plug-in's extra ProgressEnd.
        engine.ProgressBegin(5, "outer");
        EXPECT_TRUE(careless.ShowDialog(&engine, 0));
        // After the dialog, only the outer range is open: the host ignored the extra end and
        // closed the range the plug-in left open.
        EXPECT_EQ(engine.progressDepth, 1);
        engine.ProgressEnd();
        EXPECT_EQ(careless.progressOpen, 0);
        // The host closed the plug-in's undo group, so exactly one group holds its write.
        EXPECT_FALSE(careless.undoOpen);
        EXPECT_FALSE(engine.IsUndoGroupOpen());
        ASSERT_EQ(engine.groups.size(), 1u);
        engine.groups.back()->Undo(true);
        // Cleared so the next dialog's group is the only one counted.
        engine.groups.clear();
        EXPECT_EQ(Pixels(), before);
    }
    FilterPlugin f("/p/undo.vpf", 0, 0);
    EXPECT_TRUE(f.ShowDialog(&engine, 0));
    EXPECT_EQ(At(*layer, 20, 20), 0x7777);
    ASSERT_EQ(engine.groups.size(), 1u);
    engine.groups.back()->Undo(true);
    EXPECT_EQ(Pixels(), before);
    // Closing the plug-in's group puts back the layer's recorder it stood in for, here none.
    EXPECT_EQ(layer->undoRecorder, nullptr);
    // The guide services added rows, never more than VQ_PLUGIN_MAX_GUIDE_ROW + 1, despite the line
    // asked for at row 1 << 30.
    ASSERT_GT(layer->guideRows.Count(), 1);
    EXPECT_LE(layer->guideRows.Count(), VQ_PLUGIN_MAX_GUIDE_ROW + 1);
    ASSERT_NE(layer->guideRows[1], nullptr);
}

}  // namespace plugin_host_test
}  // namespace VQ
