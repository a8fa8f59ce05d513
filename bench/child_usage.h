#pragma once
// What this process's children (the picture helpers) spend beside it:
// processor time and resident memory, read from /proc, and a sampler of
// the resident memory of the process and its children together, for rows
// whose work runs partly in a helper.
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

// The children's process ids, with their processor time so far (ns).
inline std::map<pid_t, double> ChildrenCpuNs() {
    std::map<pid_t, double> children;
    std::error_code ignored;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ignored)) {
        std::ifstream list(task.path() / "children");
        for (pid_t pid; list >> pid;) {
            clockid_t clock;
            timespec spent{};
            if (clock_getcpuclockid(pid, &clock) == 0 && clock_gettime(clock, &spent) == 0)
                children[pid] = double(spent.tv_sec) * 1e9 + double(spent.tv_nsec);
        }
    }
    return children;
}

// Processor time of the children reaped so far (ns).
inline double ReapedChildrenCpuNs() {
    rusage used{};
    getrusage(RUSAGE_CHILDREN, &used);
    return double(used.ru_utime.tv_sec + used.ru_stime.tv_sec) * 1e9 +
           double(used.ru_utime.tv_usec + used.ru_stime.tv_usec) * 1e3;
}

// The children's processor time from one moment to the next.
class ChildrenClock {
public:
    ChildrenClock() : live_(ChildrenCpuNs()), reaped_(ReapedChildrenCpuNs()) {}
    double SpentNs() const {
        double spent = ReapedChildrenCpuNs() - reaped_;
        for (const auto& [pid, now] : ChildrenCpuNs()) {
            const auto before = live_.find(pid);
            spent += now - (before == live_.end() ? 0.0 : before->second);
        }
        return spent;
    }

private:
    std::map<pid_t, double> live_;
    double reaped_;
};

inline std::int64_t StatusBytesOf(const std::string& status, const char* key) {
    std::ifstream in(status);
    std::string line;
    const std::string prefix(key);
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) return std::atoll(line.c_str() + prefix.size()) * 1024;
    return 0;
}

// Processor time of this process and its children, live and reaped (ns):
// the clock of rows whose work runs partly in a picture helper.
inline double ProcessAndChildrenCpuNs() {
    timespec own{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &own);
    double spent = double(own.tv_sec) * 1e9 + double(own.tv_nsec) + ReapedChildrenCpuNs();
    for (const auto& child : ChildrenCpuNs()) spent += child.second;
    return spent;
}

// The rise of the peak resident memory of this process and its children
// (each one's own peak, as Linux keeps it, summed: never below the peak of
// the sum) over what each held when it was made.
class PeakRise {
public:
    PeakRise() {
        Reset("/proc/self", 0);
        for (const auto& child : ChildrenCpuNs()) Reset("/proc/" + std::to_string(child.first), child.first);
    }
    std::int64_t Bytes() const {
        std::int64_t rise = StatusBytesOf("/proc/self/status", "VmHWM:") - Before(0);
        for (const auto& child : ChildrenCpuNs())
            rise += StatusBytesOf("/proc/" + std::to_string(child.first) + "/status", "VmHWM:") - Before(child.first);
        return rise;
    }

private:
    void Reset(const std::string& proc, pid_t pid) {
        std::ofstream(proc + "/clear_refs") << "5";
        before_[pid] = StatusBytesOf(proc + "/status", "VmRSS:");
    }
    std::int64_t Before(pid_t pid) const {
        const auto found = before_.find(pid);
        return found == before_.end() ? 0 : found->second;
    }
    std::map<pid_t, std::int64_t> before_;
};

// Resident bytes of this process and its children now.
inline std::int64_t ResidentWithChildren() {
    std::int64_t bytes = StatusBytesOf("/proc/self/status", "VmRSS:");
    for (const auto& child : ChildrenCpuNs())
        bytes += StatusBytesOf("/proc/" + std::to_string(child.first) + "/status", "VmRSS:");
    return bytes;
}

// Samples ResidentWithChildren every few milliseconds while it lives: the
// largest rise over the first sample. Its own processor time (reading
// /proc) is told apart, so that a row can leave it out of the process's.
class ResidentPeak {
public:
    ResidentPeak() : before_(ResidentWithChildren()), peak_(before_) {
        thread_ = std::thread([this] {
            while (!stop_) {
                peak_ = std::max<std::int64_t>(peak_, ResidentWithChildren());
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            timespec spent{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
            ownNs_ = double(spent.tv_sec) * 1e9 + double(spent.tv_nsec);
        });
    }
    ~ResidentPeak() { Stop(); }
    std::int64_t Rise() {
        Stop();
        return peak_ - before_;
    }
    // The sampler's own processor time (ns), once stopped.
    double OwnCpuNs() {
        Stop();
        return ownNs_;
    }

private:
    void Stop() {
        if (thread_.joinable()) {
            stop_ = true;
            thread_.join();
        }
    }
    std::int64_t before_;
    std::atomic<std::int64_t> peak_;
    std::atomic<bool> stop_{false};
    double ownNs_ = 0;
    std::thread thread_;
};
