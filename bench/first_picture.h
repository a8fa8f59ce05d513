#pragma once
// The first picture of a run: a fresh process starts as the program does
// (Qt's application object, then the picture helper, where there is one,
// which the program starts once its window is drawn), waits as a user does
// before a first picture (a second: a file is picked), then reads one whole
// picture through the picture front end. What it writes on stdout: whether
// it was read, the read's wall milliseconds, and its processor
// milliseconds, the helper's included. The same source serves the reference
// build (without a helper).
#include <QGuiApplication>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

#include "bench/child_usage.h"
#include "bench/run_timed.h"
#include "platform/image_codec.h"
#if __has_include("platform/picture_process.h")
#include "platform/picture_process.h"
#define FIRST_PICTURE_HELPER 1
#endif

inline int FirstPictureOfARun(int argc, char** argv, const std::string& path) {
    using Clock = std::chrono::steady_clock;
    QGuiApplication app(argc, argv);
#ifdef FIRST_PICTURE_HELPER
    platform::StartPictureHelper();
#endif
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const ChildrenClock children;
    const double cpu = ProcessCpuNs();
    const auto read = Clock::now();
    std::uint64_t sum = 0;
    const bool taken = platform::ReadImageFile(
        path, 0, 0, nullptr, [&](int, const std::uint8_t* bgra, int width) { sum += bgra[width * 2]; });
    const auto end = Clock::now();
    const double spent = ProcessCpuNs() - cpu + children.SpentNs();
    const double wall = std::chrono::duration<double, std::milli>(end - read).count();
    std::printf("%d %.3f %.3f %llu\n", taken ? 1 : 0, wall, spent / 1e6, (unsigned long long)sum);
    return taken ? 0 : 1;
}
