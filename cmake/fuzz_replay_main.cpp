// Feeds saved inputs to a libFuzzer entry point without libFuzzer, so that the
// normal test build (any compiler, with its sanitizers) replays every seed and
// every saved finding. Arguments are files or folders (every regular file in a
// folder, in name order); a missing path is skipped, so a target may have no
// findings folder yet. Fails when nothing at all was fed, and when one input
// takes more processor time than the limit (MARROWBY_REPLAY_SECONDS, 10 by
// default), so that a slow input that once was mended cannot come back
// unnoticed. Processor time, not the clock, so that a busy machine does not
// fail a quick input; an input that waits rather than works is still stopped
// by the clock at several times the limit.
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

constexpr unsigned kDefaultReplaySeconds = 10;
constexpr unsigned kWaitingLimitFactor = 6;
char gCurrentInput[4096];

// Names the input that ran out of time and fails the run.
extern "C" void ReplayTimedOut(int) {
    static const char kHead[] = "replay: time limit exceeded by ";
    (void)!::write(2, kHead, sizeof kHead - 1);
    (void)!::write(2, gCurrentInput, std::strlen(gCurrentInput));
    (void)!::write(2, "\n", 1);
    ::_exit(1);
}

unsigned ReplaySeconds() {
    const char* text = std::getenv("MARROWBY_REPLAY_SECONDS");
    const long seconds = text ? std::strtol(text, nullptr, 10) : 0;
    return seconds > 0 ? static_cast<unsigned>(seconds) : kDefaultReplaySeconds;
}

// Processor time of the whole process (every thread), and the clock's backstop;
// 0 disarms both.
void ArmLimits(unsigned seconds) {
    itimerval cpu{};
    cpu.it_value.tv_sec = seconds;
    ::setitimer(ITIMER_PROF, &cpu, nullptr);
    ::alarm(seconds * kWaitingLimitFactor);
}

std::vector<fs::path> Inputs(const fs::path& path) {
    std::error_code error;
    if (fs::is_regular_file(path, error)) return {path};
    std::vector<fs::path> files;
    if (!fs::is_directory(path, error)) return files;
    for (const fs::directory_entry& entry : fs::directory_iterator(path, error))
        if (entry.is_regular_file(error)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    using Clock = std::chrono::steady_clock;
    int fed = 0;
    double slowestMs = 0;
    std::string slowest;
    const Clock::time_point start = Clock::now();
    const unsigned limit = ReplaySeconds();
    ::signal(SIGALRM, ReplayTimedOut);
    ::signal(SIGPROF, ReplayTimedOut);
    for (int i = 1; i < argc; ++i) {
        for (const fs::path& file : Inputs(argv[i])) {
            std::ifstream in(file, std::ios::binary);
            const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            if (!in.good() && !in.eof()) {
                std::fprintf(stderr, "cannot read %s\n", file.c_str());
                return 1;
            }
            // Named before the run, so that a crash report says which input it was.
            std::printf("replay %s (%zu bytes)\n", file.c_str(), bytes.size());
            std::fflush(stdout);
            std::snprintf(gCurrentInput, sizeof gCurrentInput, "%s", file.c_str());
            const Clock::time_point before = Clock::now();
            ArmLimits(limit);
            // A copy of exactly the input's size (never null, even when empty),
            // as libFuzzer gives it, so that reads past the end are caught.
            const std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[bytes.size()]);
            std::copy(bytes.begin(), bytes.end(), exact.get());
            LLVMFuzzerTestOneInput(exact.get(), bytes.size());
            ArmLimits(0);
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - before).count();
            if (ms > slowestMs) {
                slowestMs = ms;
                slowest = file.string();
            }
            ++fed;
        }
    }
    const double totalMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (fed == 0) {
        std::fprintf(stderr, "no inputs found\n");
        return 1;
    }
    std::printf("replayed %d inputs in %.0f ms; slowest %s (%.0f ms)\n", fed, totalMs, slowest.c_str(), slowestMs);
    return 0;
}
