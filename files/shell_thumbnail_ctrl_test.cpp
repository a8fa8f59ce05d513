// The thumbnail control: which files a folder and a filter give, a folder
// change told up to the owner and watched, an equal folder doing nothing,
// the selection kind and cell size, and an item drawn as the list shows it.
#include "files/shell_thumbnail_ctrl.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "files/testing/files_test_env.h"
#include "files/thumbnail_loader.h"
#include "platform/cp932.h"
#include "platform/win_path.h"

namespace shell_thumbnail_ctrl_test {

using namespace files_testing;
using namespace file_select;

// A window recording the control's notifications.
class Owner : public QWidget {
public:
    std::vector<std::pair<int, int>> seen;  // id, code
    bool answer = true;

protected:
    bool event(QEvent* e) override {
        if (e->type() != ThumbnailNotifyEvent::Type()) return QWidget::event(e);
        auto* n = static_cast<ThumbnailNotifyEvent*>(e);
        seen.emplace_back(n->id, n->code);
        n->handled = answer;
        return true;
    }
};

class ShellThumbnailCtrlTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        ThumbnailCache::Shared().Clear();
        dir = std::filesystem::temp_directory_path() /
              ("shell_thumbnail_ctrl_test_" + std::to_string(QCoreApplication::applicationPid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "sub.png");
        Picture("a.png", QColor(255, 0, 0), 200, 100);
        Picture("B.PNG", QColor(0, 0, 255), 50, 150);
        for (const char* name : {"noext", "x.png.txt", ".hidden.png"}) std::ofstream(dir / name) << "x";
        Picture("sub.png/c.png", QColor(0, 160, 0), 40, 40);
        folder = platform::ToSystemPath(dir.string());
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        DialogTest::TearDown();
    }
    void Picture(const std::string& name, QColor colour, int w, int h) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(QString::fromStdString((dir / name).string()), "PNG"));
    }
    static std::vector<std::string> Captions(const FShellThumbnailCtrl& ctrl) {
        std::vector<std::string> out;
        for (int i = 0; i < ctrl.count(); ++i) out.push_back(ctrl.item(i)->text().toStdString());
        return out;
    }
    std::filesystem::path dir;
    std::string folder;  // system path, no trailing separator
};

