/*
 * Builds the record of the chosen sheet as it will be placed on the paper, working inside the
 * shared choice state. SetCurrentSheet copies a free or grid record into currentFree or
 * currentGrid and expands a grid whose selection is 1 into a free record with one area per cell.
 * It then calls ApplyPlacement, which mirrors and/or turns copies in placedFree or placedGrid for
 * placement 1 (turned), 2 (mirrored) or 3 (both), so the unplaced records stay intact. In every
 * case currentSheet ends up pointing at the record to show.
 */
#include "sheets/placed_sheet.h"

#include <string>

#include "sheets/paper_sizes.h"

// Copies the base fields, then replaces the rect list with fresh copies; the self check stops it
// from deleting the very rects it is about to copy.
void CopyFreeRecord(LFCDData& target, const LFCDData& source) {
    if (&target == &source) return;
    static_cast<LFBaseData&>(target) = source;
    target.DeleteRects();
    for (const LabelRect* r : source.rects) target.AddRect(new LabelRect(*r));
}

// A grid owns no rect list, so its single cell rect is copied by value along with the block
// geometry.
void CopyGridRecord(LFChainData& target, const LFChainData& source) {
    if (&target == &source) return;
    static_cast<LFBaseData&>(target) = source;
    target.left = source.left;
    target.top = source.top;
    target.columns = source.columns;
    target.rows = source.rows;
    target.columnGap = source.columnGap;
    target.rowGap = source.rowGap;
    target.rect = source.rect;
}

namespace {

// Reflects each label across the paper's width: on 210 mm paper, x 10 with width 50 becomes 210 -
// 60 = 150.
void MirrorFree(LFCDData& sheet) {
    for (LabelRect* r : sheet.rects) r->x = sheet.paperWidth - (r->x + r->width);
}

// The width is read before the sides are swapped; each new y comes from the old x as in
// MirrorFree, so x 10 and width 50 on 210 mm paper give y 150, and the new x is the old y.
void TurnFree(LFCDData& sheet) {
    const float paperWidth = sheet.paperWidth;
    for (LabelRect* r : sheet.rects) {
        const float x = r->x;
        r->x = r->y;
        r->y = paperWidth - (x + r->width);
        std::swap(r->width, r->height);
    }
    std::swap(sheet.paperWidth, sheet.paperHeight);
}

// The span from the first cell's left to the last cell's right: 3 columns of 50 with gap 5 give 3
// x 55 - 5 = 160.
float GridBlockWidth(const LFChainData& grid) {
    return grid.columns * (grid.rect.width + grid.columnGap) - grid.columnGap;
}

void MirrorGrid(LFChainData& grid) { grid.left = grid.paperWidth - (grid.left + GridBlockWidth(grid)); }

// The new top is the whole block reflected across the old width, just as a single label is in
// TurnFree.
void TurnGrid(LFChainData& grid) {
    const float top = grid.paperWidth - (grid.left + GridBlockWidth(grid));
    grid.left = grid.top;
    grid.top = top;
    std::swap(grid.paperWidth, grid.paperHeight);
    std::swap(grid.columns, grid.rows);
    std::swap(grid.columnGap, grid.rowGap);
    std::swap(grid.rect.width, grid.rect.height);
}

void RemapFree(LFCDData& sheet, SheetTurn turn, const VQ::Array<std::int32_t>& before) {
    for (std::int32_t i = 0; i < sheet.rects.Count(); ++i)
        sheet.rects[i]->shapeCode2 = RemapTurnCode(turn, before[i]);
}

// The codes are read first and rewritten by position; placement only reaches here as 1 to 3, so
// the last choice stands for 3, mirrored then turned.
void PlaceFree(LFCDData& sheet, int placement) {
    VQ::Array<std::int32_t> codes{0, 16};
    for (const LabelRect* r : sheet.rects) codes.Add(r->shapeCode2);
    if (placement == 2 || placement == 3) MirrorFree(sheet);
    if (placement == 1 || placement == 3) TurnFree(sheet);
    RemapFree(sheet, placement == 1 ? SheetTurn::Turned
                     : placement == 2 ? SheetTurn::Mirrored
                                      : SheetTurn::MirroredTurned,
              codes);
}

void PlaceGrid(LFChainData& grid, int placement) {
    const std::int32_t code = grid.rect.shapeCode2;
    if (placement == 2 || placement == 3) MirrorGrid(grid);
    if (placement == 1 || placement == 3) TurnGrid(grid);
    grid.rect.shapeCode2 = RemapTurnCode(placement == 1 ? SheetTurn::Turned
                                         : placement == 2 ? SheetTurn::Mirrored
                                                          : SheetTurn::MirroredTurned,
                                         code);
}

}  // namespace

