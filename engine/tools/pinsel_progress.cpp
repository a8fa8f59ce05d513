// Progress runs and busy states of the engine. The host's display appears
// only after a delay, and a progress display only while less than three
// quarters of the work is done: a run about to end is not worth showing.

#include <cmath>

#include "engine/core/err.h"
#include "engine/core/vq_global.h"
#include "engine/tools/pinsel.h"

namespace VQ {

// Starts a new run when none is open: the run always totals 1000 units, and each of the outer
// range's steps weighs 1000/steps. A nested range splits one step of the innermost range instead.
// For example, an outer range of 4 steps gives 250 units per step, and an inner range of 5 steps
// then gives 50 per step. Zero steps give a weight of 0, so steps in that range move nothing.
// Returns the new depth.
int Pinsel::OpenProgressRange(int steps, const char* title) {
    float weight;
    if (progressDepth <= 0 || progressRanges.IsEmpty()) {
        progressActive = 1;
        progressStartTick = GetTick();
        progressShown = 0;
        progressTitle.Assign(title);
        progressPosition = 0.0f;
        progressTotal = 1000.0f;
        progressRanges.RemoveAll();
        progressDepth = 0;
        weight = steps != 0 ? 1000.0f / static_cast<float>(steps) : 0.0f;
    } else {
        // The new range spans one step of the enclosing one.
        const float enclosing = progressRanges[progressRanges.Count() - 1];
        weight = steps != 0 ? enclosing / static_cast<float>(steps) : 0.0f;
    }
    progressRanges.Add(weight);
    return ++progressDepth;
}

// Advances the position by n times the innermost range's weight.
void Pinsel::ProgressStep(int n) {
    if (progressRanges.IsEmpty()) return;  // a step outside any range counts nothing
    const float old = progressPosition;
    progressPosition += static_cast<float>(n) * progressRanges[progressRanges.Count() - 1];
    if (progressShown) {
        // Only whole units crossed go to the host: a move from 249.6 to 250.1 sends 1, and a move
        // from 250.1 to 250.8 sends nothing.
        const long d = static_cast<long>(std::trunc(progressPosition)) - static_cast<long>(std::trunc(old));
        // A false return from the host means the user cancelled, so the run is torn down before
        // the throw.
        if (d >= 1 && !ProgressUIStep(static_cast<int>(d))) {
            ProgressAbort();
            VQGlobal::Throw(ErrCancelled);
        }
        return;
    }
    // A negative delay means the display is never shown.
    if (progressDelay < 0) return;
    // Widening to 64 bits keeps the start tick plus the delay from wrapping.
    const std::uint64_t due = std::uint64_t{progressStartTick} + static_cast<std::uint64_t>(progressDelay);
    // With the total fixed at 1000, the display appears only below 750 units, and the stored
    // caption follows it at once.
    if (GetTick() >= due && progressTotal * 0.75f > progressPosition) {
        ProgressUIShow(static_cast<int>(progressTotal), static_cast<int>(progressPosition), progressTitle.Text());
        progressShown = 1;
        ProgressUICaption(progressCaption.Data());
    }
}

// An end without a matching open is ignored. Only the outermost end closes the host display, and
// every end clears the caption.
void Pinsel::ProgressEnd() {
    if (progressDepth <= 0) return;
    if (--progressDepth == 0) {
        progressActive = 0;
        if (progressShown) ProgressUIEnd();
        progressRanges.RemoveAll();
    } else if (!progressRanges.IsEmpty()) {
        progressRanges.RemoveAt(progressRanges.Count() - 1);
    }
    progressCaption.Clear();
}

// Closes the host display whether or not it was shown, and drops every nesting level at once.
void Pinsel::ProgressAbort() {
    progressActive = 0;
    ProgressUIClose();
    progressDepth = 0;
    progressRanges.RemoveAll();
    progressCaption.Clear();
}

// The caption is kept for a display that appears later. A null text clears it.
void Pinsel::SetProgressCaption(const char* text) {
    if (text)
        progressCaption.Assign(text);
    else
        progressCaption.Clear();
    if (progressShown) ProgressUICaption(text);
}

// Only the outermost begin restarts the delay timer. A depth below zero is reset first, so the
// count starts from 1.
int Pinsel::BusyBegin() {
    if (busyDepth <= 0) {
        busyDepth = 0;
        busyActive = 1;
        busyStartTick = GetTick();
        busyShown = 0;
    }
    return ++busyDepth;
}

void Pinsel::BusyEnd() {
    if (busyDepth < 1) return;
    if (--busyDepth == 0) {
        busyActive = 0;
        if (busyShown) BusyUIHide();
    }
}

// Meant to be polled during busy work. Once the indicator is up, the host is asked whether to
// continue, and a refusal hides the indicator and throws ErrCancelled. Before that, the indicator
// appears once the delay has passed.
void Pinsel::CheckCancel() {
    if (busyShown) {
        if (!BusyUIContinue()) {
            BusyUIHide();
            VQGlobal::Throw(ErrCancelled);
        }
        return;
    }
    if (busyDelay < 0) return;
    const std::uint64_t due = std::uint64_t{busyStartTick} + static_cast<std::uint64_t>(busyDelay);
    if (GetTick() >= due) {
        BusyUIShow();
        busyShown = 1;
    }
}

// Drops any open progress run and busy state whatever their depth, hiding the displays that were
// shown.
void Pinsel::EndBusyState() {
    if (progressDepth > 0) {
        progressActive = 0;
        if (progressShown) ProgressUIEnd();
        progressDepth = 0;
    }
    progressRanges.RemoveAll();
    if (busyDepth > 0) {
        busyActive = 0;
        if (busyShown) BusyUIHide();
        busyDepth = 0;
    }
}

}  // namespace VQ
