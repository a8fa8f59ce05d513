// A plug-in module whose answers about texts and parameter blocks come from
// the fuzz bytes: one to four entries described with texts of any length and
// any bytes (or none), and parameter blocks answered as null, as host blocks
// with their true size or a larger, smaller, zero or negative one, as blocks
// the module has freed already, as pointers into a block, into the module's
// own memory or to nowhere. The host goes through what the application does
// with a module (probe the entries and read every kind of text, build the
// filter of one entry, hand it a remembered block, show its dialog, fetch the
// block back) and must keep to what it can know: each text as described,
// bounded and cut between characters; a block read no further than it goes
// and only when it is the host's own; no block freed twice or lost.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/err.h"
#include "engine/layers/tree/fbitmap.h"  // before the host header, which needs it whole
#include "engine/filters/fuzz/fuzz_bytes.h"
#include "engine/filters/plugin_host.h"
#include "engine/filters/plugin_loader.h"
#include "engine/vector/text_codes.h"

namespace {

using namespace VQ;

using Bytes = FuzzBytes;

Bytes g_in;

void Fail(const char* what) {
    std::fprintf(stderr, "plug-in answers: %s\n", what);
    std::abort();
}

constexpr int kMaxExports = 4;
constexpr int kTextCount = 4;  // name, menu, second, third

struct DescribedTexts {
    bool present[kTextCount] = {};
    std::string text[kTextCount];
};

// The module: what it described on its current load, the memory its texts
// live in (freed when the host closes it), the host blocks it has taken and
// memory of its own that is no host block.
struct Module {
    bool open = false;
    int exports = 0;
    int gap = 0;  // an export number left out (0: none)
    std::vector<std::unique_ptr<char[]>> textMemory;
    std::vector<DescribedTexts> accepted;  // in export order
    std::vector<void*> taken;
    std::vector<char> own = std::vector<char>(64, 'o');
    // The last parameter answer and what the host may make of it.
    bool answered = false;
    bool known = true;
    std::vector<char> expectedBlock;
} g_module;

// A text of the module's own memory, zero-ended; the bytes repeat a short
// pattern from the input so that long texts cost few input bytes.
const char* MakeText(std::string& kept, bool& present) {
    const std::uint8_t how = g_in.U8();
    present = how % 6 != 0;
    if (!present) return nullptr;
    std::size_t length = 0;
    switch (how % 6) {
    case 1: length = 0; break;
    case 2: length = g_in.U8() % 32; break;
    case 3: length = PluginHost::kMaxEntryText - 3 + g_in.U8() % 7; break;  // about the bound
    case 4: length = g_in.U8() * 13u; break;
    default: length = 200 + g_in.U8() % 64; break;
    }
    std::array<std::uint8_t, 8> pattern{};
    const std::size_t patternLength = 1 + g_in.U8() % pattern.size();
    for (std::uint8_t& p : std::span(pattern).first(patternLength)) {
        const std::uint8_t b = g_in.U8();
        p = b == 0 ? 0x82 : b;  // a zero would end the text early
    }
    const std::size_t skip = g_in.U8() % 2;  // shifts lead bytes against the bound
    kept.assign(length, '\0');
    for (std::size_t i = 0; i < length; ++i) kept[i] = static_cast<char>(pattern[(i + skip) % patternLength]);
    auto memory = std::make_unique<char[]>(length + 1);
    std::memcpy(memory.get(), kept.data(), length);
    memory[length] = 0;
    const char* text = memory.get();
    g_module.textMemory.push_back(std::move(memory));
    return text;
}

// The parameter answers: a pointer and a claimed size as the module gives
// them; expected is what the host must keep of it, when that is known.
struct Answer {
    void* blob = nullptr;
    std::int32_t claim = 0;
    bool known = true;
    std::vector<char> expected;
};

std::int32_t Claim(std::int64_t held) {
    switch (g_in.U8() % 8) {
    case 0: return 0;
    case 1: return -1 - (g_in.U8() % 4);
    case 2: return INT32_MAX;
    case 3: return INT32_MIN;
    case 4: return static_cast<std::int32_t>(held + 1 + g_in.U8());  // more than the block holds
    case 5: return held > 1 ? static_cast<std::int32_t>(1 + g_in.U8() % (held - 1)) : 1;  // less
    case 6: return g_in.I32();
    default: return static_cast<std::int32_t>(held);
    }
}

Answer MakeAnswer(const VQPluginServices& s) {
    Answer a;
    const std::uint8_t how = g_in.U8() % 9;
    if (how == 0) {
        a.claim = Claim(0);
        return a;  // no block at all
    }
    if (how <= 4) {
        // A host block, filled from the input.
        std::int64_t size = 1 + g_in.U8();
        if (how == 2) size = 1 + (std::int64_t{g_in.U8()} << 8 | g_in.U8()) * 4;
        auto* block = static_cast<char*>(s.Alloc(size));
        if (!block) return a;  // a refused size before ends the call's allocations
        g_module.taken.push_back(block);
        for (std::int64_t i = 0; i < size; ++i) block[i] = static_cast<char>(g_in.U8() ^ i);
        a.blob = block;
        a.claim = Claim(size);
        if (a.claim > 0) a.expected.assign(block, block + std::min<std::int64_t>(a.claim, size));
        if (how == 4) {
            // Freed by the module before it answers: no longer the host's.
            s.Free(block);
            a.expected.clear();
        }
        return a;
    }
    if (how == 5) {
        // Inside a host block, where a header might be looked for.
        const std::int64_t size = 8 + g_in.U8() % 64;
        auto* block = static_cast<char*>(s.Alloc(size));
        if (!block) return a;
        g_module.taken.push_back(block);
        std::memset(block, g_in.U8(), static_cast<std::size_t>(size));
        a.blob = block + 1 + g_in.U8() % (size - 1);
        a.claim = Claim(size);
        return a;
    }
    if (how == 6) {
        a.blob = g_module.own.data() + g_in.U8() % g_module.own.size();
        a.claim = Claim(static_cast<std::int64_t>(g_module.own.size()));
        return a;
    }
    if (how == 7) {
        // An address nothing lives at.
        a.blob = reinterpret_cast<void*>(static_cast<std::uintptr_t>(1 + g_in.U8() * 16));
        a.claim = Claim(16);
        return a;
    }
    // Any block the module took before, live or not: what the host keeps of
    // it is not known here.
    if (!g_module.taken.empty()) a.blob = g_module.taken[g_in.U8() % g_module.taken.size()];
    a.claim = Claim(0);
    a.known = a.blob == nullptr;
    return a;
}

// Service calls around the answers: sizes the host must refuse.
void SomeAllocs(const VQPluginServices& s) {
    const int n = g_in.U8() % 3;
    for (int i = 0; i < n; ++i) {
        const std::int64_t sizes[] = {0, -1, std::int64_t{INT32_MIN}, std::int64_t{VQ_PLUGIN_MAX_ALLOC} + 1,
                                      INT64_MAX};
        if (s.Alloc(sizes[g_in.U8() % 5])) Fail("a block of a refused size was answered");
    }
}

std::int32_t Common(int number, std::int32_t selector, FilterRecord* record, std::int32_t* status) {
    PluginHostRecord* host = record->host;
    const VQPluginServices& s = host->services;
    switch (selector) {
    case VQ_SEL_DESCRIBE: {
        PluginEntryDesc* d = record->desc;
        DescribedTexts t;
        d->name = MakeText(t.text[0], t.present[0]);
        d->menuText = MakeText(t.text[1], t.present[1]);
        d->secondText = MakeText(t.text[2], t.present[2]);
        d->thirdText = MakeText(t.text[3], t.present[3]);
        d->kind = 1 + g_in.U8() % 7;
        const std::uint8_t refuse = g_in.U8() % 16;
        if (refuse == 1) d->type = 2;
        if (refuse == 2) d->size = VQ_PLUGIN_DESC_MAX_SIZE + 1;
        *status = refuse == 3 ? 1 : 0;
        if (refuse < 1 || refuse > 3) g_module.accepted.push_back(std::move(t));
        (void)number;
        return 0;
    }
    case VQ_SEL_GET_PARAMETERS: {
        SomeAllocs(s);
        if (g_in.U8() % 8 == 0) return 0;  // leaves the record as the host preset it
        Answer a = MakeAnswer(s);
        record->paramBlob = a.blob;
        record->paramSize = a.claim;
        g_module.answered = true;
        g_module.known = a.known;
        g_module.expectedBlock = std::move(a.expected);
        return 0;
    }
    case VQ_SEL_SET_PARAMETERS: {
        // The host's copy of the block, in a block of its own.
        const std::int32_t size = record->paramSize;
        if (!record->paramBlob || size <= 0 || *status != size || PluginHost::BlockSize(record->paramBlob) != size)
            Fail("a block handed over without its size");
        const std::uint8_t how = g_in.U8() % 5;
        if (how == 1) s.Free(record->paramBlob);
        if (how == 2) record->paramBlob = MakeAnswer(s).blob;
        if (how == 3) record->paramSize = g_in.I32();
        if (how == 4) {
            record->paramBlob = nullptr;
            record->paramSize = 0;
        }
        return 0;
    }
    case VQ_SEL_SHOW_DIALOG:
        *status = g_in.U8() % 3 == 0 ? g_in.I32() : 0;
        break;
    case VQ_SEL_INVOKE:
        return g_in.I32();
    default:
        break;
    }
    // Any other call may leave a stray blob in the record, and may write
    // over the texts it described (the host holds copies).
    const std::uint8_t stray = g_in.U8();
    if (stray % 4 == 0) {
        Answer a = MakeAnswer(s);
        record->paramBlob = a.blob;
        record->paramSize = a.claim;
    }
    if (stray & 0x80)
        for (std::unique_ptr<char[]>& text : g_module.textMemory)
            for (char* c = text.get(); *c; ++c) *c = 'Z';
    SomeAllocs(s);
    return 0;
}

template <int N>
std::int32_t Entry(std::int32_t selector, FilterRecord* record, std::intptr_t, std::int32_t* status) {
    return Common(N, selector, record, status);
}

const VQPluginEntry kEntries[kMaxExports] = {&Entry<1>, &Entry<2>, &Entry<3>, &Entry<4>};

void* Open(const char*) {
    if (g_module.open) Fail("the module was loaded twice at once");
    g_module.open = true;
    g_module.accepted.clear();
    g_module.textMemory.clear();
    return &g_module;
}
void* Symbol(void*, const char* name) {
    for (int n = 1; n <= g_module.exports; ++n)
        if (n != g_module.gap && std::strcmp(name, ("EntryPoint" + std::to_string(n)).c_str()) == 0)
            return reinterpret_cast<void*>(kEntries[n - 1]);
    return nullptr;
}
void Close(void*) {
    // The texts go with the module: the host must hold copies.
    g_module.open = false;
    g_module.textMemory.clear();
}

// ---- the host's side -----------------------------------------------------------------------

// A copy of the described text: all of it, or no more than the bound and
// never half a character.
void CheckBounded(const std::string& got, const std::string& described) {
    if (described.size() <= PluginHost::kMaxEntryText) {
        if (got != described) Fail("a text was changed");
        return;
    }
    if (got.size() > PluginHost::kMaxEntryText || got.size() + 1 < PluginHost::kMaxEntryText)
        Fail("a long text was cut at the wrong place");
    if (described.compare(0, got.size(), got) != 0) Fail("a long text is not the start of the described one");
    std::size_t at = 0;
    while (at < got.size()) at += FStroke::IsLeadByte(static_cast<std::uint8_t>(got[at])) ? 2 : 1;
    if (at != got.size()) Fail("a long text was cut inside a character");
}

void CheckTexts(const FilterPlugin& filter) {
    const std::vector<DescribedTexts>& described = g_module.accepted;
    if (filter.EntryCount() != static_cast<int>(described.size())) Fail("entries lost or invented");
    if (filter.HasModule() != !described.empty()) Fail("module kept without entries");
    for (int i = 0; i < filter.EntryCount(); ++i) {
        const DescribedTexts& t = described[i];
        const std::string name = filter.GetPluginEntryText(i, 0);
        CheckBounded(name, t.text[0]);
        const std::string menu = filter.GetPluginEntryText(i, 1);
        if (t.present[1]) CheckBounded(menu, t.text[1]);
        else if (menu != name) Fail("kind 1 without a menu text is not the name");
        const std::string second = filter.GetPluginEntryText(i, 2);
        if (t.present[2]) CheckBounded(second, t.text[2]);
        else if (second != name + "...") Fail("kind 2 without a second text is not the name and dots");
        const std::string third = filter.GetPluginEntryText(i, 3);
        if (t.present[3]) CheckBounded(third, t.text[3]);
        else if (!third.empty()) Fail("kind 3 without a third text is not empty");
        for (int kind : {-1, 4, 100})
            if (filter.GetPluginEntryText(i, kind) != name) Fail("other kinds are not the name");
    }
    for (int index : {-1, filter.EntryCount(), 1 << 30})
        for (int kind = 0; kind <= 3; ++kind)
            if (!filter.GetPluginEntryText(index, kind).empty()) Fail("a text of no entry");
}

// The filter's block after FetchParameters, against the last answer.
void CheckFetched(FilterPlugin& filter) {
    std::int32_t size = -7;
    const char* data = filter.GetParameters(size);
    if (!g_module.answered) {
        if (data || size != 0) Fail("a block kept from no answer");
        return;
    }
    const std::vector<char>& expected = g_module.expectedBlock;
    if (!g_module.known) {
        if ((data == nullptr) != (size == 0) || size < 0) Fail("a block of no size");
        return;
    }
    if (expected.empty()) {
        if (data || size != 0) Fail("a block kept from an answer that is none");
        return;
    }
    if (!data || size != static_cast<std::int32_t>(expected.size()) ||
        std::memcmp(data, expected.data(), expected.size()) != 0)
        Fail("the fetched block is not the answered one");
}

void Fetch(FilterPlugin& filter) {
    g_module.answered = false;
    g_module.expectedBlock.clear();
    filter.FetchParameters();
    if (filter.Selected()) CheckFetched(filter);
}

// SetParameters keeps a copy of what it is given whatever the module does.
void CheckSet(FilterPlugin& filter, const std::vector<char>& given, bool withData) {
    filter.SetParameters(withData ? given.data() : nullptr, static_cast<std::int32_t>(given.size()));
    std::int32_t size = -7;
    const char* data = filter.GetParameters(size);
    if (!withData || given.empty()) {
        if (data || size != 0) Fail("a block kept from nothing");
        return;
    }
    if (!data || size != static_cast<std::int32_t>(given.size()) || std::memcmp(data, given.data(), given.size()) != 0)
        Fail("the set block is not kept");
}

// A block size beyond what the host allocates is refused before a byte of
// the data is read, and the filter keeps its block.
void CheckHugeSet(FilterPlugin& filter) {
    std::int32_t before = 0;
    const char* had = filter.GetParameters(before);
    const std::vector<char> kept(had, had + (had ? before : 0));
    const char tiny = 't';
    const std::int32_t huge = VQ_PLUGIN_MAX_ALLOC + 1 + (g_in.I32() & 0xFFFF);
    bool refused = false;
    try {
        filter.SetParameters(&tiny, huge);
    } catch (Err e) {
        refused = e == ErrNoMemory;
    }
    std::int32_t after = 0;
    const char* has = filter.GetParameters(after);
    if (!refused) Fail("a block beyond the host's bound was not refused");
    if (std::vector<char>(has, has + (has ? after : 0)) != kept) Fail("a refused block changed the filter's");
}

std::vector<char> SomeBlock(FilterPlugin& filter) {
    const std::uint8_t how = g_in.U8();
    if (how == 0xFC && filter.Selected()) CheckHugeSet(filter);  // without an entry the data is copied as it is
    std::vector<char> block(how % 4 == 0 ? 0 : 1 + g_in.U8() * 3);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(g_in.U8() + i);
    return block;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        PluginModuleLoader loader;
        loader.open = &Open;
        loader.symbol = &Symbol;
        loader.close = &Close;
        SetPluginModuleLoader(loader);
        return true;
    }();
    (void)ready;
    if (size > 8192) return 0;
    g_in = Bytes{data, size, 0};
    const std::int64_t liveBefore = PluginHost::LiveBlocks();
    g_module.exports = 1 + g_in.U8() % kMaxExports;
    g_module.gap = g_in.U8() % 8 == 0 ? 1 + g_in.U8() % kMaxExports : 0;
    int entryCount = 0;
    {
        // The application's start: probe the module and read its menu texts.
        const FilterPlugin probe("/fuzz/answers.vpf", 0, 0, true);
        CheckTexts(probe);
        entryCount = probe.EntryCount();
    }
    std::vector<char> remembered;
    for (int run = 0; run < 2 && entryCount > 0; ++run) {
        // A command: the filter of one entry, its remembered block, the dialog.
        g_module.answered = false;
        g_module.expectedBlock.clear();
        FilterPlugin filter("/fuzz/answers.vpf", 0, g_in.U8() % (entryCount + 1));
        CheckTexts(filter);
        if (filter.Selected()) CheckFetched(filter);
        if (!remembered.empty()) CheckSet(filter, remembered, true);
        const std::vector<char> given = SomeBlock(filter);
        CheckSet(filter, given, g_in.U8() % 4 != 0);
        g_module.answered = false;
        g_module.expectedBlock.clear();
        if (filter.ShowDialog(nullptr, g_in.I32())) CheckFetched(filter);
        filter.NotifyPlugin(g_in.I32());
        filter.InvokeEntry(g_in.I32());
        Fetch(filter);
        std::int32_t kept = 0;
        const char* block = filter.GetParameters(kept);
        remembered.clear();
        if (block && kept > 0) remembered.assign(block, block + kept);
        filter.SelectPluginEntry(g_in.U8() % (entryCount + 2) - 1);
        Fetch(filter);
    }
    // The module gives back every block it took; the host has freed its own
    // and must take no block twice.
    static const VQPluginServices services = [] {
        VQPluginServices s{};
        PluginHost::FillServices(s);
        return s;
    }();
    for (void* block : g_module.taken) services.Free(block);
    g_module.taken.clear();
    if (PluginHost::LiveBlocks() != liveBefore) Fail("blocks lost or freed twice");
    return 0;
}
