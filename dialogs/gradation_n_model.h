#pragma once
// The multi-colour gradation editor without its widgets: the caller's
// definitions, the registered list (slots, then the current entry), the stops
// being edited, the large preview, the stop bar's geometry and the list's
// thumbnails, and the list file "GradN.VGR" kept in step with every change.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QPoint>
#include <QRect>

#include "dialogs/gradation_list_model.h"
#include "generators/folder_pair.h"
#include "generators/grad_definition.h"
#include "generators/tool_gradation.h"

namespace VQ {

// The editor's state that outlives each opening.
struct GradationNSharedState {
    std::int32_t selected = 0;          // entry being edited; the slot count names the current entry
    std::int32_t showDocumentSize = 0;  // the label's frame in the preview
};
GradationNSharedState& GradationNState();

// The stop bar and the marker strip above it, in the coordinates of the
// widget that draws both: the bar's outer rectangle is (left, top, width,
// height); markers sit above it.
struct StopBarGeometry {
    int left = 12, top = 32, width = 200, height = 16;

    int InnerWidth() const { return width - 5; }
    int InnerHeight() const { return height - 5; }
    // The x of a stop's marker centre.
    int MarkerCentre(std::int32_t position) const;
    // Where pointer positions are read: 6 px left of the bar to 3 px right
    // of it, 26 to 12 px above its top.
    QRect HitStrip() const;
    // The position 0..1000 under a pointer x.
    std::int32_t PositionAt(int x) const;
    QRect BarRect() const { return QRect(left, top, width, height); }
};

class GradationNModel {
public:
    static constexpr int kCell = 32, kColumns = 4, kImageRows = 25;
    static constexpr int kListWidth = 133, kListHeight = 165;
    static constexpr std::int32_t kInsertSlots = 100, kPaletteSlots = 48, kWrittenBack = 48;

    // What the editor asks or tells the user; Yes and OK answer true.
    enum class Message { ListFull, ResetFailed, ResetQuestion, OtherDataQuestion, NoData, SaveFailed };
    using Asker = std::function<bool(Message)>;

    GradationNModel();

    // ---- set by the caller ----
    std::int32_t paletteMode = 0;
    std::int32_t slotCount = kInsertSlots;
    std::int32_t documentWidth = 0, documentHeight = 0;
    FolderPair folders;
    Asker ask;  // none answers No
    // Called with true before and false after a long step (a preview drawn,
    // the list file written): the dialog shows the wait cursor.
    std::function<void(bool)> busy;

    // ---- the edited state ----
    GradationRecord current;
    GradationRecord lastDrawn;
    GradationRecordArray list;  // slotCount slots, then the current entry
    GradStopArray stops;        // the stops being edited, kept in order of position
    ToolGradation renderer;     // what the preview shows and the command renders
    int scrollRow = 0;
    int previewRenders = 0;  // large previews computed, for tests

    // Fills the list from the caller's definitions (both are kept for
    // WriteBack); index selects one of them, anything else the current entry.
    // The list file's entries past the caller's list fill the following
    // slots and those past the slots are kept for the file, so a rewrite
    // drops no registered gradation (set the folders first).
    void SetGradationList(std::int32_t index, GradDefinition* callerCurrent, std::vector<GradDefinition>* callerList);
    // OK: the first entries back into the caller's list, the current gradation
    // into the caller's current definition.
    void WriteBack();
    // The selected entry, -1 for the current one.
    std::int32_t GetSelectedIndex() const;
    std::int32_t Selected() const { return GradationNState().selected; }
    // Cancel: the registered gradations stay as they were, so the list file
    // goes back to what it held when the list was filled.
    void Cancelled();

    int ScrollMax() const { return paletteMode ? 7 : 20; }
    int DrawnRows() const { return paletteMode ? 12 : 25; }
    void ScrollTo(int row);

    // The opening: thumbnails, the stops to edit, everything drawn.
    void Open();
    // The stops into the current gradation and the renderer, with the
    // renderer's kind, angle and second parameter.
    void CopyStopsToCurrent();
    // After every edit: copy, preview, store into the selected entry.
    void ApplyEdit();
    void StoreCurrentInSelection();

    // ---- angle ----
    static constexpr std::int32_t kAngleLimit = 179;
    // Clamped; the preview follows and the gradation is stored.
    std::int32_t SetAngle(std::int32_t angle);
    void SetPreviewStep(std::int32_t step) { current.previewStep = step; }

