// The blend-module registry, the preparation command and the six operators.

#include "engine/blend/blend_module.h"

#include <cstring>
#include <new>

#include "engine/core/vq_global.h"

namespace VQ {

namespace {

// Growable array of module records, indexed by registration order; records are
// placement-constructed in raw engine memory, so any growth may move them and invalidates earlier
// BlendModule pointers.
struct Registry {
    BlendModule* records = nullptr;
    int count = 0;
    int capacity = 0;
    int growStep = 16;
};

// Growable list of library handles, released at exit through the installed release function.
struct Libraries {
    void** handles = nullptr;
    int count = 0;
    int capacity = 0;
    void (*release)(void*) = nullptr;
};

Registry gRegistry;
Libraries gLibraries;

// Its destructor runs during static destruction: records (work buffers and names) go first, then
// the library handles.
struct ExitRelease {
    ~ExitRelease() {
        ReleaseBlendModules();
        FreeBlendModuleLibraries();
    }
} gExitRelease;

// Bounds-checked lookup returning null outside 0..count-1; the pointer is only good until the next
// registration reallocates the array.
BlendModule* Record(int index) {
    if (index < 0 || index >= gRegistry.count) return nullptr;
    return &gRegistry.records[index];
}

// ---- Sample arrays handed to a module --------------------------------------

template <class Blk>
using SampleOf = typename Blk::Sample;

// Readable samples of a block; a uniform value other than empty or full is
// spread into the caller's scratch.
template <class Blk>
const SampleOf<Blk>* ReadableSamples(const Blk& block, SampleOf<Blk>* scratch) {
    // May return the block's own storage or the scratch, so callers compare the result with the
    // scratch before writing into it.
    return block.Pixels(scratch);
}

// Full-scale sample value chosen by sample width: 65535 for 2-byte samples, otherwise 255.
template <class Blk>
constexpr std::uint32_t kMaxSample = sizeof(SampleOf<Blk>) == 2 ? 65535u : 255u;

template <class Blk>
void ComplementRun(SampleOf<Blk>* p, int n) {
    // Inverts a run in place against full scale, e.g. an 8-bit 200 becomes 55.
    for (int i = 0; i < n; ++i) p[i] = static_cast<SampleOf<Blk>>(kMaxSample<Blk> - p[i]);
}

// One direct (or complement-route) call over `planes` planes of each role.
template <class Blk>
void DirectCall(int index, std::int32_t command, int planes, const Blk* const* base, const Blk* const* top,
                Blk* const* result, const void* data, std::int32_t length, bool complementRoute) {
    using S = SampleOf<Blk>;
    constexpr int kN = Blk::kSamples;
    BlendModule* m = Record(index);
    BlendModuleCall call;
    // The module sees this pointer, byte 4 of the local call block, during the preparation below
    // and the blend command; it points into this frame.
    m->area.callBlock = reinterpret_cast<std::uint8_t*>(&call) + 4;
    CallBlendModule(index, data, length);
    m = Record(index);  // the preparation may not move records, but stay safe

    bool allUniform = true;
    // True only when no base or top block of any plane has storage, so every operand is a single
    // uniform sample.
    for (int p = 0; p < planes; ++p) allUniform = allUniform && !base[p]->HasStorage() && !top[p]->HasStorage();

    if (allUniform) {
        // One sample per role and plane (at most four planes); the module is pointed at these with
        // a count of 1.
        S single[3][4];
        for (int p = 0; p < planes; ++p) {
            single[0][p] = base[p]->UniformSample();
            single[1][p] = top[p]->UniformSample();
            single[2][p] = 0;
            if (complementRoute) {
                single[0][p] = static_cast<S>(kMaxSample<Blk> - single[0][p]);
                single[1][p] = static_cast<S>(kMaxSample<Blk> - single[1][p]);
            }
            call.words[p] = reinterpret_cast<std::intptr_t>(&single[0][p]);
            call.words[planes + p] = reinterpret_cast<std::intptr_t>(&single[1][p]);
            call.words[2 * planes + p] = reinterpret_cast<std::intptr_t>(&single[2][p]);
        }
        // The count word follows the three address groups, e.g. words[3] for one plane and
        // words[12] for four.
        call.words[3 * planes] = 1;
        // Byte 24 of the call block is words[0], past the reserved prefix.
        m->area.entry(command, &m->area, 0, reinterpret_cast<std::uint8_t*>(&call) + 24);
        for (int p = 0; p < planes; ++p) {
            std::uint32_t v = single[2][p];
            if (complementRoute) v = kMaxSample<Blk> - v;
            // The uniform value is passed at 16-bit scale at both depths: an 8-bit result of 200
            // becomes 200*257 = 51400, and 255 becomes 65535.
            result[p]->SetUniform(static_cast<std::uint16_t>(sizeof(S) == 2 ? v : v * 257u));
        }
        return;
    }

    // Scratch for uniform operands and for complemented copies.
    S* scratch = static_cast<S*>(VQGlobal::AllocAligned(sizeof(S) * kN * 2 * planes, 32));
    // The scratch is freed whether the module call returns or throws; exceptions are rethrown.
    try {
        for (int p = 0; p < planes; ++p) {
            S* bs = scratch + (2 * p) * kN;
            S* ts = scratch + (2 * p + 1) * kN;
            const S* b = ReadableSamples(*base[p], bs);
            const S* t = ReadableSamples(*top[p], ts);
            if (complementRoute) {
                // Copying into scratch first means the complement never writes into an operand
                // block's own storage.
                if (b != bs) std::memcpy(bs, b, sizeof(S) * kN);
                if (t != ts) std::memcpy(ts, t, sizeof(S) * kN);
                ComplementRun<Blk>(bs, kN);
                ComplementRun<Blk>(ts, kN);
                b = bs;
                t = ts;
            }
            call.words[p] = reinterpret_cast<std::intptr_t>(b);
            call.words[planes + p] = reinterpret_cast<std::intptr_t>(t);
        }
        for (int p = 0; p < planes; ++p)
            call.words[2 * planes + p] = reinterpret_cast<std::intptr_t>(result[p]->WritableData(true));
        // Full-tile call: every address points at kN samples.
        call.words[3 * planes] = kN;
        m->area.entry(command, &m->area, 0, reinterpret_cast<std::uint8_t*>(&call) + 24);
        // The result is inverted back, so the caller sees it at the original polarity.
        if (complementRoute)
            for (int p = 0; p < planes; ++p) ComplementRun<Blk>(result[p]->Data(), kN);
    } catch (...) {
        VQGlobal::Free(scratch);
        throw;
    }
    VQGlobal::Free(scratch);
}

// Depth conversions for the routes through the other depth.
void Narrow(int n, const PixBlk16* const* in, PixBlk8* out) {
    // Converts each of n blocks into the caller's array of the other depth.
    for (int i = 0; i < n; ++i) out[i].FromPixBlk16(*in[i]);
}
void Widen(int n, const PixBlk8* const* in, PixBlk16* out) {
    for (int i = 0; i < n; ++i) out[i].FromPixBlk8(*in[i]);
}

}  // namespace

std::uint8_t BlendModuleNameId(const char* name) {
    unsigned sum = 0;
    // Byte sum modulo 256, e.g. "ab" gives 97 + 98 = 195; different names can share an id.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) sum += *p;
    return static_cast<std::uint8_t>(sum & 0xFF);
}

int RegisterBlendModule(const char* name, BlendModuleEntry entry, const BlendModuleFlags& flags) {
    if (gRegistry.count == gRegistry.capacity) {
        // Grows by growStep beyond the needed slot: from empty to 17 records, then to 34.
        const int capacity = gRegistry.count + 1 + gRegistry.growStep;
        void* grown = VQGlobal::Realloc(gRegistry.records, sizeof(BlendModule) * capacity);
        gRegistry.records = static_cast<BlendModule*>(grown);
        gRegistry.capacity = capacity;
    }
    const std::size_t size = std::strlen(name) + 1;
    char* copy = static_cast<char*>(VQGlobal::Alloc(size));
    std::memcpy(copy, name, size);
    // Placement construction because the slot is raw reallocated memory; the record owns the name
    // copy made just above.
    BlendModule* m = ::new (&gRegistry.records[gRegistry.count]) BlendModule();
    m->name = copy;
    m->id = BlendModuleNameId(name);
    m->area.entry = entry;
    m->area.wholeColor = flags.wholeColor;
    m->area.takes16 = flags.takes16;
    m->area.takes8 = flags.takes8;
    m->area.takesInk16 = flags.takesInk16;
    m->area.takesInk8 = flags.takesInk8;
    // Returns the new record's index, then counts it.
    return gRegistry.count++;
}

int BlendModuleCount() { return gRegistry.count; }
BlendModule* GetBlendModule(int index) { return Record(index); }

int FindBlendModule(const char* name, int id) {
    if (!name) return -1;
    for (int i = 0; i < gRegistry.count; ++i) {
        const BlendModule& m = gRegistry.records[i];
        // The id only filters; because ids collide, the name must still match exactly.
        if (id >= 0 && m.id != id) continue;
        if (std::strcmp(m.name, name) == 0) return i;
    }
    return -1;
}

// Separable means the module does not need all colour channels of a pixel together.
bool BlendModuleIsSeparable(int index) {
    const BlendModule* m = Record(index);
    return m && m->area.wholeColor == 0;
}
bool BlendModuleCmykFlag1(int index) {
    const BlendModule* m = Record(index);
    return m && m->area.takesInk16 != 0;
}
bool BlendModuleCmykFlag2(int index) {
    const BlendModule* m = Record(index);
    return m && m->area.takesInk8 != 0;
}

std::intptr_t CallBlendModule(int index, const void* data, std::int32_t length) {
    if (!data) return 0;
    if (length <= 0) return reinterpret_cast<std::intptr_t>(data);
    BlendModule* m = Record(index);
    if (!m) return 0;
    // The parameters are visible in the area only for the duration of the preparation call.
    m->area.paramData = data;
    m->area.paramLength = length;
    BlendModulePrepareBlock block{index, data, length};
    // The int32 answer is widened to the pointer-sized return value.
    const std::int32_t answer = m->area.entry(kBlendModulePrepare, &m->area, 0, &block);
    m->area.paramData = nullptr;
    m->area.paramLength = 0;
    return answer;
}

void ModuleBlendPlane16(int index, const PixBlk16& base, const PixBlk16& top, PixBlk16& result,
                        const void* data, std::int32_t length, std::uint8_t complement) {
    const BlendModule* m = Record(index);
    if (!m) return;
    const BlendModuleArea& a = m->area;
    // Stays at the fallback command when no flag selects a direct command.
    std::int32_t command = kBlendModuleFallback;
    bool through8 = false, complementRoute = false;
    // Non-complement uses the light command at this depth, else the 8-bit path. Complement prefers
    // single-plane ink at 16 bits, then at 8 bits, then the light route with inverted samples,
    // then the 8-bit path.
    if (!complement) {
        if (a.takes16) command = kBlendModuleLight16;
        else if (a.takes8) through8 = true;
    } else {
        if (a.takesInk16) command = kBlendModuleInk16;
        else if (a.takesInk8) through8 = true;
        else if (a.takes16) complementRoute = true;
        else if (a.takes8) through8 = true;
    }
    // Converts to 8-bit operands and back. ModuleBlendPlane8 is reached here only when the module
    // takes 8-bit input, so it calls directly and never hops back.
    if (through8) {
        PixBlk8 b8(base), t8(top), r8;
        ModuleBlendPlane8(index, b8, t8, r8, data, length, complement);
        result.FromPixBlk8(r8);
        return;
    }
    const PixBlk16* b[1] = {&base};
    const PixBlk16* t[1] = {&top};
    PixBlk16* r[1] = {&result};
    DirectCall<PixBlk16>(index, command, 1, b, t, r, data, length, complementRoute);
}

void ModuleBlendPlane8(int index, const PixBlk8& base, const PixBlk8& top, PixBlk8& result,
                       const void* data, std::int32_t length, std::uint8_t complement) {
    const BlendModule* m = Record(index);
    if (!m) return;
    const BlendModuleArea& a = m->area;
    std::int32_t command = kBlendModuleFallback;
    bool through16 = false, complementRoute = false;
    if (!complement) {
        // Mirror of the 16-bit choice. When this routes to 16 bits the module lacks the matching
        // 8-bit flag, so ModuleBlendPlane16 does not route back to 8 bits.
        if (a.takes8) command = kBlendModuleLight8;
        else through16 = true;
    } else {
        if (a.takesInk8) command = kBlendModuleInk8;
        else if (a.takesInk16) through16 = true;
        else if (a.takes8) complementRoute = true;
        else through16 = true;
    }
    if (through16) {
        PixBlk16 b16, t16, r16;
        b16.FromPixBlk8(base);
        t16.FromPixBlk8(top);
        ModuleBlendPlane16(index, b16, t16, r16, data, length, complement);
        result.FromPixBlk16(r16);
        return;
    }
    const PixBlk8* b[1] = {&base};
    const PixBlk8* t[1] = {&top};
    PixBlk8* r[1] = {&result};
    DirectCall<PixBlk8>(index, command, 1, b, t, r, data, length, complementRoute);
}

namespace {

// The three- and four-plane operators: direct at the depth the module takes,
// else through the other depth, else nothing.
template <int kPlanes>
void MultiPlane16(int index, const PixBlk16* const* base, const PixBlk16* const* top, PixBlk16* const* result,
                  const void* data, std::int32_t length, std::int32_t command16, std::int32_t command8);

template <int kPlanes>
void MultiPlane8(int index, const PixBlk8* const* base, const PixBlk8* const* top, PixBlk8* const* result,
                 const void* data, std::int32_t length, std::int32_t command16, std::int32_t command8) {
    const BlendModule* m = Record(index);
    if (!m) return;
    // Direct at 8 bits when possible, else widen, blend at 16 bits and narrow the results.
    // MultiPlane16 then takes the direct branch, so the recursion is one hop. With neither flag no
    // result is written.
    if (m->area.takes8) {
        DirectCall<PixBlk8>(index, command8, kPlanes, base, top, result, data, length, false);
    } else if (m->area.takes16) {
        PixBlk16 b[kPlanes], t[kPlanes], r[kPlanes];
        const PixBlk16* bp[kPlanes];
        const PixBlk16* tp[kPlanes];
        PixBlk16* rp[kPlanes];
        Widen(kPlanes, base, b);
        Widen(kPlanes, top, t);
        for (int i = 0; i < kPlanes; ++i) bp[i] = &b[i], tp[i] = &t[i], rp[i] = &r[i];
        MultiPlane16<kPlanes>(index, bp, tp, rp, data, length, command16, command8);
        for (int i = 0; i < kPlanes; ++i) result[i]->FromPixBlk16(r[i]);
    }
}

template <int kPlanes>
void MultiPlane16(int index, const PixBlk16* const* base, const PixBlk16* const* top, PixBlk16* const* result,
                  const void* data, std::int32_t length, std::int32_t command16, std::int32_t command8) {
    const BlendModule* m = Record(index);
    if (!m) return;
    // Direct at 16 bits when possible, else narrow and blend at 8 bits, where MultiPlane8 calls
    // directly.
    if (m->area.takes16) {
        DirectCall<PixBlk16>(index, command16, kPlanes, base, top, result, data, length, false);
    } else if (m->area.takes8) {
        PixBlk8 b[kPlanes], t[kPlanes], r[kPlanes];
        const PixBlk8* bp[kPlanes];
        const PixBlk8* tp[kPlanes];
        PixBlk8* rp[kPlanes];
        Narrow(kPlanes, base, b);
        Narrow(kPlanes, top, t);
        for (int i = 0; i < kPlanes; ++i) bp[i] = &b[i], tp[i] = &t[i], rp[i] = &r[i];
        MultiPlane8<kPlanes>(index, bp, tp, rp, data, length, command16, command8);
        for (int i = 0; i < kPlanes; ++i) result[i]->FromPixBlk8(r[i]);
    }
}

}  // namespace

void ModuleBlendRGB16(int index, const PixBlk16* const base[3], const PixBlk16* const top[3],
                      PixBlk16* const result[3], const void* data, std::int32_t length) {
    // RGB passes the light commands for both depths; the CMYK operators below pass the ink
    // commands.
    MultiPlane16<3>(index, base, top, result, data, length, kBlendModuleLight16, kBlendModuleLight8);
}
void ModuleBlendRGB8(int index, const PixBlk8* const base[3], const PixBlk8* const top[3],
                     PixBlk8* const result[3], const void* data, std::int32_t length) {
    MultiPlane8<3>(index, base, top, result, data, length, kBlendModuleLight16, kBlendModuleLight8);
}
void ModuleBlendCMYK16(int index, const PixBlk16* const base[4], const PixBlk16* const top[4],
                       PixBlk16* const result[4], const void* data, std::int32_t length) {
    MultiPlane16<4>(index, base, top, result, data, length, kBlendModuleInk16, kBlendModuleInk8);
}
void ModuleBlendCMYK8(int index, const PixBlk8* const base[4], const PixBlk8* const top[4],
                      PixBlk8* const result[4], const void* data, std::int32_t length) {
    MultiPlane8<4>(index, base, top, result, data, length, kBlendModuleInk16, kBlendModuleInk8);
}

void AddBlendModuleLibrary(void* handle) {
    if (gLibraries.count == gLibraries.capacity) {
        // Same growth rule as the registry with a fixed step: empty to 17 slots, then 34.
        const int capacity = gLibraries.count + 1 + 16;
        gLibraries.handles = static_cast<void**>(VQGlobal::Realloc(gLibraries.handles, sizeof(void*) * capacity));
        gLibraries.capacity = capacity;
    }
    gLibraries.handles[gLibraries.count++] = handle;
}

int BlendModuleLibraryCount() { return gLibraries.count; }

void SetBlendModuleLibraryRelease(void (*release)(void* handle)) { gLibraries.release = release; }

// Each record's destructor is called explicitly, since records were placement-constructed, before
// the raw array is freed; the registry is then empty and reusable.
void ReleaseBlendModules() {
    for (int i = 0; i < gRegistry.count; ++i) {
        BlendModule& m = gRegistry.records[i];
        VQGlobal::Free(m.area.workBuffer);
        VQGlobal::Free(m.name);
        m.~BlendModule();
    }
    gRegistry.count = 0;
    VQGlobal::Free(gRegistry.records);
    gRegistry.records = nullptr;
    gRegistry.capacity = 0;
}

void FreeBlendModuleLibraries() {
    for (int i = 0; i < gLibraries.count; ++i)
        if (gLibraries.handles[i] && gLibraries.release) gLibraries.release(gLibraries.handles[i]);
    gLibraries.count = 0;
    VQGlobal::Free(gLibraries.handles);
    gLibraries.handles = nullptr;
    gLibraries.capacity = 0;
}

void ClearBlendModules() {
    ReleaseBlendModules();
    FreeBlendModuleLibraries();
    // Restores the registry's growth step after emptying both lists, giving the start-up state.
    gRegistry.growStep = 16;
}

}  // namespace VQ
