// The filter record's reader: the factory that rebuilds a built-in filter
// by its class name. Only the classes of its fixed table are ever built.

#include <cstring>
#include <memory>
#include <string>

#include "engine/core/err.h"
#include "engine/filters/block_filters.h"
#include "engine/filters/filter_dot.h"
#include "engine/filters/point_filters.h"
#include "engine/filters/soft_edge.h"
#include "engine/filters/tone_curve.h"

namespace VQ {

namespace {

// Longest class name a record may carry, with its zero byte.
constexpr std::int32_t kMaxNameBytes = 256;

// A length or count from the record: not negative, and no more than the
// bytes left (or a sane cap where the archive cannot tell).
std::int32_t CheckedLength(ARCBase& archive, std::int32_t n) {
    if (n < 0) VQGlobal::Throw(ErrBadData);
    const std::int64_t left = archive.Remaining();
    const std::int64_t limit = left >= 0 ? left : kMaxUnsizedStringBytes;
    if (n > limit) VQGlobal::Throw(ErrBadData);
    return n;
}

std::int32_t ReadLength(ARCBase& archive) {
    std::int32_t n = 0;
    archive.ReadInt(n);
    return CheckedLength(archive, n);
}

void ReadPluginData(ARCBase& archive, Filter& filter) {
    const std::int32_t p = ReadLength(archive);
    filter.pluginData.resize(static_cast<std::size_t>(p));
    if (p > 0) archive.Read(filter.pluginData.data(), p);
    archive.Skip(ReadLength(archive));
}

// The settings and the plug-in data marker at the head of the block.
void ReadSettings(ARCBase& archive, Filter& filter) {
    std::uint8_t reduction = 1, mode = 0, reserved = 0, throttle = 1;
    archive.ReadByte(reduction);
    archive.ReadByte(mode);
    archive.ReadByte(reserved);
    archive.ReadByte(reserved);
    archive.ReadByte(throttle);
    std::int32_t interval = Filter::kDefaultHookInterval;
    archive.ReadInt(interval);
    std::int32_t marker = 0;
    archive.ReadInt(marker);
    if (marker == Filter::kMarkerFlagged) {
        std::int32_t flag = 0;
        archive.ReadInt(flag);
        if (flag != 0) ReadPluginData(archive, filter);
        else archive.Skip(ReadLength(archive));
    } else if (marker == Filter::kMarkerPluginData) {
        if (ReadLength(archive) != 0) ReadPluginData(archive, filter);
    } else if (marker != Filter::kMarkerPlain) {
        VQGlobal::Throw(ErrBadData);
    }
    filter.reduction = reduction;
    filter.workingMode = static_cast<std::int8_t>(mode);
    filter.hookThrottle = throttle != 0;
    filter.hookInterval = interval;
}

template <class T>
Filter* Build(ARCBase& archive) {
    std::unique_ptr<T> filter(new T);
    ReadSettings(archive, *filter);
    filter->ReadParameters(archive);
    return filter.release();
}

template <>
Filter* Build<FilterNega>(ARCBase& archive) {
    std::unique_ptr<FilterNega> filter(new FilterNega);
    ReadSettings(archive, *filter);
    return filter.release();
}

struct BuiltinClass {
    const char* name;
    Filter* (*build)(ARCBase& archive);  // null: known, not built here
};

// In the order the names are tried.
constexpr BuiltinClass kBuiltinClasses[] = {
    {"FilterReplace", Build<FilterReplace>},
    {"FilterNega", Build<FilterNega>},
    {"FilterMono", Build<FilterMono>},
    {"FilterDigit", Build<FilterDigit>},
    {"FilterColorBrance", Build<FilterColorBrance>},
    {"FilterColorBrance3", Build<FilterColorBrance3>},
    {"FilterContrast", Build<FilterContrast>},
    {"FilterBright", Build<FilterBright>},
    {"FilterBrightContrast", Build<FilterBrightContrast>},
    {"FilterHLS", Build<FilterHLS>},
    {"FilterToneCurve", Build<FilterToneCurve>},
    {"FilterMozaic2", Build<FilterMozaic2>},
    {"FilterMozaic3", Build<FilterMozaic3>},
    {"FilterWhiteToTrns", Build<FilterWhiteToTrns>},
};

bool SameIgnoringCase(const std::string& a, const char* b) {
    const std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

Filter* ReadBuiltinFilter(ARCBase& archive) {
    std::int32_t n = 0;
    archive.ReadInt(n);
    if (n <= 0 || n > kMaxNameBytes) VQGlobal::Throw(ErrBadData);
    CheckedLength(archive, n);
    std::string name(static_cast<std::size_t>(n), '\0');
    archive.Read(name.data(), n);
    name.resize(std::strlen(name.c_str()));
    const std::int32_t blockLength = ReadLength(archive);
    for (const BuiltinClass& entry : kBuiltinClasses) {
        if (!SameIgnoringCase(name, entry.name)) continue;
        if (entry.build) return entry.build(archive);
        break;
    }
    archive.Skip(blockLength);
    return nullptr;
}

}  // namespace

void InstallEngineFilters() {
    FilterPixBlk::SetBlockExecutor(ExecuteFilterBlocks);
    Filter::SetBuiltinReader(ReadBuiltinFilter);
    InstallSoftEdge();
}

}  // namespace VQ
