// Help from every window: the route of ui/help_route.h ends here, in the
// help-id mapping and then the help topic or the contents; F1 in the main
// window asks for the window's own context (the contents), Shift+F1 starts
// the context-help mode.
#include <QAction>
#include <QPointer>

#include "app/frame/label_maker_app.h"
#include "app/frame/main_frame.h"
#include "help/help_launcher.h"
#include "help/help_texts.h"
#include "help/help_topics.h"
#include "platform/folders.h"
#include "platform/win_path.h"
#include "ui/help_route.h"

void CMainFrame::InstallHelpRoute() {
    QPointer<CMainFrame> frame(this);
    help_route::SetHandler([frame](std::uint32_t id, std::uint32_t command) {
        if (frame) frame->OnHelpRequest(id, command);
    });
    auto* contextHelp = new QAction(this);
    contextHelp->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1));
    contextHelp->setShortcutContext(Qt::WindowShortcut);
    connect(contextHelp, &QAction::triggered, this, [] { help_route::EnterContextHelpMode(kMainWindowHelp); });
    addAction(contextHelp);
}

void CMainFrame::OnHelpRequest(std::uint32_t id, std::uint32_t command) {
    const HelpRequest request = MapHelpRequest(id, command, state_.editMode);
    if (!request.contents && !request.pass) return;
    const std::string folder = platform::ToRealPath(platform::ProgramFolder()).value_or(std::string());
    const std::string topic =
        request.contents ? std::string(VQ::Help::kContentsPage) : VQ::Help::TopicForHelpId(request.id);
    if (!VQ::Help::OpenHelpTopic(folder, topic))
        app_.UserPrompts().ErrorMessage(VQ::Help::HelpFailureText(folder, topic).c_str());
}
