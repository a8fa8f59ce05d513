#pragma once
// The palette's lists and remembered choices without their widgets: 165
// colours, ten soft brushes, ten line widths, 48 gradation presets and the
// last choice of each of the six colour targets, with their defaults and
// the stored block 133 of "DialogPos.DAT".
#include <array>
#include <cstdint>
#include <vector>

#include "generators/grad_definition.h"

namespace VQ {
class ARCBase;
}

class DialogPosStore;

// The 165 default colours, red, green, blue each an 8-bit level x 257.
extern const std::array<std::array<std::int32_t, 3>, 165> kPaletteColorTable;

struct PaletteColorEntry {
    std::uint16_t red = 0;
    std::uint16_t green = 0;
    std::uint16_t blue = 0;
    std::uint16_t spare = 0xFFFF;
};

// A colour list index 0-164, -1 for none, or kLastChoicePreset + a preset index 0-47.
using LastChoiceIndex = std::int32_t;
inline constexpr LastChoiceIndex kLastChoicePreset = static_cast<std::int32_t>(0x80000000u);

struct PaletteSoftBrush {
    std::int32_t size = 16;
    std::int32_t flatness = 100;
    std::int32_t angle = 0;
    std::int32_t formValue = 25;
    std::int32_t hardness = 50;
};

// The fixed part of block 133 of "DialogPos.DAT" (kBytes, little-endian
// 32-bit values in this order); the 48 presets' definitions follow it, each
// as GradDefinition::Write writes it.
struct PaletteStateBlock {
    static constexpr std::int32_t kBytes = 2256;
    static constexpr std::int32_t kVersion = 1;  // another version carries no presets

    std::int32_t version = kVersion;
    std::array<std::int32_t, 6> lastChoices{};             // LastChoiceIndex values, in target order
    std::array<std::array<std::int32_t, 3>, 165> colours{};  // red, green, blue (0-65535)
    std::int32_t selectedSoftBrush = 0;
    std::array<std::int32_t, 10> brushSizes{};
    std::array<std::int32_t, 10> brushFlatness{};
    std::array<std::int32_t, 10> brushAngles{};
    std::array<std::int32_t, 10> brushFormValues{};
    std::array<std::int32_t, 10> brushHardness{};
    std::int32_t selectedLine = 0;
    std::array<std::int32_t, 10> lineWidths{};

    // From the first kBytes of the data; false, with nothing read, when
    // there are fewer.
    bool Read(const std::uint8_t* data, std::int32_t length);
    // Exactly kBytes.
    void Write(VQ::ARCBase& archive) const;
};

class PaletteState {
public:
    static constexpr std::int32_t kBlobId = 133;
    static constexpr int kColours = 165, kBrushes = 10, kLines = 10, kPresets = 48, kTargets = 6;
    static constexpr std::int32_t kFixedBytes = PaletteStateBlock::kBytes;
    // The colour targets in their stored order.
    enum Target { ColourButton, ColourButtonShapes, TextColour, ShadowColour, EdgingColour, UnderlineColour };

    PaletteState();

    void LoadDefaultColors();
    void LoadDefaultSoftBrushes();
    void LoadDefaultLines();
    // The presets of the gradation files, at most 48, then empty ones up to 48.
    void LoadGradationPresets();
    // Every list and choice back to its default, the presets read again.
    void Reset();

    // Block 133: ignored when not longer than 2256 bytes; choices and
    // selections out of range take their defaults; another version than 1
    // keeps the presets; a preset part that ends early leaves the rest.
    void Restore(const std::uint8_t* data, std::int32_t length);
    std::vector<std::uint8_t> Blob() const;
    void LoadFrom(const DialogPosStore& store);
    void SaveTo(DialogPosStore& store) const;

    // The presets' definitions (empty presets skipped), for the gradation editor.
    std::vector<VQ::GradDefinition> PresetDefinitions() const;
    // After the editor: the presets read again from its list file.
    void SetPresetDefinitions(const std::vector<VQ::GradDefinition>& definitions);

    std::vector<PaletteColorEntry> colours;
    std::vector<PaletteSoftBrush> softBrushes;
    std::vector<std::int32_t> lines;
    std::vector<VQ::VemoGrad> presets;
    std::array<LastChoiceIndex, kTargets> lastChoice{};
    std::int32_t selectedSoftBrush = 4;
    std::int32_t selectedLine = 0;
    VQ::FolderPair folders;  // where the presets are read; empty: this run's folders
};

// The process's palette state.
PaletteState& ThePaletteState();
// A choice as block 133 may hold it.
bool IsValidLastChoice(LastChoiceIndex choice);
