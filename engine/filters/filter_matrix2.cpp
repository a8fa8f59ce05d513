// Variable-kernel convolution on a sampling grid with incremental window
// sums, and the Gaussian defocus.

#include "engine/filters/filter_matrix2.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/core/vq_global.h"
#include "engine/filters/band_filter_texts.h"

namespace VQ {

namespace {

// The Gaussian's reach is capped here: 2049 x 2049 taps.
constexpr int kGaussianMaxReach = 1024;

// Groups a kernel of kr rows and kc columns whose tap (0, 0) lies rowShift
// rows and columnShift columns up and left of the output sample.
void Matrix2GroupKernel(const std::vector<std::int32_t>& taps, int kr, int kc, int rowShift, int columnShift, int stride,
                 bool packed, PreparedKernel& out, bool& packedFits) {
    // Taps are grouped by coefficient value, so each distinct value is multiplied once per output
    // sample: a 3 x 3 box of ones becomes one group of nine offsets. Offsets are linear sample
    // positions in a band of the given stride, relative to the output sample.
    out = PreparedKernel();
    std::unordered_map<std::int32_t, std::size_t> index;
    for (int r = 0; r < kr; ++r) {
        for (int c = 0; c < kc; ++c) {
            const std::int32_t v = taps[static_cast<std::size_t>(r) * kc + c];
            if (v == 0) continue;
            out.sum += v;
            out.absoluteSum += std::abs(v);
            auto found = index.find(v);
            if (found == index.end()) {
                found = index.emplace(v, out.groups.size()).first;
                out.groups.push_back({v, {}});
            }
            out.groups[found->second].offsets.push_back((r - rowShift) * stride + (c - columnShift));
            ++out.taps;
        }
    }
    // Only the packed form needs the four-tap entries; otherwise out.packed stays empty.
    if (!packed) return;
    // Count the entries first, so the form is sized to fit.
    std::size_t count = 0;
    // This count must step exactly as the fill loop below does. A nonzero tap opens an entry that
    // also covers the next three taps, whether they are zero or not.
    for (int r = 0; r < kr; ++r)
        for (int c = 0; c < kc;) {
            if (taps[static_cast<std::size_t>(r) * kc + c] == 0) {
                ++c;
            } else {
                ++count;
                c += 4;
            }
        }
    out.packed.reserve(count + 1);
    for (int r = 0; r < kr; ++r) {
        for (int c = 0; c < kc;) {
            const std::int32_t v = taps[static_cast<std::size_t>(r) * kc + c];
            if (v == 0) {
                ++c;
                continue;
            }
            PreparedKernel::PackedEntry e;
            // Twice the sample offset, as samples are 16-bit; the readers halve it back.
            e.byteOffset = 2 * ((r - rowShift) * stride + (c - columnShift));
            for (int i = 0; i < 4; ++i) {
                // Taps past the row's end get coefficient 0, so they add nothing to the sums.
                // packedFits is only ever cleared, never set, so the caller's true survives only
                // if every coefficient fits 16 bits.
                const std::int32_t w = c + i < kc ? taps[static_cast<std::size_t>(r) * kc + c + i] : 0;
                if (w < INT16_MIN || w > INT16_MAX) packedFits = false;
                e.coefficient[i] = static_cast<std::int16_t>(w);
            }
            out.packed.push_back(e);
            c += 4;
        }
    }
    // entries counts the four-tap entries, not the end marker pushed next.
    out.entries = static_cast<std::int32_t>(out.packed.size());
    PreparedKernel::PackedEntry end;
    end.byteOffset = PreparedKernel::kPackedEnd;
    out.packed.push_back(end);
}

// A sample i + 1 steps from P toward Q, n steps apart.
void Matrix2Interpolate(std::uint16_t* const* channels, std::uint16_t* alpha, std::ptrdiff_t target, std::ptrdiff_t p,
                 std::ptrdiff_t q, int channelCount, int i, int n) {
    // Weights run from P to Q. With n = 2, i = 0 gives 2/3 P + 1/3 Q and i = 1 gives 1/3 P + 2/3
    // Q; only ends with nonzero alpha lend colour.
    const std::uint32_t aP = alpha[p], aQ = alpha[q];
    const std::uint32_t wP = static_cast<std::uint32_t>(n - i), wQ = static_cast<std::uint32_t>(i + 1);
    const std::uint32_t d = static_cast<std::uint32_t>(n + 1);
    if (aP != 0 && aQ != 0) {
        alpha[target] = static_cast<std::uint16_t>((wQ * aQ + wP * aP) / d);
        for (int k = 0; k < channelCount; ++k)
            channels[k][target] = static_cast<std::uint16_t>((wQ * channels[k][q] + wP * channels[k][p]) / d);
    } else if (aP != 0) {
        alpha[target] = static_cast<std::uint16_t>(wP * aP / d);
        for (int k = 0; k < channelCount; ++k) channels[k][target] = channels[k][p];
    } else if (aQ != 0) {
        alpha[target] = static_cast<std::uint16_t>(wQ * aQ / d);
        for (int k = 0; k < channelCount; ++k) channels[k][target] = channels[k][q];
    } else {
        // With both ends transparent, only alpha is written and the channels keep what they held.
        alpha[target] = 0;
    }
}

// Clamps to the sample range: -5 becomes 0 and 70000 becomes 65535.
std::uint16_t Matrix2Clamp(std::int64_t v) { return static_cast<std::uint16_t>(std::clamp<std::int64_t>(v, 0, 0xFFFF)); }

}  // namespace

void AccumulateScalar(const PreparedKernel& k, const std::uint16_t* mask, const std::uint16_t* alpha,
                      const std::uint16_t* const* channels, int channelCount, KernelSums& out) {
    // The pointers point at the output sample and the offsets reach around it. channelCount must
    // be at most 4, the size of the totals.
    for (const PreparedKernel::Group& g : k.groups) {
        std::int64_t selected = 0, visible = 0, alphaTotal = 0;
        std::int64_t channelTotal[4] = {0, 0, 0, 0};
        for (const std::int32_t o : g.offsets) {
            // Unselected samples add nothing. Selected but transparent ones still add to W1 and to
            // the alpha sum (with 0), but not to W2 or the channels.
            if (mask[o] == 0) continue;
            ++selected;
            alphaTotal += alpha[o];
            if (alpha[o] == 0) continue;
            ++visible;
            for (int c = 0; c < channelCount; ++c) channelTotal[c] += channels[c][o];
        }
        out.w1 += g.coefficient * selected;
        out.w2 += g.coefficient * visible;
        out.a += g.coefficient * alphaTotal;
        for (int c = 0; c < channelCount; ++c) out.s[c] += g.coefficient * channelTotal[c];
    }
}

void AccumulatePackedPortable(const PreparedKernel& k, const std::uint16_t* mask, const std::uint16_t* alpha,
                              const std::uint16_t* const* channels, int channelCount, KernelSums& out) {
    // The sums are gathered apart and added into out at the end, so out may already hold sums;
    // CellSums relies on this when it starts from a cached column.
    KernelSums sums;
    for (const PreparedKernel::PackedEntry& e : k.packed) {
        if (e.byteOffset == PreparedKernel::kPackedEnd) break;
        const std::ptrdiff_t base = e.byteOffset / 2;
        // Two taps at a time, as a 16 x 16 multiply-add pairs them.
        for (int pair = 0; pair < 4; pair += 2) {
            std::int32_t w1 = 0, w2 = 0, a = 0, s[4] = {0, 0, 0, 0};
            for (int i = pair; i < pair + 2; ++i) {
                const std::int32_t c = e.coefficient[i];
                const bool selected = mask[base + i] != 0;
                const bool visible = selected && alpha[base + i] != 0;
                w1 += selected ? c : 0;
                w2 += visible ? c : 0;
                // Halving each sample keeps it within 15 bits, so its product with a 16-bit
                // coefficient, and the sum of two such products, fits 32 bits. The low bit is
                // lost: 0xFFFF counts as 32767 and comes back doubled as 65534. W1 and W2 are sums
                // of weights and are not halved.
                a += c * (selected ? alpha[base + i] >> 1 : 0);
                for (int ch = 0; ch < channelCount; ++ch) s[ch] += c * (visible ? channels[ch][base + i] >> 1 : 0);
            }
            sums.w1 += w1;
            sums.w2 += w2;
            sums.a += a;
            for (int ch = 0; ch < channelCount; ++ch) sums.s[ch] += s[ch];
        }
    }
    // Undoes the halving; only the sample-weighted sums are doubled.
    sums.a *= 2;
    for (int ch = 0; ch < channelCount; ++ch) sums.s[ch] *= 2;
    out += sums;
}

// Negative steps become 0, which makes every pixel a grid sample.
FilterMatrix2::FilterMatrix2(std::int32_t sx, std::int32_t sy) : stepX(std::max(sx, 0)), stepY(std::max(sy, 0)) {}

void FilterMatrix2::Execute(Pinsel* engine, const Array<FBitmap*>& maskList, const TmpRect<int>* clip,
                            const TmpPoint<int>* offset) {
    // Without this reset, the first row of a new run could reuse column sums or interpolate from
    // rows of the previous run.
    rowCacheValid = 0;
    firstRow = 1;
    // The per-column uniform flags are requested only when the MMX flag is set.
    wantsUniformInfo = VQGlobal::UseMMX() ? 1 : 0;
    FilterMatrix::Execute(engine, maskList, clip, offset);
}

void FilterMatrix2::GetMargins(std::int32_t* t, std::int32_t* b, std::int32_t* l, std::int32_t* r,
                               std::int32_t* rowStep, std::int32_t* kind) {
    // Grown by t rows and s columns, because kx and kxy read s columns left and t rows up of the
    // plain kernel, and InterpolateBetween writes up to t rows above the current row.
    FilterMatrix::GetMargins(t, b, l, r, rowStep, kind);
    *t += stepY + 1;
    *l += stepX + 1;
}

// Reports the grid spacing s = stepX + 1 and t = stepY + 1, with an extra flag of 1 on each axis
// that has a step.
void FilterMatrix2::GetGranularity(std::int32_t* sx, std::int32_t* sy, std::int32_t* ex, std::int32_t* ey) {
    // A run record, when present, overrides the steps, expansion mode and sharpen. The steps are
    // clamped to 0..1024, and the kernels are marked stale because the difference kernels depend
    // on the steps.
    if (runRecord) {
        stepX = std::clamp(runRecord->kernelStepX, 0, 1024);
        stepY = std::clamp(runRecord->kernelStepY, 0, 1024);
        expansionMode = runRecord->expansionMode;
        sharpen = runRecord->sharpen;
        kernelsStale = 1;
    }
    *sx = stepX + 1;
    *sy = stepY + 1;
    *ex = stepX > 0 ? 1 : 0;
    *ey = stepY > 0 ? 1 : 0;
}

void FilterMatrix2::SetKernelAndInvalidate(std::int32_t t, std::int32_t b, std::int32_t l, std::int32_t r,
                                           std::int32_t kind, const std::int16_t* w, std::int32_t mode,
                                           std::int32_t d) {
    // Any new kernel invalidates k0, kx and kxy; PrepareKernels rebuilds them on the next band.
    SetKernel(t, b, l, r, kind, w, mode, d);
    kernelsStale = 1;
}

FilterMatrix2::Form FilterMatrix2::ActiveForm() const {
    // An explicit form wins over the engine flags, though PrepareKernels may still drop to scalar.
    if (form != kAuto) return form;
    if (!VQGlobal::UseMMX()) return kScalar;
    return VQGlobal::UseSSE() ? kPackedSse2 : kPackedPortable;
}

std::vector<std::int32_t> FilterMatrix2::ThinnedKernel() const {
    std::vector<std::int32_t> k(weights.begin(), weights.end());
    const int s = stepX + 1, t = stepY + 1;
    // Mode 2 returns the weights unchanged. Mode 1 keeps only taps on grid rows and columns (r a
    // multiple of t, c of s) and zeroes the rest. Any other mode repeats each grid tap over its s
    // x t block: with s = 2, a row a b c d becomes a a c c.
    if (expansionMode == 2 || k.empty()) return k;
    const bool zeros = expansionMode == 1;
    for (int r = 0; r < rows; r += t) {
        std::int32_t* row = &k[static_cast<std::size_t>(r) * columns];
        for (int c = 0; c < columns; ++c)
            if (c % s != 0) row[c] = zeros ? 0 : row[c - c % s];
        // The rows under a grid row copy the already thinned grid row, or become zero in mode 1.
        for (int rr = r + 1; rr < std::min(r + t, rows); ++rr) {
            std::int32_t* other = &k[static_cast<std::size_t>(rr) * columns];
            for (int c = 0; c < columns; ++c) other[c] = zeros ? 0 : row[c];
        }
    }
    return k;
}

void FilterMatrix2::PrepareKernels(int bandStride) {
    const Form wanted = ActiveForm();
    // Rebuilt only when the kernel or steps changed, when the band stride changed (offsets are
    // linear in it), or when the wanted form moved between packed and scalar.
    if (!kernelsStale && bandStride == preparedStride && packedReady_ == (wanted != kScalar)) return;
    const int s = stepX + 1, t = stepY + 1;
    const int kr = rows, kc = columns;
    const std::vector<std::int32_t> thinned = ThinnedKernel();
    // shiftX is K shifted s columns right, minus K. Applied with its tap (0, 0) s further left, it
    // gives the window sum at a column minus the window sum s columns to the left.
    std::vector<std::int32_t> shiftX(static_cast<std::size_t>(kr) * (kc + s), 0);
    for (int r = 0; r < kr; ++r)
        for (int c = 0; c < kc; ++c) {
            const std::int32_t v = thinned[static_cast<std::size_t>(r) * kc + c];
            shiftX[static_cast<std::size_t>(r) * (kc + s) + c + s] += v;
            shiftX[static_cast<std::size_t>(r) * (kc + s) + c] -= v;
        }
    // shiftXY does the same down t rows on shiftX: kx at this grid row minus kx t rows up. The
    // differences can double coefficients in kx and quadruple them in kxy; taps of 20000 and
    // -20000 s apart give 40000, so a kernel that fits 16 bits may not fit here.
    std::vector<std::int32_t> shiftXY(static_cast<std::size_t>(kr + t) * (kc + s), 0);
    for (int r = 0; r < kr; ++r)
        for (int c = 0; c < kc + s; ++c) {
            const std::int32_t v = shiftX[static_cast<std::size_t>(r) * (kc + s) + c];
            shiftXY[static_cast<std::size_t>(r + t) * (kc + s) + c] += v;
            shiftXY[static_cast<std::size_t>(r) * (kc + s) + c] -= v;
        }
    const bool packed = wanted != kScalar;
    // fits is shared by all three kernels, so one out-of-range coefficient in any of them puts all
    // three in scalar form together.
    bool fits = true;
    Matrix2GroupKernel(thinned, kr, kc, top, left, bandStride, packed, k0, fits);
    Matrix2GroupKernel(shiftX, kr, kc + s, top, left + s, bandStride, packed, kx, fits);
    Matrix2GroupKernel(shiftXY, kr + t, kc + s, top + t, left + s, bandStride, packed, kxy, fits);
    // Coefficients that a 16-bit multiply-add cannot hold fall back to the
    // scalar form.
    packedReady_ = packed && fits;
    preparedForm_ = packedReady_ ? wanted : kScalar;
    preparedStride = bandStride;
    kernelsStale = 0;
}

void FilterMatrix2::Sums(const PreparedKernel& k, bool, const std::uint16_t* mask, const std::uint16_t* alpha,
                         const std::uint16_t* const* channels, int channelCount, KernelSums& out) const {
    // The bool parameter is unused; the form comes from preparedForm_, which PrepareKernels set
    // along with the packed entries.
    switch (preparedForm_) {
    case kPackedSse2:
        // AccumulatePackedSse2 returns false where SSE2 is not built, and the portable packed code
        // then runs.
        if (AccumulatePackedSse2(k, mask, alpha, channels, channelCount, out)) return;
        [[fallthrough]];
    case kPackedPortable:
        AccumulatePackedPortable(k, mask, alpha, channels, channelCount, out);
        return;
    default:
        AccumulateScalar(k, mask, alpha, channels, channelCount, out);
        return;
    }
}

bool FilterMatrix2::StartRowCache(int bandStride, int x, int y, int t) {
    bool incremental = false;
    // A missing cache or a new stride reallocates one slot per sample of the stride and clears
    // every flag.
    if (!rowCacheValid || cachedStride != bandStride) {
        columnValid.assign(static_cast<std::size_t>(bandStride), 0);
        columnCache.assign(static_cast<std::size_t>(bandStride), KernelSums());
        cachedStride = bandStride;
        rowCacheValid = 1;
    } else {
        // Incremental only if the previous grid row was exactly t rows up with the same x. Any
        // skipped or shifted row restarts every cell afresh.
        incremental = cachedRowY == y - t && cachedRowX == x;
    }
    cachedRowX = x;
    cachedRowY = y;
    return incremental;
}

void FilterMatrix2::CellSums(int col, bool fresh, bool packed, const std::uint16_t* mask, const std::uint16_t* inAlpha,
                             const std::uint16_t* const* at, int channelCount, const std::uint8_t* uniformInfo,
                             KernelSums& running) {
    // A fresh cell sums k0 directly and clears the column's flag, so the next grid row applies kx
    // there rather than moving a cached sum.
    if (fresh) {
        running = KernelSums();
        bool shortcut = false;
        // The shortcut needs the sample fully selected and opaque, with the uniform bytes u[0],
        // u[1] and one per channel set (channelCount + 2 bytes per column).
        if (uniformInfo && mask[col] == 0xFFFF && inAlpha[col] == 0xFFFF) {
            const std::uint8_t* u = uniformInfo + static_cast<std::ptrdiff_t>(col) * (channelCount + 2);
            shortcut = u[0] && u[1];
            for (int c = 0; c < channelCount && shortcut; ++c) shortcut = u[2 + c] != 0;
        }
        if (shortcut) {
            // Full and uniform around the pixel: the sums without the taps.
            const auto value = [&](std::uint16_t v) { return packed ? std::int64_t{v >> 1} * 2 : std::int64_t{v}; };
            // With every tap on the same selected, opaque value v, each sum is v times k0.sum. The
            // packed sums see v halved and doubled, so value(0xFFFF) is 65534 there, as the taps
            // would give.
            running.w1 = running.w2 = k0.sum;
            running.a = value(0xFFFF) * k0.sum;
            for (int c = 0; c < channelCount; ++c) running.s[c] = value(at[c][0]) * k0.sum;
        } else {
            Sums(k0, packed, mask + col, inAlpha + col, at, channelCount, running);
        }
        columnValid[static_cast<std::size_t>(col)] = 0;
        return;
    }
    // The sums move down one grid row: the column's difference sums, from
    // its cached ones where it has them.
    KernelSums d;
    // running moves one grid cell right by adding kx's sums, which are the window at col minus the
    // window s columns left. A cached kx sum from this column t rows up becomes this row's by
    // adding kxy.
    if (columnValid[static_cast<std::size_t>(col)]) {
        d = columnCache[static_cast<std::size_t>(col)];
        Sums(kxy, packed, mask + col, inAlpha + col, at, channelCount, d);
    } else {
        Sums(kx, packed, mask + col, inAlpha + col, at, channelCount, d);
    }
    // Kept so the next grid row can move this column's kx sum down.
    columnCache[static_cast<std::size_t>(col)] = d;
    columnValid[static_cast<std::size_t>(col)] = 1;
    running += d;
}

void FilterMatrix2::WriteCell(int col, const KernelSums& running, std::int64_t g, bool negate, int channelCount,
                              std::uint16_t** output, std::uint16_t* outAlpha) const {
    // Large kernels take the exact-weight division throughout (the sums
    // themselves are 64-bit, so no kernel overflows them).
    const bool large = k0.sum >= 32001;
    // Channel offsets apply only with withData; a channel past the list gets 0.
    const std::vector<std::int32_t>* channelOffsets = withData ? &offsets : nullptr;
    const auto offsetOf = [&](int c) -> std::int64_t {
        return channelOffsets && c < static_cast<int>(channelOffsets->size()) ? (*channelOffsets)[c] : 0;
    };
    // Under normMode 1, a tap on an unselected or transparent sample leaves W1 or W2 below the
    // full sum g. Dividing by the actual weights instead keeps such edge samples from being pulled
    // toward 0.
    const bool exact = large || sharpen || (normMode == 1 && (running.w1 != g || running.w2 != g));
    std::int64_t result[4] = {0, 0, 0, 0};
    // Sharpen leaves alpha as it is.
    bool haveAlpha = !sharpen;
    std::int64_t alphaResult = 0;
    if (exact) {
        // With no visible tap, nothing is written and the output keeps its prior value.
        if (running.w2 == 0) return;
        for (int c = 0; c < channelCount; ++c) {
            // Channels divide by W2 and alpha by W1. If 6 of 9 box taps are visible with S = 6000,
            // the result is 1000.
            const std::int64_t v = running.s[c] / running.w2 + offsetOf(c);
            result[c] = negate ? -v : v;
        }
        if (haveAlpha) {
            if (running.w1 == 0)
                haveAlpha = false;
            else
                alphaResult = running.a / running.w1 + (withData ? alphaOffset : 0);
        }
    } else {
        for (int c = 0; c < channelCount; ++c) {
            // Reached when the window is whole or normMode is not 1, so the uniform divisor g
            // serves.
            const std::int64_t v = Normalise(running.s[c], g);
            result[c] = (negate ? -v : v) + offsetOf(c);
        }
        const std::int64_t a = Normalise(running.a, g);
        alphaResult = (negate ? -a : a) + (withData ? alphaOffset : 0);
    }
    for (int c = 0; c < channelCount; ++c) {
        std::uint16_t n = Matrix2Clamp(result[c]);
        // invert complements the sample: 1000 becomes 64535.
        if (invert) n = static_cast<std::uint16_t>(~n);
        // Sharpen pushes away from the blur: an existing 1000 with a blurred 900 gives 1100,
        // clamped.
        if (sharpen)
            output[c][col] = Matrix2Clamp(2 * std::int64_t{output[c][col]} - n);
        else
            output[c][col] = n;
    }
    if (haveAlpha) outAlpha[col] = Matrix2Clamp(alphaResult);
}

void FilterMatrix2::InterpolateBetween(std::uint16_t** output, std::uint16_t* outAlpha, int width, int bandStride,
                                       int channelCount) const {
    const int s = stepX + 1, t = stepY + 1;
    // Fills within each whole cell: with s = 3, columns cell*3+1 and cell*3+2 come from cell*3 and
    // cell*3+3.
    if (stepX > 0)
        for (int cell = 0; cell < width / s; ++cell)
            for (int i = 0; i < stepX; ++i)
                Matrix2Interpolate(output, outAlpha, cell * s + 1 + i, cell * s, cell * s + s, channelCount, i, stepX);
    // The rows between the previous grid row and this one are filled only now that both exist; the
    // first grid row of a run has none above. The output pointers address the current row, so
    // these offsets are negative, and i = 0 is the row just below the grid row t up.
    if (stepY > 0 && !firstRow) {
        // Only columns of whole cells are covered.
        const int span = (width / s) * s;
        for (int i = 0; i < stepY; ++i) {
            const std::ptrdiff_t rowOffset = -static_cast<std::ptrdiff_t>(stepY - i) * bandStride;
            const std::ptrdiff_t above = -static_cast<std::ptrdiff_t>(t) * bandStride;
            for (int col = 0; col < span; ++col)
                Matrix2Interpolate(output, outAlpha, rowOffset + col, above + col, col, channelCount, i, stepY);
        }
    }
}

bool FilterMatrix2::RunBand(Pinsel* engine, const TmpRect<int>* area, int bandStride, int width,
                            const TmpPoint<int>* position, std::uint16_t* mask, int channelCount,
                            std::uint16_t** input, std::uint16_t* inAlpha, std::uint16_t** output,
                            std::uint16_t* outAlpha, std::uint8_t*, std::uint8_t* uniformInfo) {
    (void)engine;
    const int s = stepX + 1, t = stepY + 1;
    const int x = position->x, y = position->y;
    const int areaTop = std::min(area->y1, area->y2);
    // Only every t-th row from the area's top computes. Other rows return true untouched and are
    // filled by the next grid row's InterpolateBetween.
    if ((y - areaTop) % t != 0) return true;
    // An empty kernel reports false.
    if (weights.empty()) return false;
    PrepareKernels(bandStride);
    const bool packed = preparedForm_ != kScalar;
    const bool incremental = StartRowCache(bandStride, x, y, t);

    // g is k0.sum under normMode 1, the given divisor under 2, and 1 otherwise. A negative g is
    // made positive and the results are negated.
    std::int64_t g = normMode == 1 ? k0.sum : (normMode == 2 ? divisor : 1);
    bool negate = false;
    if (g < 0) {
        g = -g;
        negate = true;
    }
    // Rounds up: a width of 10 with s = 3 gives 4 cells, at columns 0, 3, 6 and 9.
    const int cells = (width + stepX) / s;
    const std::uint16_t* at[4] = {};
    KernelSums running;
    for (int cell = 0; cell < cells; ++cell) {
        const int col = cell * s;
        for (int c = 0; c < channelCount; ++c) at[c] = input[c] + col;
        // Cell 0 has no left neighbour to move from, so it is always fresh; a non-incremental row
        // makes every cell fresh.
        CellSums(col, cell == 0 || !incremental, packed, mask, inAlpha, at, channelCount, uniformInfo, running);
        WriteCell(col, running, g, negate, channelCount, output, outAlpha);
    }
    // The pixels between grid samples.
    InterpolateBetween(output, outAlpha, width, bandStride, channelCount);
    // Cleared so the next grid row interpolates back to this one.
    firstRow = 0;
    return true;
}

const char* FilterOutFocus3::DisplayName() { return Texts::FilterNameDefocus; }

// The centre tap is q / e: 64 / e ≈ 23.5, stored as 23. Larger radii get lower peaks.
int FilterOutFocus3::Amplitude(float r) {
    if (r >= 10.0f) return 10;
    if (r >= 5.0f) return 16;
    if (r >= 3.0f) return 32;
    return 64;
}

int FilterOutFocus3::Reach(float r) {
    // rim is the Gaussian level where the kernel ends, and reach is the distance where
    // exp(-d²/2r²) falls to rim. From radius 500 up, rim is e^-0.5 and reach equals r; below 500,
    // rim moves linearly toward e / q, the level where a tap truncates to 1, which it reaches at r
    // = 0.
    const float e = 2.71828182845904523536f;
    const float q = static_cast<float>(Amplitude(r));
    float rim = std::exp(-0.5f);
    if (r < 500.0f) rim = rim + (e / q - rim) * (500.0f - r) * 0.002f;
    const float reach = r * std::sqrt(-2.0f * std::log(rim));
    // Adding 0.99999 and truncating rounds up. For r = 1: q = 64, rim ≈ 0.0436, reach ≈ 2.50, n =
    // 3, giving a 7 x 7 kernel.
    const float n = reach + 0.99999f;
    // A NaN, or anything at or beyond the cap, returns the cap.
    if (!(n < static_cast<float>(kGaussianMaxReach))) return kGaussianMaxReach;
    return std::max(0, static_cast<int>(n));
}

void FilterOutFocus3::BuildKernel() {
    const float r = radius;
    // A radius that is not positive, NaN included, gives a 1 x 1 kernel of weight 1.
    if (!(r > 0.0f)) {
        const std::int16_t one = 1;
        SetKernelAndInvalidate(0, 0, 0, 0, value, &one, 1, 0);
        return;
    }
    const float e = 2.71828182845904523536f;
    const float q = static_cast<float>(Amplitude(r));
    float rim = std::exp(-0.5f);
    if (r < 500.0f) rim = rim + (e / q - rim) * (500.0f - r) * 0.002f;
    // Repeats Reach's computation without rounding, to cut the square down to a disc.
    const float reach = r * std::sqrt(-2.0f * std::log(rim));
    const int n = Reach(r);
    const int side = 2 * n + 1;
    std::vector<std::int16_t> taps(static_cast<std::size_t>(side) * side, 0);
    const float twoR2 = 2.0f * r * r;
    for (int i = -n; i <= n; ++i) {
        for (int j = -n; j <= n; ++j) {
            const float d2 = static_cast<float>(i * i + j * j);
            // Taps beyond the reach, the square's corners, stay 0.
            if (std::sqrt(d2) > reach) continue;
            const float gauss = std::exp(-d2 / twoR2);
            // Truncated to 16 bits: the centre is q / e (23 for q = 64), and taps near the rim
            // fall to 1 or 0.
            taps[static_cast<std::size_t>(i + n) * side + (j + n)] = static_cast<std::int16_t>(gauss * q / e);
        }
    }
    // normMode 1, so the results are divided by the taps' sum.
    SetKernelAndInvalidate(n, n, n, n, value, taps.data(), 1, 0);
}

}  // namespace VQ
