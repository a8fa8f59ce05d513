// Picture input and output: the JPEG coding of layer data against
// TurboJPEG on the same pixels, the front end's loads of a photo against
// Qt's image reader alone, and what the picture helper adds (the process,
// the shared pixels) to a 12-megapixel JPEG and PNG and to the thumbnails
// of a folder of 100 photos. The x_* counters are our time / the reference's.
// The rows of pictures (from QtRead on) count the processor time of the
// process and its picture helpers together, the references' too (cpu_ms, a
// run; the ratios are of it; the time columns are the library's own); peak_mb
// is the rise of the peak resident memory of the process and its helpers.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <QImage>
#include <QImageReader>

#include <cstdlib>
#include <map>
#include <string>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench/child_usage.h"
#include "bench/first_picture.h"
#include "bench/run_timed.h"
#include "document/image_access.h"
#include "engine/blend/blend_install.h"
#include "engine/core/archive.h"
#include "engine/core/color_values.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "platform/image_codec.h"
#include "platform/jpeg_coding.h"
#include "platform/picture_process.h"
#include "platform/win_path.h"

namespace {

namespace fs = std::filesystem;

// The JPEG rows code an 860 x 860 layer, whose interleaved copy is 860 × 860 × 3 = 2,218,800
// bytes.
constexpr int kLabelSide = 860;
// The photo for the read rows is 3000 x 2000, or 6 megapixels.
constexpr int kPhotoWidth = 3000;
constexpr int kPhotoHeight = 2000;

// Built once by Get. The layer and rgb hold identical pixels, so the engine's coder and TurboJPEG
// encode the same picture, and both decoders read the engine's stream in ours.
struct Fixture {
    std::unique_ptr<VQ::FBitmap> layer;
    std::vector<unsigned char> rgb;  // the same pixels interleaved
    std::vector<std::uint8_t> ours;  // our JPEG stream of them
    fs::path folder;
    // photoReal is the path Qt opens. photoSystem is the same path passed through ToSystemPath for
    // the front end's loads.
    std::string photoReal, photoSystem;
};

Fixture& Get() {
    // A static pointer set by a lambda that runs once and is never freed, so the fixture outlives
    // every row.
    static Fixture* fixture = [] {
        auto* f = new Fixture;
        VQ::InstallBlendKernels();
        // Both are installed before NewRGBLayer, which builds the layer through the maker set
        // here.
        VQ::FBitmap::SetNBitMaker(VQ::MakeTiledLayer);
        f->layer.reset(VQ::NewRGBLayer(kLabelSide, kLabelSide, false, false, 8));
        f->rgb.resize(std::size_t(kLabelSide) * kLabelSide * 3);
        // A fixed seed gives the same noise on every run of the same C library.
        std::srand(5);
        for (int y = 0; y < kLabelSide; ++y) {
            for (int x = 0; x < kLabelSide; ++x) {
                // A photo-like mixture of gradients and a little noise.
                const int n = std::rand() % 16;
                // The & 0xFF makes the sum wrap. At x = 859, 859 × 255 / 860 is 254; adding noise
                // 15 gives 269, which stores as 13.
                const unsigned char r = static_cast<unsigned char>((x * 255 / kLabelSide + n) & 0xFF);
                const unsigned char g = static_cast<unsigned char>((y * 255 / kLabelSide + n) & 0xFF);
                const unsigned char b = static_cast<unsigned char>(((x + y) / 8 + n) & 0xFF);
                VQ::ChannelValues v;
                // Multiplying by 257 widens 8 bits to 16, so 255 becomes 65535 and 0 stays 0.
                v.Add(static_cast<std::uint16_t>(r * 257));
                v.Add(static_cast<std::uint16_t>(g * 257));
                v.Add(static_cast<std::uint16_t>(b * 257));
                f->layer->SetPixel({x, y}, v, false);
                unsigned char* p = &f->rgb[(std::size_t(y) * kLabelSide + x) * 3];
                p[0] = r;
                p[1] = g;
                p[2] = b;
            }
        }
        VQ::BuffArc stream(1 << 20, 1 << 16);
        // Encoded once here, so the decode rows time only decoding, both of this same stream.
        VQ::JpegEncodeBitmap(f->layer.get(), stream, nullptr);
        f->ours.assign(static_cast<const std::uint8_t*>(stream.Data()),
                       static_cast<const std::uint8_t*>(stream.Data()) + stream.Size());

        // The process id in the name keeps parallel runs from sharing a folder.
        f->folder = fs::temp_directory_path() / ("bench_picture_io_" + std::to_string(::getpid()));
        fs::create_directories(f->folder);
        // atexit takes a plain function, so the captureless lambda reads this static copy of the
        // path instead of the fixture.
        static const fs::path folder = f->folder;
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        });
        QImage photo(kPhotoWidth, kPhotoHeight, QImage::Format_RGB32);
        for (int y = 0; y < kPhotoHeight; ++y) {
            auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
            for (int x = 0; x < kPhotoWidth; ++x) line[x] = qRgb(x * 255 / kPhotoWidth, y * 255 / kPhotoHeight, (x ^ y) & 0xFF);
        }
        f->photoReal = (f->folder / "photo.jpg").string();
        photo.save(QString::fromStdString(f->photoReal), "JPEG", 90);
        f->photoSystem = platform::ToSystemPath(f->photoReal);
        // Registered once, while the fixture is built, so every load row finds the formats in
        // place.
        FImageAccess::RegisterImageFormats("", "");
        return f;
    }();
    return *fixture;
}

