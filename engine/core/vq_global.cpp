/*
 * Defines VQGlobal's shared state and its table, noise, path and flag methods. The fixed tables
 * are filled by constexpr builders. The five blend tables are built by GetBlendTable on first
 * request, published through atomic slots and freed by gStaticConstruction's destructor at exit.
 * That object's constructor also fills both noise tables from MsRand at static initialisation, and
 * DrawNoise walks them with two cursors. Init installs the host and then, by its flags, takes the
 * reserves, loads the colour tables and sets the processor flags that kernels read.
 */
#include "engine/core/vq_global.h"

#include <atomic>
#include <cfenv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/core/core_texts.h"
#include "engine/core/host_service.h"
#include "engine/core/msvc_runtime.h"

namespace VQ {

namespace {

// The fixed tables are computed at compile time, so they are valid even
// for code that runs during static initialisation.

constexpr std::array<std::uint16_t, 32768> MakeReciprocalTable() {
    std::array<std::uint16_t, 32768> t{};
    for (std::uint32_t d = 0x8000; d <= 0xFFFF; ++d) {
        // For d from 0x8000 the quotient lies in 0x10000..0x1FFFE, so the cast drops only the
        // leading 1: d = 0x8000 gives 0x1FFFE, stored as 0xFFFE.
        t[d - 0x8000] = static_cast<std::uint16_t>(0xFFFF0000u / d);
    }
    return t;
}

constexpr std::array<std::uint8_t, 65536> MakeMultiplyTable() {
    std::array<std::uint8_t, 65536> t{};
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) t[a * 256 + b] = static_cast<std::uint8_t>(a * b / 255);
    }
    return t;
}

constexpr std::array<std::uint8_t, 65536> MakeDivideTable() {
    std::array<std::uint8_t, 65536> t{};
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            // b = 0 and b <= a both give 255, so no entry divides by zero; a = 50, b = 100 gives
            // 12750 / 100 = 127.
            t[a * 256 + b] = static_cast<std::uint8_t>(b > a ? a * 255 / b : 255);
        }
    }
    return t;
}

template <class T, T kSet>
constexpr std::array<T, 256 * 8> MakeExpandBitsTable() {
    std::array<T, 256 * 8> t{};
    for (int v = 0; v < 256; ++v) {
        // 0x80 >> k takes the bits most significant first: 0xA5 expands to FF 00 FF 00 00 FF 00
        // FF.
        for (int k = 0; k < 8; ++k) t[v * 8 + k] = (v & (0x80 >> k)) ? kSet : T(0);
    }
    return t;
}

constexpr char kDefaultCmmPath[] = "defaultCMM.vcm";

constexpr std::array<char, VQGlobal::kCmmPathSize> MakeDefaultCmmPath() {
    std::array<char, VQGlobal::kCmmPathSize> path{};
    // sizeof counts the terminator; the remaining bytes stay zero.
    for (std::size_t i = 0; i < sizeof kDefaultCmmPath; ++i) path[i] = kDefaultCmmPath[i];
    return path;
}
constinit std::array<char, VQGlobal::kCmmPathSize> gCmmPath = MakeDefaultCmmPath();

// Null until GetBlendTable builds a slot; atomic so that concurrent first requests settle on one
// table.
constinit std::atomic<std::uint8_t*> gBlendTables[VQGlobal::kBlendTableCount] = {};

// floor(n / d) for d > 0, rounding toward minus infinity.
int FloorDiv(int n, int d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }

int Mul(int a, int b) { return VQGlobal::multiplyTable[a * 256 + b]; }
// The complement of multiplying the complements: Screen(i, 0) is i and Screen(i, 255) is 255.
int Screen(int i, int j) { return 255 - Mul(255 - i, 255 - j); }

