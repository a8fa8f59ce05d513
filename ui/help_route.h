#pragma once
// Every help request of the program goes one way: a window asks with a help
// id (0x10000 + a command id, 0x20000 + a dialog or pane id, or a context of
// its own) and the help command of the request, and the handler the
// application installs at start-up decides what opens (tests install a
// recorder). Windows outside the shell reach help only through here.
//
// Installing a handler also makes F1 work everywhere outside the main
// window: in a dialog it asks for the dialog's own context, on a highlighted
// menu item for 0x10000 + the item's command. The context-help mode (Shift+F1
// in the main window) asks for what the next click lands on.
#include <QPoint>
#include <cstdint>
#include <functional>

class QWidget;

namespace help_route {

inline constexpr std::uint32_t kHelpContext = 1;
inline constexpr std::uint32_t kCommandHelpBase = 0x10000;
inline constexpr std::uint32_t kWindowHelpBase = 0x20000;

using Handler = std::function<void(std::uint32_t id, std::uint32_t command)>;
// Answers the handler it replaces; an empty handler ends the routing.
Handler SetHandler(Handler handler);
// False when no handler is installed.
bool Request(std::uint32_t id, std::uint32_t command = kHelpContext);

// A window that names its own help context (as a rule 0x20000 + its
// template id).
class HelpContextSource {
public:
    virtual ~HelpContextSource() = default;
    virtual std::uint32_t HelpContextId() const = 0;
};

// A window that answers the help context of a point in it; 0 lets the
// window around it answer.
class HelpHitTarget {
public:
    virtual ~HelpHitTarget() = default;
    virtual std::uint32_t HelpHitTest(const QPoint& local) const = 0;
};

// The context of the point (in the widget's coordinates): the first of the
// widget and its parents, up to its window, that answers one; 0 for none.
std::uint32_t HitTestHelpId(QWidget* widget, const QPoint& local);
// The window's own context, 0 when it names none.
std::uint32_t WindowHelpId(const QWidget* window);

// Context-help mode: the next click asks for the help of what it lands on
// (a highlighted menu item, a window's hit test, else fallbackId); clicks on
// a menu bar still open its menus, Esc ends the mode. The pointer shows the
// help cursor meanwhile.
void EnterContextHelpMode(std::uint32_t fallbackId);
bool InContextHelpMode();
void LeaveContextHelpMode();

}  // namespace help_route