// Set by each reference row and read by the engine row registered after it. A value of 0, left
// when the reference did not run, suppresses the ratio.
double gTurboEncodeNs = 0, gTurboDecodeNs = 0, gQtReadNs = 0, gQtScaledNs = 0;

// A picture row: the processor time of the process and its helpers, and
// their peak memory's rise (peak_mb).
template <class F>
double RunPictures(benchmark::State& state, F body) {
    // Built before the timed run and read after it, so peak_mb covers only the body's runs.
    const PeakRise peak;
    // Time is the processor time of this process and its children, so work done by picture helpers
    // counts as well. The byte count is 0, so no throughput is reported.
    const double ns = RunTimedOn(ProcessAndChildrenCpuNs, state, 0, body);
    state.counters["cpu_ms"] = ns / 1e6;
    state.counters["peak_mb"] = static_cast<double>(peak.Bytes()) / (1 << 20);
    return ns;
}

void TurboEncode(benchmark::State& state) {
    Fixture& f = Get();
    // The handle is created once outside the timed body and reused by every iteration.
    tjhandle tj = tjInitCompress();
    gTurboEncodeNs = RunTimed(state, f.rgb.size(), [&] {
        unsigned char* out = nullptr;
        unsigned long size = 0;
        // Pitch 0 means tightly packed rows. Output is 4:2:0 at quality 75; TurboJPEG allocates it
        // because out starts null, which is why it is freed each iteration.
        tjCompress2(tj, f.rgb.data(), kLabelSide, 0, kLabelSide, TJPF_RGB, &out, &size, TJSAMP_420, 75, 0);
        benchmark::DoNotOptimize(out);
        tjFree(out);
    });
    tjDestroy(tj);
}

void OursEncode(benchmark::State& state) {
    Fixture& f = Get();
    const double ns = RunTimed(state, f.rgb.size(), [&] {
        VQ::BuffArc out(1 << 20, 1 << 16);
        VQ::JpegEncodeBitmap(f.layer.get(), out, nullptr);
        benchmark::DoNotOptimize(out.Data());
    });
    if (gTurboEncodeNs > 0) state.counters["x_turbojpeg"] = ns / gTurboEncodeNs;
}