int BlendEntry(int slot, int i, int j) {
    switch (slot) {
    case 0:
        return Mul(i, j);
    case 1: {
        const int m = Mul(i, j);
        // i + (i >> 7) maps 255 to 256, so the weight runs from pure multiply at i = 0 to pure
        // screen at i = 255; i = j = 128 gives 64 + ((192 - 64) * 129 >> 8) = 128.
        return m + (((Screen(i, j) - m) * (i + (i >> 7))) >> 8);
    }
    case 2:
        if (i == 0) return 0;
        // Past these cases Mul(j, i) stays below 255 - j, inside the divide table's quotient
        // branch, and the sum stays under 255; i = j = 100 gives 100 + floor(39 * 255 / 155) =
        // 164.
        if (i >= 255 - j) return 255;
        return i + VQGlobal::divideTable[Mul(j, i) * 256 + (255 - j)];
    case 3:
        if (j < 128) {
            // w reaches 128 at j = 0 and at j = 255, so those columns give exactly 0 and 255.
            const int w = (127 - j) + ((127 - j) >> 6);
            // Flooring matters for negative products: i = 200, j = 64 gives floor(-9450 / 128) =
            // -74 and a result of 126, where truncation would give 127.
            return i + FloorDiv((Mul(i, j) - i) * w, 128);
        } else {
            const int w = (j - 128) + ((j - 128) >> 6);
            return i + FloorDiv((Screen(i, j) - i) * w, 128);
        }
    default: {
        // c is 1/255, so the exponent runs from 1.5 at j = 0 down to 0.5 at j = 255.
        const double c = 0.00392156862745098;
        const double v = 255.0 * std::pow(i * c, 1.5 - j * c);
        return static_cast<int>(v);
    }
    }
}

std::uint8_t* BuildBlendTable(int slot) {
    // The power entries come from std::pow, which follows the rounding mode:
    // a table is the same whatever mode its first user runs under.
    struct NearestRounding {
        int saved = std::fegetround();
        NearestRounding() { std::fesetround(FE_TONEAREST); }
        ~NearestRounding() { std::fesetround(saved); }
    } nearest;
    // The caller either publishes this buffer in gBlendTables or deletes it.
    auto* table = new std::uint8_t[65536];
    for (int i = 0; i < 256; ++i) {
        for (int j = 0; j < 256; ++j) {
            table[i * 256 + j] = static_cast<std::uint8_t>(BlendEntry(slot, i, j) & 0xFF);
        }
    }
    return table;
}

// The noise tables come from the runtime generator of the start-up thread
// in its initial state, so both are the same on every run; later draws on
// that thread continue after these.
struct StaticConstruction {
    StaticConstruction() {
        // The two tables draw 1024 and then 1023 values in that order, each scaled by 1023 /
        // 32767.
        VQGlobal::noiseCursor[0] = VQGlobal::noiseCursor[1] = 0;
        for (auto& v : VQGlobal::noiseTable1) v = static_cast<std::int16_t>(MsRand() * 1023 / 32767);
        for (auto& v : VQGlobal::noiseTable2) v = static_cast<std::int16_t>(MsRand() * 1023 / 32767);
    }
    ~StaticConstruction() {
        // Frees every blend table that was built; exchange leaves each slot null.
        for (auto& slot : gBlendTables) delete[] slot.exchange(nullptr);
    }
} gStaticConstruction;

}  // namespace

constinit const std::array<std::uint16_t, 32768> VQGlobal::reciprocalTable = MakeReciprocalTable();
constinit const std::array<std::uint8_t, 65536> VQGlobal::multiplyTable = MakeMultiplyTable();
constinit const std::array<std::uint8_t, 65536> VQGlobal::divideTable = MakeDivideTable();
constinit const std::array<std::uint8_t, 256 * 8> VQGlobal::expandBits8Table =
    MakeExpandBitsTable<std::uint8_t, 0xFF>();
constinit const std::array<std::uint16_t, 256 * 8> VQGlobal::expandBits16Table =
    MakeExpandBitsTable<std::uint16_t, 0xFFFF>();

std::int16_t VQGlobal::noiseTable1[1024];
std::int16_t VQGlobal::noiseTable2[1023];
std::int32_t VQGlobal::noiseCursor[2];
std::int32_t VQGlobal::compressionThreshold = 85;
std::int32_t VQGlobal::mmxFlag[2] = {0, 0};
std::int32_t VQGlobal::sseFlag[2] = {0, 0};
VQGlobal::Env* VQGlobal::host_ = nullptr;

