/*
 * Holds the state behind the sheet selection dialog and works its inputs: for the current category
 * it reads the catalogue (or the category's cache) into categoryList_, adding for non-user
 * categories an all-companies copy of each sheet, filters that by company into filtered_ and
 * builds sorted rows_ that index filtered_. Choosing a row copies its record into the state's
 * currentFree or currentGrid and points currentSheet at it. The shared SheetChoiceState keeps the
 * current category, company, remembered sheet per category and cached catalogues beyond one
 * dialog. SetFolders and SetInitialSheet come before Open; Open fills the lists, and the mouse,
 * key and box handlers afterwards each refill them in the order LoadCategory, FillCompanyBox,
 * FillSheetList, SelectCurrentSheet.
 */
#include "sheets/paper_select_model.h"

#include <algorithm>
#include <cstring>

#include <QPainter>

#include "document/label_sheet_file.h"
#include "platform/c_number.h"
#include "sheets/paper_sizes.h"
#include "sheets/sheet_catalogue.h"
#include "sheets/sheet_dialog_texts.h"
#include "sheets/sheet_text_file.h"
#include "sheets/sheets_texts.h"
#include "sheets/user_sheet_model.h"

namespace {

namespace T = VQ::Texts;

// Categories for which WizardEnabled refuses the wizard, with the user and all-sheets categories.
constexpr int kPresetCategory = 20;
constexpr int kOtherCategory = 21;

// The copy is on the heap and belongs to the list it is added to; ClearList deletes it.
LFBaseData* CloneRecord(const LFBaseData& r) { return r.Clone(); }


}  // namespace

// Any category out of range, such as -1, is taken as the user category.
int UsableSheetCategory(int category) {
    return category >= 0 && category < kSheetCategoryCount ? category : kUserSheetCategory;
}

// A copy is known by its company text equal to the all-companies name.
bool IsAllCompaniesCopy(const LFBaseData& record) { return record.company == T::AllCompanies; }

// On: company "Alpha" and number "A-1" become company all-companies and number "Alpha: A-1". Off:
// only such a copy is split back at the first ": "; a number without it is left unchanged.
void ToggleAllCompaniesForm(LFBaseData& record, bool on) {
    if (on) {
        const std::string number = std::string(record.company.Text()) + ": " + record.sheetNumber.Text();
        record.sheetNumber.Assign(number.c_str());
        record.company.Assign(T::AllCompanies);
        return;
    }
    if (!IsAllCompaniesCopy(record)) return;
    const std::string number = record.sheetNumber.Text();
    const size_t at = number.find(": ");
    if (at == std::string::npos) return;
    record.company.Assign(number.substr(0, at).c_str());
    record.sheetNumber.Assign(number.substr(at + 2).c_str());
}

// The preview and strip places are taken from the dialog's pixel table, so all hit tests work in
// dialog coordinates.
PaperSelectModel::PaperSelectModel(SheetMessenger& messenger, SheetChoiceState& choice)
    : PaperSelectPlacement(choice), state(choice), messenger_(messenger) {
    int count = 0;
    const DialogControlRect* layout = SheetDialogLayout(&count);
    for (int i = 0; i < count; ++i) {
        const DialogControlRect& r = layout[i];
        if (r.id == kSelectPreview) previewRect_ = {r.left, r.top, r.right, r.bottom};
        if (r.id == kSelectStrip) stripRect_ = {r.left, r.top, r.right, r.bottom};
    }
}

// Both lists own their records.
PaperSelectModel::~PaperSelectModel() {
    ClearList(categoryList_);
    ClearList(filtered_);
}

// Deletes each record before emptying the list, which holds raw pointers.
void PaperSelectModel::ClearList(VQ::Array<LFBaseData*>& list) {
    for (LFBaseData* r : list) delete r;
    list.RemoveAll();
}

// Counts every message since Open; the result is the messenger's answer.
int PaperSelectModel::Say(const std::string& text, const char* caption, SheetMessenger::Buttons buttons,
                          SheetMessenger::Icon icon) {
    ++messagesShown_;
    return messenger_.Show(text, caption, buttons, icon);
}

void PaperSelectModel::SetFolders(const std::string& programFolder, const std::string& envFolder) {
    programFolder_ = programFolder;
    envFolder_ = envFolder;
}

