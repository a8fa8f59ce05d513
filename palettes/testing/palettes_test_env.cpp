/*
 * Sets up what the palette tests share: an offscreen application registered once for the whole
 * test binary, and a fixture. The fixture's SetUp gives the engine a recording host, installs the
 * engine and document codecs once per process, and points the program-folder variable at a fresh
 * temporary folder; TearDown undoes the variable and the host. The free helpers write a picture of
 * one RGB layer in the engine's own file format, make a repeatable grey noise picture, write fuzz
 * seeds without overwriting them, and save PNG grabs.
 */
#include "palettes/testing/palettes_test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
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
#include "engine/vector/vector_codec.h"
#include "platform/jpeg_coding.h"
#include "platform/win_path.h"
#include "ui/testing/offscreen_application.h"

namespace palettes_testing {

namespace {

// The environment is registered during static initialization, so it exists before any test runs
// and is shared by every test in the binary.
const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new ui_testing::OffscreenApplication("palettes_tests"));

void InstallPaletteCodecs() {
    // A static local is initialized only once, so the codecs are installed on the first SetUp and
    // later calls do nothing.
    static const bool installed = [] {
        VQ::InstallBlendKernels();
        VQ::InstallLayerRecordReaders();
        VQ::FStroke::InstallVectorCodec();
        VQ::InstallVqfStreamCodec();
        InstallLabelVectorModelCodec();
        VQ::InstallJpegSerializerCodec();
        return true;
    }();
    (void)installed;
}

}  // namespace

void PalettesTest::SetUp() {
    VQ::VQGlobal::Init(&host, 0);
    InstallPaletteCodecs();
    ASSERT_TRUE(folder.isValid());
    // The program folder gets an Env subfolder before the variable points at it.
    QDir(folder.path()).mkpath("Env");
    ::setenv("MARROWBY3_PROGRAM_DIR", folder.path().toUtf8().constData(), 1);
}

void PalettesTest::TearDown() {
    ::unsetenv("MARROWBY3_PROGRAM_DIR");
    // The global host is reset so that no later test keeps a pointer to this fixture's host.
    VQ::VQGlobal::Init(nullptr, 0);
}

std::string PalettesTest::ProgramFolder() const {
    std::string path = platform::ToSystemPath(folder.path().toStdString());
    // Callers get a folder path to which a file name can be appended directly.
    if (!platform::EndsWithSeparator(path)) path += '\\';
    return path;
}

bool WriteEnginePicture(const std::string& systemPath, const QImage& image) {
    std::unique_ptr<VQ::FBitmapRoot> root(VQ::NewRootLayer(image.width(), image.height()));
    VQ::FBitmap* layer = VQ::NewRGBLayer(image.width(), image.height(), false, false, 8);
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb c = rgb.pixel(x, y);
            VQ::ChannelValues v;
            // Multiplying by 257 spreads 8-bit values over the full 16-bit range: 255 gives 65535
            // and 0 gives 0.
            v.Add(static_cast<std::uint16_t>(qRed(c) * 257));
            v.Add(static_cast<std::uint16_t>(qGreen(c) * 257));
            v.Add(static_cast<std::uint16_t>(qBlue(c) * 257));
            layer->SetPixel({x, y}, v, false);
        }
    root->AddChild(layer, true);
    // The result is true only when the save reports SaveResult::Ok.
    return WriteFileSafely(systemPath, [&](VQ::ARCBase& archive) {
               SaveTreeVqf(*root, archive, nullptr, nullptr, 0, 0, 2, -1, nullptr);
           }) == SaveResult::Ok;
}

QImage GrainPicture(int side) {
    QImage image(side, side, QImage::Format_RGB32);
    // Because the seed is fixed, the same side length always gives the same picture.
    unsigned state = 12345;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            state = state * 1103515245u + 12345u;
            // Bits 16 to 23 of the state are used as the grey level.
            const int v = static_cast<int>((state >> 16) & 0xFF);
            image.setPixel(x, y, qRgb(v, v, v));
        }
    return image;
}

void WriteSeed(const char* name, std::uint8_t pick, const std::vector<std::uint8_t>& bytes) {
    // Written once: the crayon's tip path names the test's own folder, so
    // a seed written again would change at every run.
    QDir().mkpath("fuzz/corpus_tool_settings");
    QFile file(QString("fuzz/corpus_tool_settings/%1").arg(name));
    // If the seed already exists or cannot be opened, nothing is written and no error is reported.
    if (file.exists() || !file.open(QIODevice::WriteOnly)) return;
    file.write(reinterpret_cast<const char*>(&pick), 1);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

void SaveGrab(const QImage& image, const char* name) {
    // Next to the test program, in the build tree.
    const QString dir = QCoreApplication::applicationDirPath() + "/palettes_grabs";
    QDir().mkpath(dir);
    // The grab is saved as name.png, replacing any earlier grab with the same name.
    image.save(QString("%1/%2.png").arg(dir, name));
}

}  // namespace palettes_testing
