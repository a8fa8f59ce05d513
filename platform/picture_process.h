#pragma once
// The picture helper: every picture file is probed and decoded in a small
// program of ours (marrowby3-picture), so that whatever its bytes hold, a
// decoder that loops, spends or crashes costs the program a refusal, never
// the window. The helper runs under limits of processor time and (outside
// AddressSanitizer builds, whose shadow memory needs terabytes of address
// space) of memory. Each request is given an allowance of the helper's own
// processor time from the pixels the file declares, so that a busy machine
// slows a read down but never refuses it; the wall clock only ends a helper
// that makes no progress at all. The pixels come back in shared memory (a
// memfd the decoder writes into, kept by the helper for its next picture),
// read back a band of rows at a time; a large picture's pages are given
// back to the system as they are taken. One helper serves a
// sequence of requests; any failure ends it and the next request starts a
// new one. The helper is the program file beside the running program.
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/image_codec.h"

namespace platform {

// What a request may cost. The slowest common real decodes spend about
// 45 (LZW TIFF), 60 (Deflate TIFF), 100 (progressive 4:4:4 JPEG) and 120
// (16-bit interlaced PNG) ms of processor time a megapixel (Release, with
// the hand-off of the pixels): the allowance is four times the slowest.
// The sanitizer build, whose checks and row code run slower, doubles
// both. Processor time counts the decoder's own work, whatever else runs.
struct PictureBudget {
    // Processor time of a probe, of a read's header, and over the pixels
    // of any read.
    std::chrono::milliseconds margin{1000};
    // Processor time for every million pixels the file declares.
    std::chrono::milliseconds perMegapixel{500};
    // Wall time a helper may spend without any progress (neither processor
    // time nor bytes read) before it is taken for stuck.
    std::chrono::milliseconds stall{5000};
    // Wall time of a helper's start; after a start that failed, requests
    // are refused at once for startPause.
    std::chrono::milliseconds start{2000};
    std::chrono::milliseconds startPause{10000};
};

// The budget of requests from now on (tests give a short one); the
// program's own until then.
void SetPictureBudget(const PictureBudget& budget);
PictureBudget CurrentPictureBudget();
// The processor time a read of a picture declaring pixels may take.
std::chrono::milliseconds PictureDeadline(std::int64_t pixels);

// Starts a helper for the first picture without waiting for it (the
// program's start calls it); it waits idle until a request takes it.
void StartPictureHelper();

// The helper program to run from now on (a test's stand-in); empty: the
// one beside the running program. Ends the idle helpers.
void SetPictureHelperPath(const std::string& path);

// Ends the idle helpers; the next request starts a fresh one (which reads
// the environment of that moment). For the program's exit and the tests.
void StopPictureHelpers();

// The helper's own loop over requests on the socket fd; returns its exit
// status. Called by the helper's main only.
int ServePictureRequests(int fd);

// Whoever waits for the requests of one thread (the window: its wait
// cursor, progress pane and Esc; a thumbnail list: its closing). Every
// call comes on the thread that made the request.
class PictureWaiter {
public:
    virtual ~PictureWaiter() = default;
    // A request (probe or read) begins and ends; they nest.
    virtual void Begin() {}
    virtual void End() {}
    // A read's declared size (whole: not fitted into a box), then the
    // thousandths of its file the decoder has read, then each row taken.
    virtual void Declared(const ImageFileInfo& declared, bool whole) { (void)declared, (void)whole; }
    virtual void Decoding(int permille) { (void)permille; }
    virtual void Row(int y, int height) { (void)y, (void)height; }
    // Asked at every look at the helper's work (ten times a second) and
    // between bands of rows: true ends the request at once, its helper
    // killed, refused as PictureRefusal::Stopped.
    virtual bool Stop() { return false; }
};

// The calling thread's waiter from now on (null: none); answers the one
// it replaces.
PictureWaiter* SetThreadPictureWaiter(PictureWaiter* waiter);
// The calling thread's waiter, or null; other waits on outside parties
// (the clipboard's owner) show and end through it too.
PictureWaiter* ThreadPictureWaiter();

// A waiter for the calling thread's requests while the scope lives.
class ScopedPictureWaiter {
public:
    explicit ScopedPictureWaiter(PictureWaiter* waiter) : previous_(SetThreadPictureWaiter(waiter)) {}
    ~ScopedPictureWaiter() { SetThreadPictureWaiter(previous_); }
    ScopedPictureWaiter(const ScopedPictureWaiter&) = delete;
    ScopedPictureWaiter& operator=(const ScopedPictureWaiter&) = delete;

private:
    PictureWaiter* previous_;
};

// Test builds only: a helper started with this environment variable set
// treats a file beginning "MARROWBY TEST PICTURE HANG" as a decode that
// never ends (spending processor time), "MARROWBY TEST PICTURE STALL" as
// one that waits for ever, "MARROWBY TEST PICTURE CRASH" as a decoder
// crash and "MARROWBY TEST PICTURE SLOW" as a slow decode that reads a
// byte of its file every 50 ms (progress, never a stall) until its end. In any other build, or without the variable, such files are
// simply not pictures.
inline constexpr const char* kPictureFaultsVariable = "MARROWBY_PICTURE_TEST_FAULTS";

}  // namespace platform
