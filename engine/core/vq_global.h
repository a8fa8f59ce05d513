#pragma once
// The engine's global object: arithmetic tables read directly by pixel code,
// processor flags, the colour-management path, the program-wide allocator
// with its emergency reserves, and the forwarders to the installed host.

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/core/err.h"

namespace VQ {

class FBitmap;
class CMMData;
template <class T> class AlignedBuffer;
template <class T> class TmpPolyPolygon;
namespace FStroke {
class Basis;
}
struct TextMetrics;

// An opaque platform window handle, used to own the clipboard.
using WindowHandle = void*;

class VQGlobal {
public:
    class Env;  // the host-service interface, engine/core/host_service.h

    // ---- Start-up -------------------------------------------------------

    static constexpr std::uint32_t kInitMMX = 0x0001;
    static constexpr std::uint32_t kInitSSE = 0x0004;
    static constexpr std::uint32_t kInitReserves = 0x1000;
    static constexpr std::uint32_t kInitColorTables = 0x2000;
    static constexpr std::uint32_t kInitAll = 0xFFFFFFFFu;

    // Installs the host (may be null) and applies the start flags. When the
    // reserves cannot be obtained the user is told and the process ends
    // with a non-zero exit code.
    static void Init(Env* host, std::uint32_t flags);
    static Env* GetHost();

    // The one global object, handed to the host's LoadCMM.
    static const VQGlobal& Instance();

    // Loads the colour-management data and builds the colour tables.
    static void LoadColorTables();

    // ---- Allocation -----------------------------------------------------

    // Allocation with the full escalation (host release, reserves, warnings);
    // never returns null, throws ErrNoMemory.
    static void* Alloc(std::size_t n);
    static void* Realloc(void* p, std::size_t n);
    // Same escalation for over-aligned operator new; Free releases it.
    static void* AllocAligned(std::size_t n, std::size_t alignment);
    // Host release step only, no reserves; throws ErrNoMemory.
    static void* AllocWork(std::size_t n);
    static void* ReallocWork(void* p, std::size_t n);
    static void* AllocBuffer(std::size_t n);
    static void* MallocNoThrow(std::size_t n);
    static void Free(void* p);

    static constexpr int kReserveCount = 3;
    static constexpr std::size_t kReserveSizes[kReserveCount] = {3000000, 2000000, 1000000};
    // The next reserve to give up (0..3); only grows after start-up.
    static int GetReserveIndex();
    static bool HoldsReserve(int i);

    // The standard heap behind the allocator. Tests replace it to drive the
    // escalation; blocks must be releasable by std::free.
    struct HeapFunctions {
        void* (*malloc)(std::size_t n);
        void* (*realloc)(void* p, std::size_t n);
        void* (*alignedAlloc)(std::size_t alignment, std::size_t n);
    };
    static HeapFunctions SetHeapFunctions(const HeapFunctions& heap);
    static HeapFunctions DefaultHeapFunctions();
    // Frees the reserves, rewinds the reserve index and removes the host.
    static void ResetAllocatorForTesting();

    [[noreturn]] static void Throw(int code);

    // ---- Tables ---------------------------------------------------------

    // Entry d - 0x8000 for divisors 0x8000..0xFFFF: the low 16 bits of
    // floor(0xFFFF0000 / d); the quotient's leading 1 is implied.
    static const std::array<std::uint16_t, 32768> reciprocalTable;
    // [a * 256 + b]: floor(a * b / 255).
    static const std::array<std::uint8_t, 65536> multiplyTable;
    // [a * 256 + b]: floor(a * 255 / b) when a < b, else 255.
    static const std::array<std::uint8_t, 65536> divideTable;
    // [v * 8 + k]: bit 7 - k of v widened to 0xFF / 0xFFFF.
    static const std::array<std::uint8_t, 256 * 8> expandBits8Table;
    static const std::array<std::uint16_t, 256 * 8> expandBits16Table;

    static void GetExpandBits8(std::uint8_t v, std::uint8_t* out);
    static void GetExpandBits16(std::uint8_t v, std::uint16_t* out);

    static constexpr int kBlendTableCount = 5;
    // The 65,536-byte blend table of slot 0..4, built on the first request;
    // null for any other slot.
    static const std::uint8_t* GetBlendTable(int slot);

    static std::int16_t noiseTable1[1024];
    static std::int16_t noiseTable2[1023];
    static std::int32_t noiseCursor[2];
    // XOR of the two noise tables at their cursors (0..1023); advances both.
    static int DrawNoise();

    // Percentage a packed tile must stay under to be kept packed.
    static std::int32_t compressionThreshold;

    // ---- Colour-management path -----------------------------------------

    static constexpr std::size_t kCmmPathSize = 256;
    static const char* GetCmmPath();
    // False, and the path unchanged, when the path does not fit.
    static bool SetCmmPath(const char* path);

    // ---- Processor flags ------------------------------------------------

    // Both words of a pair are always set together; kernels read the first.
    static std::int32_t mmxFlag[2];
    static std::int32_t sseFlag[2];

    static bool IsMMX(bool dflt);
    static bool UseMMX();
    static bool UseSSE();
    // Lets tests and start-up choose the kernel forms.
    static void SetProcessorFlags(bool mmx, bool sse);

    // ---- Host forwarders (fixed answers while no host is installed) ------

    static int InfoBox(const char* text);
    static void ErrorBox(const char* text);
    static std::uint32_t GetTickCount();
    static bool IsCapsLock();
    static int TranslateKey(int key);
    static bool IsClipboardDIB();
    static FBitmap* PasteBitmap(WindowHandle window, bool force);
    static void CopyBitmap(FBitmap* layer, WindowHandle window, bool withOwnFormat);
    static void RenderBitmapFormat(FBitmap* layer, std::uint32_t format);
    static bool GetClipboardDIBSize(WindowHandle window, std::int32_t* width,
                                    std::int32_t* height, std::int32_t* resolution);
    static void CopyStroke(FStroke::Basis* layer, WindowHandle window, bool delayed);
    static FStroke::Basis* PasteStroke(WindowHandle window, bool force);
    static void RenderStrokeFormat(FStroke::Basis* layer, std::uint32_t format);
    static bool IsClipboardStroke();
    static void SetClipboardText(const char* text);
    static char* GetClipboardText(WindowHandle window);
    static bool IsClipboardText();
    static bool IsOwnClipboard();
    static bool IsJapaneseFont(const char* face);
    // A step of 0 becomes 3; returns the step used.
    static int SelectFont(const char* face, std::int32_t height, bool italic,
                          std::int32_t step, bool bold);
    static bool GetGlyphBitmap(std::uint32_t code, AlignedBuffer<char>* buffer,
                               std::int32_t* width, std::int32_t* stride,
                               std::int32_t* height, std::int32_t* originX,
                               std::int32_t* originY, std::int32_t* advance);
    static void GetGlyphOutline(std::uint32_t code, TmpPolyPolygon<float>* contours,
                                float* advance, bool bezier);
    static void GetTextExtent(std::int32_t* width, std::int32_t* height, const char* text);
    static bool GetTextMetrics(TextMetrics* metrics);

private:
    static Env* host_;
    // All three reserves or none; a second call replaces the held ones.
    static bool AcquireReserves();
    static void ReleaseReserves();
};

// Processor feature word: EDX of identification leaf 1, 0 where there is none.
std::uint32_t ReadProcessorFeatures();
// True when the processor executes SSE instructions.
bool HasSSE();
// ORs 0x9FBF into the SSE control register: flush to zero, all exceptions
// masked, the exception flags set; the rounding mode stays.
void SetSseControl();

}  // namespace VQ