// Only a free (LFCDData) or grid (LFChainData) record is taken, copied into a record of the
// model's own so the caller's pointer need not outlive the call; any other type returns false with
// chosen_ left null.
bool PaperSelectModel::SetInitialSheet(const LFBaseData* sheetIn, int labelIndex) {
    chosen_ = nullptr;
    if (const auto* free = dynamic_cast<const LFCDData*>(sheetIn)) {
        CopyFreeRecord(callerFree_, *free);
        chosen_ = &callerFree_;
    } else if (const auto* grid = dynamic_cast<const LFChainData*>(sheetIn)) {
        CopyGridRecord(callerGrid_, *grid);
        chosen_ = &callerGrid_;
    } else {
        return false;
    }
    chosenKind_ = chosen_->layout;
    // Only a valid category is remembered; an out-of-range one is still placed under the user
    // category later by LoadCategory.
    if (chosen_->category >= 0 && chosen_->category < kSheetCategoryCount)
        state.remembered[chosen_->category] = *chosen_;
    // Values from a file index the placement box and the layout buttons.
    state.currentPlacement = chosen_->placement >= 0 && chosen_->placement <= 3 ? chosen_->placement : 0;
    // Any nonzero selection means different layouts; layoutChoice_ is then 2, otherwise 1.
    state.gridLayout = chosen_->selection != 0 ? 1 : 0;
    layoutChoice_ = state.gridLayout + 1;
    selected = labelIndex;
    return true;
}

// keptLabel is put back at the end because SelectCurrentSheet and RowSelected reset the label to
// 0.
void PaperSelectModel::Open() {
    const int keptLabel = selected;
    // The free record stands as current until a row or the caller's sheet replaces it.
    state.currentSheet = &state.currentFree;
    // opening_ lets SelectCurrentSheet offer registering a sheet missing from the catalogue only
    // while opening; paint_ is off until the lists are filled.
    opening_ = true;
    paint_ = false;
    messagesShown_ = 0;
    SheetCatalogue catalogue;
    catalogue.SetFolders(programFolder_, envFolder_);
    if (catalogue.InitUserSheetFile() == SheetCatalogue::UserFileState::Replaced)
        Say(T::UserSheetBroken, T::UserSheetCaption, SheetMessenger::kOk, SheetMessenger::kExclamation);
    LoadCategory(true);
    FillCompanyBox();
    FillSheetList();
    // Only the caller's own sheet moves the lists to its place.
    if (chosen_ == &callerFree_ || chosen_ == &callerGrid_) {
        state.currentCategory = UsableSheetCategory(chosen_->category);
        state.currentCompany = chosen_->company;
        state.currentSheetNumber = chosen_->sheetNumber;
    }
    SelectCurrentSheet();
    ShowTab(state.currentCategory);
    mode = kModeSelect;
    box = previewRect_;
    opening_ = false;
    paint_ = true;
    const LFBaseData* current = state.currentSheet;
    selected = keptLabel;
    // A grid has a single design position, so its label is 0; so is a label out of range, such as
    // 4 on a sheet with 3 positions.
    if (!current || current->layout == kLayoutGrid || keptLabel < 0 || keptLabel >= current->PositionCount())
        selected = 0;
    // The strip starts with the focus, so arrow keys move between tabs.
    focusedControl_ = kSelectStrip;
    stripFocus_ = true;
}

// With takeChosen the chosen record decides the category, company and number and is remembered;
// otherwise the category's remembered sheet, if any, decides them. The user category is always
// read again from file, since creating and deleting change it; the others come from the cache once
// it holds records.
void PaperSelectModel::LoadCategory(bool takeChosen) {
    ClearList(categoryList_);
    state.currentCategory = UsableSheetCategory(state.currentCategory);
    if (takeChosen && chosen_) {
        const int category = UsableSheetCategory(chosen_->category);
        state.currentCategory = category;
        state.currentCompany = chosen_->company;
        state.currentSheetNumber = chosen_->sheetNumber;
        state.remembered[category] = *chosen_;
        // The remembered copy carries the usable category, so an out-of-range one is not kept.
        state.remembered[category].category = category;
    } else if (state.remembered[state.currentCategory].category != kCategoryNone) {
        const LFBaseData& remembered = state.remembered[state.currentCategory];
        state.currentCompany = remembered.company;
        state.currentSheetNumber = remembered.sheetNumber;
        // Makes chosen_ non-null, so SelectCurrentSheet goes on to select the remembered sheet;
        // with nothing remembered chosen_ keeps its value.
        chosen_ = state.currentSheet;
    }
    const int category = state.currentCategory;
    VQ::Array<LFBaseData*>& cache = state.cachedSheets[category];
    SheetCatalogue catalogue;
    catalogue.SetFolders(programFolder_, envFolder_);
    int errors = 0;
    if (cache.Count() > 0 && category != kUserSheetCategory) {
        for (const LFBaseData* r : cache) categoryList_.Add(CloneRecord(*r));
    } else {
        // The all-companies copies are added first, then the read records themselves, whose
        // ownership passes to categoryList_.
        VQ::Array<LFBaseData*> read{0, 16};
        errors = catalogue.ReadCatalogue(read, category, SheetCategoryWords[category]);
        if (category != kUserSheetCategory) {
            for (const LFBaseData* r : read) {
                LFBaseData* copy = CloneRecord(*r);
                ToggleAllCompaniesForm(*copy, true);
                categoryList_.Add(copy);
            }
        }
        for (LFBaseData* r : read) categoryList_.Add(r);
        // The cache is replaced with clones of the whole list, the all-companies copies included.
        state.ClearCachedSheets(category);
        for (const LFBaseData* r : categoryList_) cache.Add(CloneRecord(*r));
    }
    userPath_ = catalogue.GetUserSheetPath();
    // Errors are told only after a fresh read, so a category taken from the cache stays silent.
    if (errors != 0) {
        for (const SheetCatalogueError& error : catalogue.TakeErrors())
            Say(CatalogueErrorMessage(error), T::CatalogueErrorCaption, SheetMessenger::kOk,
                SheetMessenger::kExclamation);
    }
}