// Cells are laid out row by row, so cell (r, c) gets index r x columns + c and the name Data plus
// index + 1; the result replaces currentFree.
void ExpandGrid(SheetChoiceState& state) {
    const LFChainData& grid = state.currentGrid;
    LFCDData expanded;
    static_cast<LFBaseData&>(expanded) = grid;
    expanded.layout = kLayoutFree;
    std::int32_t index = 0;
    for (std::int32_t r = 0; r < grid.rows; ++r) {
        for (std::int32_t c = 0; c < grid.columns; ++c, ++index) {
            auto* area = new LabelRect(grid.rect);
            area->x = (grid.columnGap + grid.rect.width) * c + grid.left;
            area->y = (grid.rowGap + grid.rect.height) * r + grid.top;
            area->number = index;
            area->extra = 0;
            area->name.Assign(("Data" + std::to_string(index + 1)).c_str());
            expanded.AddRect(area);
        }
    }
    CopyFreeRecord(state.currentFree, expanded);
}

// Placement outside 1 to 3 only points the current sheet back at the unplaced record of its
// layout.
void ApplyPlacement(SheetChoiceState& state) {
    // No sheet (an empty category): nothing to place, and no record of an
    // earlier category to stand in for it.
    if (!state.currentSheet ||
        (state.currentSheet->layout != kLayoutFree && state.currentSheet->layout != kLayoutGrid))
        return;
    const bool free = state.currentSheet->layout == kLayoutFree;
    const int placement = state.currentPlacement;
    if (placement < 1 || placement > 3) {
        state.currentSheet = free ? static_cast<LFBaseData*>(&state.currentFree) : &state.currentGrid;
        return;
    }
    // Both placed copies are refreshed from the current records before either is changed, so
    // placing never alters currentFree or currentGrid.
    CopyFreeRecord(state.placedFree, state.currentFree);
    CopyGridRecord(state.placedGrid, state.currentGrid);
    if (free) {
        PlaceFree(state.placedFree, placement);
        state.currentSheet = &state.placedFree;
    } else {
        PlaceGrid(state.placedGrid, placement);
        state.currentSheet = &state.placedGrid;
    }
}

// The record's placement is used only for this call; the state's own placement is restored before
// returning, and a record that is neither free nor grid leaves the current sheet as it was and
// gives null.
const LFBaseData* SetCurrentSheet(SheetChoiceState& state, const LFBaseData& record) {
    const int kept = state.currentPlacement;
    state.currentPlacement = record.placement;
    if (const auto* free = dynamic_cast<const LFCDData*>(&record)) {
        CopyFreeRecord(state.currentFree, *free);
        state.currentSheet = &state.currentFree;
    } else if (const auto* grid = dynamic_cast<const LFChainData*>(&record)) {
        CopyGridRecord(state.currentGrid, *grid);
        state.currentSheet = &state.currentGrid;
        // Selection 1 asks for every cell as its own label, so the expanded free record becomes
        // the one that gets placed.
        if (grid->selection == 1) {
            ExpandGrid(state);
            state.currentSheet = &state.currentFree;
        }
    } else {
        state.currentPlacement = kept;
        return nullptr;
    }
    ApplyPlacement(state);
    state.currentPlacement = kept;
    return state.currentSheet;
}
