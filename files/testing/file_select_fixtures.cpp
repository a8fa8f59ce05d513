/*
 * Each test gets its own temporary folder, named after its suite and test, that starts empty.
 * SetUp installs the file codecs once per process and creates that folder, and TearDown deletes
 * it. The writers build an engine layer tree and save it through the document's label or template
 * writer, or through WriteFileSafely for frame pictures. PNG files come from QImage. Sys and
 * SysFolder turn paths relative to the folder into system paths, and SysFolder adds a trailing
 * backslash.
 */
#include "files/testing/file_select_fixtures.h"

#include <QImage>
#include <memory>

#include "document/label_files.h"
#include "document/label_info.h"
#include "document/label_sheet_model.h"
#include "document/label_vector_model.h"
#include "document/safe_save.h"
#include "engine/blend/blend_install.h"
#include "engine/blend/vqf_stream_install.h"
#include "engine/core/color_values.h"
#include "engine/layers/records/layer_records.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_unit_bez.h"
#include "engine/vector/vector_codec.h"
#include "platform/jpeg_coding.h"
#include "platform/win_path.h"

namespace files_testing {

void InstallFileCodecs() {
    // The static initialiser runs the installs only on the first call, so later fixtures in the
    // same process do not register them again.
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

namespace {

VQ::ChannelValues Rgb(QColor c) {
    VQ::ChannelValues v;
    // Multiplying an 8-bit channel by 257 maps 0 to 0 and 255 to 65535, so the 16-bit value covers
    // the full range exactly.
    v.Add(static_cast<std::uint16_t>(c.red() * 257));
    v.Add(static_cast<std::uint16_t>(c.green() * 257));
    v.Add(static_cast<std::uint16_t>(c.blue() * 257));
    return v;
}

}  // namespace

void FileFixtureTest::SetUp() {
    DialogTest::SetUp();
    InstallFileCodecs();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The folder is named after the suite and the test, so tests never share files.
    dir = std::filesystem::temp_directory_path() /
          (std::string("files_fixture_") + info->test_suite_name() + "_" + info->name());
    // Anything left by an earlier run that did not reach TearDown is removed first, so each test
    // starts with an empty folder.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
}

void FileFixtureTest::TearDown() {
    std::filesystem::remove_all(dir);
    DialogTest::TearDown();
}

std::string FileFixtureTest::Sys(const std::string& relative) const {
    return platform::ToSystemPath((dir / relative).string());
}

std::string FileFixtureTest::SysFolder(const std::string& relative) const {
    // An empty relative path gives the fixture folder itself; a backslash is added only when the
    // path does not already end in a separator.
    std::string s = relative.empty() ? platform::ToSystemPath(dir.string()) : Sys(relative);
    if (!platform::EndsWithSeparator(s)) s += '\\';
    return s;
}

void FileFixtureTest::MakeFolder(const std::string& relative) { std::filesystem::create_directories(dir / relative); }

VQ::FBitmapRoot* FileFixtureTest::LabelTree(int w, int h, QColor colour, const char* fieldKey) {
    VQ::FBitmapRoot* tree = MakeEmptyLabelTree(w, h);
    // Child 0 is filled with the colour, and that fill is what a thumbnail or preview of the file
    // shows.
    tree->GetChild(0)->Fill(Rgb(colour), false);
    if (fieldKey) {
        VQ::FStroke::Basis* layer = VectorContent(tree->GetChild(3));
        VQ::FStroke::Pt* p[4];
        // Four points at (10,10) through (13,13) in the layer of child 3 carry one Bezier unit
        // named after fieldKey; WizardTest relies on the "-title1" name to enable its title text
        // box.
        for (int i = 0; i < 4; ++i) layer->Insert(p[i] = new VQ::FStroke::Pt(layer, {10.0f + i, 10.0f + i}));
        auto* u = new VQ::FStroke::UnitBez(p[0], p[1], p[2], p[3], layer);
        layer->Insert(u);
        u->SetName(fieldKey);
    }
    // The caller owns the returned tree; both writers below wrap it in a unique_ptr.
    return tree;
}

void FileFixtureTest::WriteLabel(const std::string& relative, int w, int h, QColor colour) {
    std::filesystem::create_directories((dir / relative).parent_path());
    std::unique_ptr<VQ::FBitmapRoot> tree(LabelTree(w, h, colour));
    CLabelInfoData texts;
    texts.title1.Assign("saved");
    // The label is saved with the title "saved", and the writer must return 1.
    ASSERT_EQ(WriteLabelFile(Sys(relative), tree.get(), &texts, nullptr), 1);
}

void FileFixtureTest::WriteTemplate(const std::string& relative, int w, int h, QColor colour,
                                   const char* fieldKey) {
    std::filesystem::create_directories((dir / relative).parent_path());
    std::unique_ptr<VQ::FBitmapRoot> tree(LabelTree(w, h, colour, fieldKey));
    CLabelInfoData texts;
    // The template stores "T1" and "C2"; the dialog tests later read "T1" back as title1 after a
    // template is picked.
    texts.title1.Assign("T1");
    texts.content2.Assign("C2");
    ASSERT_EQ(WriteTemplateFile(Sys(relative), tree.get(), &texts, nullptr, false), 1);
}

void FileFixtureTest::WritePng(const std::string& relative, int w, int h, QColor colour) {
    std::filesystem::create_directories((dir / relative).parent_path());
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(QString::fromStdString((dir / relative).string()), "PNG"));
}

void FileFixtureTest::WriteFrame(const std::string& relative, int w, int h, QColor colour) {
    std::filesystem::create_directories((dir / relative).parent_path());
    std::unique_ptr<VQ::FBitmapRoot> root(VQ::NewRootLayer(w, h));
    VQ::FBitmap* layer = VQ::NewRGBLayer(w, h, true, false, 8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // For w = 200 the centre runs over x = 50 to 149; those pixels get mask 0 (clear) and
            // all others 0xFFFF.
            const bool centre = x >= w / 4 && x < w - w / 4 && y >= h / 4 && y < h - h / 4;
            layer->SetPixel({x, y}, Rgb(colour), false);
            layer->SetMaskValue({x, y}, centre ? 0 : 0xFFFF, false);
        }
    root->AddChild(layer, true);
    // The tree is written through WriteFileSafely, and the test fails unless the save reports Ok.
    const SaveResult saved = WriteFileSafely(Sys(relative), [&](VQ::ARCBase& archive) {
        SaveTreeVqf(*root, archive, nullptr, nullptr, 0, 0, 2, -1, nullptr);
    });
    ASSERT_EQ(saved, SaveResult::Ok);
}

}  // namespace files_testing
