/*
 * Builds and clears the single run-wide sheet choice state. The destructor frees every cached
 * catalogue record.
 */
#include "sheets/sheet_choice_state.h"

SheetChoiceState::SheetChoiceState() {
    currentGrid.rect.shape = kShapeNone;
    currentGrid.rect.shapeCode2 = 1;
    placedGrid.rect.shape = kShapeNone;
    placedGrid.rect.shapeCode2 = 1;
    for (auto& list : cachedSheets) list.SetGrowStep(16);
}

SheetChoiceState::~SheetChoiceState() { ClearCachedSheets(); }

void SheetChoiceState::ClearCachedSheets(int category) {
    for (int i = 0; i < kSheetCategoryCount; ++i) {
        // -1 matches every category. Any other value matches at most its own index, so a category
        // outside 0 to 23 clears nothing.
        if (category != -1 && category != i) continue;
        // The lists own their records, so each is deleted before RemoveAll empties the list.
        for (LFBaseData* record : cachedSheets[i]) delete record;
        cachedSheets[i].RemoveAll();
    }
}

SheetChoiceState& SheetChoice() {
    static SheetChoiceState state;
    return state;
}
