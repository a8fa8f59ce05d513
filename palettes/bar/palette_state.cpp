/*
 * Holds the palette's remembered choices: the 165-entry colour list, the soft brushes, the line
 * widths, one last colour choice per target and the gradation presets. It also keeps their
 * defaults and moves them into and out of a byte blob in the dialog position store. Blob writes a
 * fixed PaletteStateBlock followed by one gradation definition per preset. Restore reads the fixed
 * part back, replaces out-of-range selections and choices with defaults, and reads the presets
 * only when the block's version matches. ThePaletteState is the single shared instance.
 */
#include "palettes/bar/palette_state.h"

#include <algorithm>
#include <memory>

#include "document/dialog_pos_store.h"
#include "engine/core/archive.h"
#include "engine/core/err.h"

namespace palette_state {

// Fifteen to a row: white, primaries and secondaries, greys; black, the
// darker primaries and secondaries, greys; then nine hue circles of falling
// brightness.
constexpr std::uint32_t kTableRgb[165] = {
    0xFFFFFF, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFCFCFC, 0xEDEDED, 0xDDDDDD, 0xCECECE, 0xBFBFBF, 0xAFAFAF, 0xA0A0A0, 0x919191,
    0x000000, 0x00009F, 0x009F00, 0x009F9F, 0x9F0000, 0x9F009F, 0x9F9F00, 0x020202, 0x111111, 0x212121, 0x303030, 0x3F3F3F, 0x4F4F4F, 0x5E5E5E, 0x6D6D6D,
    0xCEFCFC, 0xCEEAFC, 0xCED7FC, 0xD7CEFC, 0xEACEFC, 0xFCCEFC, 0xFCCEEA, 0xFCCED7, 0xFCD7CE, 0xFCEACE, 0xFCFCCE, 0xEAFCCE, 0xD7FCCE, 0xCEFCD7, 0xCEFCEA,
    0xA3F4F4, 0xA3D4F4, 0xA3B3F4, 0xB3A3F4, 0xD4A3F4, 0xF4A3F4, 0xF4A3D4, 0xF4A3B3, 0xF4B3A3, 0xF4D4A3, 0xF4F4A3, 0xD4F4A3, 0xB3F4A3, 0xA3F4B3, 0xA3F4D4,
    0x7CE8E8, 0x7CBDE8, 0x7C92E8, 0x927CE8, 0xBD7CE8, 0xE87CE8, 0xE87CBD, 0xE87C92, 0xE8927C, 0xE8BD7C, 0xE8E87C, 0xBDE87C, 0x92E87C, 0x7CE892, 0x7CE8BD,
    0x5BD6D6, 0x5BA5D6, 0x5B74D6, 0x745BD6, 0xA55BD6, 0xD65BD6, 0xD65BA5, 0xD65B74, 0xD6745B, 0xD6A55B, 0xD6D65B, 0xA5D65B, 0x74D65B, 0x5BD674, 0x5BD6A5,
    0x3FBFBF, 0x3F8CBF, 0x3F59BF, 0x593FBF, 0x8C3FBF, 0xBF3FBF, 0xBF3F8C, 0xBF3F59, 0xBF593F, 0xBF8C3F, 0xBFBF3F, 0x8CBF3F, 0x59BF3F, 0x3FBF59, 0x3FBF8C,
    0x28A3A3, 0x2872A3, 0x2841A3, 0x4128A3, 0x7228A3, 0xA328A3, 0xA32872, 0xA32841, 0xA34128, 0xA37228, 0xA3A328, 0x72A328, 0x41A328, 0x28A341, 0x28A372,
    0x168282, 0x165782, 0x162C82, 0x2C1682, 0x571682, 0x821682, 0x821657, 0x82162C, 0x822C16, 0x825716, 0x828216, 0x578216, 0x2C8216, 0x16822C, 0x168257,
    0x0A5B5B, 0x0A3B5B, 0x0A1A5B, 0x1A0A5B, 0x3B0A5B, 0x5B0A5B, 0x5B0A3B, 0x5B0A1A, 0x5B1A0A, 0x5B3B0A, 0x5B5B0A, 0x3B5B0A, 0x1A5B0A, 0x0A5B1A, 0x0A5B3B,
    0x023030, 0x021E30, 0x020B30, 0x0B0230, 0x1E0230, 0x300230, 0x30021E, 0x30020B, 0x300B02, 0x301E02, 0x303002, 0x1E3002, 0x0B3002, 0x02300B, 0x02301E,
};

// Splits each 0xRRGGBB entry into red, green and blue (shifts 16, 8 and 0) and widens each byte to
// 16 bits by multiplying by 257, so 0xFF becomes 65535 and 0x01 becomes 257.
constexpr std::array<std::array<std::int32_t, 3>, 165> Widen() {
    std::array<std::array<std::int32_t, 3>, 165> out{};
    for (int i = 0; i < 165; ++i)
        for (int c = 0; c < 3; ++c)
            out[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)] =
                static_cast<std::int32_t>(kTableRgb[i] >> (16 - 8 * c) & 0xFF) * 257;
    return out;
}

