#pragma once
// How many CPUs this process may really run on: the CPUs of its affinity mask
// (taskset, a cpuset), cut down to a CPU quota its control group sets (a
// container's --cpus, a CI runner), rounded up. The kernel shows both as
// text, which is read here through the standard library alone.

#include <cstdint>
#include <string>
#include <string_view>

namespace VQ {

// Reads the mask and the quota now (a few small files); at least 1. Where
// the system shows neither, the hardware threads.
int UsableCpus();

// Pieces of UsableCpus, apart for their tests.
namespace usable_cpus {

// CPUs in a kernel CPU list ("0-3,8,10-11" → 7); 0 when it is malformed.
int CountCpuList(std::string_view list);
// The CPU list of a /proc/<pid>/status text's Cpus_allowed_list line; empty when none.
std::string_view AllowedList(std::string_view status);
// CPUs a quota of `quota` microseconds every `period` allows, rounded up;
// 0 when it sets no limit (a negative or zero quota or period).
int QuotaCpus(std::int64_t quota, std::int64_t period);
// A cgroup v2 cpu.max text ("max 100000", "150000 100000") as QuotaCpus; 0 when no limit or malformed.
int CpuMaxCpus(std::string_view cpuMax);
// The least CPU quota over the process's control group and those above it
// (cgroup v2 cpu.max, v1 cpu.cfs_quota_us / cpu.cfs_period_us), found from
// the texts of /proc/self/mountinfo and /proc/self/cgroup; 0 when none is set.
int GroupQuotaCpus(const std::string& mountinfo, const std::string& cgroup);

}  // namespace usable_cpus
}  // namespace VQ
