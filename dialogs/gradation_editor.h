#pragma once
// What the two- and four-colour gradation editors share, free of widgets:
// the working colours, the preview renderer and its image, the document
// frame, the registered list with its thumbnails, and the program-wide state
// that outlives each dialog.
#include <cstdint>
#include <functional>

#include <QImage>
#include <QRect>

#include "dialogs/gradation_list_model.h"
#include "generators/tool_gradation.h"

namespace VQ {

// One editor's state for the whole program run.
struct GradationEditorState {
    explicit GradationEditorState(std::int32_t editorType) : list(editorType) {}
    GradationRecord current;
    GradationRecord lastDrawn;
    std::int32_t showDocumentSize = 0;
    GradationListModel list;
};
GradationEditorState& TwoColourEditorState();
GradationEditorState& FourColourEditorState();

class GradationEditorModel {
public:
    static constexpr int kCell = 32, kColumns = 4, kRows = 25;

    explicit GradationEditorModel(GradationEditorState& state);
    virtual ~GradationEditorModel() = default;

    GradationEditorState& state;
    GradStopArray working;  // the colours being edited
    ToolGradation renderer;
    std::int32_t documentWidth = 500, documentHeight = 500;
    std::int32_t renderCount = 0;  // previews computed, for tests

    bool TwoColour() const { return state.list.EditorType() == GradationRecord::kTwoColour; }
    // Colours the editor's swatches and buttons use.
    std::int32_t StopCount() const { return TwoColour() ? 2 : 4; }

    // Inner size S of the square preview; sets the renderer's size too.
    void SetPreviewSize(int inner);
    int PreviewSize() const { return previewSize_; }

    // The selected entry's colours, else the editor's defaults; always at
    // least StopCount() stops.
    void InitWorkingStops();
    void CopyStopsToCurrent();
    // Renders the preview unless the current gradation was drawn last.
    bool RenderPreview();
    const QImage& Preview() const { return preview_; }
    // The label's place in the preview, in preview pixels; empty when hidden.
    QRect DocumentFrame() const;

    // Stop k takes the colour (its position and fourth value stay).
    void SetStopColour(int k, GradColor16 colour);
    GradColor16 StopColour(int k) const;
    void SwapWorking(int a, int b);

    // Thumbnails of all entries or of the selected one, 32 x 32 each.
    void DrawThumbnails(bool all);
    const QImage& ListImage() const { return listImage_; }
    // Takes an entry in use into the editor; false for anything else.
    bool SelectEntry(int index);
    // False when all of the first hundred entries are in use.
    bool RegisterCurrent();
    void DeleteSelectedEntry();
    // Reads "GradDefault.VGR" of the reset folder; false when unreadable.
    bool ReadDefaultList();
    // Writes the list file; a failure is reported through saveFailed.
    bool SaveListFile();
    std::function<void()> saveFailed;

    // Called after the current gradation changed as a whole (an entry taken).
    virtual void OnEntryTaken() {}

protected:
    void Refresh();  // CopyStopsToCurrent and RenderPreview
    void PadWorking();

private:
    int previewSize_ = 0;
    QImage preview_;
    QImage listImage_;
};

// The two-colour editor's parameters per kind.
class Gradation2Model : public GradationEditorModel {
public:
    struct KindInfo {
        std::int32_t low1, high1, limit1, low2, high2, limit2, default1, default2;
        bool hasSecond;
    };
    static const KindInfo& Info(std::int32_t kind);

    Gradation2Model() : GradationEditorModel(TwoColourEditorState()) {}

    std::int32_t kind = 0;
    std::int32_t remembered[4][2] = {};

    // The opening: list loaded, colours taken, defaults, kind set up.
    void Open(const GradationListModel::Asker& ask);
    void ResetRemembered(std::int32_t forKind);
    void RememberParameters();
    void RecallParameters();
    // Recalls the kind's parameters and renders.
    void SetupKind();
    // Clamped to the kind's range; answers the value taken.
    std::int32_t SetParam(int which, std::int32_t value, std::int32_t step = 1);
    void ResetParameters();
    void OnEntryTaken() override;
};

// The four-colour editor's colour model and corner arrangements.
class Gradation4Model : public GradationEditorModel {
public:
    enum Arrange { kFlipVertical, kFlipHorizontal, kTurnAnticlockwise, kTurnClockwise, kHalfTurn,
                   kSwapTop, kSwapLeft, kSwapRight, kSwapBottom };

    Gradation4Model() : GradationEditorModel(FourColourEditorState()) {}

    void Open(const GradationListModel::Asker& ask);
    std::int32_t Model() const;
    void SetModel(std::int32_t model);
    void SetupModel();
    void Rearrange(Arrange how);
    void OnEntryTaken() override { SetupModel(); }
};

}  // namespace VQ