// Both names are compared case-insensitively; while the all-companies name is current, only the
// copies match.
void PaperSelectModel::FilterCompany() {
    ClearList(filtered_);
    for (const LFBaseData* r : categoryList_)
        if (r->category == state.currentCategory && SameTextNoCase(r->company.Text(), state.currentCompany.Text()))
            filtered_.Add(CloneRecord(*r));
}

// Each company is listed once (ignoring case, first spelling kept) and sorted; a current company
// not among them gives way to the first one, or to empty when none. The filtered list is rebuilt
// to match.
void PaperSelectModel::FillCompanyBox() {
    companies_.clear();
    for (const LFBaseData* r : categoryList_) {
        if (r->category != state.currentCategory) continue;
        const std::string name = r->company.Text();
        if (std::none_of(companies_.begin(), companies_.end(),
                         [&](const std::string& n) { return SameTextNoCase(n, name); }))
            companies_.push_back(name);
    }
    std::stable_sort(companies_.begin(), companies_.end(),
                     [](const std::string& a, const std::string& b) { return CompareTextNoCase(a, b) < 0; });
    const bool known = std::any_of(companies_.begin(), companies_.end(), [&](const std::string& n) {
        return SameTextNoCase(n, state.currentCompany.Text());
    });
    if (!known) state.currentCompany.Assign(companies_.empty() ? "" : companies_.front().c_str());
    FilterCompany();
}

// -1 when the current company is not in the box.
int PaperSelectModel::CompanyIndex() const {
    for (size_t i = 0; i < companies_.size(); ++i)
        if (SameTextNoCase(companies_[i], state.currentCompany.Text())) return static_cast<int>(i);
    return -1;
}

// Rows are sorted by the chosen column: label count as numbers, the others by byte order with case
// counted. The sort is stable, so equal rows keep the catalogue's order; descending only turns the
// comparison round.
void PaperSelectModel::SortRows() {
    const int column = state.sortColumn;
    const bool descending = state.sortDescending != 0;
    auto compare = [&](const Row& a, const Row& b) {
        const LFBaseData& ra = *filtered_[a.item];
        const LFBaseData& rb = *filtered_[b.item];
        int c = 0;
        switch (column) {
            case 1: c = std::strcmp(ra.paperName.Text(), rb.paperName.Text()); break;
            case 2: c = ra.labelCount < rb.labelCount ? -1 : ra.labelCount > rb.labelCount ? 1 : 0; break;
            case 3: c = std::strcmp(ra.usage.Text(), rb.usage.Text()); break;
            default: c = std::strcmp(ra.sheetNumber.Text(), rb.sheetNumber.Text()); break;
        }
        return descending ? c > 0 : c < 0;
    };
    std::stable_sort(rows_.begin(), rows_.end(), compare);
}

// Case-insensitive; the first match wins.
int PaperSelectModel::FindRow(const std::string& number) const {
    for (size_t i = 0; i < rows_.size(); ++i)
        if (SameTextNoCase(rows_[i].number, number)) return static_cast<int>(i);
    return -1;
}

