#pragma once
// A label's whole layer tree as its archive bytes, for tests that undo an
// edit and expect the label back byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "document/label_sheet_model.h"
#include "engine/core/archive.h"
#include "engine/layers/tree/fbitmap_root.h"

namespace app_testing {

// The layers' colour-space cache flag is written too; it is no content and
// is held at one value while writing.
inline std::vector<std::uint8_t> LabelArchiveBytes(CLabelBitmap* label) {
    std::vector<std::pair<VQ::FBitmap*, bool>> flags;
    const auto hold = [&flags](VQ::FBitmap* layer, auto&& self) -> void {
        if (!layer) return;
        flags.emplace_back(layer, layer->colorSpaceDirty);
        layer->colorSpaceDirty = false;
        self(layer->mask, self);
        self(layer->companion, self);
        for (int i = 0; i < layer->GetPlaneCount(); ++i) self(layer->GetPlane(i), self);
        for (int i = 0; i < layer->GetChildCount(); ++i) self(layer->GetChild(i), self);
    };
    hold(label->tree, hold);
    // Writing numbers the vector objects and realises pending strokes;
    // the second of two writes shows the state alone.
    std::vector<std::uint8_t> bytes;
    for (int pass = 0; pass < 2; ++pass) {
        VQ::BuffArc arc(4096, 1 << 20);
        arc.SetVersion(VQ::kArchiveVersionNewest);
        label->tree->Write(arc, nullptr, nullptr, nullptr);
        bytes.assign(arc.Data(), arc.Data() + arc.Size());
    }
    for (auto& [layer, dirty] : flags) layer->colorSpaceDirty = dirty;
    return bytes;
}

// Equal bytes, or where they first differ.
inline void ExpectSameLabelBytes(const std::vector<std::uint8_t>& after, const std::vector<std::uint8_t>& before) {
    if (after == before) return;
    std::size_t i = 0;
    while (i < after.size() && i < before.size() && after[i] == before[i]) ++i;
    std::string around;
    for (std::size_t k = i > 8 ? i - 8 : 0; k < i + 8 && k < after.size() && k < before.size(); ++k)
        around += std::to_string(before[k]) + "/" + std::to_string(after[k]) + " ";
    ADD_FAILURE() << "sizes " << before.size() << " and " << after.size() << ", first difference at " << i
                  << " (before/after: " << around << ")";
}

}  // namespace app_testing
