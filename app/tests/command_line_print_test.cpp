// Printing from the command line in an environment without a display, as a
// script runs it: the program prints into the PDF and ends with 0; a missing
// file is said on stderr, in Japanese, and ends with 1, no box to click.
#include <QPrinterInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QFileInfo>

#include <algorithm>
#include <fstream>

#include "app/tests/app_test_support.h"
#include "app/tests/damaged_sheet_support.h"
#include "app/frame/command_ids.h"
#include "app/frame/main_frame.h"
#include "document/label_sheet_file.h"
#include "document/label_sheet_model.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "sheets/label_printing.h"

#ifndef APP_TEST_OUTPUT_DIR
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace command_line_print_test {

using namespace app_testing;

class WindowlessPrint : public DamagedSheetTest {
protected:
    void SetUp() override {
        DamagedSheetTest::SetUp();
        program_ = QString(APP_TEST_OUTPUT_DIR) + "/marrowby3";
        if (!QFileInfo::exists(program_)) GTEST_SKIP() << "marrowby3 not built";
    }
    // The default sheet with a blue first label, saved.
    std::filesystem::path WriteSheetFile() {
        EXPECT_TRUE(Start());
        EXPECT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        VQ::FBitmap* tree = Frame().LabelSheet()->GetLabel(0)->tree;
        VQ::ChannelValues blue;
        blue.count = 3;
        blue.values[2] = 0xFFFF;
        for (int y = 0; y < tree->height; ++y) tree->GetChild(0)->FillRow({0, y}, tree->width, blue, true);
        const std::filesystem::path file = DocsDir() / "script print.vls";
        EXPECT_TRUE(WriteLabelSheetFile(Sys(file), Frame().SystemInfo(), Frame().LabelSheet()));
        Stop();
        return file;
    }
    // Runs the program with no display and no platform chosen.
    int Run(const QStringList& args, QString& standardError) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        QProcess run;
        run.setProcessEnvironment(env);
        run.start(program_, args);
        if (!run.waitForFinished(60000)) {
            run.kill();
            run.waitForFinished();
            ADD_FAILURE() << "still running";
            return -1;
        }
        standardError = QString::fromUtf8(run.readAllStandardError());
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << standardError.toStdString();
        return run.exitCode();
    }
    QString program_;
};

TEST_F(WindowlessPrint, PrintsWithoutADisplayAndEndsWithZero) {
    if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "a printer exists: no PDF fallback";
    const std::filesystem::path file = WriteSheetFile();
    const std::string pdf = PdfFallbackPath();
    std::filesystem::remove(pdf);
    QString standardError;
    EXPECT_EQ(Run({"/p", QString::fromStdString(file.string())}, standardError), 0) << standardError.toStdString();
    EXPECT_TRUE(std::filesystem::exists(pdf));
}

TEST_F(WindowlessPrint, AMissingFileIsSaidOnStandardErrorAndEndsWithOne) {
    const std::filesystem::path missing = DocsDir() / "ない.vls";
    QString standardError;
    EXPECT_EQ(Run({"/p", QString::fromStdString(missing.string())}, standardError), 1);
    EXPECT_TRUE(standardError.contains(QString::fromStdString(missing.filename().string()))) << standardError.toStdString();
    // The message is the Japanese one a box would show.
    bool japanese = false;
    for (QChar c : standardError) japanese = japanese || c.unicode() >= 0x3000;
    EXPECT_TRUE(japanese) << standardError.toStdString();

    // An unknown printer says so the same way.
    const std::filesystem::path file = WriteSheetFile();
    EXPECT_EQ(Run({"/pt", QString::fromStdString(file.string()), "No Such Printer", "driver", "port"}, standardError),
              1);
    EXPECT_TRUE(standardError.contains(QString::fromUtf8("ﾌﾟﾘﾝﾀ"))) << standardError.toStdString();
}

// A sheet with a damaged label: a script cannot be asked, so nothing is
// asked nor printed, the last print file stays byte for byte, standard
// error names the label without the window's menus, and the run ends
// with 1. The same
// sheet undamaged prints.
TEST_F(WindowlessPrint, ADamagedSheetKeepsTheLastPrintFileAndEndsWithOne) {
    if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "a printer exists: no PDF fallback";
    ASSERT_TRUE(Start());
    const std::filesystem::path good = DocsDir() / "disc.vls", damaged = DocsDir() / "disc damaged.vls";
    WriteDamagedTwoLabelSheet(good, damaged);
    Stop();
    const std::filesystem::path pdf = PdfFallbackPath();
    const std::string old(20000, 'o');
    std::ofstream(pdf, std::ios::binary) << old;
    const auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(DocsDir())) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = entries();
    QString standardError;
    EXPECT_EQ(Run({"/p", QString::fromStdString(damaged.string())}, standardError), 1);
    EXPECT_TRUE(standardError.contains(QString::fromUtf8("ﾗﾍﾞﾙ2のﾃﾞｰﾀが壊れています。"))) << standardError.toStdString();
    EXPECT_FALSE(standardError.contains(QString::fromUtf8("編集 >"))) << standardError.toStdString();
    // Nobody can answer a question here: none is put, the way to print the
    // other labels is said instead.
    EXPECT_FALSE(standardError.contains(QString::fromUtf8("印刷しますか"))) << standardError.toStdString();
    EXPECT_TRUE(standardError.contains(QString::fromUtf8("ほかのﾗﾍﾞﾙだけを印刷するには"))) << standardError.toStdString();
    const std::vector<std::uint8_t> kept = ReadBytes(pdf);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), old);
    EXPECT_EQ(entries(), before);
    EXPECT_EQ(Run({"/p", QString::fromStdString(good.string())}, standardError), 0) << standardError.toStdString();
    const std::vector<std::uint8_t> printed = ReadBytes(pdf);
    ASSERT_GT(printed.size(), 5u);
    EXPECT_EQ(std::string(printed.begin(), printed.begin() + 5), "%PDF-");
    EXPECT_EQ(entries(), before);
}

// Settings that will not be kept are said on standard error too: no box
// waits for a click before the program ends.
TEST_F(WindowlessPrint, SettingsThatWillNotBeKeptAreSaidOnStandardError) {
    std::filesystem::create_symlink("Marrowby3.INI", ConfigDir() / "Marrowby3.INI");
    QString standardError;
    EXPECT_EQ(Run({"/p", QString::fromStdString((DocsDir() / "none.vls").string())}, standardError), 1);
    EXPECT_TRUE(standardError.contains(QString::fromUtf8("設定ﾌｧｲﾙに書き込めないため、今回の設定は保存されません。")))
        << standardError.toStdString();
}

}  // namespace command_line_print_test
