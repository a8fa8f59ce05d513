// The front end's open and save dialogs, driven through the real widgets
// offscreen: their type lists, the preview pane, the chosen file and type.
#include "document/image_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QSpinBox>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "document/testing/document_test_env.h"
#include "platform/cp932.h"
#include "platform/image_file_dialog.h"
#include "platform/win_path.h"

namespace {

// One application for the dialogs, destroyed when the tests end so that its
// font caches are released.
class ApplicationEnvironment : public ::testing::Environment {
public:
    // The application is deleted only after all tests have run, since each test reuses it.
    void TearDown() override {
        delete app;
        app = nullptr;
    }
    static QApplication* app;
};
QApplication* ApplicationEnvironment::app = nullptr;
// Registering the environment at static initialization makes gtest call its TearDown once at the
// end.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

// Creates the application only once. The offscreen platform is used unless the environment names
// one. argc and argv are static because QApplication keeps references to them.
void App() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "document_tests";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ApplicationEnvironment::app = new QApplication(argc, argv);
}

class ImageDialogsTest : public document_testing::DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        App();
        // Format registration must happen before the dialogs read the type table for their
        // filters.
        FImageAccess::RegisterImageFormats("", "");
    }
    void TearDown() override {
        // The observer captures the test's locals by reference, so it is cleared before they go
        // out of scope and before another test's dialog could reach it.
        platform::SetFileDialogObserver(nullptr);
        DocumentTest::TearDown();
    }
    std::string Real(const std::string& name) { return (DataDir() / name).string(); }
    std::string System(const std::string& name) { return platform::ToSystemPath(Real(name)); }
};

TEST_F(ImageDialogsTest, OpenDialogListsTypesAndPreviews) {
    ImageBuffer picture;
    // A 200 x 100 picture is saved as PNG so that its preview, scaled to 160 x 80, shows the 2:1
    // ratio being kept.
    ASSERT_TRUE(picture.Create(200, 100, 32));
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            const std::uint8_t px[4] = {255, static_cast<std::uint8_t>(x), 0, 255};
            picture.PutRow(x, y, 1, px);
        }
    ASSERT_TRUE(FImageAccess::SaveImageFile(System("photo.png"), &picture));
    QStringList filters;
    QString selected;
    QSize previewSize;
    // The observer drives the dialog in place of a user: it records the filters, forces a preview
    // of the saved file, selects it and accepts.
    platform::SetFileDialogObserver([&](platform::ImageFileDialog& dialog) {
        filters = dialog.nameFilters();
        selected = dialog.selectedNameFilter();
        ASSERT_NE(dialog.PreviewPane(), nullptr);
        dialog.ShowPreview(QString::fromStdString(Real("photo.png")));
        previewSize = dialog.PreviewPane()->pixmap().size();
        // Saves a screenshot for viewing by eye; nothing is checked against it.
        dialog.grab().save("/tmp/pictureio_open_dialog.png");
        dialog.selectFile(QString::fromStdString(Real("photo.png")));
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    FStringArray chosen;
    // The Other and Vlb bits give six type filters; the combined entry makes seven, and it is the
    // one selected.
    ASSERT_TRUE(OpenImageFileDialog(kImageFormatOther | kImageFormatVlb, chosen, nullptr, nullptr,
                                    platform::ToSystemPath(DataDir().string()), "", 1));
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0], System("photo.png"));
    ASSERT_EQ(filters.size(), 7);  // every picture, five standard types and VLB
    EXPECT_EQ(selected, filters[0]);  // opened on every picture
    for (const char* pattern : {"*.png", "*.JPG", "*.jpeg", "*.TIFF", "*.vlb", "*.VLB"})
        EXPECT_TRUE(filters[0].contains(pattern)) << pattern;
    // VQF is not in the bits, so its pattern is absent from the combined entry.
    EXPECT_FALSE(filters[0].contains("*.vqf"));
    // Index 3 is PNG because index 0 holds the combined entry and the type filters follow.
    EXPECT_TRUE(filters[3].startsWith("PNG"));
    EXPECT_TRUE(filters[3].endsWith("(*.png *.PNG)"));
    EXPECT_TRUE(filters[6].contains("*.vlb"));
    EXPECT_EQ(previewSize, QSize(160, 80));
}