// Rows are built for the filtered records of the current company, each keeping its index into
// filtered_.
void PaperSelectModel::FillSheetList() {
    rows_.clear();
    selectedRow_ = -1;
    for (std::int32_t i = 0; i < filtered_.Count(); ++i) {
        const LFBaseData& r = *filtered_[i];
        if (!SameTextNoCase(r.company.Text(), state.currentCompany.Text())) continue;
        rows_.push_back({r.sheetNumber.Text(), r.paperName.Text(), platform::FormatInt(r.labelCount), r.usage.Text(), i});
    }
    SortRows();
    // An empty list leaves one empty company name and blanks the current record of the same kind
    // with layout none, which disables OK and the placement box.
    if (rows_.empty()) {
        companies_.assign(1, std::string());
        LFBaseData* current = state.currentSheet;
        if (current == &state.currentGrid || current == &state.placedGrid) {
            CopyGridRecord(state.currentGrid, LFChainData());
            state.currentGrid.layout = kLayoutNone;
            state.currentSheet = &state.currentGrid;
        } else {
            CopyFreeRecord(state.currentFree, LFCDData());
            state.currentFree.layout = kLayoutNone;
            state.currentSheet = &state.currentFree;
        }
        return;
    }
    // The current sheet in the form the list shows it.
    std::string number;
    if (state.currentSheet) {
        LFBaseData& current = *state.currentSheet;
        const bool allList = state.currentCompany == T::AllCompanies;
        if (allList && !IsAllCompaniesCopy(current))
            number = std::string(current.company.Text()) + ": " + current.sheetNumber.Text();
        else if (!allList && IsAllCompaniesCopy(current)) {
            const std::string n = current.sheetNumber.Text();
            const size_t at = n.find(": ");
            number = at == std::string::npos ? n : n.substr(at + 2);
        } else {
            number = current.sheetNumber.Text();
        }
    }
    const int row = FindRow(number);
    RowSelected(row < 0 ? 0 : row);
}

// The record's dynamic type decides which of the two state records receives the copy; an index out
// of range changes nothing.
void PaperSelectModel::MakeCurrent(int index) {
    if (filtered_.Count() == 0 || index < 0 || index >= filtered_.Count()) return;
    const LFBaseData* record = filtered_[index];
    if (const auto* free = dynamic_cast<const LFCDData*>(record)) {
        CopyFreeRecord(state.currentFree, *free);
        state.currentSheet = &state.currentFree;
    } else if (const auto* grid = dynamic_cast<const LFChainData*>(record)) {
        CopyGridRecord(state.currentGrid, *grid);
        state.currentSheet = &state.currentGrid;
    }
}

// Nothing happens without a chosen record. The first filtered record whose number matches exactly
// is made current, or record 0 when none does; the row is then found ignoring case.
void PaperSelectModel::SelectCurrentSheet() {
    if (!chosen_) return;
    const std::string number = state.currentSheetNumber.Text();
    int first = 0;
    for (std::int32_t i = 0; i < filtered_.Count(); ++i)
        if (number == filtered_[i]->sheetNumber.Text()) {
            first = i;
            break;
        }
    MakeCurrent(first);
    int row = FindRow(number);
    // The program's own default sheet has neither company nor number: it is
    // no sheet of the user's, so nothing is offered for registering.
    const bool nameless = number.empty() && state.currentCompany.IsEmpty();
    // Only while opening, and only for a sheet with a company or number, is the user asked to
    // register it; after registering the row is looked for again under its new number.
    if (row < 0 && opening_ && !nameless) {
        const std::string question =
            FormatSheetText(T::NotInCatalogue, {state.currentCompany.Text(), state.currentSheetNumber.Text()});
        if (Say(question, T::UserSheetCaption, SheetMessenger::kYesNo, SheetMessenger::kExclamation) ==
            SheetMessenger::kAnswerYes) {
            RegisterAsUserSheet();
            row = FindRow(state.currentSheetNumber.Text());
        }
    }
    if (!rows_.empty()) RowSelected(row < 0 ? 0 : row);
    // The chosen record's placement is carried onto whichever record is now current.
    if (state.currentSheet && chosen_) state.currentSheet->placement = chosen_->placement;
}

// Selecting a row resets the label to 0, makes the row's record current and remembers it for the
// category; a grid then gets the layout choice applied.
void PaperSelectModel::RowSelected(int row) {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return;
    selectedRow_ = row;
    selected = 0;
    const std::string& number = rows_[row].number;
    for (std::int32_t i = 0; i < filtered_.Count(); ++i)
        if (number == filtered_[i]->sheetNumber.Text()) {
            MakeCurrent(i);
            break;
        }
    if (!state.currentSheet) return;
    state.currentSheetNumber = state.currentSheet->sheetNumber;
    state.remembered[state.currentCategory] = *state.currentSheet;
    chosenKind_ = state.currentSheet->layout;
    if (chosenKind_ == kLayoutGrid) ApplyLayoutChoice();
}

// Each click turns the direction, also when a new column is clicked; the selected row is followed
// by its record index across the new order.
void PaperSelectModel::ColumnClicked(int column) {
    if (column < 0 || column > 3) return;
    state.sortDescending = state.sortDescending ? 0 : 1;
    state.sortColumn = column;
    const int item = selectedRow_ >= 0 && selectedRow_ < int(rows_.size()) ? rows_[selectedRow_].item : -1;
    SortRows();
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].item == item) selectedRow_ = static_cast<int>(i);
}

