#pragma once
// The label-sheet choice shared by every sheet-selection dialog for the whole
// run: the working and placed copies of the chosen sheet, the last sheet of
// each category, the catalogue lists already read, and the list and
// placement choices. Nothing of it is saved; the next dialog starts from what
// the last one left.
#include <cstdint>

#include "document/sheet_records.h"
#include "engine/core/array.h"
#include "engine/core/vq_string.h"

inline constexpr int kSheetCategoryCount = 24;

struct SheetChoiceState {
    SheetChoiceState();
    SheetChoiceState(const SheetChoiceState&) = delete;
    SheetChoiceState& operator=(const SheetChoiceState&) = delete;
    // Deletes every record of the cached lists.
    ~SheetChoiceState();

    // Deletes the cached records of one category (every category for -1).
    void ClearCachedSheets(int category = -1);

    LFCDData currentFree;
    LFCDData placedFree;
    LFChainData currentGrid;
    LFChainData placedGrid;
    // The record the preview shows: one of the four above, or null.
    LFBaseData* currentSheet = nullptr;

    // The last sheet chosen in each category (category 0x8000: none yet);
    // only the common part is kept.
    LFBaseData remembered[kSheetCategoryCount];
    // Owned copies of what the catalogue gave for each category.
    VQ::Array<LFBaseData*> cachedSheets[kSheetCategoryCount];

    int currentCategory = 0;
    VQ::String currentCompany;
    VQ::String currentSheetNumber;
    int currentPlacement = 0;  // 0 to 3
    int sortColumn = 0;        // 0 to 3
    int sortDescending = 0;
    // The selection a chosen grid gets: 0 every label alike, 1 labels differ.
    int gridLayout = 1;
};

// The program's one state, built on first use and destroyed at exit.
SheetChoiceState& SheetChoice();
