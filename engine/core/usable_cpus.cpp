#include "engine/core/usable_cpus.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace VQ {
namespace usable_cpus {

namespace {

// A decimal number at the front of s, taken off it; false when none or too large.
bool TakeNumber(std::string_view& s, std::int64_t& value) {
    std::size_t i = 0;
    value = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        if (value > (std::numeric_limits<std::int64_t>::max() - 9) / 10) return false;
        value = value * 10 + (s[i] - '0');
        ++i;
    }
    s.remove_prefix(i);
    return i > 0;
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The line of `text` that starts with `key`, after the key; empty when none.
std::string_view LineAfter(std::string_view text, std::string_view key) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(at, end - at);
        if (line.substr(0, key.size()) == key) return line.substr(key.size());
        at = end + 1;
    }
    return {};
}

std::vector<std::string_view> Split(std::string_view s, char by) {
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = s.find(by, at);
        parts.push_back(s.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos) return parts;
        at = end + 1;
    }
}

}  // namespace

int CountCpuList(std::string_view list) {
    list = Trimmed(list);
    if (list.empty()) return 0;
    std::int64_t count = 0;
    for (std::string_view range : Split(list, ',')) {
        std::int64_t first = 0, last = 0;
        if (!TakeNumber(range, first)) return 0;
        last = first;
        if (!range.empty() && range.front() == '-') {
            range.remove_prefix(1);
            if (!TakeNumber(range, last) || last < first) return 0;
        }
        if (!range.empty()) return 0;
        count += last - first + 1;
        if (count > std::numeric_limits<int>::max()) return 0;
    }
    return static_cast<int>(count);
}

std::string_view AllowedList(std::string_view status) { return Trimmed(LineAfter(status, "Cpus_allowed_list:")); }

int QuotaCpus(std::int64_t quota, std::int64_t period) {
    if (quota <= 0 || period <= 0) return 0;
    const std::int64_t cpus = quota / period + (quota % period != 0 ? 1 : 0);
    return static_cast<int>(std::min<std::int64_t>(cpus, std::numeric_limits<int>::max()));
}

int CpuMaxCpus(std::string_view cpuMax) {
    std::string_view s = Trimmed(cpuMax);
    std::int64_t quota = 0, period = 0;
    if (!TakeNumber(s, quota) || s.empty() || s.front() != ' ') return 0;  // "max": no limit
    s.remove_prefix(1);
    if (!TakeNumber(s, period) || !s.empty()) return 0;
    return QuotaCpus(quota, period);
}

namespace {

// A small kernel text file whole; empty when it cannot be read.
std::string ReadText(const std::string& path) {
    std::string text;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return text;
    char chunk[4096];
    std::size_t n;
    // The files read here are a few kilobytes; mountinfo with many mounts stays far below this.
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0 && text.size() < (std::size_t{1} << 20))
        text.append(chunk, n);
    std::fclose(f);
    return text;
}

bool HasItem(std::string_view commaList, std::string_view item) {
    for (std::string_view part : Split(commaList, ','))
        if (part == item) return true;
    return false;
}

// Where a control group hierarchy is mounted, and which of its groups the
// mount shows at its top.
struct Mount {
    std::string root, point;
};

// The mount of the cgroup v2 hierarchy (v1 false), or of the v1 hierarchy
// with the cpu controller (v1 true).
bool FindMount(const std::string& mountinfo, bool v1, Mount& found) {
    for (std::string_view line : Split(mountinfo, '\n')) {
        const std::vector<std::string_view> f = Split(line, ' ');
        const auto dash = std::find(f.begin(), f.end(), std::string_view("-"));
        if (f.size() < 5 || dash == f.end() || f.end() - dash < 4 || dash - f.begin() < 6) continue;
        const std::string_view type = dash[1], options = dash[3];
        if (v1 ? (type == "cgroup" && HasItem(options, "cpu")) : type == "cgroup2") {
            found.root = std::string(f[3]);
            found.point = std::string(f[4]);
            return true;
        }
    }
    return false;
}

// The process's group in the hierarchy (v2: "0::/path"; v1: the line whose
// controllers hold cpu).
bool FindGroup(const std::string& cgroup, bool v1, std::string& path) {
    for (std::string_view line : Split(cgroup, '\n')) {
        const std::size_t a = line.find(':');
        const std::size_t b = a == std::string_view::npos ? a : line.find(':', a + 1);
        if (b == std::string_view::npos) continue;
        const std::string_view controllers = line.substr(a + 1, b - a - 1);
        if (v1 ? HasItem(controllers, "cpu") : line.substr(0, a) == "0" && controllers.empty()) {
            path = std::string(line.substr(b + 1));
            return true;
        }
    }
    return false;
}

// The least quota over the process's group and those above it, up to the
// mount's top: a parent's limit holds for its children too. 0 when none.
int GroupQuota(const std::string& mountinfo, const std::string& cgroup, bool v1) {
    Mount mount;
    std::string path;
    if (!FindMount(mountinfo, v1, mount) || !FindGroup(cgroup, v1, path)) return 0;
    // Seen from a container, the group may lie at or above the mount's top:
    // then the mount's top is the group.
    std::string relative;
    if (mount.root == "/")
        relative = path == "/" ? "" : path;
    else if (path.compare(0, mount.root.size(), mount.root) == 0 &&
             (path.size() == mount.root.size() || path[mount.root.size()] == '/'))
        relative = path.substr(mount.root.size());
    std::string dir = mount.point + relative;
    int least = 0;
    for (;;) {
        int cpus = 0;
        if (v1) {
            const std::string quotaText = ReadText(dir + "/cpu.cfs_quota_us");
            const std::string periodText = ReadText(dir + "/cpu.cfs_period_us");
            std::string_view quota = Trimmed(quotaText), period = Trimmed(periodText);
            std::int64_t q = 0, p = 0;
            // A quota of -1 (none) does not read as a number.
            if (TakeNumber(quota, q) && quota.empty() && TakeNumber(period, p) && period.empty())
                cpus = QuotaCpus(q, p);
        } else {
            cpus = CpuMaxCpus(ReadText(dir + "/cpu.max"));
        }
        if (cpus > 0) least = least == 0 ? cpus : std::min(least, cpus);
        if (dir.size() <= mount.point.size()) break;
        dir.resize(dir.rfind('/'));
    }
    return least;
}

}  // namespace

int GroupQuotaCpus(const std::string& mountinfo, const std::string& cgroup) {
    int least = 0;
    for (bool v1 : {false, true}) {
        const int cpus = GroupQuota(mountinfo, cgroup, v1);
        if (cpus > 0) least = least == 0 ? cpus : std::min(least, cpus);
    }
    return least;
}

}  // namespace usable_cpus

int UsableCpus() {
    using namespace usable_cpus;
    int cpus = CountCpuList(AllowedList(ReadText("/proc/self/status")));
    if (cpus <= 0) cpus = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    const int quota = GroupQuotaCpus(ReadText("/proc/self/mountinfo"), ReadText("/proc/self/cgroup"));
    if (quota > 0) cpus = std::min(cpus, quota);
    return std::max(1, cpus);
}

}  // namespace VQ
