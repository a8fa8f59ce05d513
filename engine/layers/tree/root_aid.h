#pragma once
// An edit action as the document root's stack of running actions holds it.
// The tool engine's edit actions (Pinsel::Aid) are these; the root only
// finishes and deletes them, so it needs no more of the tool engine.

namespace VQ {

class Pinsel;

class RootAid {
public:
    virtual ~RootAid() = default;
    // Runs once when the action is removed.
    virtual void Finish(Pinsel*) {}
};

}  // namespace VQ