// Choosing the company already current does nothing; otherwise the list is filtered again and the
// new current sheet remembered.
void PaperSelectModel::CompanyChosen(int index) {
    if (index < 0 || index >= static_cast<int>(companies_.size())) return;
    if (SameTextNoCase(companies_[index], state.currentCompany.Text())) return;
    state.currentCompany.Assign(companies_[index].c_str());
    FilterCompany();
    FillSheetList();
    if (state.currentSheet) state.remembered[state.currentCategory] = *state.currentSheet;
}

// The label is kept only when the category does not change. The tab is scrolled into view before
// the category's sheets are loaded.
void PaperSelectModel::SwitchCategory(int category) {
    category = UsableSheetCategory(category);
    const int label = category == state.currentCategory ? selected : 0;
    state.currentCategory = category;
    ShowTab(category);
    LoadCategory(false);
    FillCompanyBox();
    FillSheetList();
    SelectCurrentSheet();
    selected = label;
}

// The different-layout button gives 1, anything else 0; the value goes to both grid records and
// the state, and layoutChoice_ becomes 1 or 2.
void PaperSelectModel::LayoutChosen(int control) {
    const int value = control == kSelectLayoutDifferent ? 1 : 0;
    state.currentGrid.selection = value;
    state.placedGrid.selection = value;
    state.gridLayout = value;
    layoutChoice_ = value + 1;
    ApplyLayoutChoice();
}

// Choice 1 makes the grid record current. Choice 2 calls SetCurrentSheet on the grid with its
// placement and the state's placement both at 0; the saved values are put back afterwards, the
// grid's also into the free record.
void PaperSelectModel::ApplyLayoutChoice() {
    if (layoutChoice_ == 1) {
        state.currentSheet = &state.currentGrid;
    } else if (layoutChoice_ == 2) {
        state.currentGrid.selection = 1;
        const int placement = state.currentPlacement;
        state.currentPlacement = 0;
        const int gridPlacement = state.currentGrid.placement;
        state.currentGrid.placement = 0;
        SetCurrentSheet(state.currentGrid);
        state.currentGrid.placement = gridPlacement;
        state.currentFree.placement = gridPlacement;
        state.currentPlacement = placement;
    }
}

// Only 0 to 3 are taken; the value goes to the state and all records so a later switch between
// free and grid keeps it.
void PaperSelectModel::PlacementChosen(int placement) {
    if (placement < 0 || placement > 3) return;
    state.currentPlacement = placement;
    if (state.currentSheet) state.currentSheet->placement = placement;
    state.currentFree.placement = placement;
    state.currentGrid.placement = placement;
}

// chosenKind_ picks the record; null when it names neither kind or when the record was since
// blanked to layout none.
LFBaseData* PaperSelectModel::ChosenRecord() const {
    LFBaseData* record = chosenKind_ == kLayoutFree   ? static_cast<LFBaseData*>(&state.currentFree)
                         : chosenKind_ == kLayoutGrid ? static_cast<LFBaseData*>(&state.currentGrid)
                                                      : nullptr;
    if (!record || (record->layout != kLayoutFree && record->layout != kLayoutGrid)) return nullptr;
    return record;
}

// True when nothing is chosen or every area can be stored; otherwise the first oversized area is
// reported.
bool PaperSelectModel::ConfirmChoice() {
    const LFBaseData* record = ChosenRecord();
    const int oversized = record ? FirstUnstorableArea(*record) : -1;
    if (oversized < 0) return true;
    // Refused here, before a design is made that could never be saved.
    Say(OversizedLabelText(*record->Area(oversized)) + "\n" + T::SelectTooLarge, T::SelectTitle,
        SheetMessenger::kOk, SheetMessenger::kExclamation);
    return false;
}

// The state's record itself is changed: placement and grid layout written in and any all-companies
// form undone.
LFBaseData* PaperSelectModel::GetSelectedSheet() {
    LFBaseData* record = ChosenRecord();
    if (!record) return nullptr;
    record->placement = state.currentPlacement;
    record->selection = state.gridLayout;
    ToggleAllCompaniesForm(*record, false);
    return record;
}

bool PaperSelectModel::GetResult(int* label) const {
    if (label) *label = selected;
    return wizard_;
}

