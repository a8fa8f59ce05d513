#pragma once
// The first picture of a run: a fresh process starts as the program does
// (the picture helper started ahead of need, where there is one, then Qt's
// application object), then reads one whole picture through the picture
// front end. What it writes on stdout: the milliseconds from the process's
// start to the picture read, and of the read alone. The same source serves
// the reference build (without a helper).
#include <QGuiApplication>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/image_codec.h"
#if __has_include("platform/picture_process.h")
#include "platform/picture_process.h"
#define FIRST_PICTURE_HELPER 1
#endif

inline int FirstPictureOfARun(int argc, char** argv, const std::string& path) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
#ifdef FIRST_PICTURE_HELPER
    platform::StartPictureHelper();
#endif
    QGuiApplication app(argc, argv);
    const auto read = Clock::now();
    std::uint64_t sum = 0;
    const bool taken = platform::ReadImageFile(
        path, 0, 0, nullptr, [&](int, const std::uint8_t* bgra, int width) { sum += bgra[width * 2]; });
    const auto end = Clock::now();
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::printf("%d %.3f %.3f %llu\n", taken ? 1 : 0, ms(end - start), ms(end - read), (unsigned long long)sum);
    return taken ? 0 : 1;
}