// Serves both as the default soft brush sizes and as the default line widths.
constexpr std::int32_t kSizes[10] = {1, 2, 4, 8, 16, 30, 50, 70, 100, 200};
// An index into the colour list; it is also the fallback for a stored choice that fails
// IsValidLastChoice.
constexpr std::int32_t kDefaultChoice = 15;  // black

}  // namespace palette_state

const std::array<std::array<std::int32_t, 3>, 165> kPaletteColorTable = palette_state::Widen();

// Accepts -1, a colour index 0..kColours-1, or a preset code 0x80000000 + k with k below kPresets.
// The choice is read as unsigned 32-bit and offset in 64-bit arithmetic: 0x80000003 gives k = 3,
// while 200, which is past the colours, gives a negative k and fails.
bool IsValidLastChoice(LastChoiceIndex choice) {
    if (choice == -1 || (choice >= 0 && choice < PaletteState::kColours)) return true;
    const std::int64_t preset = static_cast<std::int64_t>(static_cast<std::uint32_t>(choice)) - 0x80000000LL;
    return preset >= 0 && preset < PaletteState::kPresets;
}

// Unlike Reset, this reads no preset files: all kPresets presets start as empty gradations.
PaletteState::PaletteState() {
    LoadDefaultSoftBrushes();
    LoadDefaultLines();
    lastChoice.fill(palette_state::kDefaultChoice);
    LoadDefaultColors();
    presets.assign(kPresets, VQ::VemoGrad());
}

// Every default colour is opaque, with the fourth channel at 0xFFFF.
void PaletteState::LoadDefaultColors() {
    colours.clear();
    for (const auto& c : kPaletteColorTable)
        colours.push_back({static_cast<std::uint16_t>(c[0]), static_cast<std::uint16_t>(c[1]),
                           static_cast<std::uint16_t>(c[2]), 0xFFFF});
}

// Only the size varies; flatness, angle, form value and hardness keep PaletteSoftBrush's defaults.
void PaletteState::LoadDefaultSoftBrushes() {
    softBrushes.clear();
    for (std::int32_t size : palette_state::kSizes) {
        PaletteSoftBrush brush;
        brush.size = size;
        softBrushes.push_back(brush);
    }
}

void PaletteState::LoadDefaultLines() { lines.assign(std::begin(palette_state::kSizes), std::end(palette_state::kSizes)); }

// The configured folders are used unless both are empty, in which case VQ::CurrentFolderPair
// supplies them.
void PaletteState::LoadGradationPresets() {
    const VQ::FolderPair where = folders.programFolder.IsEmpty() && folders.userFolder.IsEmpty()
                                     ? VQ::CurrentFolderPair()
                                     : folders;
    SetPresetDefinitions(VQ::LoadGradationPresets(where));
}

// All presets are emptied first, so definitions beyond kPresets are dropped and presets past the
// end of a shorter list stay empty.
void PaletteState::SetPresetDefinitions(const std::vector<VQ::GradDefinition>& definitions) {
    presets.assign(kPresets, VQ::VemoGrad());
    const std::size_t n = std::min<std::size_t>(definitions.size(), kPresets);
    for (std::size_t i = 0; i < n; ++i) presets[i].SetDefinition(&definitions[i]);
}

