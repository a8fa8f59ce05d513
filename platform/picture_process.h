#pragma once
// The picture helper: every picture file is probed and decoded in a small
// program of ours (marrowby3-picture), so that whatever its bytes hold, a
// decoder that loops, spends or crashes costs the program a refusal, never
// the window. The helper runs under limits of processor time and (outside
// AddressSanitizer builds, whose shadow memory needs terabytes of address
// space) of memory; the program gives each request a wall-clock deadline
// from the pixels the file declares and kills the helper past it. The
// pixels come back in shared memory (a sealed memfd), mapped, not copied.
// One helper serves a sequence of requests; any failure ends it and the
// next request starts a new one.
#include <chrono>
#include <cstdint>

namespace platform {

// What a request may cost in wall-clock time: the margin (also the whole
// budget of a probe, and of a read's header), plus the allowance for every
// million pixels the file declares. A 12-megapixel JPEG or PNG decodes in
// 5 to 9 ms a megapixel (Release, bench_picture_io): the allowance is
// four to eight times that; the sanitizer build, whose row code runs
// unoptimised and checked, doubles the margin and quadruples the allowance.
struct PictureBudget {
    std::chrono::milliseconds margin{1500};
    std::chrono::milliseconds perMegapixel{40};
};

// The budget of requests from now on (tests give a short one); the
// program's own until then.
void SetPictureBudget(const PictureBudget& budget);
PictureBudget CurrentPictureBudget();
// The deadline of a read of a picture declaring pixels.
std::chrono::milliseconds PictureDeadline(std::int64_t pixels);

// Ends the idle helpers; the next request starts a fresh one (which reads
// the environment of that moment). For the program's exit and the tests.
void StopPictureHelpers();

// The helper's own loop over requests on the socket fd; returns its exit
// status. Called by the helper's main only.
int ServePictureRequests(int fd);

// The test-only fault hook: a helper started with this environment variable
// set treats a file beginning "MARROWBY TEST PICTURE HANG" as a decode that
// never ends and one beginning "MARROWBY TEST PICTURE CRASH" as a decoder
// crash. Without the variable such files are simply not pictures.
inline constexpr const char* kPictureFaultsVariable = "MARROWBY_PICTURE_TEST_FAULTS";

}  // namespace platform
