#pragma once
// The tool engine as the layer tree sees it: the running edit actions that a
// root keeps on its stack. The tool engine completes these classes.

namespace VQ {

class Pinsel {
public:
    class Aid;
    virtual ~Pinsel() = default;
};

// A running edit action.
class Pinsel::Aid {
public:
    virtual ~Aid() = default;
    // Ends the action with the tool engine that runs it.
    virtual void Finish(Pinsel* pinsel) = 0;
};

}  // namespace VQ
