#pragma once
// The engine's global object: allocator, error raising and processor flags.
// (Skeleton of the interface; the full object is built out in this file.)

#include <cstddef>
#include <cstdint>

#include "engine/core/err.h"

namespace VQ {

class VQGlobal {
public:
    // Allocation with the full escalation (host release, reserves, warnings);
    // never returns null, throws ErrNoMemory.
    static void* Alloc(std::size_t n);
    static void* Realloc(void* p, std::size_t n);
    // Host release step only, no reserves; throws ErrNoMemory.
    static void* AllocWork(std::size_t n);
    static void* ReallocWork(void* p, std::size_t n);
    static void* AllocBuffer(std::size_t n);
    static void* MallocNoThrow(std::size_t n);
    static void Free(void* p);

    [[noreturn]] static void Throw(int code);

    // Processor flags that select the packed kernels.
    static bool IsMMX(bool dflt);
    static bool UseMMX();
    static bool UseSSE();
    // Lets tests and start-up choose the kernel forms.
    static void SetProcessorFlags(bool mmx, bool sse);
};

}  // namespace VQ
