#pragma once
// Commands: the tool as the engine sees it. A raster command assembles an
// input style, a form and a composition; a path command wraps one vector
// command. The tool parameter records own every part.

#include <cstdint>

#include "engine/tools/pinsel.h"
#include "engine/vector/fstroke_drafter.h"

namespace VQ {

// The shared base of every form family; the families find each other by
// run-time type.
class Pinsel::FormBase : public Pinsel::Obj {};

// Turns events into points and gestures and drives the engine's pending
// form and composition with them.
class Pinsel::UI : public Pinsel::Obj {
public:
    // Only one form family pairs with each style; the base takes any.
    virtual bool AcceptsForm(FormBase*) { return true; }
    virtual bool IsBusy() { return busy != 0; }
    virtual bool UIQuery() { return false; }
    virtual bool WantsPixelCentre(FormBase*) { return true; }

    std::uint8_t busy = 0;  // a gesture is in progress
};

class Pinsel::CmdStd : public Pinsel::Cmd {
public:
    CmdStd(Compose* composition, UI* ui, FormBase* form) : ui(ui), form(form) { this->composition = composition; }

    bool IsBusy() override { return ui && ui->IsBusy(); }
    UI* GetUI() override { return ui; }
    FormBase* GetForm() override { return form; }
    bool UIQuery() override { return ui && ui->UIQuery(); }
    bool WantsPixelCentre() override { return !ui || ui->WantsPixelCentre(form); }

    // Each event publishes the form and the composition in the engine and
    // goes to the input style; with a part missing it is ignored.
    bool OnButtonDown(Owner, Pinsel*, const Point&, int, bool, int) override;
    bool OnButtonUp(Owner, Pinsel*, const Point&, int, bool, int) override;
    bool OnButtonDblClk(Owner, Pinsel*, const Point&, int, bool, int) override;
    bool OnRightButtonDown(Owner, Pinsel*, const Point&, int, bool, int) override;
    bool OnRightButtonUp(Owner, Pinsel*, const Point&, int, bool, int) override;
    bool OnRightButtonDblClk(Owner, Pinsel*, const Point&, int, bool, int) override;
    bool OnMove(Owner, Pinsel*, const Point&, int, bool, int) override;
    bool OnKeyDown(Owner, Pinsel*, int key, int repeat) override;
    bool OnKeyUp(Owner, Pinsel*, int key, int repeat) override;
    bool OnIdle(Owner, Pinsel*) override;
    bool OnTimer(Owner, Pinsel*) override;

    UI* ui = nullptr;          // not owned
    FormBase* form = nullptr;  // not owned

private:
    // The input style when every part is there, after publishing them.
    UI* Publish(Pinsel* engine);
};

// Wraps a vector command, which it owns.
class Pinsel::CmdPath : public Pinsel::Cmd {
public:
    explicit CmdPath(FStroke::Cmd* pathCmd) : pathCmd(pathCmd) {}
    ~CmdPath() override { delete pathCmd; }
    CmdPath(const CmdPath&) = delete;
    CmdPath& operator=(const CmdPath&) = delete;

    bool IsBusy() override { return pathCmd && pathCmd->IsBusy(); }
    FStroke::Cmd* GetPathCmd() override { return pathCmd; }

    FStroke::Cmd* pathCmd = nullptr;
};

// One type per vector tool.
class CmdPathEdit2 : public Pinsel::CmdPath {
public:
    using CmdPath::CmdPath;
};
class CmdPathString2 : public Pinsel::CmdPath {
public:
    using CmdPath::CmdPath;
};
class CmdPathFan2 : public Pinsel::CmdPath {
public:
    using CmdPath::CmdPath;
};
class CmdPathRectBase : public Pinsel::CmdPath {
public:
    using CmdPath::CmdPath;
};
class CmdPathRect : public CmdPathRectBase {
public:
    using CmdPathRectBase::CmdPathRectBase;
};
class CmdPathOval : public CmdPathRectBase {
public:
    using CmdPathRectBase::CmdPathRectBase;
};
class CmdPathLine : public CmdPathRectBase {
public:
    using CmdPathRectBase::CmdPathRectBase;
};

}  // namespace VQ
