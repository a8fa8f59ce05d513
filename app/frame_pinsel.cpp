/*
 * Connects the tool engine to the main frame. Each finished undo group becomes one draw undo
 * entry, pushed to the owning label's undo ring, or to the document's label undo when there is no
 * owner, and then changed fires. Each redraw request is widened to whole pixels and passed to
 * redraw with a 200 ms budget.
 */
#include "app/frame_pinsel.h"

#include <chrono>
#include <cmath>

#include "document/label_sheet_model.h"
#include "document/undo_history.h"
#include "engine/layers/undo/undo_records.h"

void FrameEngineHost::PushUndo(Owner owner, Pinsel*, VQ::FBitmap::UndoAry* group) {
    // A null group pushes nothing and leaves the document unmarked.
    if (!group) return;
    auto* entry = new UTovUndoDraw(static_cast<VQ::FBitmap::UndoBase*>(group));
    if (auto* label = static_cast<CLabelBitmap*>(owner)) {
        label->undo.Push(entry);
    } else {
        PushLabelUndo(entry);
    }
    if (changed) changed();
}

void FrameEngineHost::RedrawRect(Owner, Pinsel*, Compose*, const VQ::TmpRect<float>& rect) {
    if (!redraw) return;
    // Low edges round down and high edges round up, so partly covered pixels are redrawn: x 3.2 to
    // 7.5 becomes 3 to 8.
    const VQ::TmpRect<int> r(static_cast<int>(std::floor(rect.x1)), static_cast<int>(std::floor(rect.y1)),
                             static_cast<int>(std::ceil(rect.x2)), static_cast<int>(std::ceil(rect.y2)));
    redraw(r, 200);
}

std::uint32_t FrameEngineHost::GetTick() {
    using namespace std::chrono;
    // Truncated to 32 bits, the millisecond count wraps after 2^32 ms, about 49.7 days.
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
