/*
 * On x86, ORs a fixed mask into MXCSR; elsewhere does nothing.
 */
#include "engine/core/vq_global.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace VQ {

void SetSseControl() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_setcsr(_mm_getcsr() | 0x9FBFu);
#endif
}

}  // namespace VQ