TEST_F(ShellThumbnailCtrlTest, ExtensionFilterKeepsMatchingFilesInAnyCase) {
    FShellThumbnailCtrl ctrl;
    const ItemIDListPtr list(PathToItemIDList(folder));
    ASSERT_TRUE(list);
    ctrl.SetFolder(list.get());
    const struct {
        std::vector<std::string> filter;
        std::vector<std::string> expected;
    } cases[] = {
        // Folders and hidden files are never listed; listing order ignores case.
        {{}, {"a.png", "B.PNG", "noext", "x.png.txt"}},
        {{".png"}, {"a.png", "B.PNG"}},
        {{".PNG", ".txt"}, {"a.png", "B.PNG", "x.png.txt"}},
        {{"noext"}, {}},  // a name without a dot never passes a filter
        {{".gif"}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(ctrl.SetExtensionFilter(c.filter));
        EXPECT_EQ(Captions(ctrl), c.expected) << (c.filter.empty() ? "" : c.filter[0]);
    }
    // Each item carries its file's absolute list.
    ctrl.SetExtensionFilter({".png"});
    ASSERT_TRUE(ctrl.Item(1));
    EXPECT_EQ(ItemIDListToPath(ctrl.Item(1)->list.get()), folder + "\\B.PNG");
    EXPECT_EQ(ctrl.Files().Path(1), folder + "\\B.PNG");
    // The same folder named through "..": the same files.
    ctrl.ShowFolder(folder + "\\sub.png\\..\\");
    EXPECT_EQ(Captions(ctrl), (std::vector<std::string>{"a.png", "B.PNG"}));
    ctrl.ShowFolder(folder + "\\missing\\");
    EXPECT_EQ(ctrl.count(), 0);
    EXPECT_FALSE(ctrl.Watcher().Watching());
    // No folder at all: an empty list, still a success.
    EXPECT_TRUE(ctrl.Refresh(nullptr));
    EXPECT_EQ(ctrl.count(), 0);
}

TEST_F(ShellThumbnailCtrlTest, SetFolderTellsTheOwnerAndWatchesAnEqualListDoesNothing) {
    Owner outer;
    QWidget middle(&outer);
    auto* ctrl = new FShellThumbnailCtrl(&middle);
    ctrl->setObjectName("1219");
    const ItemIDListPtr list(PathToItemIDList(folder + "\\"));
    ctrl->SetFolder(list.get());
    // The middle widget does not answer: the notification climbs to the owner.
    EXPECT_EQ(outer.seen, (std::vector<std::pair<int, int>>{{1219, 1}}));
    EXPECT_EQ(ctrl->count(), 4);
    EXPECT_TRUE(ctrl->Watcher().Watching());
    EXPECT_TRUE(platform::EqualNoCase(ctrl->Watcher().Folder(), folder + "\\"));

    // Another copy of the same list: no listing, no notification.
    QListWidgetItem* first = ctrl->item(0);
    const ItemIDListPtr copy(CopyItemIDList(list.get()));
    ctrl->SetFolder(copy.get());
    EXPECT_EQ(outer.seen.size(), 1u);
    EXPECT_EQ(ctrl->item(0), first);

    // A subfolder: listed, told, watched.
    const ItemIDListPtr sub(PathToItemIDList(folder + "\\sub.png"));
    ctrl->SetFolder(sub.get());
    EXPECT_EQ(Captions(*ctrl), (std::vector<std::string>{"c.png"}));
    EXPECT_EQ(outer.seen.size(), 2u);
    EXPECT_TRUE(platform::EqualNoCase(ctrl->Watcher().Folder(), folder + "\\sub.png\\"));
    // Nobody answers: false.
    outer.answer = false;
    EXPECT_FALSE(ctrl->NotifyOwner(1, 0, 0));
    EXPECT_EQ(outer.seen.size(), 3u);
    // A control without a parent has nobody to tell.
    FShellThumbnailCtrl alone;
    EXPECT_FALSE(alone.NotifyOwner(1, 0, 0));
}

TEST_F(ShellThumbnailCtrlTest, SelectionKindAndCellSizeFollowTheLayout) {
    FShellThumbnailCtrl ctrl;
    EXPECT_EQ(ctrl.ThumbnailSize(), 80);
    EXPECT_EQ(ctrl.selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(ctrl.gridSize(), QSize(104, 124));
    ctrl.SetMultiSelect(true);
    EXPECT_EQ(ctrl.selectionMode(), QAbstractItemView::SingleSelection) << "not before the layout";
    ctrl.UpdateThumbnailLayout();
    EXPECT_EQ(ctrl.selectionMode(), QAbstractItemView::ExtendedSelection);
    ctrl.SetThumbnailSize(128);
    EXPECT_EQ(ctrl.gridSize(), QSize(152, 172));
    EXPECT_EQ(ctrl.iconSize(), QSize(128, 128));
}

TEST_F(ShellThumbnailCtrlTest, DrawsTheItemOnGreyWithItsSelectionFrame) {
    FShellThumbnailCtrl ctrl;
    ctrl.resize(320, 200);
    ctrl.show();
    ctrl.SetExtensionFilter({".png"});
    ctrl.ShowFolder(folder);
    ASSERT_EQ(ctrl.count(), 2);
    ASSERT_TRUE(ctrl.WaitForThumbnails());
    ASSERT_EQ(ctrl.ItemThumbState(0), ThumbState::Shown);
    ctrl.setCurrentRow(0);
    QApplication::processEvents();
    const QImage grab = ctrl.viewport()->grab().toImage();
    grab.save(QString::fromStdString((std::filesystem::temp_directory_path() / "shell_thumbnail_ctrl.png").string()));
    const QRect cell = ctrl.visualItemRect(ctrl.item(0));
    const QRect icon(cell.left() + (cell.width() - 80) / 2, cell.top() + 2, 80, 80);
    EXPECT_EQ(grab.pixelColor(cell.left() + 1, cell.top() + 1), QColor(128, 128, 128));
    EXPECT_EQ(grab.pixelColor(icon.left() + 3, icon.center().y()), ctrl.palette().color(QPalette::Highlight));
    // 200 x 100 in the 70-pixel area: 70 x 35, centred.
    const QPoint centre(icon.left() + 5 + 35, icon.top() + 5 + 35);
    EXPECT_EQ(grab.pixelColor(centre), QColor(255, 0, 0));
    EXPECT_NE(grab.pixelColor(centre.x(), centre.y() - 20), QColor(255, 0, 0));
    // The tall one fills the area's height (rows 7 to 76 of the cell).
    const QRect second = ctrl.visualItemRect(ctrl.item(1));
    const int mid = second.left() + second.width() / 2;
    EXPECT_EQ(grab.pixelColor(mid, second.top() + 8), QColor(0, 0, 255));
    EXPECT_EQ(grab.pixelColor(mid, second.top() + 76), QColor(0, 0, 255));
}

}  // namespace shell_thumbnail_ctrl_test
