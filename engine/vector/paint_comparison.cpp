#include "engine/vector/paint_comparison.h"

namespace VQ::FStroke {

bool SamePaint(const PaintValue* a, const PaintValue* b) {
    if (!a || !b) return !a && !b;
    if (*a == *b) return true;
    const SharedColorTable* ta = a->Table();
    const SharedColorTable* tb = b->Table();
    if (!(a->flags & PaintValue::CompareTableIdentity) || !ta || !tb || ta == tb || !ta->SameContent(*tb))
        return false;
    // The tables hold the same colours: compare everything else as a's flags ask.
    PaintValue byContent(*a);
    byContent.flags = static_cast<std::uint16_t>(a->flags & ~PaintValue::CompareTableIdentity);
    return byContent == *b;
}

}  // namespace VQ::FStroke