TEST_F(ImageDialogsTest, SaveDialogAnswersFileAndType) {
    QStringList filters;
    platform::SetFileDialogObserver([&](platform::ImageFileDialog& dialog) {
        filters = dialog.nameFilters();
        EXPECT_EQ(dialog.PreviewPane(), nullptr);
        QSpinBox* quality = dialog.QualityBox();
        ASSERT_NE(quality, nullptr);
        // The quality box is disabled for PNG. Selecting filters[1], the JPEG entry, enables it
        // with the default JPEG quality.
        EXPECT_FALSE(quality->isEnabled());  // PNG, the start-up type, has no quality
        dialog.selectNameFilter(filters[1]);
        EXPECT_TRUE(quality->isEnabled());
        EXPECT_EQ(quality->value(), ImageLIB::FileDLGOPT::kDefaultJpegQuality);
        quality->setFocus();
        quality->selectAll();
        // Typing 4 then 0 into the fully selected box replaces its value with 40.
        for (const char* key : {"4", "0"}) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + (key[0] - '0'), Qt::NoModifier, QString::fromLatin1(key));
            QApplication::sendEvent(quality, &press);
        }
        EXPECT_EQ(quality->value(), 40);
        dialog.grab().save("/tmp/pictureio_save_dialog.png");
        dialog.selectFile(QString::fromStdString(Real("out.jpg")));
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    std::string chosen;
    ASSERT_TRUE(SaveImageFileDialog(kImageFormatAll, chosen, nullptr, "t", platform::ToSystemPath(DataDir().string()),
                                    "", nullptr));
    EXPECT_EQ(chosen, System("out.jpg"));
    // The confirmed type and quality become the current save options.
    EXPECT_EQ(CurrentSaveType(), "JPEG");
    EXPECT_EQ(FImageAccess::CurrentSaveOptions().jpegQuality, 40);
    // The sheet type is not among the save types, which leaves seven filters.
    for (const QString& f : filters) EXPECT_FALSE(f.contains("*.vls")) << f.toStdString();
    EXPECT_EQ(filters.size(), 7);  // BMP JPEG PNG TIFF VQF VLB VLA

    // A cancelled dialog keeps the type.
    platform::SetFileDialogObserver([&](platform::ImageFileDialog& dialog) {
        // Picking another filter and then cancelling must leave both the type and the quality as
        // they were.
        dialog.selectNameFilter(dialog.nameFilters()[0]);
        dialog.reject();
    });
    EXPECT_FALSE(SaveImageFileDialog(kImageFormatAll, chosen, nullptr, "t", "", "", nullptr));
    EXPECT_EQ(CurrentSaveType(), "JPEG");
    EXPECT_EQ(FImageAccess::CurrentSaveOptions().jpegQuality, 40);
}

TEST_F(ImageDialogsTest, SheetChooserAddsItsExtension) {
    QStringList filters;
    platform::SetFileDialogObserver([&](platform::ImageFileDialog& dialog) {
        filters = dialog.nameFilters();
        // A name given without an extension gets the VLS suffix.
        dialog.selectFile(QString::fromStdString(Real("mine")));
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    std::string chosen;
    ASSERT_TRUE(SelectSheetFileDialog(0, chosen, nullptr, "t", platform::ToSystemPath(DataDir().string()), ""));
    EXPECT_EQ(chosen, System("mine.VLS"));
    ASSERT_EQ(filters.size(), 2);
    EXPECT_TRUE(filters[0].endsWith("(*.VLS)"));
}

// The save dialog opens on the type the proposed name carries, when it offers
// that type; otherwise on the type confirmed last, or on its first.
TEST_F(ImageDialogsTest, SaveDialogOpensOnTheTypeOfTheProposedName) {
    // Example: "label.VLB" in upper case still selects VLB over a last type of VQF. "label.png"
    // with PNG not offered, and PNG also the last type, falls back to the first offered type, VQF.
    struct Case {
        int formatBits;
        const char* fileName;
        const char* lastType;
        const char* wantPattern;
    };
    const Case cases[] = {
        {kImageFormatVqf | kImageFormatVlb, "label.vlb", "PNG", "*.vlb"},
        {kImageFormatVqf | kImageFormatVlb, "label.VLB", "VQF", "*.vlb"},
        {kImageFormatVqf | kImageFormatVlb, "label", "VLB", "*.vlb"},
        {kImageFormatVqf | kImageFormatVlb, "label.png", "PNG", "*.vqf"},  // not offered: the first
        {kImageFormatAll, "photo.jpeg", "PNG", "*.jpg"},
        {kImageFormatAll, "photo", "TIFF", "*.tif"},
    };
    for (const Case& c : cases) {
        // The last confirmed type is set directly, so each case starts from a known value.
        FImageAccess::CurrentSaveOptions().saveType = c.lastType;
        QString selected, name;
        platform::SetFileDialogObserver([&](platform::ImageFileDialog& dialog) {
            selected = dialog.selectedNameFilter();
            name = dialog.selectedFiles().value(0);
            dialog.reject();
        });
        std::string chosen;
        EXPECT_FALSE(SaveImageFileDialog(c.formatBits, chosen, nullptr, "t", platform::ToSystemPath(DataDir().string()),
                                         c.fileName, nullptr));
        // The dialog is rejected, so nothing is saved. The check reads only the filter it opened
        // on and the proposed name shown in it.
        EXPECT_TRUE(selected.contains(c.wantPattern)) << c.fileName << ": " << selected.toStdString();
        EXPECT_TRUE(name.endsWith(QString::fromStdString(platform::Cp932ToUtf8(c.fileName))))
            << c.fileName << ": " << name.toStdString();
    }
}

}  // namespace
