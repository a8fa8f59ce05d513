#pragma once
// A catalogue sheet in the form the document uses it: turned or mirrored as
// its placement says and, for a grid whose labels carry different designs,
// expanded into one free label area per cell. These run on the program-wide
// sheet-choice state, so the document, printing and the whole-sheet display
// can place a sheet without a dialog.
//
// Placements: 0 as printed, 1 turned by 90 degrees, 2 mirrored left to
// right, 3 mirrored and then turned. With W x H the paper before turning, a
// label (x, y, w, h) goes to (y, W - (x + w), h, w) when turned and to
// (W - (x + w), y, w, h) when mirrored; a grid moves as its whole block of
// cells does.
#include "document/sheet_records.h"
#include "sheets/sheet_choice_state.h"

// Copies record into the state's current records (a grid with selection 1 is
// expanded), places it by its own placement and answers the placed record:
// one of the state's four records, valid until the state changes next. The
// state's current placement is kept; record is not changed. Null for a
// record that is neither free nor grid.
const LFBaseData* SetCurrentSheet(SheetChoiceState& state, const LFBaseData& record);

// Makes the state's current sheet the placed copy of the current record for
// the current placement. Each call starts from the current record, so calling
// it again gives the same placed record.
void ApplyPlacement(SheetChoiceState& state);

// Expands the current grid record into the current free record: cells row by
// row, named "Data1", "Data2" ..., numbered from 0.
void ExpandGrid(SheetChoiceState& state);

// The same operations as members, for the sheet-selection dialog (which
// derives from this) and for callers that place a sheet on a dialog object
// that is never shown. Works on the program-wide state unless given another.
class PaperSelectPlacement {
public:
    explicit PaperSelectPlacement(SheetChoiceState& state = SheetChoice()) : state_(state) {}
    const LFBaseData* SetCurrentSheet(const LFBaseData& record) { return ::SetCurrentSheet(state_, record); }
    void ApplyPlacement() { ::ApplyPlacement(state_); }
    void ExpandGrid() { ::ExpandGrid(state_); }
    SheetChoiceState& State() { return state_; }

private:
    SheetChoiceState& state_;
};

// Deep copies between records of the same layout (areas owned by target).
void CopyFreeRecord(LFCDData& target, const LFCDData& source);
void CopyGridRecord(LFChainData& target, const LFChainData& source);