// Presets without a definition are skipped, so the result can be shorter than kPresets and later
// definitions move to lower indices.
std::vector<VQ::GradDefinition> PaletteState::PresetDefinitions() const {
    std::vector<VQ::GradDefinition> out;
    for (const VQ::VemoGrad& p : presets)
        if (p.Definition()) out.push_back(*p.Definition());
    return out;
}

void PaletteState::Reset() {
    selectedSoftBrush = 4;
    LoadDefaultSoftBrushes();
    selectedLine = 0;
    LoadDefaultLines();
    lastChoice.fill(palette_state::kDefaultChoice);
    LoadDefaultColors();
    LoadGradationPresets();
}

// Reads exactly kBytes in the order Write writes them; the two must change together.
bool PaletteStateBlock::Read(const std::uint8_t* data, std::int32_t length) {
    if (!data || length < kBytes) return false;
    // The whole block is there, so its reads cannot fail.
    VQ::MemArc archive(data, kBytes);
    const auto read = [&archive](std::int32_t& v) { archive.ReadInt(v); };
    read(version);
    for (std::int32_t& choice : lastChoices) read(choice);
    for (auto& colour : colours)
        for (std::int32_t& channel : colour) read(channel);
    read(selectedSoftBrush);
    // Brush values come field by field: all ten sizes, then all flatness values and so on, not
    // brush by brush.
    for (auto* values : {&brushSizes, &brushFlatness, &brushAngles, &brushFormValues, &brushHardness})
        for (std::int32_t& v : *values) read(v);
    read(selectedLine);
    for (std::int32_t& width : lineWidths) read(width);
    return true;
}

// Writes only the fixed part; Blob appends the presets after it.
void PaletteStateBlock::Write(VQ::ARCBase& archive) const {
    archive.WriteInt(version);
    for (std::int32_t choice : lastChoices) archive.WriteInt(choice);
    for (const auto& colour : colours)
        for (std::int32_t channel : colour) archive.WriteInt(channel);
    archive.WriteInt(selectedSoftBrush);
    for (const auto* values : {&brushSizes, &brushFlatness, &brushAngles, &brushFormValues, &brushHardness})
        for (std::int32_t v : *values) archive.WriteInt(v);
    archive.WriteInt(selectedLine);
    for (std::int32_t width : lineWidths) archive.WriteInt(width);
}

namespace palette_state {

using BrushField = std::int32_t PaletteSoftBrush::*;
// These member pointers follow the same order as BrushArrays, so index f pairs a brush field with
// its block array.
constexpr BrushField kBrushFields[5] = {&PaletteSoftBrush::size, &PaletteSoftBrush::flatness,
                                        &PaletteSoftBrush::angle, &PaletteSoftBrush::formValue,
                                        &PaletteSoftBrush::hardness};

std::array<std::array<std::int32_t, 10>*, 5> BrushArrays(PaletteStateBlock& block) {
    return {&block.brushSizes, &block.brushFlatness, &block.brushAngles, &block.brushFormValues,
            &block.brushHardness};
}

}  // namespace palette_state

