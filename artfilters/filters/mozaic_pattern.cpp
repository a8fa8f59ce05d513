/*
 * Reads and writes mosaic pattern files, whose layout is a little-endian 32-bit count N, a table
 * of N record offsets counted from the end of that table, and then the records. Each record is a
 * byte size S, then width, height, step x and step y, then width × height region bytes and, in
 * gradation files, as many signed offset bytes. ParseMozPattern checks the count, the chosen
 * offset, S, every dimension and every region byte, and writes its output only after all of them
 * pass. LoadMozPattern reads the whole file and hands the bytes to ParseMozPattern. MozPatternFile
 * builds the same layout, so its output parses back.
 */
#include "artfilters/filters/mozaic_pattern.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "platform/win_path.h"

namespace {

// Testing at > size first keeps size - at from wrapping. Four bytes are read low byte first, so
// bytes 01 00 00 80 give 0x80000001, which is negative once cast to int32.
bool MozReadInt(const std::uint8_t* data, std::size_t size, std::size_t at, std::int32_t& out) {
    if (at > size || size - at < 4) return false;
    const std::uint32_t v = std::uint32_t{data[at]} | std::uint32_t{data[at + 1]} << 8 |
                            std::uint32_t{data[at + 2]} << 16 | std::uint32_t{data[at + 3]} << 24;
    out = static_cast<std::int32_t>(v);
    return true;
}

// Writes the four bytes in the order MozReadInt reads them, lowest first.
void MozPutInt(std::vector<std::uint8_t>& out, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

}  // namespace

bool ParseMozPattern(const std::uint8_t* data, std::size_t size, int index, bool gradation, MozPattern& out) {
    std::int32_t n = 0;
    // The index must lie in 0..n-1, so the table entry read below falls inside the 4 + 4n bytes
    // checked next.
    if (!data || !MozReadInt(data, size, 0, n) || n < 1 || n > kMozMaxPatterns || index < 0 || index >= n) return false;
    // With n = 3 the table ends at byte 16, and every record offset is counted from there.
    const std::size_t tableEnd = 4 + 4 * static_cast<std::size_t>(n);
    std::int32_t offset = 0;
    if (tableEnd > size || !MozReadInt(data, size, 4 + 4 * static_cast<std::size_t>(index), offset) || offset < 0)
        return false;
    // With n = 3 and offset 0, the record starts at byte 16. A record lying past the end fails the
    // size read below.
    const std::size_t record = tableEnd + static_cast<std::size_t>(offset);
    std::int32_t s = 0, w = 0, h = 0, sx = 0, sy = 0;
    // S must cover at least the four 4-byte fields that follow it and must fit in the bytes after
    // the S field. That guarantees the four reads below, so their results go unchecked.
    if (!MozReadInt(data, size, record, s) || s < 16 || static_cast<std::size_t>(s) > size - record - 4) return false;
    MozReadInt(data, size, record + 4, w);
    MozReadInt(data, size, record + 8, h);
    MozReadInt(data, size, record + 12, sx);
    MozReadInt(data, size, record + 16, sy);
    if (w < 1 || h < 1 || w > kMozMaxSide || h > kMozMaxSide) return false;
    if (sx < 1 || sy < 1 || sx > kMozMaxSide || sy > kMozMaxSide) return false;
    // A 5 × 1 pattern fails because 5 > 4 × 1, while 4 × 1 passes.
    if (std::max(w, h) > kMozMaxAspect * std::min(w, h)) return false;
    // Width 5 with step 1 fails because 5 > 4; width 16 with step 8 passes because 16 ≤ 32.
    if (w > kMozMaxOverlap * sx || h > kMozMaxOverlap * sy) return false;
    const std::size_t units = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    // units is at most 1024 × 1024, so this product cannot overflow. S must hold the 16 field
    // bytes plus one byte per unit, or two per unit with gradation.
    if (static_cast<std::size_t>(s) < 16 + units * (gradation ? 2 : 1)) return false;
    const std::uint8_t* regions = data + record + 20;
    // Every region number must be below kMozRegions.
    for (std::size_t i = 0; i < units; ++i)
        if (regions[i] >= kMozRegions) return false;
    MozPattern p;
    p.width = w;
    p.height = h;
    p.stepX = sx;
    p.stepY = sy;
    p.regions.assign(regions, regions + units);
    // Zero offsets let Offset() answer 0 for plain patterns.
    p.offsets.assign(units, 0);
    // The raw bytes are copied into int8_t, so values of 128 and above read as negative offsets.
    if (gradation) std::memcpy(p.offsets.data(), regions + units, units);
    // out is only written here, so any refusal leaves the caller's pattern as it was.
    out = std::move(p);
    return true;
}

bool LoadMozPattern(const std::string& programFolder, bool gradation, int index, MozPattern& out) {
    // When platform::ToRealPath gives no path, the load fails.
    const auto real = platform::ToRealPath(programFolder + (gradation ? "Env\\Grad.moz" : "Env\\Polygon.moz"));
    if (!real) return false;
    std::ifstream file(*real, std::ios::binary | std::ios::ate);
    if (!file) return false;
    // The stream was opened at its end, so tellg gives the length. Fewer than 4 bytes cannot hold
    // the count, and oversized files are refused before anything is allocated.
    const std::streamoff length = file.tellg();
    if (length < 4 || static_cast<std::uint64_t>(length) > kMozMaxFileBytes) return false;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    file.seekg(0);
    // A short read is a failure.
    if (!file.read(reinterpret_cast<char*>(bytes.data()), length) || file.gcount() != length) return false;
    return ParseMozPattern(bytes.data(), bytes.size(), index, gradation, out);
}

std::vector<std::uint8_t> MozPatternFile(const std::vector<MozPattern>& patterns, bool gradation) {
    std::vector<std::uint8_t> records;
    std::vector<std::int32_t> offsets;
    for (const MozPattern& p : patterns) {
        // Each offset is the record's position inside records, which is relative to the table's
        // end, as ParseMozPattern expects.
        offsets.push_back(static_cast<std::int32_t>(records.size()));
        const auto units = static_cast<std::int32_t>(p.regions.size());
        // S counts the 16 bytes of the four fields plus one region byte per unit, doubled for
        // gradation.
        MozPutInt(records, 16 + units * (gradation ? 2 : 1));
        MozPutInt(records, p.width);
        MozPutInt(records, p.height);
        MozPutInt(records, p.stepX);
        MozPutInt(records, p.stepY);
        records.insert(records.end(), p.regions.begin(), p.regions.end());
        if (gradation)
            for (std::int8_t o : p.offsets) records.push_back(static_cast<std::uint8_t>(o));
    }
    std::vector<std::uint8_t> file;
    // The file is the count, then the offset table, then the records in pattern order.
    MozPutInt(file, static_cast<std::int32_t>(patterns.size()));
    for (std::int32_t o : offsets) MozPutInt(file, o);
    file.insert(file.end(), records.begin(), records.end());
    return file;
}