void TurboDecode(benchmark::State& state) {
    Fixture& f = Get();
    tjhandle tj = tjInitDecompress();
    // The output buffer is allocated once, so the timed body only decodes.
    std::vector<unsigned char> out(f.rgb.size());
    gTurboDecodeNs = RunTimed(state, f.rgb.size(), [&] {
        // This decodes the engine's own stream, not a TurboJPEG one, so both decoders read
        // identical bytes.
        tjDecompress2(tj, f.ours.data(), f.ours.size(), out.data(), kLabelSide, 0, kLabelSide, TJPF_RGB, 0);
        benchmark::DoNotOptimize(out.data());
    });
    tjDestroy(tj);
}

void OursDecode(benchmark::State& state) {
    Fixture& f = Get();
    const double ns = RunTimed(state, f.rgb.size(), [&] {
        // Wraps the stored stream without reading a file. The size is narrowed to 32 bits, as
        // MemArc takes.
        VQ::MemArc in(static_cast<const void*>(f.ours.data()), static_cast<std::int32_t>(f.ours.size()));
        std::unique_ptr<VQ::FBitmap> layer(VQ::JpegDecodeBitmap(in, nullptr, static_cast<std::int32_t>(f.ours.size())));
        benchmark::DoNotOptimize(layer.get());
    });
    if (gTurboDecodeNs > 0) state.counters["x_turbojpeg"] = ns / gTurboDecodeNs;
}

void QtRead(benchmark::State& state) {
    Fixture& f = Get();
    gQtReadNs = RunPictures(state, [&] {
        QImageReader reader(QString::fromStdString(f.photoReal));
        // A full-size decode of the 6-megapixel photo, the reference for OursLoadImageFile.
        QImage image = reader.read();
        benchmark::DoNotOptimize(image.constBits());
    });
}

void OursLoadImageFile(benchmark::State& state) {
    Fixture& f = Get();
    const double ns = RunPictures(state, [&] {
        std::unique_ptr<ImageBuffer> b(FImageAccess::LoadImageFile(f.photoSystem));
        benchmark::DoNotOptimize(b.get());
    });
    if (gQtReadNs > 0) state.counters["x_qt_read"] = ns / gQtReadNs;
}

void QtScaledRead(benchmark::State& state) {
    Fixture& f = Get();
    gQtScaledNs = RunPictures(state, [&] {
        QImageReader reader(QString::fromStdString(f.photoReal));
        // 3000 x 2000 fitted to a width of 128 at 3:2 gives 2000 × 128 / 3000 = 85.3, kept as 85.
        reader.setScaledSize(QSize(128, 85));
        QImage image = reader.read();
        benchmark::DoNotOptimize(image.constBits());
    });
}

void OursLoadImageThumbnail(benchmark::State& state) {
    Fixture& f = Get();
    const double ns = RunPictures(state, [&] {
        // Filled by the thumbnail load and not read here.
        std::int32_t info[3];
        std::unique_ptr<ImageBuffer> b(FImageAccess::LoadImageThumbnail(f.photoSystem, 128, 128, info));
        benchmark::DoNotOptimize(b.get());
    });
    if (gQtScaledNs > 0) state.counters["x_qt_scaled"] = ns / gQtScaledNs;
    // Compared with both the scaled and the full Qt read, since a thumbnail load can avoid
    // decoding at full size.
    if (gQtReadNs > 0) state.counters["x_qt_full"] = ns / gQtReadNs;
}

// ---- the picture helper

constexpr int kBigWidth = 4000, kBigHeight = 3000;
constexpr int kFolderPhotos = 100;
constexpr int kThumbnailBox = 128;

// The larger inputs for the helper rows, written into the main fixture's folder so the same exit
// handler removes them.
struct HelperFixture {
    std::string bigJpeg, bigPng;
    std::vector<std::string> photos;
};

