// Fixed-kernel convolution, emboss offsets and the soft-focus box filter.

#include "engine/filters/filter_matrix.h"

#include <algorithm>
#include <climits>

#include "engine/filters/band_filter_texts.h"

namespace VQ {

namespace {

// Kernels larger than this are no filter's (4097 x 4097 taps).
constexpr std::int32_t kMatrixMaxExtent = 2048;

}  // namespace

// Extents are clamped to 0..2048, so rows and columns stay at most 4097. The weights are then read
// row by row, rows x columns of them: 3 x 3 for extents of 1. A null w leaves the kernel empty, so
// HasKernel is false and ProcessBand returns false.
void FilterMatrix::SetKernel(std::int32_t t, std::int32_t b, std::int32_t l, std::int32_t r, std::int32_t kind,
                             const std::int16_t* w, std::int32_t mode, std::int32_t d) {
    weights.clear();
    paddedWeights.clear();
    top = std::clamp(t, 0, kMatrixMaxExtent);
    bottom = std::clamp(b, 0, kMatrixMaxExtent);
    left = std::clamp(l, 0, kMatrixMaxExtent);
    right = std::clamp(r, 0, kMatrixMaxExtent);
    mergeKind = kind;
    normMode = mode;
    divisor = d;
    columns = left + right + 1;
    rows = top + bottom + 1;
    size = rows * columns;
    weightSum = 0;
    if (!w) return;
    weights.assign(w, w + size);
    for (std::int16_t v : weights) weightSum += v;
    // Rows are padded to a multiple of four columns, filled with zero weights: 3 columns become 4,
    // 5 become 8.
    paddedColumns = (columns + 3) & ~3;
    paddedWeights.assign(static_cast<std::size_t>(rows) * paddedColumns, 0);
    for (int y = 0; y < rows; ++y)
        std::copy(weights.begin() + y * columns, weights.begin() + (y + 1) * columns,
                  paddedWeights.begin() + y * paddedColumns);
}

// rowStep is always 1, and the merge kind is the one SetKernel was given.
void FilterMatrix::GetMargins(std::int32_t* t, std::int32_t* b, std::int32_t* l, std::int32_t* r,
                              std::int32_t* rowStep, std::int32_t* kind) {
    *t = top;
    *b = bottom;
    *l = left;
    *r = right;
    *rowStep = 1;
    *kind = mergeKind;
}

// The result is floored, not truncated: -7 by 3 gives q = -2 with remainder -1, so -3. By 2 the
// arithmetic shift floors as well (-7 >> 1 = -4).
std::int64_t FilterMatrix::Normalise(std::int64_t value, std::int64_t n) {
    if (n == 0 || n == 1) return value;
    if (n == 2) return value >> 1;
    // Exact floor division: a truncated 2^32 / n reciprocal puts the mean of
    // a flat area one below it.
    const std::int64_t q = value / n;
    return (value % n != 0 && value < 0) ? q - 1 : q;
}

std::uint16_t FilterMatrix::Finish(std::int64_t value) {
    // After the clamp, bit 15 is copied into bit 0: 0x8000 becomes 0x8001, 0x7FFF becomes 0x7FFE,
    // and 0 and 0xFFFF stay as they are.
    const std::uint32_t x = static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 0, 0xFFFF));
    return static_cast<std::uint16_t>((x & 0xFFFE) | (x >> 15));
}

const std::vector<std::int32_t>* FilterMatrix::ActiveOffsets() const {
    // A run record, when present, decides on its own: its explicitOffsets flag picks its list or
    // none, and the filter's withData is not looked at.
    if (runRecord) return runRecord->explicitOffsets ? &runRecord->offsets : nullptr;
    return withData ? &offsets : nullptr;
}

bool FilterMatrix::ActiveInvert() const { return runRecord ? runRecord->invert != 0 : invert != 0; }

namespace {

// Output samples of a run taken together: the sums of a chunk of columns
// gathered tap by tap in 32-bit lanes, the chunk then finished as a run.
constexpr int kMatrixChunk = 256;

// taken[x] := 1 where the output column takes part and every sample the
// kernel reaches from it is selected and not transparent.
void ColumnsTaken(int stride, int width, int top, int bottom, int left, int right, const std::uint16_t* mask,
                  const std::uint16_t* alpha, const std::uint8_t* columnFlags, std::vector<std::uint8_t>& reached,
                  std::uint8_t* taken) {
    // reached[i] stands for image column i - left, so the span covers every column that any output
    // column's taps can reach.
    const int span = width + left + right;
    reached.assign(static_cast<std::size_t>(span), 1);
    for (int dy = -top; dy <= bottom; ++dy) {
        const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(dy) * stride - left;
        const std::uint16_t* m = mask + row;
        const std::uint16_t* a = alpha + row;
        // A column stays 1 only if, on every kernel row from -top to bottom, it is both selected
        // and not transparent.
        for (int i = 0; i < span; ++i) reached[static_cast<std::size_t>(i)] &= (m[i] != 0) & (a[i] != 0);
    }
    for (int x = 0; x < width; ++x) {
        std::uint8_t all = columnFlags[x] != 0;
        // Output column x needs reached[x .. x + left + right], which is image columns x - left ..
        // x + right. With left = right = 1 that is reached[x], reached[x+1] and reached[x+2].
        for (int j = 0; j <= left + right; ++j) all &= reached[static_cast<std::size_t>(x + j)];
        taken[x] = all;
    }
}

}  // namespace