// The caller's own record is copied into the state and moved to the user category under the key
// "company:number"; when that section exists "-2", "-3" and so on are tried, e.g. "Alpha:A-1"
// taken gives "Alpha:A-1-2", and the user is told of the new name. The number and the section name
// are set alike, as DeleteUserSheet requires.
void PaperSelectModel::RegisterAsUserSheet() {
    if (!chosen_) return;
    LFBaseData* record = nullptr;
    if (chosen_->layout == kLayoutGrid) {
        CopyGridRecord(state.currentGrid, callerGrid_);
        record = &state.currentGrid;
    } else {
        CopyFreeRecord(state.currentFree, callerFree_);
        record = &state.currentFree;
    }
    state.currentSheet = record;
    record->category = kUserSheetCategory;
    state.currentCategory = kUserSheetCategory;
    const std::string key = std::string(record->company.Text()) + ":" + record->sheetNumber.Text();
    std::string name = key;
    if (SheetCatalogue::SectionExists(key.c_str(), userPath_)) {
        for (int n = 2; n < 100000; ++n) {
            name = key + "-" + std::to_string(n);
            if (!SheetCatalogue::SectionExists(name.c_str(), userPath_)) break;
        }
        Say(FormatSheetText(T::RegisterRenamed, {key, name}), T::UserSheetCaption, SheetMessenger::kOk,
            SheetMessenger::kNoIcon);
    }
    record->sheetNumber.Assign(name.c_str());
    record->company.Assign(T::UserSheetCompany);
    record->sectionName.Assign(name.c_str());
    if (!SheetCatalogue::WriteSheet(userPath_, *record))
        Say(T::RegisterFailed, T::UserSheetCaption, SheetMessenger::kOk, SheetMessenger::kExclamation);
    // The lists are loaded again with the new record chosen, so it is found in the user category.
    chosen_ = record;
    chosenKind_ = record->layout;
    LoadCategory(true);
    FillCompanyBox();
    FillSheetList();
}

// The current record of the chosen kind is the editor's template, given in its own company and
// number. A sheet returned with a valid layout is copied into the state and the user category
// loaded with it chosen, placement reset to 0; otherwise the template's all-companies form and the
// kept number are restored.
void PaperSelectModel::CreateUserSheet(const EditorRunner& runEditor) {
    LFBaseData* templ = chosenKind_ == kLayoutGrid ? static_cast<LFBaseData*>(&state.currentGrid)
                                                    : static_cast<LFBaseData*>(&state.currentFree);
    const VQ::String keptNumber = state.currentSheetNumber;
    state.currentSheetNumber = templ->sheetNumber;
    const bool wasAll = IsAllCompaniesCopy(*templ);
    ToggleAllCompaniesForm(*templ, false);
    const LFBaseData* made = runEditor ? runEditor(*templ, userPath_, state.currentCategory, selected) : nullptr;
    if (made && (made->layout == kLayoutFree || made->layout == kLayoutGrid)) {
        LFBaseData* record = nullptr;
        if (const auto* free = dynamic_cast<const LFCDData*>(made)) {
            CopyFreeRecord(state.currentFree, *free);
            record = &state.currentFree;
        } else {
            CopyGridRecord(state.currentGrid, *dynamic_cast<const LFChainData*>(made));
            record = &state.currentGrid;
        }
        chosen_ = record;
        chosenKind_ = record->layout;
        state.currentSheet = record;
        // paint_ is off while the lists are refilled.
        paint_ = false;
        LoadCategory(true);
        chosen_->placement = 0;
        state.currentSheet->placement = 0;
        state.currentPlacement = 0;
        FillCompanyBox();
        FillSheetList();
        SelectCurrentSheet();
        paint_ = true;
        return;
    }
    if (wasAll) ToggleAllCompaniesForm(*templ, true);
    state.currentSheetNumber = keptNumber;
}

// Asks first. Deletion goes ahead only for a user-category record whose number equals its section
// name (ignoring case) and whose section exists in the user file. Afterwards the category is
// loaded without a chosen record; on failure the current record stays chosen.
void PaperSelectModel::DeleteUserSheet() {
    if (!SheetHasKind() || rows_.empty()) return;
    LFBaseData& current = *state.currentSheet;
    const std::string number = current.sheetNumber.Text();
    if (Say(FormatSheetText(T::DeleteUserAsk, {number}), T::DeleteUserCaption, SheetMessenger::kYesNo,
            SheetMessenger::kExclamation) != SheetMessenger::kAnswerYes)
        return;
    const bool deletable = current.category == kUserSheetCategory &&
                           SameTextNoCase(number, current.sectionName.Text()) &&
                           SheetCatalogue::SectionExists(current.sectionName.Text(), userPath_);
    const bool deleted = deletable && SheetCatalogue::DeleteSheet(userPath_, current.sectionName.Text());
    if (deleted) {
        chosen_ = nullptr;
        LoadCategory(false);
    } else {
        Say(FormatSheetText(T::DeleteUserFailed, {number}), T::DeleteUserCaption, SheetMessenger::kOk,
            SheetMessenger::kExclamation);
        chosen_ = state.currentSheet;
        LoadCategory(true);
    }
    FillCompanyBox();
    FillSheetList();
    SelectCurrentSheet();
}

