// CP932 <-> UTF-8 conversion (platform/cp932.h) on 1 MiB of valid text (ASCII,
// halfwidth kana, kanji and symbols) and on 1 MiB of random bytes, both
// directions. Beside it, in the same run and on the same bytes: plain glibc
// iconv, one pass with "//IGNORE" so that it steps over what it cannot convert
// without stopping, and the previous conversion (iconv restarted after each
// byte it cannot convert). x_iconv = plain iconv's time / ours (above 1:
// faster than iconv).
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cerrno>
#include <random>
#include <string>
#include <string_view>

#include "bench/run_timed.h"
#include "platform/cp932.h"

namespace {

constexpr std::size_t kBytes = 1 << 20;

enum Data { kValid, kRandom };

std::string ValidCp932() {
    std::mt19937 random(932);
    std::string text;
    while (text.size() < kBytes) {
        const unsigned kind = random() % 4;
        if (kind == 0) {
            text += static_cast<char>(0x20 + random() % 0x5F);
        } else if (kind == 1) {
            text += static_cast<char>(0xA1 + random() % 0x3F);
        } else {
            const std::string pair = {static_cast<char>(kind == 2 ? 0x88 + random() % 0x18 : 0x81 + random() % 7),
                                      static_cast<char>(0x40 + random() % 0xBD)};
            if (platform::Cp932ToUtf8Strict(pair)) text += pair;
        }
    }
    return text;
}

std::string RandomBytes() {
    std::mt19937 random(1);
    std::string bytes(kBytes, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

// The input of each direction: CP932 bytes to decode, UTF-8 bytes to encode.
const std::string& Input(bool toUtf8, Data data) {
    static const std::string valid = ValidCp932();
    static const std::string validUtf8 = platform::Cp932ToUtf8(valid);
    static const std::string random = RandomBytes();
    if (data == kRandom) return random;
    return toUtf8 ? valid : validUtf8;
}

// Plain iconv: one descriptor, output appended from a fixed buffer.
void IconvPass(iconv_t cd, std::string_view in, std::string& out) {
    out.clear();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char buffer[65536];
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t before = inLeft;
        const size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        if (result == static_cast<size_t>(-1) && errno != E2BIG && inLeft == before) {
            ++inPtr;  // an incomplete character at the end
            --inLeft;
        }
    }
}

// The previous conversion: at each byte iconv refuses, a replacement, a skip and a restart.
void RestartingIconv(iconv_t cd, std::string_view in, std::string& out, bool toUtf8) {
    out.clear();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char buffer[1024];
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        if (result != static_cast<size_t>(-1) || errno == E2BIG) continue;
        const size_t pos = static_cast<size_t>(inPtr - in.data());
        size_t skip = 1;
        if (toUtf8) {
            out += "\xEF\xBF\xBD";
            if (pos + 1 < in.size() && platform::IsLeadByte(static_cast<unsigned char>(in[pos])) &&
                platform::IsTrailByte(static_cast<unsigned char>(in[pos + 1])))
                skip = 2;
        } else {
            out += '?';
            if (size_t length = platform::Utf8CharLength(in, pos)) skip = length;
        }
        inPtr += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
}

double gIconvNs[2][2] = {};  // [toUtf8][data]

void Iconv(benchmark::State& state) {
    const bool toUtf8 = state.range(0) != 0;
    const Data data = static_cast<Data>(state.range(1));
    const std::string& in = Input(toUtf8, data);
    iconv_t cd = toUtf8 ? iconv_open("UTF-8//IGNORE", "CP932") : iconv_open("CP932//IGNORE", "UTF-8");
    std::string out;
    gIconvNs[toUtf8][data] = RunTimed(state, in.size(), [&] {
        IconvPass(cd, in, out);
        benchmark::DoNotOptimize(out.data());
    });
    iconv_close(cd);
}

void PreviousConversion(benchmark::State& state) {
    const bool toUtf8 = state.range(0) != 0;
    const Data data = static_cast<Data>(state.range(1));
    const std::string& in = Input(toUtf8, data);
    iconv_t cd = toUtf8 ? iconv_open("UTF-8", "CP932") : iconv_open("CP932", "UTF-8");
    std::string out;
    const double ns = RunTimed(state, in.size(), [&] {
        RestartingIconv(cd, in, out, toUtf8);
        benchmark::DoNotOptimize(out.data());
    });
    if (gIconvNs[toUtf8][data] > 0) state.counters["x_iconv"] = gIconvNs[toUtf8][data] / ns;
    iconv_close(cd);
}

void Ours(benchmark::State& state) {
    const bool toUtf8 = state.range(0) != 0;
    const Data data = static_cast<Data>(state.range(1));
    const std::string& in = Input(toUtf8, data);
    toUtf8 ? platform::Cp932ToUtf8("") : platform::Utf8ToCp932("");  // the tables, built once
    const double ns = RunTimed(state, in.size(), [&] {
        std::string out = toUtf8 ? platform::Cp932ToUtf8(in) : platform::Utf8ToCp932(in);
        benchmark::DoNotOptimize(out.data());
    });
    if (gIconvNs[toUtf8][data] > 0) state.counters["x_iconv"] = gIconvNs[toUtf8][data] / ns;
}

// Arguments: direction (1: CP932 to UTF-8, 0: UTF-8 to CP932), data (0 valid, 1 random).
void Cases(benchmark::internal::Benchmark* b) {
    b->ArgNames({"to_utf8", "random"});
    for (int toUtf8 : {1, 0})
        for (int data : {kValid, kRandom}) b->Args({toUtf8, data});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(Iconv)->Apply(Cases);
BENCHMARK(Ours)->Apply(Cases);
BENCHMARK(PreviousConversion)->Apply(Cases);

}  // namespace

BENCHMARK_MAIN();
