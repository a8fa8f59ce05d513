/*
 * Forwards each event of a raster command to its input style. Publish first writes the command's
 * form and composition into the engine's pendingForm and composition, so the style works on this
 * command's parts. When the style, form, composition or engine is missing, the event returns false
 * and the engine is left untouched.
 */
#include "engine/tools/commands.h"

namespace VQ {

Pinsel::UI* Pinsel::CmdStd::Publish(Pinsel* engine) {
    // Checked before any write, so a partly built command never leaves half its parts in the
    // engine.
    if (!ui || !form || !composition || !engine) return nullptr;
    engine->pendingForm = form;
    engine->composition = composition;
    return ui;
}

bool Pinsel::CmdStd::OnButtonDown(Owner o, Pinsel* e, const Point& p, int pr, bool er, int g) {
    UI* style = Publish(e);
    // Short-circuits: with no style the handler is not called and the event counts as unhandled.
    return style && style->OnButtonDown(o, e, p, pr, er, g);
}

bool Pinsel::CmdStd::OnButtonUp(Owner o, Pinsel* e, const Point& p, int pr, bool er, int g) {
    UI* style = Publish(e);
    return style && style->OnButtonUp(o, e, p, pr, er, g);
}

bool Pinsel::CmdStd::OnButtonDblClk(Owner o, Pinsel* e, const Point& p, int pr, bool er, int g) {
    UI* style = Publish(e);
    return style && style->OnButtonDblClk(o, e, p, pr, er, g);
}

bool Pinsel::CmdStd::OnRightButtonDown(Owner o, Pinsel* e, const Point& p, int pr, bool er, int g) {
    UI* style = Publish(e);
    return style && style->OnRightButtonDown(o, e, p, pr, er, g);
}

bool Pinsel::CmdStd::OnRightButtonUp(Owner o, Pinsel* e, const Point& p, int pr, bool er, int g) {
    UI* style = Publish(e);
    return style && style->OnRightButtonUp(o, e, p, pr, er, g);
}

bool Pinsel::CmdStd::OnRightButtonDblClk(Owner o, Pinsel* e, const Point& p, int pr, bool er, int g) {
    UI* style = Publish(e);
    return style && style->OnRightButtonDblClk(o, e, p, pr, er, g);
}

bool Pinsel::CmdStd::OnMove(Owner o, Pinsel* e, const Point& p, int pr, bool er, int g) {
    UI* style = Publish(e);
    return style && style->OnMove(o, e, p, pr, er, g);
}

bool Pinsel::CmdStd::OnKeyDown(Owner o, Pinsel* e, int key, int repeat) {
    UI* style = Publish(e);
    return style && style->OnKeyDown(o, e, key, repeat);
}

bool Pinsel::CmdStd::OnKeyUp(Owner o, Pinsel* e, int key, int repeat) {
    UI* style = Publish(e);
    return style && style->OnKeyUp(o, e, key, repeat);
}

bool Pinsel::CmdStd::OnIdle(Owner o, Pinsel* e) {
    UI* style = Publish(e);
    return style && style->OnIdle(o, e);
}

bool Pinsel::CmdStd::OnTimer(Owner o, Pinsel* e) {
    UI* style = Publish(e);
    return style && style->OnTimer(o, e);
}

}  // namespace VQ