// ---- Start-up -----------------------------------------------------------

void VQGlobal::Init(Env* host, std::uint32_t flags) {
    // The host is installed first so the ErrorBox below already goes through it.
    host_ = host;
    if (flags & kInitReserves) {
        if (!AcquireReserves()) {
            // Running on without the reserves would leave no warning stage
            // before the hard failure; say why the program stops.
            ErrorBox(Texts::MemoryCritical);
            std::exit(EXIT_FAILURE);
        }
    }
    if (flags & kInitColorTables) LoadColorTables();
    if (flags & kInitMMX) {
        // MMX needs one feature bit; SSE below needs two feature bits and HasSSE as well, and only
        // then changes the SSE control register.
        if (ReadProcessorFeatures() & (1u << 23)) mmxFlag[0] = mmxFlag[1] = 1;
    }
    if (flags & kInitSSE) {
        const std::uint32_t features = ReadProcessorFeatures();
        if ((features & (1u << 9)) && HasSSE() && (features & (1u << 25))) {
            sseFlag[0] = sseFlag[1] = 1;
            SetSseControl();
        }
    }
}

VQGlobal::Env* VQGlobal::GetHost() { return host_; }

const VQGlobal& VQGlobal::Instance() {
    // Constructed on the first call; later calls return the same object.
    static const VQGlobal instance;
    return instance;
}

// ---- Tables -------------------------------------------------------------

void VQGlobal::GetExpandBits8(std::uint8_t v, std::uint8_t* out) {
    std::memcpy(out, &expandBits8Table[v * 8], 8 * sizeof(std::uint8_t));
}

void VQGlobal::GetExpandBits16(std::uint8_t v, std::uint16_t* out) {
    std::memcpy(out, &expandBits16Table[v * 8], 8 * sizeof(std::uint16_t));
}

const std::uint8_t* VQGlobal::GetBlendTable(int slot) {
    if (slot < 0 || slot >= kBlendTableCount) return nullptr;
    std::uint8_t* table = gBlendTables[slot].load();
    if (table) return table;
    std::uint8_t* built = BuildBlendTable(slot);
    // Another thread may have built the same table meanwhile; keep one.
    if (gBlendTables[slot].compare_exchange_strong(table, built)) return built;
    delete[] built;
    return table;
}

int VQGlobal::DrawNoise() {
    const int v = noiseTable1[noiseCursor[0]] ^ noiseTable2[noiseCursor[1]];
    // The lengths 1024 and 1023 share no factor, so the cursor pair repeats only after 1024 * 1023
    // draws.
    if (++noiseCursor[0] >= 1024) noiseCursor[0] = 0;
    if (++noiseCursor[1] >= 1023) noiseCursor[1] = 0;
    return v;
}

// ---- Colour-management path ---------------------------------------------

const char* VQGlobal::GetCmmPath() { return gCmmPath.data(); }

bool VQGlobal::SetCmmPath(const char* path) {
    if (!path) return false;
    const std::size_t n = std::strlen(path);
    // A path of 255 bytes still fits with its terminator; a longer one leaves the old path in
    // place.
    if (n >= kCmmPathSize) return false;
    std::memcpy(gCmmPath.data(), path, n + 1);
    return true;
}

// ---- Processor flags ----------------------------------------------------

bool VQGlobal::IsMMX(bool dflt) { return mmxFlag[0] ? true : dflt; }
bool VQGlobal::UseMMX() { return mmxFlag[0] != 0; }
bool VQGlobal::UseSSE() { return sseFlag[0] != 0; }

void VQGlobal::SetProcessorFlags(bool mmx, bool sse) {
    // Both words of each pair are written together, as the header requires.
    mmxFlag[0] = mmxFlag[1] = mmx ? 1 : 0;
    sseFlag[0] = sseFlag[1] = sse ? 1 : 0;
}

}  // namespace VQ
