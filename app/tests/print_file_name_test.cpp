// File > 印刷 into a print file: a name typed into the output file field
// opens Qt's list of matching files; one click on 印刷(P) then prints, the
// list closing on the way. Driven through the window system's mouse, as a
// user's click arrives.
#include <QAbstractItemView>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "app/frame/command_ids.h"
#include "app/frame/main_frame.h"
#include "app/tests/app_test_support.h"
#include "document/label_sheet_model.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_root.h"

namespace print_file_name_test {

using namespace app_testing;
namespace fs = std::filesystem;

std::string Head(const fs::path& path, std::size_t n) {
    std::ifstream in(path, std::ios::binary);
    std::string head(n, '\0');
    in.read(head.data(), static_cast<std::streamsize>(n));
    head.resize(static_cast<std::size_t>(in.gcount()));
    return head;
}

class PrintFileName : public ShellTest {};

TEST_F(PrintFileName, OneClickOnPrintPrintsWhileTheNameListIsOpen) {
    if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "a printer exists: no print file field";
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
    // A design to print: label 1's background in one colour.
    VQ::FBitmap* tree = Frame().LabelSheet()->GetLabel(0)->tree;
    VQ::ChannelValues blue;
    blue.count = 3;
    blue.values[0] = 0x2000, blue.values[1] = 0x4000, blue.values[2] = 0xC000;
    for (int y = 0; y < tree->height; ++y) tree->GetChild(0)->FillRow({0, y}, tree->width, blue, true);
    ASSERT_TRUE(Frame().IsCommandEnabled(cmd::kFilePrint));

    // Two files the typed name is the start of, so that the list opens.
    const fs::path folder = DocsDir() / "prints";
    fs::create_directories(folder);
    for (const char* name : {"sheet.pdf.1", "sheet.pdf.2"}) std::ofstream(folder / name) << "old";
    const fs::path target = folder / "sheet.pdf";

    bool listShown = false, closedByOneClick = false;
    // Types the name and clicks once; the dialog is closed in any case, so
    // that the command ends.
    const auto typeAndClick = [&](QPrintDialog& dialog) {
        auto* field = dialog.findChild<QLineEdit*>("filename");
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        QPushButton* print = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
        ASSERT_TRUE(field && print && field->completer()) << "no print file field or print button";
        auto* files = qobject_cast<QFileSystemModel*>(field->completer()->model());
        ASSERT_TRUE(files);
        // Qt's list reads a folder outside the home folder only once asked
        // for it; a user's home folder is read as the dialog opens.
        const QString shownFolder = QString::fromStdString(folder.string());
        files->fetchMore(files->index(shownFolder));
        ASSERT_TRUE(QTest::qWaitFor([&] { return files->rowCount(files->index(shownFolder)) == 2; }, 20000));
        dialog.activateWindow();
        field->setFocus();
        field->clear();
        QTest::keyClicks(field, QString::fromStdString(target.string()));
        QAbstractItemView* list = field->completer()->popup();
        listShown = QTest::qWaitFor([&] { return list->isVisible(); }, 20000);
        dialog.grab().save(QString(APP_TEST_OUTPUT_DIR) + "/print_file_name_typed.png");
        ASSERT_TRUE(listShown);
        list->grab().save(QString(APP_TEST_OUTPUT_DIR) + "/print_file_name_list.png");
        // One click on the button where the list leaves it visible, through
        // the dialog's window as the desktop delivers it: the open list
        // hears it first.
        const QRect listArea(list->mapToGlobal(QPoint(0, 0)), list->size());
        QPoint at(-1, -1);
        for (int y = print->height() - 2; y > 1 && at.x() < 0; --y)
            for (int x = 2; x < print->width() - 2 && at.x() < 0; ++x)
                if (!listArea.contains(print->mapToGlobal(QPoint(x, y)))) at = QPoint(x, y);
        ASSERT_GE(at.x(), 0) << "the list covers the whole button";
        QTest::mouseClick(dialog.windowHandle(), Qt::LeftButton, Qt::NoModifier, print->mapTo(&dialog, at));
        closedByOneClick = QTest::qWaitFor([&] { return !dialog.isVisible(); }, 5000);
    };
    WhenModal<QPrintDialog>([&](QPrintDialog& dialog) {
        typeAndClick(dialog);
        if (dialog.isVisible()) dialog.reject();
    });
    Frame().RunCommand(cmd::kFilePrint);
    ASSERT_TRUE(listShown);
    EXPECT_TRUE(closedByOneClick);
    // Printed into the typed file.
    ASSERT_TRUE(fs::exists(target));
    EXPECT_EQ(Head(target, 5), "%PDF-");
}

}  // namespace print_file_name_test
