#pragma once
// The serial-number field commands of the label view without their dialog:
// the field is a text unit named "-number" whose text attribute carries the
// field dialog's settings blob; printing replaces its text per label.

#include <cstdint>
#include <vector>

#include "generators/generated_pictures.h"

namespace VQ::NumberFieldCommands {

inline constexpr const char* kUnitName = "-number";

// 32927 after the dialog's OK (the caller has switched to the text mode):
// the formatted start value at the target layer's centre, selected alone,
// one undo step. False without a target layer.
bool InsertNumberField(const LabelCommandState& state, const char* text, const std::vector<std::uint8_t>& blob);
// 32929's rule: text mode, a visible target layer, exactly one text unit
// selected, and its attributes carry a data block.
bool CanEditNumberField(const LabelCommandState& state);
// The selected field's stored blob (for the dialog); false when the rule fails.
bool GetNumberFieldBlob(const LabelCommandState& state, std::vector<std::uint8_t>& blob);
// On OK, only when the rule holds: the new text and blob, one undo step.
bool EditNumberField(const LabelCommandState& state, const char* text, const std::vector<std::uint8_t>& blob);

}  // namespace VQ::NumberFieldCommands
