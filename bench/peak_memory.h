#pragma once
// The process's peak resident memory, as Linux keeps it (VmHWM), for rows
// that report what a step costs in memory besides time.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

// A figure of /proc/self/status ("VmHWM:", "VmRSS:") in bytes; 0 when absent.
inline std::int64_t ProcStatusBytes(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix(key);
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::atoll(line.c_str() + prefix.size()) * 1024;
    return 0;
}
// Peak resident memory of the process in bytes; ResetPeak starts it again
// from what is resident now.
inline std::int64_t PeakBytes() { return ProcStatusBytes("VmHWM:"); }
inline std::int64_t ResidentBytes() { return ProcStatusBytes("VmRSS:"); }
inline void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }
