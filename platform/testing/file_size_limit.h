#pragma once
// While one lives, writes past its size of any file fail with EFBIG, as on
// a full disk; the signal the kernel sends first is ignored.
#include <sys/resource.h>

#include <csignal>

namespace platform::testing {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) : signal_(std::signal(SIGXFSZ, SIG_IGN)) {
        if (::getrlimit(RLIMIT_FSIZE, &saved_) != 0) return;
        struct rlimit small = saved_;
        small.rlim_cur = bytes;
        set_ = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit() { Lift(); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool Set() const { return set_; }
    void Lift() {
        if (set_) ::setrlimit(RLIMIT_FSIZE, &saved_);
        set_ = false;
        if (signal_ != SIG_ERR) std::signal(SIGXFSZ, signal_);
        signal_ = SIG_ERR;
    }

private:
    struct rlimit saved_ {};
    bool set_ = false;
    void (*signal_)(int);
};

}  // namespace platform::testing
