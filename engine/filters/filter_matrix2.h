#pragma once
// Convolution with a kernel of any size given at run time: the output is
// convolved on a coarse grid and interpolated between, window sums are
// updated from the previous grid sample with difference kernels, and equal
// coefficients are factored out (scalar form) or taps are taken four at a
// time with a multiply-add of halved samples (packed form). FilterOutFocus3
// builds a Gaussian from a radius: the blur behind soft edges.

#include <cstdint>
#include <vector>

#include "engine/filters/filter_matrix.h"

namespace VQ {

// One prepared kernel in both forms.
struct PreparedKernel {
    struct Group {
        std::int32_t coefficient = 0;
        std::vector<std::int32_t> offsets;  // samples from the output sample
    };
    // Four taps from byteOffset on; ended by an entry with kPackedEnd.
    struct PackedEntry {
        std::int32_t byteOffset = 0;
        std::int32_t zero = 0;
        std::int16_t coefficient[4] = {0, 0, 0, 0};
    };
    static constexpr std::int32_t kPackedEnd = INT32_MIN;

    std::vector<Group> groups;
    std::vector<PackedEntry> packed;
    std::int64_t sum = 0;
    std::int64_t absoluteSum = 0;
    std::int32_t taps = 0;
    std::int32_t entries = 0;
};

// Window sums at one output sample: W1 the weight of taps with a selected
// sample, W2 of taps also not transparent, A the weighted alpha, S the
// weighted channels.
struct KernelSums {
    std::int64_t w1 = 0, w2 = 0, a = 0;
    std::int64_t s[4] = {0, 0, 0, 0};
    KernelSums& operator+=(const KernelSums& o) {
        w1 += o.w1;
        w2 += o.w2;
        a += o.a;
        for (int i = 0; i < 4; ++i) s[i] += o.s[i];
        return *this;
    }
    bool operator==(const KernelSums&) const = default;
};

// The sums of one prepared kernel at the sample the pointers point at.
void AccumulateScalar(const PreparedKernel& k, const std::uint16_t* mask, const std::uint16_t* alpha,
                      const std::uint16_t* const* channels, int channelCount, KernelSums& out);
// The packed form: samples halved before the multiply, sums doubled after;
// the portable code and the SSE2 code give the same sums.
void AccumulatePackedPortable(const PreparedKernel& k, const std::uint16_t* mask, const std::uint16_t* alpha,
                              const std::uint16_t* const* channels, int channelCount, KernelSums& out);
// False where SSE2 is not built (the portable form then serves).
bool AccumulatePackedSse2(const PreparedKernel& k, const std::uint16_t* mask, const std::uint16_t* alpha,
                          const std::uint16_t* const* channels, int channelCount, KernelSums& out);

class FilterMatrix2 : public FilterMatrix {
public:
    // Which form sums the taps. kAuto follows the engine flags: packed
    // with MMX (SSE2 code where the SSE flag is also set), else scalar.
    enum Form : int { kAuto = -1, kScalar = 0, kPackedPortable = 1, kPackedSse2 = 2 };

    explicit FilterMatrix2(std::int32_t stepX = 0, std::int32_t stepY = 0);
    const char* ClassName() const override { return "FilterMatrix2"; }
    // The row and column caches carry sums from one grid row to the next.
    bool RowsIndependent() override { return false; }

    // Every run starts its row cache afresh; the uniform shortcut is asked
    // for when the engine uses its packed kernels.
    void Execute(Pinsel* engine, const Array<FBitmap*>& maskList, const TmpRect<int>* clip,
                 const TmpPoint<int>* offset) override;
    // The kernel's reach, grown by the steps: the difference kernels look
    // one grid cell further left and up, and the rows between grid rows are
    // filled after the band has moved on.
    void GetMargins(std::int32_t* top, std::int32_t* bottom, std::int32_t* left, std::int32_t* right,
                    std::int32_t* rowStep, std::int32_t* mergeKind) override;
    void GetGranularity(std::int32_t* stepX, std::int32_t* stepY, std::int32_t* extraX,
                        std::int32_t* extraY) override;
    bool RunBand(Pinsel* engine, const TmpRect<int>* area, int stride, int width, const TmpPoint<int>* position,
                 std::uint16_t* mask, int channelCount, std::uint16_t** input, std::uint16_t* inputAlpha,
                 std::uint16_t** output, std::uint16_t* outputAlpha, std::uint8_t* columnFlags,
                 std::uint8_t* uniformInfo) override;

