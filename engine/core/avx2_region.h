#pragma once
// Functions defined between VQ_AVX2_REGION_BEGIN and VQ_AVX2_REGION_END are
// compiled for AVX2, so they may run only where the processor has it (the
// callers check the processor flags). Vectors passed by value to lambdas that
// all inline need no warning about their calling convention.

#if defined(__clang__)
#define VQ_AVX2_REGION_BEGIN _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define VQ_AVX2_REGION_END _Pragma("clang attribute pop")
#else
#define VQ_AVX2_REGION_BEGIN                                                                      \
    _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")") _Pragma("GCC diagnostic push") \
        _Pragma("GCC diagnostic ignored \"-Wpsabi\"")
#define VQ_AVX2_REGION_END _Pragma("GCC diagnostic pop") _Pragma("GCC pop_options")
#endif
