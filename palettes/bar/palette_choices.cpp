/*
 * Converts between the palette state's stored colour, brush and line choices and what the controls
 * use. The Fill functions rebuild a list from stored values and set its current entry; the Of
 * functions read a list back, keeping only entries of the matching kind. Filling a list and
 * reading it back gives the stored values again.
 */
#include "palettes/bar/palette_choices.h"

#include <memory>

#include "palettes/records/brush_data.h"

// Only red, green and blue are compared. Any negative choice, including -1, gives -1.
LastChoiceIndex ColourMark(LastChoiceIndex last, const std::vector<PaletteColorEntry>& colours, std::uint16_t red,
                           std::uint16_t green, std::uint16_t blue) {
    if (last < 0 || static_cast<std::size_t>(last) >= colours.size()) return -1;
    const PaletteColorEntry& e = colours[static_cast<std::size_t>(last)];
    return e.red == red && e.green == green && e.blue == blue ? last : -1;
}

// Each brush is created here and moved into the list, and fields not set keep the brush's
// defaults. A selection outside 0..count-1 becomes -1, meaning no current entry.
void FillSoftBrushList(const std::vector<PaletteSoftBrush>& brushes, std::int32_t selected, ArrayBrushParaSoft& list) {
    list.RemoveAll();
    for (const PaletteSoftBrush& b : brushes) {
        auto brush = std::make_unique<DataBrushParaSoft>();
        brush->SetSize(b.size);
        brush->SetFlatness(b.flatness);
        brush->SetAngle(b.angle);
        brush->SetFormValue(b.formValue);
        brush->SetHardness(b.hardness);
        list.Append(std::move(brush));
    }
    list.SetListValue(0);
    list.SetCurrent(selected >= 0 && selected < list.GetCount() ? selected : -1);
}

void FillLineList(const std::vector<std::int32_t>& widths, std::int32_t selected, ArrayBrushParaLine& list) {
    list.RemoveAll();
    for (std::int32_t w : widths) {
        auto line = std::make_unique<DataBrushParaLine>();
        line->SetSize(w);
        list.Append(std::move(line));
    }
    list.SetListValue(0);
    list.SetCurrent(selected >= 0 && selected < list.GetCount() ? selected : -1);
}

// dynamic_cast skips entries of another kind, so a line list gives an empty result.
std::vector<PaletteSoftBrush> SoftBrushesOf(const ArrayBrushParaBase& list) {
    std::vector<PaletteSoftBrush> out;
    for (int i = 0; i < list.GetCount(); ++i)
        if (const auto* b = dynamic_cast<const DataBrushParaSoft*>(list.At(i)))
            out.push_back({b->GetSize(), b->GetFlatness(), b->GetAngle(), b->GetFormValue(), b->GetHardness()});
    return out;
}

std::vector<std::int32_t> LineWidthsOf(const ArrayBrushParaBase& list) {
    std::vector<std::int32_t> out;
    for (int i = 0; i < list.GetCount(); ++i)
        if (const auto* l = dynamic_cast<const DataBrushParaLine*>(list.At(i))) out.push_back(l->GetSize());
    return out;
}
