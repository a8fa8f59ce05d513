// Printing from the command line under a file size limit set the ordinary
// way (`ulimit -f` in a shell: the limit, and SIGXFSZ at its default, which
// ends a process that writes past it): the print fails like on a full disk,
// says so naming the file, ends with 1, and leaves the old PDF whole and no
// temporary file beside it.
#include <QPrinterInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QFileInfo>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <fstream>

#include "app/frame/command_ids.h"
#include "app/frame/main_frame.h"
#include "app/tests/app_test_support.h"
#include "document/label_sheet_file.h"
#include "document/label_sheet_model.h"
#include "document/safe_save.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "platform/cp932.h"
#include "sheets/label_printing.h"

#ifndef APP_TEST_OUTPUT_DIR
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace command_line_print_size_limit_test {

using namespace app_testing;
namespace fs = std::filesystem;

class PrintUnderSizeLimit : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        program_ = QString(APP_TEST_OUTPUT_DIR) + "/marrowby3";
        if (!QFileInfo::exists(program_)) GTEST_SKIP() << "marrowby3 not built";
        if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "a printer exists: no PDF fallback";
    }
    // The default sheet with a first label of varied colours (no print of
    // it packs into a few bytes), saved.
    fs::path WriteSheetFile() {
        EXPECT_TRUE(Start());
        EXPECT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        VQ::FBitmap* tree = Frame().LabelSheet()->GetLabel(0)->tree;
        VQ::ChannelValues colour;
        colour.count = 3;
        for (int y = 0; y < tree->height; ++y) {
            colour.values[0] = static_cast<std::uint16_t>(y * 977);
            colour.values[1] = static_cast<std::uint16_t>(y * 331 + 0x4000);
            colour.values[2] = 0xFFFF;
            tree->GetChild(0)->FillRow({0, y}, tree->width, colour, true);
        }
        const fs::path file = DocsDir() / "limited print.vls";
        EXPECT_TRUE(WriteLabelSheetFile(Sys(file), Frame().SystemInfo(), Frame().LabelSheet()));
        Stop();
        return file;
    }
    // Runs "/p file" with no display; with limit > 0 the child's files may
    // not grow past limit bytes and SIGXFSZ is at its default, as a shell's
    // `ulimit -f` leaves them.
    struct Run {
        bool normalExit = false;
        int code = -1;
        QString standardError;
    };
    Run PrintFile(const fs::path& file, rlim_t limit) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        QProcess process;
        process.setProcessEnvironment(env);
        process.setChildProcessModifier([limit] {
            ::signal(SIGXFSZ, SIG_DFL);
            if (limit == 0) return;
            struct rlimit small;
            if (::getrlimit(RLIMIT_FSIZE, &small) != 0) return;
            small.rlim_cur = limit;
            ::setrlimit(RLIMIT_FSIZE, &small);
        });
        process.start(program_, {"/p", QString::fromStdString(file.string())});
        Run run;
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "still running";
            return run;
        }
        run.standardError = QString::fromUtf8(process.readAllStandardError());
        run.normalExit = process.exitStatus() == QProcess::NormalExit;
        run.code = run.normalExit ? process.exitCode() : -1;
        return run;
    }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(DocsDir())) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    QString program_;
};

TEST_F(PrintUnderSizeLimit, APrintPastTheLimitFailsNamingTheFileAndKeepsTheOldOne) {
    const fs::path file = WriteSheetFile();
    const fs::path pdf = PdfFallbackPath();
    fs::remove(pdf);
    // Without a limit: the size of this print.
    const Run whole = PrintFile(file, 0);
    ASSERT_TRUE(whole.normalExit) << whole.standardError.toStdString();
    ASSERT_EQ(whole.code, 0) << whole.standardError.toStdString();
    const std::uintmax_t printed = fs::file_size(pdf);
    ASSERT_GT(printed, 16000u);

    const std::string old(20000, 'o');
    std::ofstream(pdf, std::ios::binary | std::ios::trunc) << old;
    const std::vector<std::string> before = Entries();
    // Below the print's size, above what a start writes besides.
    const Run limited = PrintFile(file, static_cast<rlim_t>(printed / 2));
    ASSERT_TRUE(limited.normalExit) << "ended by a signal";
    EXPECT_EQ(limited.code, 1) << limited.standardError.toStdString();
    const QString told = limited.standardError;
    EXPECT_TRUE(told.contains(QString::fromUtf8("印刷できませんでした"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QString::fromStdString(pdf.string()))) << told.toStdString();
    EXPECT_TRUE(told.contains(QString::fromUtf8(platform::Cp932ToUtf8(FileErrorCause(EFBIG)).c_str())))
        << told.toStdString();
    const std::vector<std::uint8_t> kept = ReadBytes(pdf);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), old);
    EXPECT_EQ(Entries(), before);
}

}  // namespace command_line_print_size_limit_test