// Under normMode 1 a whole column uses every weight, so dividing by weightSum there gives what the
// pixel loop gives.
bool FilterMatrix::RunsWhole(std::int64_t n, bool negate) const {
    // A negative weight sum normalised by the weights used divides with
    // truncation, not as Normalise does: left to the pixel loop.
    if (weights.empty() || (normMode == 1 && negate) || n < 0) return false;
    // The sums stay exact in 32 bits while the weights' magnitudes times the
    // largest sample, with the largest offset, stay below 2^31.
    const std::vector<std::int32_t>* channelOffsets = ActiveOffsets();
    std::int64_t reach = 0, offsetReach = 0;
    for (std::int16_t k : weights) reach += k < 0 ? -std::int64_t{k} : k;
    if (channelOffsets)
        for (std::int32_t o : *channelOffsets) offsetReach = std::max(offsetReach, o < 0 ? -std::int64_t{o} : o);
    // All-ones 3 x 3 weights give 9 * 0xFFFF = 589815, which passes. A magnitude sum of 32769
    // gives 2147516415, which is past INT32_MAX, so those columns go pixel by pixel.
    return reach * 0xFFFF + offsetReach < INT32_MAX;
}

void FilterMatrix::ProcessRunWhole(int stride, int from, int to, std::int64_t n, bool negate, int channelCount,
                                   std::uint16_t** input, std::uint16_t** output) const {
    const std::vector<std::int32_t>* channelOffsets = ActiveOffsets();
    const bool inverted = ActiveInvert();
    const bool divides = n != 0 && n != 1;
    for (int c = 0; c < channelCount; ++c) {
        const std::int32_t offset =
            channelOffsets && c < static_cast<int>(channelOffsets->size()) ? (*channelOffsets)[c] : 0;
        // Each chunk of up to 256 columns keeps its sums on the stack, and the kernel taps go over
        // it one whole run of samples at a time.
        for (int x0 = from; x0 < to; x0 += kMatrixChunk) {
            const int count = std::min(kMatrixChunk, to - x0);
            std::int32_t sums[kMatrixChunk] = {};
            const std::int16_t* k = weights.data();
            for (int dy = -top; dy <= bottom; ++dy)
                for (int dx = -left; dx <= right; ++dx, ++k) {
                    const std::int32_t weight = *k;
                    // A zero weight adds nothing, so its row of samples is never read.
                    if (weight == 0) continue;
                    const std::uint16_t* in = input[c] + static_cast<std::ptrdiff_t>(dy) * stride + x0 + dx;
                    for (int i = 0; i < count; ++i) sums[i] += weight * static_cast<std::int32_t>(in[i]);
                }
            std::uint16_t* out = output[c] + x0;
            // With n of 0 or 1 there is no division, and the sums are used as they stand in the
            // branch below.
            if (divides) {
                for (int i = 0; i < count; ++i) {
                    const std::int64_t v = Normalise(sums[i], n);
                    // Negation comes after the division and before the offset, so a negative
                    // divisor flips the normalised value, not the offset.
                    const std::uint16_t r = Finish((negate ? -v : v) + offset);
                    out[i] = inverted ? static_cast<std::uint16_t>(0xFFFF - r) : r;
                }
                continue;
            }
            const std::int32_t sign = negate ? -1 : 1;
            const std::uint16_t flip = inverted ? 0xFFFF : 0;
            for (int i = 0; i < count; ++i) {
                const std::int32_t v = std::clamp(sign * sums[i] + offset, 0, 0xFFFF);
                // For a 16-bit value, XOR with 0xFFFF equals 0xFFFF - r, which matches the
                // inversion in the dividing branch.
                out[i] = static_cast<std::uint16_t>(((v & 0xFFFE) | (v >> 15)) ^ flip);
            }
        }
    }
}

