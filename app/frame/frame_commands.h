#pragma once
// The frame's menu commands live in groups, one file each; a group adds its
// items to the menus it is given and answers for its own command ids.
#include <QString>

class QMenu;
class QMenuBar;

// What the frame asks of a command group about one id.
enum class CommandAsk { Run, Enabled, Checked };

// The top-level menus of the bar being filled (null where the menu resource
// has no such menu) and the resource id being built.
struct FrameMenus {
    int resource = 128;
    QMenu* file = nullptr;
    QMenu* edit = nullptr;
    QMenu* view = nullptr;
    QMenu* insert = nullptr;
    QMenu* arrange = nullptr;
    QMenu* filter = nullptr;
    QMenu* help = nullptr;
    QMenuBar* bar = nullptr;
    // The sub-menu of parent titled by the CP932 text, made on first use so
    // that two groups can add to one sub-menu.
    static QMenu* Sub(QMenu* parent, const char* textCp932);
};