HelperFixture& GetHelper() {
    static HelperFixture* fixture = [] {
        auto* h = new HelperFixture;
        const fs::path folder = Get().folder;
        QImage big(kBigWidth, kBigHeight, QImage::Format_RGB32);
        for (int y = 0; y < kBigHeight; ++y) {
            auto* line = reinterpret_cast<QRgb*>(big.scanLine(y));
            for (int x = 0; x < kBigWidth; ++x) line[x] = qRgb(x * 255 / kBigWidth, y * 255 / kBigHeight, (x ^ y) & 0xFF);
        }
        h->bigJpeg = (folder / "big.jpg").string();
        h->bigPng = (folder / "big.png").string();
        big.save(QString::fromStdString(h->bigJpeg), "JPEG", 90);
        big.save(QString::fromStdString(h->bigPng), "PNG");
        // Camera-phone thumbnails' sources: 1600 x 1200, each a little different.
        const QImage photo = big.scaled(1600, 1200);
        for (int i = 0; i < kFolderPhotos; ++i) {
            QImage one = photo;
            // One pixel on the diagonal differs per copy, so no two of the 100 files are the same.
            one.setPixel(i, i, qRgb(i, 0, 0));
            h->photos.push_back((folder / ("photo" + std::to_string(i) + ".jpg")).string());
            one.save(QString::fromStdString(h->photos.back()), "JPEG", 85);
        }
        return h;
    }();
    return *fixture;
}

// Reference times keyed "jpeg", "png" and "folder", for the rows that follow each reference.
std::map<std::string, double> gQtDirectNs;

QImage QtDirect(const std::string& path, int box) {
    QImageReader reader(QString::fromStdString(path));
    // A box of 0 reads at full size. Otherwise the picture is fitted inside box × box with its
    // shape kept: 1600 x 1200 in 128 gives 128 x 96.
    if (box > 0) reader.setScaledSize(reader.size().scaled(box, box, Qt::KeepAspectRatio));
    return reader.read();
}

// What a caller does with the rows: sums a byte of each, so none is skipped.
bool FrontEnd(const std::string& path, int box, bool inProcess) {
    std::uint64_t sum = 0;
    // Reads byte width × 2 of each four-byte-per-pixel row, the first byte of the middle pixel.
    // For width 4000 that is byte 8000, pixel 2000.
    const platform::ImageRow row = [&](int, const std::uint8_t* bgra, int width) { sum += bgra[width * 2]; };
    // One path decodes in this process; ReadImageFile is the path the helper rows time.
    const bool read = inProcess ? platform::DecodeImageFileInProcess(path, box, box, nullptr, row)
                                : platform::ReadImageFile(path, box, box, nullptr, row);
    benchmark::DoNotOptimize(sum);
    return read;
}

void QtDirectRead(benchmark::State& state, const char* name, const std::string& path) {
    gQtDirectNs[name] = RunPictures(state, [&] {
        const QImage image = QtDirect(path, 0);
        std::uint64_t sum = 0;
        // Sums the same byte of each row as FrontEnd, so Qt's rows are touched as much as the
        // front end's.
        for (int y = 0; y < image.height(); ++y) sum += image.constScanLine(y)[image.width() * 2];
        benchmark::DoNotOptimize(sum);
    });
}

void FrontEndRead(benchmark::State& state, const char* name, const std::string& path, bool inProcess) {
    // The result is ignored; this call only takes the first-use cost out of the timing.
    FrontEnd(path, 0, inProcess);  // the helper started outside the loop
    const double ns = RunPictures(state, [&] {
        if (!FrontEnd(path, 0, inProcess)) state.SkipWithError("not read");
    });
    // operator[] inserts 0 for a missing Qt row, and the guard then skips the ratio.
    if (gQtDirectNs[name] > 0) state.counters["x_qt"] = ns / gQtDirectNs[name];
}