    void SetKernelAndInvalidate(std::int32_t top, std::int32_t bottom, std::int32_t left, std::int32_t right,
                                std::int32_t mergeKind, const std::int16_t* weights, std::int32_t normMode,
                                std::int32_t divisor);
    void PrepareKernels(int stride);
    // The form the engine flags (or form) ask for, and the form the
    // prepared kernels use: scalar when a coefficient outgrows 16 bits.
    Form ActiveForm() const;
    Form PreparedForm() const { return preparedForm_; }
    // The thinned kernel K0, row by row (for tests and the benchmark).
    std::vector<std::int32_t> ThinnedKernel() const;

    std::int32_t stepX = 0, stepY = 0;
    PreparedKernel k0, kx, kxy;
    std::uint8_t kernelsStale = 1;
    std::int32_t preparedStride = 0;
    std::uint8_t firstRow = 1;
    std::uint8_t sharpen = 0;
    std::int32_t expansionMode = 2;
    Form form = kAuto;

    // Row cache of one run.
    std::uint8_t rowCacheValid = 0;
    std::int32_t cachedRowX = 0, cachedRowY = 0;
    std::int32_t cachedStride = 0;
    std::vector<std::uint8_t> columnValid;
    std::vector<KernelSums> columnCache;

private:
    // Starts a row's use of the column cache; true when the row sits one
    // grid row below the cached one, so its sums may move down.
    bool StartRowCache(int bandStride, int x, int y, int t);
    // The window sums at grid column col: afresh, or moved down a grid row.
    void CellSums(int col, bool fresh, bool packed, const std::uint16_t* mask, const std::uint16_t* inAlpha,
                  const std::uint16_t* const* at, int channelCount, const std::uint8_t* uniformInfo,
                  KernelSums& running);
    // The output sample of a grid column from its sums.
    void WriteCell(int col, const KernelSums& running, std::int64_t g, bool negate, int channelCount,
                   std::uint16_t** output, std::uint16_t* outAlpha) const;
    // The pixels between grid samples: along the row, and the rows between
    // grid rows above it.
    void InterpolateBetween(std::uint16_t** output, std::uint16_t* outAlpha, int width, int bandStride,
                            int channelCount) const;
    void Sums(const PreparedKernel& k, bool packed, const std::uint16_t* mask, const std::uint16_t* alpha,
              const std::uint16_t* const* channels, int channelCount, KernelSums& out) const;
    bool packedReady_ = false;
    Form preparedForm_ = kScalar;
};

class FilterOutFocus3 : public FilterMatrix2 {
public:
    FilterOutFocus3(std::int32_t stepX = 0, std::int32_t stepY = 0) : FilterMatrix2(stepX, stepY) {}
    const char* ClassName() const override { return "FilterOutFocus3"; }
    const char* DisplayName() override;
    // The Gaussian of the radius (builder mode 2), set as the kernel.
    void BuildKernel();
    // The Gaussian's amplitude and reach for a radius.
    static int Amplitude(float radius);
    static int Reach(float radius);

    float radius = 1.0f;
    std::int32_t builderMode = 2;
    std::int32_t value = 1;
};

// The wrapper that runs a plug-in entry of the kernel kind (5): the entry
// hands its kernel over through the host's SetKernel service, which calls
// SetKernelAndInvalidate; the host attaches entryHooks and its run record.
class FilterMatrix2PluginWrapper : public FilterMatrix2 {
public:
    const char* ClassName() const override { return "FilterMatrix2PluginWrapper"; }
};

}  // namespace VQ
