#pragma once
// A save that cannot be written, for the tests of failed saves: the folder is
// made read-only and, because root writes into any folder, the process's
// file-size limit is lowered so that no file grows past a few bytes (a full
// disk). Both are undone when the object goes.
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <string>

namespace dialogs_testing {

class FullDisk {
public:
    explicit FullDisk(const std::string& realFolder) : folder_(realFolder) {
        ::chmod(folder_.c_str(), 0555);
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
        rlimit limit = saved_;
        limit.rlim_cur = 16;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FullDisk() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
        ::chmod(folder_.c_str(), 0755);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    std::string folder_;
    rlimit saved_{};
    void (*previous_)(int) = SIG_DFL;
};

}  // namespace dialogs_testing
