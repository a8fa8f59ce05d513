// Thumbnails of picture files for the file dialogs (DecodeStandardThumbnail,
// within 128 x 128): a 12-megapixel PNG (4000 x 3000 RGB), a 2000 x 1500
// 24-bit BMP, a 2000 x 1500 LZW TIFF, a 2000 x 1500 GIF (256 colours) and a
// 4000 x 3000 JPEG, photo-like (smooth shading with noise), written once,
// untimed, to a temporary folder. Beside each, QtReader: QImageReader asked
// for the scaled size (Qt scales after a whole read with its smooth
// filter) and the picture flattened on white, the way the thumbnails were
// made before they went through the program's picture reader. The files are
// kept in the temporary folder between runs. Wall time;
// x_ref = QtReader's median / ours (above 1: faster than the library).
//
// JpegScanWalk: the count of a JPEG's scans that every read of a JPEG makes
// before decoding (JpegScanCount over the 4000 x 3000 JPEG above, from the
// file); beside it QtJpegDecode, Qt's whole decode of the same file, of
// which the walk must be a small part.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "files/thumbnail_loader.h"
#include "platform/picture_structure.h"
#include "platform/win_path.h"

namespace {

constexpr int kSide = 128;

QImage Photo(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 rng(3);
    for (int y = 0; y < height; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int noise = int(rng() % 24);
            row[x] = qRgb((x * 200 / width + noise) & 255, (y * 220 / height + noise) & 255,
                          ((x + y) * 120 / (width + height) + 60 + noise) & 255);
        }
    }
    return image;
}

// A GIF of 8-bit codes, a clear code before each 254 so that codes stay 9
// bits wide: uncompressed, as some writers make them.
QByteArray Gif(const QImage& indexed) {
    QByteArray gif = "GIF89a";
    const auto le16 = [&](int v) { gif += char(v & 255); gif += char(v >> 8); };
    le16(indexed.width());
    le16(indexed.height());
    gif += QByteArray("\xf7\0\0", 3);
    for (int i = 0; i < 256; ++i) {
        const QRgb c = i < indexed.colorCount() ? indexed.color(i) : 0;
        gif += char(qRed(c)); gif += char(qGreen(c)); gif += char(qBlue(c));
    }
    gif += ',';
    le16(0); le16(0); le16(indexed.width()); le16(indexed.height());
    gif += '\0';
    gif += '\x08';
    QByteArray data;
    std::uint32_t bits = 0;
    int count = 0;
    const auto put = [&](int code) {
        bits |= std::uint32_t(code) << count;
        for (count += 9; count >= 8; count -= 8, bits >>= 8) data += char(bits & 255);
    };
    int sinceClear = 254;
    for (int y = 0; y < indexed.height(); ++y) {
        for (int x = 0; x < indexed.width(); ++x) {
            if (sinceClear == 254) { put(256); sinceClear = 0; }
            put(indexed.constScanLine(y)[x]);
            ++sinceClear;
        }
    }
    put(257);
    if (count > 0) data += char(bits & 255);
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        gif += char(block.size());
        gif += block;
    }
    gif += '\0';
    gif += ';';
    return gif;
}

struct Files {
    QString folder = QDir::tempPath() + "/marrowby_bench_thumbnail_files";
    std::string Path(const char* name) const { return platform::ToSystemPath((folder + "/" + name).toStdString()); }
    Files() {
        // Kept between runs, so that a build of another version reads the same files.
        if (QFile::exists(folder + "/photo.gif")) return;
        QDir().mkpath(folder);
        const QImage big = Photo(4000, 3000), small = Photo(2000, 1500);
        QImageWriter(folder + "/photo.png", "png").write(big);
        QImageWriter(folder + "/photo.jpg", "jpeg").write(big);
        QImageWriter(folder + "/photo.bmp", "bmp").write(small.convertToFormat(QImage::Format_RGB888));
        QImageWriter tiff(folder + "/photo.tif", "tiff");
        tiff.setCompression(1);  // LZW
        tiff.write(small);
        QFile gif(folder + "/photo.gif");
        if (gif.open(QIODevice::WriteOnly)) gif.write(Gif(small.convertToFormat(QImage::Format_Indexed8)));
    }
};

const Files& TheFiles() {
    static const Files files;
    return files;
}

// The thumbnail the way it was made by Qt's reader alone.
QImage QtReaderThumbnail(const QString& path, int side) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.width() > side || size.height() > side)
        reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image;
    if (!reader.read(&image)) return {};
    if (image.width() > side || image.height() > side)
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (!image.hasAlphaChannel()) {
        image.convertTo(QImage::Format_RGB32);
        return image;
    }
    image.convertTo(QImage::Format_ARGB32);
    QImage flat(image.size(), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        QRgb* out = reinterpret_cast<QRgb*>(flat.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int a = qAlpha(in[x]);
            out[x] = qRgb((qRed(in[x]) * a + 255 * (255 - a)) / 255, (qGreen(in[x]) * a + 255 * (255 - a)) / 255,
                          (qBlue(in[x]) * a + 255 * (255 - a)) / 255);
        }
    }
    return flat;
}

void Ours(benchmark::State& state, const char* name) {
    const std::string path = TheFiles().Path(name);
    for (auto _ : state) {
        const QImage thumb = file_select::DecodeStandardThumbnail(path, kSide);
        if (thumb.isNull()) state.SkipWithError("no thumbnail");
        benchmark::DoNotOptimize(thumb.constBits());
    }
}

void QtReader(benchmark::State& state, const char* name) {
    const QString path = TheFiles().folder + "/" + name;
    for (auto _ : state) {
        const QImage thumb = QtReaderThumbnail(path, kSide);
        if (thumb.isNull()) state.SkipWithError("no thumbnail");
        benchmark::DoNotOptimize(thumb.constBits());
    }
}

void JpegScanWalk(benchmark::State& state) {
    QFile file(TheFiles().folder + "/photo.jpg");
    if (!file.open(QIODevice::ReadOnly)) state.SkipWithError("no file");
    for (auto _ : state) {
        const std::optional<int> scans = platform::JpegScanCount(file, platform::kMaxJpegScans);
        if (!scans || *scans < 1) state.SkipWithError("no scans");
        benchmark::DoNotOptimize(scans);
    }
}

void QtJpegDecode(benchmark::State& state) {
    for (auto _ : state) {
        QImageReader reader(TheFiles().folder + "/photo.jpg");
        const QImage image = reader.read();
        if (image.isNull()) state.SkipWithError("no picture");
        benchmark::DoNotOptimize(image.constBits());
    }
}

}  // namespace

BENCHMARK(JpegScanWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(QtJpegDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Ours, png_4000x3000, "photo.png")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(QtReader, png_4000x3000, "photo.png")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Ours, bmp_2000x1500, "photo.bmp")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(QtReader, bmp_2000x1500, "photo.bmp")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Ours, tiff_2000x1500, "photo.tif")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(QtReader, tiff_2000x1500, "photo.tif")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Ours, gif_2000x1500, "photo.gif")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(QtReader, gif_2000x1500, "photo.gif")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Ours, jpeg_4000x3000, "photo.jpg")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(QtReader, jpeg_4000x3000, "photo.jpg")->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
