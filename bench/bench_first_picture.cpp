// bench_first_picture FILE: the first picture of a fresh process
// (first_picture.h), run in a loop of fresh processes beside the same
// source built on another tree (the reference's libraries).
// bench_first_picture --make FILE: writes the 4000 x 3000 JPEG (quality 90)
// of bench_picture_io's 12-megapixel rows to FILE.
#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/first_picture.h"

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--make") == 0) {
        QGuiApplication app(argc, argv);
        constexpr int kWidth = 4000, kHeight = 3000;
        QImage big(kWidth, kHeight, QImage::Format_RGB32);
        for (int y = 0; y < kHeight; ++y) {
            auto* line = reinterpret_cast<QRgb*>(big.scanLine(y));
            for (int x = 0; x < kWidth; ++x) line[x] = qRgb(x * 255 / kWidth, y * 255 / kHeight, (x ^ y) & 0xFF);
        }
        return big.save(QString::fromLocal8Bit(argv[2]), "JPEG", 90) ? 0 : 1;
    }
    if (argc != 2) {
        std::fputs("bench_first_picture FILE | --make FILE\n", stderr);
        return 2;
    }
    return FirstPictureOfARun(argc, argv, argv[1]);
}
