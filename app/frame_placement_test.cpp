// The main window opens inside the screen's available area: the whole area
// without a stored placement or with one that does not fit, else where the
// user left it, every start again.
#include <QScreen>

#include "app/app_test_support.h"
#include "app/main_frame.h"

namespace frame_placement_test {

using namespace app_testing;

class FramePlacement : public ShellTest {};

TEST_F(FramePlacement, InsideTheAvailableAreaOrWhereTheUserLeftIt) {
    ASSERT_TRUE(Start());
    ASSERT_NE(Frame().screen(), nullptr);
    const QRect area = Frame().screen()->availableGeometry();
    // A first start: the whole area, its title bar on the screen.
    EXPECT_EQ(Frame().frameGeometry(), area);
    struct Case {
        QRect left;     // where the user leaves the window (outer corner, size)
        QRect expected; // where the next start puts it
    };
    const QRect inside(area.topLeft() + QPoint(50, 40), QSize(area.width() / 2, area.height() / 2));
    const Case cases[] = {
        {inside, inside},  // and no drift of a title bar's height
        // Larger than the area, or beyond its right edge: the area.
        {QRect(area.topLeft(), area.size() + QSize(100, 0)), area},
        {QRect(area.topLeft() + QPoint(area.width() + 10, 0), inside.size()), area},
    };
    for (const Case& c : cases) {
        Frame().showNormal();
        Frame().resize(c.left.size());
        Frame().move(c.left.topLeft());
        QTRY_COMPARE_WITH_TIMEOUT(Frame().frameGeometry(), c.left, 10000);
        Frame().StoreFramePlacement();
        Stop();
        ASSERT_TRUE(Start());
        EXPECT_EQ(Frame().frameGeometry(), c.expected) << c.left.x() << "," << c.left.y();
        EXPECT_TRUE(area.contains(Frame().frameGeometry())) << c.left.x() << "," << c.left.y();
    }
}

}  // namespace frame_placement_test