void PaletteState::Restore(const std::uint8_t* data, std::int32_t length) {
    // A block with no preset part is ignored as a whole.
    if (!data || length <= kFixedBytes) return;
    PaletteStateBlock block;
    // Read fails only on a null or too-short blob, and then nothing is changed.
    if (!block.Read(data, length)) return;
    for (int t = 0; t < kTargets; ++t) {
        const LastChoiceIndex stored = block.lastChoices[static_cast<std::size_t>(t)];
        // Each target is checked on its own; an invalid stored choice falls back to black, index
        // 15.
        lastChoice[static_cast<std::size_t>(t)] = IsValidLastChoice(stored) ? stored : palette_state::kDefaultChoice;
    }
    colours.assign(kColours, PaletteColorEntry());
    for (int i = 0; i < kColours; ++i) {
        const auto& c = block.colours[static_cast<std::size_t>(i)];
        colours[static_cast<std::size_t>(i)] = {static_cast<std::uint16_t>(c[0]), static_cast<std::uint16_t>(c[1]),
                                                static_cast<std::uint16_t>(c[2]), 0xFFFF};
    }
    // An out-of-range selection falls back to brush 4, as in Reset.
    selectedSoftBrush = block.selectedSoftBrush >= 0 && block.selectedSoftBrush < kBrushes ? block.selectedSoftBrush : 4;
    softBrushes.assign(kBrushes, PaletteSoftBrush());
    const auto arrays = palette_state::BrushArrays(block);
    // Rebuilds each brush from the five field arrays; softBrushes[k].size comes from
    // brushSizes[k], and so on.
    for (std::size_t f = 0; f < arrays.size(); ++f)
        for (int k = 0; k < kBrushes; ++k)
            softBrushes[static_cast<std::size_t>(k)].*palette_state::kBrushFields[f] = (*arrays[f])[static_cast<std::size_t>(k)];
    // An out-of-range line selection falls back to 0.
    selectedLine = block.selectedLine >= 0 && block.selectedLine < kLines ? block.selectedLine : 0;
    lines.assign(block.lineWidths.begin(), block.lineWidths.end());
    // With another version the fixed part has already been applied, but the presets keep what they
    // hold.
    if (block.version != PaletteStateBlock::kVersion) return;
    // The presets follow the fixed part, one definition each, in the order Blob writes them.
    VQ::MemArc archive(data, length, kFixedBytes);
    for (VQ::VemoGrad& preset : presets) {
        try {
            const std::unique_ptr<VQ::GradDefinition> definition = VQ::GradDefinition::Read(archive);
            // An empty preset was written as a definition without stops.
            if (definition->stops.Count() == 0) preset = VQ::VemoGrad();
            else preset.SetDefinition(definition.get());
        } catch (VQ::Err) {
            break;  // the presets not reached keep what they hold
        }
    }
}

// Copies at most kColours colours and kBrushes and kLines entries; when a vector is shorter, the
// remaining block fields keep their initial values. The fourth channel is not stored, and Restore
// sets it back to 0xFFFF.
std::vector<std::uint8_t> PaletteState::Blob() const {
    PaletteStateBlock block;
    for (int t = 0; t < kTargets; ++t) block.lastChoices[static_cast<std::size_t>(t)] = lastChoice[static_cast<std::size_t>(t)];
    for (int i = 0; i < kColours && i < static_cast<int>(colours.size()); ++i) {
        const PaletteColorEntry& c = colours[static_cast<std::size_t>(i)];
        block.colours[static_cast<std::size_t>(i)] = {c.red, c.green, c.blue};
    }
    block.selectedSoftBrush = selectedSoftBrush;
    const auto arrays = palette_state::BrushArrays(block);
    for (std::size_t f = 0; f < arrays.size(); ++f)
        for (int k = 0; k < kBrushes && k < static_cast<int>(softBrushes.size()); ++k)
            (*arrays[f])[static_cast<std::size_t>(k)] = softBrushes[static_cast<std::size_t>(k)].*palette_state::kBrushFields[f];
    block.selectedLine = selectedLine;
    for (int k = 0; k < kLines && k < static_cast<int>(lines.size()); ++k)
        block.lineWidths[static_cast<std::size_t>(k)] = lines[static_cast<std::size_t>(k)];
    VQ::BuffArc archive(65536, 65536);
    block.Write(archive);
    // A preset without a definition is written as an empty multi-colour one.
    const VQ::GradDefinition empty;
    // Writes exactly one definition per preset so that Restore's loop stays aligned; Restore's
    // stop check turns the empty definition back into an empty preset.
    for (const VQ::VemoGrad& p : presets) (p.Definition() ? *p.Definition() : empty).Write(archive);
    // The returned vector copies the archive's bytes, so it outlives the archive.
    return {archive.Data(), archive.Data() + archive.Size()};
}

// Without a record under kBlobId the state is left as it is.
void PaletteState::LoadFrom(const DialogPosStore& store) {
    const std::uint8_t* data = nullptr;
    std::int32_t length = 0;
    if (store.GetPosRecordData(kBlobId, &data, &length)) Restore(data, length);
}

void PaletteState::SaveTo(DialogPosStore& store) const {
    const std::vector<std::uint8_t> blob = Blob();
    store.SetPosRecordData(kBlobId, blob.data(), static_cast<std::int32_t>(blob.size()));
}

// A single instance shared by every caller, built with the constructor's defaults on first use;
// the tests reset it by assigning PaletteState().
PaletteState& ThePaletteState() {
    static PaletteState state;
    return state;
}
