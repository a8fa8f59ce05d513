// The file dialog of File > 名前を付けて保存 in its detail view: the column
// heads, sizes, dates and kinds in Japanese, the program's own kinds by
// their names, whatever the desktop's locale. The grab goes into the build
// tree to be looked at.
#include <QAbstractItemModel>
#include <QApplication>
#include <QHeaderView>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "app/frame/command_ids.h"
#include "app/frame/main_frame.h"
#include "app/tests/app_test_support.h"
#include "document/label_maker_doc.h"
#include "platform/image_file_dialog.h"

namespace file_dialog_details_test {

using namespace app_testing;
namespace fs = std::filesystem;

bool HasJapanese(const QString& text) {
    for (QChar c : text)
        if (c.unicode() >= 0x3000) return true;
    return false;
}

void WriteBytes(const fs::path& path, std::size_t count) {
    std::ofstream out(path, std::ios::binary);
    out << std::string(count, 'x');
}

class FileDialogDetails : public ShellTest {};

TEST_F(FileDialogDetails, SaveAsDetailViewSpeaksJapanese) {
    // Started with the program's own prompts: Save As opens its dialog.
    app = std::make_unique<CLabelMakerApp>();
    app->testHost = &host;
    ASSERT_TRUE(app->InitInstance({}));
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
    if (QCoreApplication::translate("QFileSystemModel", "Size") == "Size")
        GTEST_SKIP() << "Qt's translations (qt6-translations-l10n) missing";
    const fs::path folder = DocsDir() / "details";
    fs::create_directories(folder);
    WriteBytes(folder / "sheet.vls", 2048);
    WriteBytes(folder / "label.VLB", 100);
    WriteBytes(folder / "other.xyz", 5000);

    struct Row {
        QString size, type, date;
    };
    std::map<QString, Row> rows;
    QStringList heads;
    bool seen = false;
    // The dialog closes whatever the checks found, so that the command ends.
    const auto inspect = [&](platform::ImageFileDialog& dialog) {
        dialog.setDirectory(QString::fromStdString(folder.string()));
        // Every file, so that a kind nobody named shows as well.
        dialog.selectNameFilter(dialog.nameFilters().back());
        auto* detail = dialog.findChild<QToolButton*>("detailModeButton");
        ASSERT_TRUE(detail);
        detail->click();
        auto* tree = dialog.findChild<QTreeView*>("treeView");
        ASSERT_TRUE(tree && tree->isVisible());
        const QAbstractItemModel* model = tree->model();
        const auto rowOf = [&](const QString& name) {
            const QModelIndex root = tree->rootIndex();
            for (int r = 0; r < model->rowCount(root); ++r)
                if (model->index(r, 0, root).data().toString() == name) return model->index(r, 0, root);
            return QModelIndex();
        };
        // The sizes and dates come from a thread of Qt's model.
        const bool listed = QTest::qWaitFor(
            [&] {
                for (const char* name : {"sheet.vls", "label.VLB", "other.xyz"}) {
                    const QModelIndex at = rowOf(name);
                    if (!at.isValid() || at.siblingAtColumn(3).data().toString().isEmpty()) return false;
                }
                return true;
            },
            20000);
        ASSERT_TRUE(listed);
        for (int c = 0; c < model->columnCount(tree->rootIndex()); ++c)
            heads << model->headerData(c, Qt::Horizontal).toString();
        for (const char* name : {"sheet.vls", "label.VLB", "other.xyz"}) {
            const QModelIndex at = rowOf(name);
            rows[name] = {at.siblingAtColumn(1).data().toString(), at.siblingAtColumn(2).data().toString(),
                          at.siblingAtColumn(3).data().toString()};
        }
        dialog.resize(760, 420);
        QApplication::processEvents();
        dialog.grab().save(QString(APP_TEST_OUTPUT_DIR) + "/save_as_details.png");
    };
    platform::SetFileDialogObserver([&](platform::ImageFileDialog& dialog) {
        seen = true;
        inspect(dialog);
        dialog.reject();
    });
    Frame().Document().SetModifiedFlag(true);
    Frame().RunCommand(cmd::kFileSaveAs);
    platform::SetFileDialogObserver(nullptr);
    ASSERT_TRUE(seen);

    ASSERT_GE(heads.size(), 4);
    for (const QString& head : heads) EXPECT_TRUE(HasJapanese(head)) << head.toStdString();
    // Sizes in kilobytes and bytes as the program's language writes them.
    EXPECT_EQ(rows["sheet.vls"].size, "2.0 KB");
    EXPECT_TRUE(rows["label.VLB"].size.startsWith("100 ") && HasJapanese(rows["label.VLB"].size))
        << rows["label.VLB"].size.toStdString();
    EXPECT_EQ(rows["other.xyz"].size, "4.9 KB");
    // The program's kinds by their names, any letter case; another kind in
    // Japanese too.
    EXPECT_EQ(rows["sheet.vls"].type, "VLS ﾏﾛｳﾋﾞｰ ﾗﾍﾞﾙｼｰﾄﾌｧｲﾙ");
    EXPECT_EQ(rows["label.VLB"].type, "VLB ﾏﾛｳﾋﾞｰ ﾗﾍﾞﾙﾌｧｲﾙ");
    EXPECT_TRUE(HasJapanese(rows["other.xyz"].type)) << rows["other.xyz"].type.toStdString();
    const QRegularExpression japaneseDate(R"(^\d{4}/\d{2}/\d{2} \d{1,2}:\d{2}$)");
    for (const auto& [name, row] : rows)
        EXPECT_TRUE(japaneseDate.match(row.date).hasMatch()) << name.toStdString() << ": " << row.date.toStdString();
    // Cancelled: nothing was saved.
    EXPECT_TRUE(Frame().Document().IsModified());
}

}  // namespace file_dialog_details_test