void QtRead12MpJpeg(benchmark::State& state) { QtDirectRead(state, "jpeg", GetHelper().bigJpeg); }
void HelperRead12MpJpeg(benchmark::State& state) { FrontEndRead(state, "jpeg", GetHelper().bigJpeg, false); }
void InProcessRead12MpJpeg(benchmark::State& state) { FrontEndRead(state, "jpeg", GetHelper().bigJpeg, true); }
void QtRead12MpPng(benchmark::State& state) { QtDirectRead(state, "png", GetHelper().bigPng); }
void HelperRead12MpPng(benchmark::State& state) { FrontEndRead(state, "png", GetHelper().bigPng, false); }
void InProcessRead12MpPng(benchmark::State& state) { FrontEndRead(state, "png", GetHelper().bigPng, true); }

void QtFolderThumbnails(benchmark::State& state) {
    HelperFixture& h = GetHelper();
    gQtDirectNs["folder"] = RunPictures(state, [&] {
        for (const std::string& photo : h.photos) benchmark::DoNotOptimize(QtDirect(photo, kThumbnailBox).constBits());
    });
}

void FolderThumbnails(benchmark::State& state, bool inProcess) {
    HelperFixture& h = GetHelper();
    // A warm-up on the first photo, outside the timing, as in FrontEndRead.
    FrontEnd(h.photos.front(), kThumbnailBox, inProcess);
    const double ns = RunPictures(state, [&] {
        for (const std::string& photo : h.photos)
            if (!FrontEnd(photo, kThumbnailBox, inProcess)) state.SkipWithError("not read");
    });
    if (gQtDirectNs["folder"] > 0) state.counters["x_qt"] = ns / gQtDirectNs["folder"];
}
void HelperFolderThumbnails(benchmark::State& state) { FolderThumbnails(state, false); }
void InProcessFolderThumbnails(benchmark::State& state) { FolderThumbnails(state, true); }

// A helper started and stopped per picture: what keeping one alive saves.
void HelperStart(benchmark::State& state) {
    HelperFixture& h = GetHelper();
    RunPictures(state, [&] {
        // Stopped before each run, so each FrontEnd call pays for starting a new helper.
        platform::StopPictureHelpers();
        FrontEnd(h.photos.front(), kThumbnailBox, false);
    });
}

// Each reference row is registered before the rows compared with it, so its time is set before
// they read it.
BENCHMARK(TurboEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(OursEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(TurboDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(OursDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(QtRead)->Unit(benchmark::kMillisecond);
BENCHMARK(OursLoadImageFile)->Unit(benchmark::kMillisecond);
BENCHMARK(QtScaledRead)->Unit(benchmark::kMillisecond);
BENCHMARK(OursLoadImageThumbnail)->Unit(benchmark::kMillisecond);
BENCHMARK(QtRead12MpJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(HelperRead12MpJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(InProcessRead12MpJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(QtRead12MpPng)->Unit(benchmark::kMillisecond);
BENCHMARK(HelperRead12MpPng)->Unit(benchmark::kMillisecond);
BENCHMARK(InProcessRead12MpPng)->Unit(benchmark::kMillisecond);
BENCHMARK(QtFolderThumbnails)->Unit(benchmark::kMillisecond);
BENCHMARK(HelperFolderThumbnails)->Unit(benchmark::kMillisecond);
BENCHMARK(InProcessFolderThumbnails)->Unit(benchmark::kMillisecond);
BENCHMARK(HelperStart)->Unit(benchmark::kMillisecond);

}  // namespace

// bench_picture_io --first-picture FILE: the first picture of a fresh run
// (first_picture.h), for a loop of fresh processes beside the reference.
int main(int argc, char** argv) {
    // Exactly "--first-picture FILE" bypasses the benchmark library and returns that run's result.
    if (argc == 3 && std::string(argv[1]) == "--first-picture") return FirstPictureOfARun(argc, argv, argv[2]);
    benchmark::Initialize(&argc, argv);
    // Unknown arguments end the run with status 1 before any row runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
