/*
 * Implements the number-field commands on the drafter's active layer. Insertion and editing both
 * wrap the field text and an AttributeSummary, whose data block holds the dialog blob, in an
 * engine aid run through RunAid. FieldAttributes applies the enable rule and supplies the stored
 * blob, and BlockOf carries blob bytes into the engine's aligned buffer type.
 */
#include "generators/number_field_commands.h"

#include <memory>

#include "engine/tools/aid_path.h"
#include "engine/tools/drafter.h"
#include "engine/vector/attribute_summary.h"
#include "engine/vector/edit_actions.h"
#include "engine/vector/fstroke_basis.h"

namespace VQ::NumberFieldCommands {

namespace {

// The buffer is sized to the blob, with the count narrowed to 32 bits, and then filled with a byte
// copy.
AlignedBuffer<char> BlockOf(const std::vector<std::uint8_t>& blob) {
    AlignedBuffer<char> block(static_cast<std::int32_t>(blob.size()));
    block.CopyFrom(blob.data());
    return block;
}

// Null when either the engine or its drafter is missing.
FStroke::Basis* Layer(const LabelCommandState& state) {
    return state.engine && state.engine->drafter ? state.engine->drafter->layer : nullptr;
}

// Yields the active attributes only when every condition holds, taking ownership of the summary
// the layer returns. GetSingleTextSize counts only for its success; the size it fills is never
// used.
std::unique_ptr<FStroke::AttributeSummary> FieldAttributes(const LabelCommandState& state) {
    if (state.wholeSheet || !state.engine || !state.engine->target || state.editMode != EditModeText ||
        !state.engine->target->visible)
        return nullptr;
    FStroke::Basis* layer = Layer(state);
    FStroke::Basis::SingleTextSize size;
    if (!layer || !layer->GetSingleTextSize(size)) return nullptr;
    std::unique_ptr<FStroke::AttributeSummary> summary(layer->GetActiveAttributes());
    if (!summary || !summary->Has(FStroke::AttributeSummary::MaskDataBlocks)) return nullptr;
    return summary;
}

}  // namespace

bool InsertNumberField(const LabelCommandState& state, const char* text, const std::vector<std::uint8_t>& blob) {
    if (!state.engine || !state.engine->target || !text) return false;
    FStroke::AttributeSummary summary;
    summary.horizontalAlign = 1;
    summary.verticalAlign = 1;
    summary.dataBlocks.push_back(BlockOf(blob));
    // Integer halves before the conversion: a width of 101 gives a centre x of 50.0.
    const TmpPoint<float> centre{static_cast<float>(state.engine->target->width / 2),
                                 static_cast<float>(state.engine->target->height / 2)};
    state.engine->RunAid(
        new AidPathNewString(state.label, new FStroke::AidNewString(state.label, centre, text, &summary, kUnitName)),
        0);
    return true;
}

bool CanEditNumberField(const LabelCommandState& state) { return FieldAttributes(state) != nullptr; }

bool GetNumberFieldBlob(const LabelCommandState& state, std::vector<std::uint8_t>& blob) {
    const std::unique_ptr<FStroke::AttributeSummary> summary = FieldAttributes(state);
    // With no data block there is no blob; only the first block is returned.
    if (!summary || summary->dataBlocks.empty()) return false;
    const AlignedBuffer<char>& block = summary->dataBlocks.front();
    blob.assign(reinterpret_cast<const std::uint8_t*>(block.Data()),
                reinterpret_cast<const std::uint8_t*>(block.Data()) + block.Count());
    return true;
}

bool EditNumberField(const LabelCommandState& state, const char* text, const std::vector<std::uint8_t>& blob) {
    // Repeats the enable rule, which also ensures that state.engine is non-null for the RunAid
    // call below.
    if (!text || !CanEditNumberField(state)) return false;
    FStroke::AttributeSummary summary;
    // The mask limits the attribute change to data blocks.
    summary.style.setMask = FStroke::AttributeSummary::MaskDataBlocks;
    summary.dataBlocks.push_back(BlockOf(blob));
    state.engine->RunAid(new AidPathSetStringInfo(state.label, new FStroke::AidSetStringInfo(
                                                                   state.label, nullptr, text, &summary, false, false)),
                         0);
    return true;
}

}  // namespace VQ::NumberFieldCommands
