#pragma once
// The picture of a whole label sheet: one cached view per label position,
// where each label lies on the paper, which positions print, and the
// rectangle each label took when last drawn. It lays the sheet out to fit
// a rectangle, draws it (at once or within a time budget), marks labels
// that do not print and the print start position, answers clicks, and
// renders the sheet into an engine RGB layer. The whole-sheet display, the
// print preview, the print adjustment dialog and the sheet thumbnail of
// label-sheet files draw the sheet through it.
//
// A sheet whose paper width or height is not a positive number lays out to
// nothing: nothing but the white target is drawn and no label is placed.
#include <cstdint>
#include <vector>

#include "engine/core/array.h"

class QPainter;
class QRect;
class QPoint;
class CLabelFormData;
namespace VQ {
class CCacheView;
class FBitmap;
class FBitmapRoot;
}  // namespace VQ

// Device pixels, right and bottom exclusive (as Windows rectangles).
struct PaperRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const PaperRect&) const = default;
};

inline constexpr float kEnginePixelsPerMm = 7.086614f;
inline constexpr float kInchesPerMm = 0.03937008f;

class CPaperData {
public:
    struct Position {
        float x = 0;  // mm, the label's top-left minus its bleed
        float y = 0;
    };
    // What a layout computed, for callers and tests.
    struct Layout {
        bool valid = false;
        float scale = 0;  // display pixels per engine pixel
        PaperRect paper;
    };

    CPaperData();
    CPaperData(const CPaperData&) = delete;
    CPaperData& operator=(const CPaperData&) = delete;
    virtual ~CPaperData();

    // The paper centred in the target with a 10-pixel allowance, filled
    // white; every picture (unless noPictures) and the marks: red crosses
    // over positions that do not print (selection mode 0), the green frame
    // of the start position (mode 1).
    bool Draw(QPainter& painter, const QRect& target, bool noPictures);
    // The paper at the target's top-left without allowance; the whole
    // target white; a red cross over every position that does not print.
    bool DrawAt(QPainter& painter, const QRect& target, bool noPictures);
    // The pictures within the budget per label, no fill; answers false.
    bool DrawPart(QPainter& painter, const QRect& target, int budgetMs);
    // The sheet rendered into an RGB layer (the target rectangle's size is
    // the layout's room; its left and top are not added).
    bool DrawToBitmap(VQ::FBitmap* target, const QRect& targetRect);
    // A click at (x, y): mode 1 makes the hit the start position (the
    // positions before it stop printing), mode 0 toggles the hit's flag.
    // label gets the hit's rectangle, previous the former start position's
    // (mode 1) or an empty one. False when no label was hit.
    bool HitTest(int x, int y, PaperRect* label, PaperRect* previous);
    void SetClipToLabel(std::uint8_t on);
    void SetHideFrame(std::uint8_t on);

    // Builds one view per label position of the sheet (see paper_data.cpp).
    // A label whose picture cannot be made (memory) shows nothing at its
    // position; the user is told once per build and `MissingPictures` counts
    // them.
    bool BuildLabelImages(CLabelFormData* sheet, bool makeCopies, bool applyPlacement, bool serials, int pageIndex,
                          bool honourFlags, bool allPrint);
    // Flattened pictures of the labels as placed, for the sheet thumbnail.
    bool SetLabelForm(CLabelFormData* sheet);
    // Views showing the labels' own trees let go of a tree before it is
    // replaced and take the new one after: position index, or every
    // position for -1. An attached view paints a one-pixel border.
    void DetachViews(int index);
    void AttachViews(int index, VQ::FBitmap* tree);

    // The layout of a target of that size: centred with the 10-pixel
    // allowance, or at (cornerX, cornerY) without it. Sets every view's zoom
    // and every label rectangle.
    Layout LayOut(int width, int height, bool allowance, bool atCorner = false, int cornerX = 0, int cornerY = 0);

    int Count() const { return static_cast<int>(positions_.size()); }
    Position PositionAt(int i) const { return positions_[i]; }
    std::uint8_t PrintFlag(int i) const { return flags_[i]; }
    void SetPrintFlag(int i, std::uint8_t flag) { flags_[i] = flag; }
    const PaperRect& Rect(int i) const { return rects_[i]; }
    VQ::CCacheView* View(int i) const { return views_[i]; }
    int PictureCount() const { return pictures_.Count(); }
    int MissingPictures() const { return missingPictures_; }
    // Labels (numbers less one) left out because their data is damaged.
    const std::vector<int>& DamagedLabels() const { return damagedLabels_; }
    VQ::FBitmapRoot* Picture(int i) const { return pictures_[i]; }
    std::uint8_t ClipToLabel() const { return clipToLabel_; }
    std::uint8_t HideFrame() const { return hideFrame_; }

    float paperWidth = 1600.0f;
    float paperHeight = 1280.0f;
    float resolutionX = 72.0f;
    float resolutionY = 72.0f;
    std::int32_t selectionMode = 0;
    std::int32_t startPosition = 0;

private:
    // Every label's picture at its place, each view marked to repaint whole
    // first; with noPictures only marked.
    void DrawLabelViews(QPainter& painter, bool noPictures);
    void Clear();
    void AddPosition(VQ::FBitmap* tree, float x, float y, std::uint8_t flag);
    // Null when none could be made: counted as missing (memory) or noted
    // as the label's damage.
    VQ::FBitmapRoot* PrintCopy(VQ::FBitmapRoot* tree, int turn, bool blank, int label);
    VQ::FBitmapRoot* MakePrintCopy(VQ::FBitmapRoot* tree, int turn, bool blank);
    // Damaged labels with what the user can do about them (sheet).
    void TellMissingPictures(const CLabelFormData& sheet) const;

    std::vector<VQ::CCacheView*> views_;
    std::vector<Position> positions_;
    std::vector<std::uint8_t> flags_;
    std::vector<PaperRect> rects_;
    VQ::Array<VQ::FBitmapRoot*> pictures_{0, 16};
    std::int32_t missingPictures_ = 0;
    std::vector<int> damagedLabels_;
    std::uint8_t clipToLabel_ = 0;
    std::uint8_t hideFrame_ = 0;
};

// Every "-number" field of the label tree's text layer shows its own start
// number plus offset in its own format (prefix, padded number, suffix);
// fields whose settings do not read are left alone. Answers how many
// fields changed.
int WriteSerialNumbers(VQ::FBitmap* tree, std::int64_t offset);

// The whole-sheet display of the label view: every position showing its
// label's own tree, all printing, clipped as the sheet's label-image switch
// says. Null without a sheet.
CPaperData* MakeWholeSheetPicture(CLabelFormData* sheet);

// A deep copy of a label tree, or null.
VQ::FBitmapRoot* CopyLabelTree(VQ::FBitmap* tree);
