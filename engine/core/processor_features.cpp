#include "engine/core/vq_global.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace VQ {

std::uint32_t ReadProcessorFeatures() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return edx;
#endif
    return 0;
}

bool HasSSE() {
    // SSE is part of the x86-64 base instruction set; elsewhere the packed
    // kernels are not available at all.
#if defined(__x86_64__) || defined(__SSE__)
    return true;
#else
    return false;
#endif
}

}  // namespace VQ
