#pragma once
// The uniform-tile outcomes shared by the 16 and 8-bit per-plane blends:
// with an empty or full operand several types need no samples at all.

namespace VQ {

// complement(block) turns a block into its complement in place.
template <class Blk, class Complement>
bool BlendShortcut(int type, Blk& result, const Blk& base, const Blk& top, Complement complement) {
    enum Outcome { kNone, kZero, kFull, kBase, kTop, kInverseTop };
    // Rows: top 0, top full, base 0, base full.
    Outcome rule[4];
    switch (type) {
    case 2:
    case 6: rule[0] = kZero, rule[1] = kBase, rule[2] = kZero, rule[3] = kTop; break;
    case 3: rule[0] = kBase, rule[1] = kZero, rule[2] = kZero, rule[3] = kInverseTop; break;
    case 4:
    case 5:
    case 7: rule[0] = kBase, rule[1] = kFull, rule[2] = kTop, rule[3] = kFull; break;
    case 8: rule[0] = kBase, rule[1] = kZero, rule[2] = kBase, rule[3] = kInverseTop; break;
    default: return false;
    }
    Outcome o = kNone;
    if (top.IsEmpty()) o = rule[0];
    else if (top.IsFullUniform()) o = rule[1];
    else if (base.IsEmpty()) o = rule[2];
    else if (base.IsFullUniform()) o = rule[3];
    switch (o) {
    case kNone: return false;
    case kZero: result.SetUniform(0); break;
    case kFull: result.SetUniform(0xFFFF); break;
    case kBase: result = base; break;
    case kTop: result = top; break;
    case kInverseTop:
        result = top;
        complement(result);
        break;
    }
    return true;
}

}  // namespace VQ