// True only when a current record exists with a free or grid layout.
bool PaperSelectModel::SheetHasKind() const {
    return state.currentSheet &&
           (state.currentSheet->layout == kLayoutFree || state.currentSheet->layout == kLayoutGrid);
}

// Edges are inclusive, so the right and bottom pixel count as inside.
bool PaperSelectModel::Inside(const PreviewRect& r, int x, int y) {
    return r.left <= x && x <= r.right && r.top <= y && y <= r.bottom;
}

// Tabs sit side by side from the strip's left edge plus 1; e.g. k 3 with tabScroll_ 1 starts at
// strip.left + 1 + 160.
PreviewRect PaperSelectModel::TabRect(int k) const {
    const int left = stripRect_.left + 1 + kTabWidth * (k - tabScroll_);
    const int top = stripRect_.top + 3;
    return {left, top, left + kTabWidth, top + kTabHeight};
}

// The scroll stays between the first tab and the last scroll that still fills the strip.
void PaperSelectModel::ScrollTabs(int delta) {
    tabScroll_ = std::clamp(tabScroll_ + delta, 0, kCategoryTabCount - kShownTabCount);
}

// Scrolls only as far as needed: a tab left of the view becomes the first shown, a tab right of it
// the last shown.
void PaperSelectModel::ShowTab(int k) {
    if (k < 0 || k >= kCategoryTabCount) return;
    if (k < tabScroll_) ScrollTabs(k - tabScroll_);
    if (k >= tabScroll_ + kShownTabCount) ScrollTabs(k - (tabScroll_ + kShownTabCount - 1));
}

// ApplyPlacement may point currentSheet at a placed record; the sheet kept before is restored, so
// placing affects only what fn paints or hit-tests.
void PaperSelectModel::WithPlacedSheet(const std::function<void()>& fn) {
    LFBaseData* kept = state.currentSheet;
    if (kept) ApplyPlacement();
    sheet = state.currentSheet;
    fn();
    state.currentSheet = kept;
    sheet = kept;
}

// Each position is laid out in the preview's own box and its selection rectangle tested; the first
// hit wins. A grid tests position 0 only; the label and box are restored afterwards.
int PaperSelectModel::LabelAt(int x, int y) {
    int found = -1;
    WithPlacedSheet([&] {
        if (!sheet || (sheet->layout != kLayoutFree && sheet->layout != kLayoutGrid)) return;
        const int kept = selected;
        const PreviewRect keptBox = box;
        box = previewRect_;
        LayoutPaper();
        const int count = sheet->layout == kLayoutGrid ? 1 : sheet->PositionCount();
        for (int i = 0; i < count && found < 0; ++i) {
            selected = i;
            LayoutPreview();
            if (Inside(selection, x, y)) found = i;
        }
        selected = kept;
        box = keptBox;
    });
    return found;
}

// Returns the picture's control id, or 0 when nothing is hit.
int PaperSelectModel::LayoutPictureAt(int x, int y) const {
    // The pictures answer only while a grid's layout can be chosen.
    if (chosenKind_ != kLayoutGrid || rows_.empty() || layoutChoice_ == 0) return 0;
    int count = 0;
    const DialogControlRect* layout = SheetDialogLayout(&count);
    for (int i = 0; i < count; ++i) {
        const DialogControlRect& r = layout[i];
        if ((r.id == kSelectSamePicture || r.id == kSelectDifferentPicture) &&
            Inside({r.left, r.top, r.right, r.bottom}, x, y))
            return r.id;
    }
    return 0;
}

// The pressed tab is stored as index + 1 so that 0 means none. A press on a layout picture applies
// it at once; the state's layout is written on release by LayoutChosen. A press on a label selects
// it and gives the preview the focus.
void PaperSelectModel::MouseDown(int x, int y) {
    pressedTab_ = 0;
    for (int k = tabScroll_; k < tabScroll_ + kShownTabCount; ++k)
        if (!pressedTab_ && Inside(TabRect(k), x, y)) pressedTab_ = k + 1;
    if (const int picture = LayoutPictureAt(x, y)) {
        layoutChoice_ = picture == kSelectSamePicture ? 1 : 2;
        ApplyLayoutChoice();
    }
    const int label = LabelAt(x, y);
    if (label >= 0) {
        selected = label;
        FocusNotify(kSelectPreview);
    }
}

// A tab switches only when released over the same tab still shown, so a press dragged off cancels
// it.
void PaperSelectModel::MouseUp(int x, int y) {
    if (pressedTab_ > 0 && TabShown(pressedTab_ - 1) && Inside(TabRect(pressedTab_ - 1), x, y)) {
        FocusNotify(kSelectStrip);
        if (pressedTab_ - 1 != state.currentCategory) SwitchCategory(pressedTab_ - 1);
    }
    if (const int picture = LayoutPictureAt(x, y))
        LayoutChosen(picture == kSelectSamePicture ? kSelectLayoutSame : kSelectLayoutDifferent);
    pressedTab_ = 0;
}

