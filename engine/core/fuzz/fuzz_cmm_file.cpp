// Feeds arbitrary bytes to the reader of the colour-management file
// (Env\defaultCMM.vcm). The first byte picks the form: bit 0 clear, the rest
// is the file; bit 0 set, the rest fills a file of the right layout (header
// and words from its first bytes, every grid from the rest repeated), so that
// grids of any content are read without inputs of a third of a megabyte;
// bit 1 set gives one grid a length from the input; bit 2 set reads through
// a file on disk rather than from memory; bit 3 set builds the conversion
// tables from what was read (slow: left out of most runs).
// A read either succeeds with all seven grids or leaves none; tables built
// from what was read give the grid's own values at the grid points, and every
// conversion runs on them without a fault.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/core/color_management.h"

namespace {

using namespace VQ;

void PutInt(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Appends n bytes of the input repeated, from *at on.
void Repeat(std::vector<std::uint8_t>& out, const std::uint8_t* data, std::size_t size, std::size_t& at,
            std::size_t n) {
    if (size == 0) {
        out.resize(out.size() + n, 0);
        return;
    }
    while (n > 0) {
        const std::size_t from = at % size, take = std::min(n, size - from);
        out.insert(out.end(), data + from, data + from + take);
        at += take;
        n -= take;
    }
}

std::vector<std::uint8_t> LaidOut(const std::uint8_t* data, std::size_t size, bool badLength) {
    std::size_t at = 0;
    auto next = [&]() -> std::uint8_t { return size ? data[at++ % size] : 0; };
    std::vector<std::uint8_t> file;
    Repeat(file, data, size, at, 36);
    const int odd = size ? data[0] % CMMData::GridCount : 0;
    for (int index : CMMData::kFileOrder) {
        PutInt(file, next());
        std::uint32_t length = static_cast<std::uint32_t>(CMMData::GridSize(index));
        if (badLength && index == odd) length = length + next() - 128;
        PutInt(file, length);
        Repeat(file, data, size, at, std::min<std::size_t>(length, (1u << 20) - std::min<std::size_t>(file.size(), 1u << 20)));
    }
    return file;
}

bool ReadThroughFile(CMMData& cmm, const std::vector<std::uint8_t>& bytes) {
    // Never destroyed, so that the clean-up at exit can still name it.
    static const std::string& path = *new std::string(
        (std::filesystem::temp_directory_path() / ("marrowby_fuzz_cmm_" + std::to_string(std::random_device{}()))).string());
    static const bool cleanup = [] { return std::atexit([] { std::remove(path.c_str()); }) == 0; }();
    (void)cleanup;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);
    return cmm.ReadFile(path.c_str());
}

void CheckTables(const CMMData& cmm, const std::uint8_t* data, std::size_t size) {
    BuildColorTables(cmm);
    if (ColorTablesUseFallback()) std::abort();
    const std::vector<std::uint8_t>& toCmyk = cmm.buffers[CMMData::RgbToCmykGrid];
    const std::vector<std::uint8_t>& toLevel = cmm.buffers[CMMData::RgbToLevelGrid];
    for (std::size_t i = 0; i + 3 <= size && i < 48; i += 3) {
        const unsigned r = data[i] % 16, g = data[i + 1] % 16, b = data[i + 2] % 16;
        const std::size_t point = (std::size_t(b) * 17 + g) * 17 + r;
        std::uint16_t c, m, y, k;
        RgbToCmyk(static_cast<std::uint16_t>(r << 12), static_cast<std::uint16_t>(g << 12),
                  static_cast<std::uint16_t>(b << 12), c, m, y, k);
        if (c != toCmyk[point * 4] * 257 || m != toCmyk[point * 4 + 1] * 257 || y != toCmyk[point * 4 + 2] * 257 ||
            k != toCmyk[point * 4 + 3] * 257)
            std::abort();
        if (RgbToLevel(static_cast<std::uint16_t>(r << 12), static_cast<std::uint16_t>(g << 12),
                       static_cast<std::uint16_t>(b << 12)) != toLevel[point] * 257)
            std::abort();
    }
    // Every conversion, at the corners of the range and at colours from the input.
    for (std::size_t i = 0; i < 16; ++i) {
        auto at = [&](std::size_t j) -> std::uint16_t {
            return i < 2 ? static_cast<std::uint16_t>(i ? 0xFFFF : 0)
                         : static_cast<std::uint16_t>(size ? data[(i * 4 + j) % size] * 257 + j * 31 : 0);
        };
        const std::uint16_t r0 = at(0), g0 = at(1), b0 = at(2), k0 = at(3);
        std::uint16_t c, m, y, k, r, g, b;
        RgbToCmyk(r0, g0, b0, c, m, y, k);
        RgbToCmykPrecise(r0, g0, b0, c, m, y, k);
        CmykToRgb(r0, g0, b0, k0, r, g, b);
        CmykToRgbPrecise(r0, g0, b0, k0, r, g, b);
        std::uint8_t c8, m8, y8, k8, r8 = static_cast<std::uint8_t>(r0 >> 8), g8 = static_cast<std::uint8_t>(g0 >> 8),
                                         b8 = static_cast<std::uint8_t>(b0 >> 8);
        RgbToCmyk8(r8, g8, b8, c8, m8, y8, k8);
        CmykToRgb8(r8, g8, b8, static_cast<std::uint8_t>(k0 >> 8), c8, m8, y8);
        r = r0, g = g0, b = b0;
        MapRGBTable1(r, g, b);
        MapRGBTable2(r, g, b);
        MapRGBTable4(r, g, b);
        MapRGBTable4Precise(r, g, b);
        MapRGBTable1_8(r8, g8, b8);
        MapRGBTable2_8(r8, g8, b8);
        RgbToLevel(r0, g0, b0);
        IsBelowLevelThreshold(r0, g0, b0);
        RgbToLevel8(r8, g8, b8);
        IsBelowLevelThreshold8(r8, g8, b8);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const std::uint8_t form = data[0];
    ++data, --size;
    const std::vector<std::uint8_t> bytes =
        form & 1 ? LaidOut(data, size, form & 2) : std::vector<std::uint8_t>(data, data + size);
    CMMData cmm;
    const bool read = form & 4 ? ReadThroughFile(cmm, bytes) : cmm.ReadMemory(bytes.data(), bytes.size());
    if (read != cmm.HasGrids()) std::abort();
    for (int i = CMMData::GridCount; i < CMMData::BufferCount; ++i)
        if (!cmm.buffers[i].empty()) std::abort();
    if (!read) {
        for (int i = 0; i < CMMData::GridCount; ++i)
            if (!cmm.buffers[i].empty()) std::abort();
        return 0;
    }
    if (form & 8) CheckTables(cmm, data, size);
    return 0;
}
