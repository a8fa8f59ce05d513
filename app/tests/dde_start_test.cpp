// Started with "/dde" (a shell conversation is to follow), the program's
// window stays hidden; started without arguments it shows.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/tests/app_test_support.h"
#include "app/frame/main_frame.h"

namespace dde_start_test {

using namespace app_testing;

class DdeStart : public ShellTest {};

TEST_F(DdeStart, TheWindowStaysHiddenForAConversation) {
    ASSERT_TRUE(Start({"/dde"}));
    QApplication::processEvents();
    EXPECT_FALSE(Frame().isVisible());
    EXPECT_FALSE(app->StartScreenShown);
    ASSERT_TRUE(Start());
    QApplication::processEvents();
    EXPECT_TRUE(Frame().isVisible());
}

}  // namespace dde_start_test
