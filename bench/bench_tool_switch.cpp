// A tool switch of the command bar (SetTool and the record's MakeCommand):
//  - with a 500-pixel soft brush whose size changes at every switch, so the
//    pen form builds its dab again; beside QPainter painting the same
//    radial dab (a 500 x 500 radial gradient) into a QImage;
//  - to the crayon, which reads its 64 x 64 grain tip from its engine
//    picture file at every switch; beside QImageReader reading a PNG of the
//    tip's size from a file.
// x_qpainter and x_qimagereader = our time / the reference's time.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRadialGradient>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "document/label_files.h"
#include "document/label_vector_model.h"
#include "document/safe_save.h"
#include "engine/blend/blend_install.h"
#include "engine/blend/vqf_stream_install.h"
#include "engine/core/vq_global.h"
#include "engine/layers/records/layer_records.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/testing/recording_host.h"
#include "engine/tools/pinsel.h"
#include "engine/vector/vector_codec.h"
#include "palettes/bar/command_bar.h"
#include "platform/jpeg_coding.h"
#include "platform/win_path.h"

namespace {

// Greyscale noise from a fixed seed. Each pixel advances the generator once and takes bits 16 to
// 23 of its state as grey. Every run therefore writes the same tip, and the engine file and the
// PNG hold the same pixels.
QImage Grain(int side) {
    QImage image(side, side, QImage::Format_RGB32);
    unsigned state = 7;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            state = state * 1103515245u + 12345u;
            const int v = static_cast<int>((state >> 16) & 0xFF);
            image.setPixel(x, y, qRgb(v, v, v));
        }
    return image;
}

// argc and argv are members because QApplication needs them valid for its whole life. Members are
// destroyed in reverse order, so engine and bar go before folder, host and QApplication.
struct SwitchFixture {
    int argc = 1;
    char name[16] = "bench";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> qt;
    VQ::Testing::RecordingHost host;
    QTemporaryDir folder;
    QString png;
    std::unique_ptr<CCommandBar> bar;
    std::unique_ptr<VQ::TmpPinsel> engine;

    SwitchFixture() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // Made after QT_QPA_PLATFORM is set to offscreen, so no display is needed.
        qt = std::make_unique<QApplication>(argc, argv);
        VQ::VQGlobal::Init(&host, 0);
        VQ::InstallBlendKernels();
        VQ::InstallLayerRecordReaders();
        VQ::FStroke::InstallVectorCodec();
        VQ::InstallVqfStreamCodec();
        InstallLabelVectorModelCodec();
        VQ::InstallJpegSerializerCodec();
        ::setenv("MARROWBY3_PROGRAM_DIR", folder.path().toUtf8().constData(), 1);
        const QImage tip = Grain(64);
        std::unique_ptr<VQ::FBitmapRoot> root(VQ::NewRootLayer(64, 64));
        VQ::FBitmap* layer = VQ::NewRGBLayer(64, 64, false, false, 8);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                VQ::ChannelValues v;
                // Grey 0 to 255 times 257 spans 0 to 65535: 128 becomes 32896 and 255 becomes
                // 65535. The same value goes into each of the layer's three channels.
                const auto g = static_cast<std::uint16_t>(qRed(tip.pixel(x, y)) * 257);
                v.Add(g);
                v.Add(g);
                v.Add(g);
                layer->SetPixel({x, y}, v, false);
            }
        root->AddChild(layer, true);
        QDir(folder.path()).mkpath("env");
        // The environment variable set above points at the temporary folder; the tip's engine file
        // goes under it as env/BrushDef.INI.
        const std::string path = platform::ToSystemPath((folder.path() + "/env/BrushDef.INI").toStdString());
        // The root tree, with the tip layer as its child, is saved through the safe writer's
        // archive. root is freed when the constructor ends, after the save.
        WriteFileSafely(path, [&](VQ::ARCBase& a) { SaveTreeVqf(*root, a, nullptr, nullptr, 0, 0, 2, -1, nullptr); });
        png = folder.path() + "/tip.png";
        tip.save(png);
        engine = std::make_unique<VQ::TmpPinsel>();
        bar = std::make_unique<CCommandBar>();
        // Each tool change builds the current record's command on the fixture's engine, with the
        // bar's brush and colour. Nothing is built when there is no current record. this stays
        // valid because the fixture is a static that lives until exit.
        bar->onToolChanged = [this] {
            DataCmdParaBase* record = bar->CurrentRecord();
            if (record) record->MakeCommand(engine.get(), bar->CurrentBrush(), bar->CurrentColour(), nullptr);
        };
    }
};

SwitchFixture& Shared() {
    // Built on first use only, so the setup runs once even though the benchmark library may call a
    // benchmark function several times.
    static SwitchFixture fixture;
    return fixture;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_SwitchSoftBrush500(benchmark::State& state) {
    SwitchFixture& f = Shared();
    int i = 0;
    const auto ours = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Sizes alternate between 500 and 498 and tools between 1007 and 1006, so every switch
        // meets a new size.
        f.bar->SoftBrush().SetSize(500 - (i & 1) * 2);
        f.bar->SetTool((i & 1) ? 1006 : 1007);
        ++i;
    }
    // Wall time per switch, from steady_clock around the whole loop, loop overhead included.
    const double mine = Seconds(std::chrono::steady_clock::now() - ours) / static_cast<double>(state.iterations());
    // The same radial dab through QPainter, timed in the same run.
    QImage canvas(500, 500, QImage::Format_ARGB32_Premultiplied);
    const int rounds = 5;
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r) {
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing);
        QRadialGradient dab(250, 250, 250);
        // Opaque black out to half the radius, fading to transparent at the edge.
        dab.setColorAt(0, QColor(0, 0, 0, 255));
        dab.setColorAt(0.5, QColor(0, 0, 0, 255));
        dab.setColorAt(1, QColor(0, 0, 0, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(dab);
        p.drawEllipse(QRectF(0, 0, 500, 500));
    }
    const double reference = Seconds(std::chrono::steady_clock::now() - start) / rounds;
    state.counters["qpainter_ms"] = reference * 1000;
    // Above 1 means a switch takes longer than painting one dab with QPainter.
    state.counters["x_qpainter"] = mine / reference;
}
BENCHMARK(BM_SwitchSoftBrush500)->Unit(benchmark::kMillisecond);

void BM_SwitchToCrayon(benchmark::State& state) {
    SwitchFixture& f = Shared();
    // Unlike BM_SwitchSoftBrush500, the size stays at 16 through the whole loop.
    f.bar->SoftBrush().SetSize(16);
    int i = 0;
    const auto ours = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Even i goes to tool 1008, odd i to 1006.
        f.bar->SetTool((i & 1) ? 1006 : 1008);
        ++i;
    }
    // Every second switch goes to the crayon and reads its tip.
    const double mine = Seconds(std::chrono::steady_clock::now() - ours) / static_cast<double>(state.iterations());
    const int rounds = 200;
    const auto start = std::chrono::steady_clock::now();
    // Each round opens the PNG with a new reader and decodes it whole, so no decoded picture
    // carries over between rounds.
    for (int r = 0; r < rounds; ++r) {
        QImageReader reader(f.png);
        benchmark::DoNotOptimize(reader.read());
    }
    const double reference = Seconds(std::chrono::steady_clock::now() - start) / rounds;
    state.counters["qimagereader_us"] = reference * 1e6;
    // mine averages both kinds of switch, so the ratio sets one switch against one read.
    state.counters["x_qimagereader"] = mine / reference;
}
BENCHMARK(BM_SwitchToCrayon)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
