// The preview panel makes its preview once, 3 pixels inside itself, as child
// 1225; the preview answers the client rectangle it would have with either
// scroll bar, which its zoom uses to choose the bars.
#include <QApplication>
#include <QScrollBar>

#include "files/image_view_frame.h"
#include "files/testing/files_test_env.h"

namespace preview_panel_test {

using file_select::CFileBackView2;
using file_select::CImageViewFrame;

TEST(PreviewPanel, CreateViewOnceInsideThePanel) {
    QWidget dialog;
    auto* panel = new CFileBackView2(&dialog);
    EXPECT_EQ(panel->View(), nullptr);
    panel->CreateView(&dialog);
    CImageViewFrame* view = panel->View();
    ASSERT_NE(view, nullptr);
    panel->CreateView(&dialog);
    EXPECT_EQ(panel->View(), view);
    EXPECT_EQ(view->objectName(), "1225");
    panel->resize(240, 200);
    dialog.show();
    QApplication::processEvents();
    EXPECT_EQ(view->geometry(), QRect(3, 3, 234, 194));

    const int bw = view->VerticalBar()->sizeHint().width(), bh = view->HorizontalBar()->sizeHint().height();
    view->SetFrame(0, 100, 100, false);
    view->SetZoom(1, true, false);  // sets the model's window from the widget
    EXPECT_EQ(view->GetClientRectFor(false, false), QRect(0, 0, 234, 194));
    EXPECT_EQ(view->GetClientRectFor(true, false), QRect(0, 0, 234, 194 - bh));
    EXPECT_EQ(view->GetClientRectFor(false, true), QRect(0, 0, 234 - bw, 194));
    EXPECT_EQ(view->GetClientRectFor(true, true), QRect(0, 0, 234 - bw, 194 - bh));
    // At 400 % the frame outgrows both ways: both bars, and the client is
    // what GetClientRectFor gives for them.
    view->SetZoom(4, true, false);
    EXPECT_TRUE(view->Model().HorizontalBar() && view->Model().VerticalBar());
    EXPECT_EQ(view->Model().ClientSize(), view->GetClientRectFor(true, true).size());
}

}  // namespace preview_panel_test
