#pragma once
// The program's own process decodes no picture from outside: every picture
// file and every picture on the clipboard goes to the picture helper
// (picture_process.h). The program says so once at its start; from then on
// the in-process decoder (image_codec.h's ...InProcess, which the helper
// itself runs) refuses each call here and counts it, so a road that skips
// the helper fails its picture instead of decoding it with no budget, and
// the tests see the count. The helper, the fuzz targets and the benchmarks
// never set it. Header only: the helper is built from a few sources alone.
#include <atomic>
#include <cstdint>

namespace platform {

namespace picture_guard_detail {
inline std::atomic<bool> keptOut{false};
inline std::atomic<std::int64_t> stopped{0};
}  // namespace picture_guard_detail

// Called by the program at its start, before any window.
inline void KeepPictureDecodingOut() { picture_guard_detail::keptOut.store(true); }
inline bool PictureDecodingKeptOut() { return picture_guard_detail::keptOut.load(); }

// The in-process decoder's first question: false, counted, in the program.
inline bool PictureDecodeAllowedHere() {
    if (!picture_guard_detail::keptOut.load()) return true;
    picture_guard_detail::stopped.fetch_add(1);
    return false;
}

// In-process decodes stopped since the start.
inline std::int64_t PictureDecodesStoppedHere() { return picture_guard_detail::stopped.load(); }

}  // namespace platform