// With the preview focused on a free layout, arrows step through the positions and wrap: 3
// positions, label 0 and Left give 2.
void PaperSelectModel::KeyDown(Key key) {
    if (key == kKeyOther) return;
    if (focusedControl_ == kSelectPreview && focus) {
        const LFBaseData* current = state.currentSheet;
        if (!current || current->layout != kLayoutFree) return;
        const int count = current->PositionCount();
        if (count <= 0) return;
        if (key == kKeyLeft || key == kKeyUp) selected = selected - 1 < 0 ? count - 1 : selected - 1;
        else selected = selected + 1 >= count ? 0 : selected + 1;
        return;
    }
    if (focusedControl_ == kSelectStrip && stripFocus_) {
        // Any key other than Left, Up and Right is taken as Down.
        const ArrowKey arrow = key == kKeyLeft ? ArrowKey::Left
                               : key == kKeyUp ? ArrowKey::Up
                               : key == kKeyRight ? ArrowKey::Right
                                                  : ArrowKey::Down;
        const int next = CategoryTabAfterKey(state.currentCategory, arrow);
        if (next != state.currentCategory) SwitchCategory(next);
    }
}

void PaperSelectModel::FocusNotify(int control) {
    focusedControl_ = control;
    if (control == kSelectStrip) stripFocus_ = true;
    if (control == kSelectPreview) focus = 1;
}

// The focused control itself is kept; only the focus flags are cleared.
void PaperSelectModel::KillFocus() {
    stripFocus_ = false;
    focus = 0;
}

int PaperSelectModel::CheckedLayoutButton() const {
    return state.gridLayout ? kSelectLayoutDifferent : kSelectLayoutSame;
}

// Four texts: paper with size, usage, label size and the label's kind with its number counted from
// 1. All stay empty without a current sheet or paper name; a grid reports area 0.
std::vector<std::string> PaperSelectModel::InfoValues() const {
    std::vector<std::string> values(4);
    const LFBaseData* current = state.currentSheet;
    if (!SheetHasKind() || current->paperName.IsEmpty()) return values;
    values[0] = std::string(current->paperName.Text()) +
                FormatSheetText(T::InfoPaperFormat, {FormatOneDecimal(current->paperWidth), FormatOneDecimal(current->paperHeight)});
    values[1] = current->usage.Text();
    const int index = current->layout == kLayoutGrid ? 0 : selected;
    if (const LabelRect* label = current->Area(index)) {
        values[2] = FormatSheetText(T::InfoSizeFormat, {FormatOneDecimal(label->width), FormatOneDecimal(label->height)});
        values[3] = FormatSheetText(T::InfoKindFormat, {current->GetLabelPartInfo(index).partName.Text(),
                                                        platform::FormatInt(selected + 1)});
    }
    return values;
}

bool PaperSelectModel::SheetListEnabled() const { return !rows_.empty(); }
bool PaperSelectModel::CompanyEnabled() const {
    return state.currentCategory != kUserSheetCategory && !rows_.empty();
}
bool PaperSelectModel::DeleteEnabled() const {
    return state.currentCategory == kUserSheetCategory && !rows_.empty();
}
bool PaperSelectModel::OkEnabled() const { return SheetHasKind(); }
bool PaperSelectModel::LayoutEnabled() const { return chosenKind_ == kLayoutGrid && !rows_.empty(); }
bool PaperSelectModel::PlacementEnabled() const { return SheetHasKind(); }
// Refused for the user, preset, other and all-sheets categories, and for a current sheet without a
// category or a valid layout.
bool PaperSelectModel::WizardEnabled() const {
    const int c = state.currentCategory;
    if (c == kUserSheetCategory || c == kPresetCategory || c == kOtherCategory || c == kAllSheetsCategory)
        return false;
    return state.currentSheet && state.currentSheet->category != kCategoryNone && SheetHasKind();
}

// The image has the preview's size from the pixel table and is painted with the box at its origin,
// over the same grey the tests paint their own picture on.
QImage PaperSelectModel::PaintPreviewImage() {
    const int w = previewRect_.right - previewRect_.left;
    const int h = previewRect_.bottom - previewRect_.top;
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(0xF0, 0xF0, 0xF0));
    WithPlacedSheet([&] {
        const PreviewRect keptBox = box;
        box = {0, 0, w, h};
        mode = kModeSelect;
        PrepareShapeBitmaps();
        QPainter painter(&image);
        PaintPreview(painter);
        painter.end();
        box = keptBox;
    });
    return image;
}