    // ---- previews ----
    void SetPreviewSize(int inner);
    int PreviewSize() const { return previewSize_; }
    // Renders when the current gradation differs from the one last drawn.
    bool UpdatePreview();
    const QImage& Preview() const { return preview_; }
    // The label's dotted frame in the preview control, empty when not shown.
    QRect DocumentFrame() const;
    // The stop bar's colours, one per inner column.
    std::vector<GradColor16> BarColours(int innerWidth, int innerHeight) const;
    // The gradation's colour at a position along the unturned ramp.
    GradColor16 ColourAtPosition(std::int32_t position) const;

    // ---- stops ----
    // The stop whose marker is under the pointer, -1 for none.
    int HitStop(const StopBarGeometry& bar, QPoint at) const;
    // Moves a stop; answers its index after sorting (the same index when the
    // position did not change).
    int MoveStop(int index, std::int32_t position);
    void AddStop(std::int32_t position, GradColor16 colour);
    bool CanDeleteStop() const { return stops.Count() >= 3; }
    void DeleteStop(int index);
    void SetStopColour(int index, GradColor16 colour);
    GradColor16 StopColour(int index) const;
    void Reverse();
    void ShiftTowardsStart();
    void ShiftTowardsEnd();
    void SpaceEvenly();

    // ---- the registered list ----
    void DrawThumbnails(bool all);
    const QImage& ListImage() const { return listImage_; }
    // The entry under a point of the list control; -1 off the grid.
    int EntryAt(QPoint inList) const;
    // Takes an entry in use into the editor; false for anything else.
    bool SelectEntry(int index);
    // False (and the ListFull message) when no slot is free.
    bool RegisterCurrent();
    bool CanDeleteSelected() const;
    // The editor then shows the entry that moved into the selected slot, or
    // the current entry when none did.
    void DeleteSelectedEntry();
    // The list menu's reset (asks first) and the reset button (does not).
    bool ResetList();
    bool ResetFromDefaults();
    // A chosen list file: load replaces the registered entries (asking as
    // the file needs), save writes them.
    bool LoadFile(const std::string& systemPath);
    bool SaveFile(const std::string& systemPath) const;
    bool ReadEntries(const GradationFileData& file, bool silent);
    // The list file also keeps what lay beyond the slots when the editor opened.
    std::string WriteEntries(bool systemFlags, bool withBeyondSlots = false) const;
    // One entry's section values; none for an entry out of range or not in use.
    std::vector<std::int32_t> WriteEntry(std::int32_t index) const;
    // False (and the SaveFailed message, once until a save succeeds again)
    // when the list file could not be written; the list stays as edited.
    bool SaveList() const;
    bool SaveSelectedEntry() const;

    // System paths: the data folder's "Env\" and the list files.
    std::string EnvFolder(bool dataFolder) const;
    std::string ListFilePath() const { return EnvFolder(true) + "GradN.VGR"; }
    std::string DefaultFilePath() const { return EnvFolder(false) + "GradDefault.VGR"; }

private:
    bool Ask(Message message) const { return ask && ask(message); }
    // The default file's entries in place of the slots; the current entry is
    // kept last and selected.
    bool ReadDefaultList();
    void AppendCurrentAgain(const GradationRecord& former);
    // Shows an entry in the editor without storing it back.
    void TakeEntry(std::int32_t index);
    void FillFromListFile(std::int32_t callerCount);
    void SortStops();
    void PadSlots();

    // Sections of the list file beyond the slots, written back unchanged.
    GradationRecordArray beyondSlots_{0, kArrayGrowStep};
    // The list file when the list was filled (none: it did not exist);
    // known only when it could be read or was missing.
    bool listFileKnown_ = false;
    std::optional<std::string> listFileAtOpening_;
    mutable bool saveFailureShown_ = false;
    GradDefinition* callerCurrent_ = nullptr;
    std::vector<GradDefinition>* callerList_ = nullptr;
    int previewSize_ = 1;
    QImage preview_;
    QImage listImage_;
};

// A record of the editor made from a caller's definition.
GradationRecord RecordFromDefinition(const GradDefinition& definition);
// A definition made from one of the editor's records.
GradDefinition DefinitionFromRecord(const GradationRecord& record);

}  // namespace VQ