void FilterMatrix::ProcessWholeColumns(int stride, int width, std::int64_t n, bool negate, const std::uint16_t* mask,
                                       int channelCount, std::uint16_t** input, const std::uint16_t* inputAlpha,
                                       std::uint16_t** output, const std::uint8_t* columnFlags,
                                       std::vector<std::uint8_t>& taken) const {
    std::vector<std::uint8_t> reached;
    taken.resize(static_cast<std::size_t>(width));
    ColumnsTaken(stride, width, top, bottom, left, right, mask, inputAlpha, columnFlags, reached, taken.data());
    // Each maximal run of taken columns goes to ProcessRunWhole as one run, and untaken columns
    // are stepped over one at a time.
    for (int x = 0; x < width;) {
        if (!taken[static_cast<std::size_t>(x)]) {
            ++x;
            continue;
        }
        int end = x + 1;
        while (end < width && taken[static_cast<std::size_t>(end)]) ++end;
        ProcessRunWhole(stride, x, end, n, negate, channelCount, input, output);
        x = end;
    }
}

bool FilterMatrix::ProcessBand(Pinsel*, const TmpRect<int>*, int stride, int width, const TmpPoint<int>*,
                               std::uint16_t* mask, int channelCount, std::uint16_t** input,
                               std::uint16_t* inputAlpha, std::uint16_t** output, std::uint16_t* outputAlpha,
                               std::uint8_t* columnFlags) {
    // Returning false here tells the caller that no kernel has been set.
    if (weights.empty()) return false;
    // The divisor is weightSum under mode 1, divisor under mode 2, and 1 otherwise. A negative
    // divisor is used by its size, and the result is negated.
    std::int64_t n = normMode == 1 ? weightSum : (normMode == 2 ? divisor : 1);
    bool negate = false;
    if (n < 0) {
        n = -n;
        negate = true;
    }
    const std::vector<std::int32_t>* channelOffsets = ActiveOffsets();
    const bool inverted = ActiveInvert();
    const auto at = [&](int dy, int dx) { return static_cast<std::ptrdiff_t>(dy) * stride + dx; };
    const auto normalise = [&](std::int64_t s, std::int64_t w) -> std::int64_t {
        std::int64_t v;
        // Under normMode 1, a pixel with some taps left out (w != n) is divided by the weights
        // actually used, truncating toward zero. If all taps are left out (w == 0), the result is
        // 0.
        if (normMode != 1 || w == n)
            v = Normalise(s, n);
        else
            v = w == 0 ? 0 : s / w;
        return negate ? -v : v;
    };
    // Merge kind 1 computes both colour and alpha, 2 colour only, and 3 alpha only.
    const bool colour = mergeKind == 1 || mergeKind == 2;
    const bool alpha = mergeKind == 1 || mergeKind == 3;
    // Columns the kernel reaches whole need no test per tap: their colours
    // go as runs; the others, and the alpha where asked for, pixel by pixel.
    std::vector<std::uint8_t> taken;
    // taken stays empty when the run path is not used, so done() is false for every column and
    // each one goes through the pixel loop.
    if (colour && width > 0 && RunsWhole(n, negate))
        ProcessWholeColumns(stride, width, n, negate, mask, channelCount, input, inputAlpha, output, columnFlags, taken);
    const auto done = [&](int x) { return !taken.empty() && taken[static_cast<std::size_t>(x)]; };
    for (int x = 0; x < width; ++x) {
        // Unselected columns and columns whose flag is 0 keep whatever output already holds, for
        // colour and for alpha.
        if (mask[x] == 0 || columnFlags[x] == 0) continue;
        if (colour && !done(x)) {
            bool compute = true;
            // Outside mode 1, a transparent centre is computed only if at least one tap is both
            // opaque and selected. Otherwise its colour output is left untouched.
            if (normMode != 1 && inputAlpha[x] == 0) {
                compute = false;
                for (int dy = -top; dy <= bottom && !compute; ++dy)
                    for (int dx = -left; dx <= right && !compute; ++dx)
                        compute = inputAlpha[x + at(dy, dx)] != 0 && mask[x + at(dy, dx)] != 0;
            }
            if (compute) {
                for (int c = 0; c < channelCount; ++c) {
                    std::int64_t s = 0, w = 0;
                    const std::int16_t* k = weights.data();
                    for (int dy = -top; dy <= bottom; ++dy) {
                        for (int dx = -left; dx <= right; ++dx, ++k) {
                            const std::ptrdiff_t i = x + at(dy, dx);
                            // Transparent and unselected taps are dropped, and so is their weight
                            // from w, which mode 1 then divides by.
                            if (*k == 0 || inputAlpha[i] == 0 || mask[i] == 0) continue;
                            s += std::int64_t{*k} * input[c][i];
                            w += *k;
                        }
                    }
                    std::int64_t v = normalise(s, w);
                    if (channelOffsets && c < static_cast<int>(channelOffsets->size())) v += (*channelOffsets)[c];
                    std::uint16_t result = Finish(v);
                    if (inverted) result = static_cast<std::uint16_t>(0xFFFF - result);
                    output[c][x] = result;
                }
            }
        }
        // Alpha taps skip only unselected samples, not transparent ones. The alpha is never
        // inverted, and it gets alphaOffset only while withData is set.
        if (alpha) {
            std::int64_t s = 0, w = 0;
            const std::int16_t* k = weights.data();
            for (int dy = -top; dy <= bottom; ++dy) {
                for (int dx = -left; dx <= right; ++dx, ++k) {
                    const std::ptrdiff_t i = x + at(dy, dx);
                    if (*k == 0 || mask[i] == 0) continue;
                    s += std::int64_t{*k} * inputAlpha[i];
                    w += *k;
                }
            }
            std::int64_t v = normalise(s, w);
            if (withData) v += alphaOffset;
            outputAlpha[x] = Finish(v);
        }
    }
    return true;
}

