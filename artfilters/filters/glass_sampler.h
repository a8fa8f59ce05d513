#pragma once
// The glass's reads: the engine's 14-bit bilinear sample of a copy of the
// source, a row of points at a time. The copy keeps a pixel's samples side
// by side (alpha, then the channels, up to a multiple of four) so that one
// pixel's every sample comes from one place. A packed SSE2 form stands
// beside the plain one; both give the same bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "engine/core/color_values.h"

namespace glass_sampler {

// The copy's memory (throws std::bad_alloc); from 8 MB on it is asked for
// in huge pages of kHugePage bytes, aligned to them.
inline constexpr std::size_t kHugePage = std::size_t{2} << 20;
inline constexpr std::size_t kHugeFrom = 4 * kHugePage;
void* AllocateSamples(std::size_t bytes);
void FreeSamples(void* p, std::size_t bytes) noexcept;

// A large copy is too big for the heap to keep (it is mapped afresh and its
// pages faulted in on every run, at a cost that varies with the system's
// state), so the largest one given back, up to kKeptCopyBytes, is kept for
// the next run that fits in it; one run at a time uses it.
inline constexpr std::size_t kKeptCopyBytes = std::size_t{64} << 20;
// The size of the copy kept now (0: none).
std::size_t KeptCopyBytes();

// Samples of one pixel: the alpha and at most kMax channels.
inline constexpr int kMaxPlanes = VQ::ChannelValues::kMax + 1;

// Leaves new samples unset: the copy is written whole before it is read.
// A large copy asks for huge pages, which its random reads like.
template <class T>
struct UnsetAllocator {
    using value_type = T;
    UnsetAllocator() = default;
    template <class U>
    UnsetAllocator(const UnsetAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(AllocateSamples(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { FreeSamples(p, n * sizeof(T)); }
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... a) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
    template <class U>
    bool operator==(const UnsetAllocator<U>&) const noexcept {
        return true;
    }
};

struct Source {
    std::vector<std::uint16_t, UnsetAllocator<std::uint16_t>> samples;  // lanes per pixel, rows pitch apart
    int lanes = 4;                       // planes rounded up to 4
    std::size_t pitch = 0;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // the area read (inclusive corners)

    // The source sample for plane p (0 the alpha) at (x, y) of the area.
    std::uint16_t& At(int x, int y, int p) {
        return samples[static_cast<std::size_t>(y - y1) * pitch + static_cast<std::size_t>(x - x1) * lanes + p];
    }
};

// Sized for `planes` planes over the area (x1, y1)-(x2, y2), zeroed unless
// told otherwise (then every row is to be interleaved before any read).
void ShapeSource(Source& source, int planes, int x1, int y1, int x2, int y2, bool zeroed = true);

// Columns x .. x + width - 1 of row y of the copy from the planes' rows
// (plane p's at rows[p]); the lanes past the planes become 0. The packed
// form where the processor has it, and each form.
void InterleaveRow(Source& source, int planes, const std::uint16_t* const* rows, int x, int width, int y);
void InterleaveRowPlain(Source& source, int planes, const std::uint16_t* const* rows, int x, int width, int y);
void InterleaveRowSse2(Source& source, int planes, const std::uint16_t* const* rows, int x, int width, int y);

// What a run of samples carries on: a point whose four source alphas are
// all 0 takes alpha 0 and the channels of the last point sampled before it.
struct Carry {
    bool sampled = false;
    std::size_t leading = 0;  // points before the first sampled one
    std::uint16_t values[VQ::ChannelValues::kMax] = {};
};

// Samples count points (px[i], py[i]: area coordinates, already held to
// the area) into out[p][i] for planes p (0 the alpha); `index` counts the
// points across calls for carry.leading.
void SampleRow(const Source& source, int planes, const float* px, const float* py, int count,
               std::uint16_t* const* out, std::size_t index, Carry& carry);
// The same, one form each (the test holds them equal); SampleRow takes the
// packed one where the processor has it.
void SampleRowPlain(const Source& source, int planes, const float* px, const float* py, int count,
                    std::uint16_t* const* out, std::size_t index, Carry& carry);
void SampleRowSse2(const Source& source, int planes, const float* px, const float* py, int count,
                   std::uint16_t* const* out, std::size_t index, Carry& carry);

}  // namespace glass_sampler