void FilterEmbossWithData::SetOffsets(const std::vector<std::int32_t>& list, std::int32_t alpha) {
    // Setting withData makes ActiveOffsets and the alpha path use these values whenever no run
    // record overrides them.
    withData = 1;
    offsets = list;
    alphaOffset = alpha;
}

const char* FilterSoftWithData::DisplayName() { return Texts::FilterNameSoftFocus; }

void FilterSoftWithData::GetMargins(std::int32_t* t, std::int32_t* b, std::int32_t* l, std::int32_t* r,
                                    std::int32_t* rowStep, std::int32_t* kind) {
    // The box reaches the clamped radius on every side, and the merge kind is 2.
    const std::int32_t reach = std::clamp(radius, 0, kMatrixMaxExtent);
    *t = *b = *l = *r = reach;
    *rowStep = 1;
    *kind = 2;
}

bool FilterSoftWithData::ProcessBand(Pinsel*, const TmpRect<int>*, int stride, int width, const TmpPoint<int>*,
                                     std::uint16_t* mask, int channelCount, std::uint16_t** input,
                                     std::uint16_t* inputAlpha, std::uint16_t** output, std::uint16_t*,
                                     std::uint8_t* columnFlags) {
    // Only three-channel input is filtered. Any other channel count returns true with output
    // unchanged.
    if (channelCount != 3) return true;
    const int r = std::clamp(radius, 0, kMatrixMaxExtent);
    const int k = 2 * r + 1;
    // Column sums over the K rows, for the columns -r .. width + r - 1.
    const int span = width + 2 * r;
    // Each column j holds four sums for image column j - r: the three colours and the count of
    // taps that are selected and not transparent.
    std::vector<std::int64_t> sums(static_cast<std::size_t>(span) * 4, 0);
    for (int j = 0; j < span; ++j) {
        const int x = j - r;
        std::int64_t* s = &sums[static_cast<std::size_t>(j) * 4];
        for (int dy = -r; dy <= r; ++dy) {
            const std::ptrdiff_t i = static_cast<std::ptrdiff_t>(dy) * stride + x;
            if (mask[i] == 0 || inputAlpha[i] == 0) continue;
            s[0] += input[0][i];
            s[1] += input[1][i];
            s[2] += input[2][i];
            ++s[3];
        }
    }
    std::int64_t total[4] = {0, 0, 0, 0};
    // The window starts with the first 2r column sums. Each x then adds column x + 2r and, at the
    // end, drops column x, so it always covers image columns x - r .. x + r.
    for (int j = 0; j < k - 1 && j < span; ++j)
        for (int c = 0; c < 4; ++c) total[c] += sums[static_cast<std::size_t>(j) * 4 + c];
    for (int x = 0; x < width; ++x) {
        const int entering = x + 2 * r;
        for (int c = 0; c < 4; ++c) total[c] += sums[static_cast<std::size_t>(entering) * 4 + c];
        // A window with no usable taps (count 0) leaves the pixel as it is.
        if (mask[x] != 0 && columnFlags[x] != 0 && total[3] > 0) {
            std::uint16_t average[3];
            for (int c = 0; c < 3; ++c)
                average[c] = static_cast<std::uint16_t>(
                    total[c] / total[3]);
            // Brightness uses 30/59/11 weights, and the average replaces the current output only
            // when it is brighter, so the filter can only lighten.
            const std::int64_t now = 30LL * output[0][x] + 59LL * output[1][x] + 11LL * output[2][x];
            const std::int64_t soft = 30LL * average[0] + 59LL * average[1] + 11LL * average[2];
            if (now < soft)
                for (int c = 0; c < 3; ++c) output[c][x] = average[c];
        }
        for (int c = 0; c < 4; ++c) total[c] -= sums[static_cast<std::size_t>(x) * 4 + c];
    }
    return true;
}

}  // namespace VQ
