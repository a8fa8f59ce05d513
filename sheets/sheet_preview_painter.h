#pragma once
// The miniature of a label sheet in the sheet dialogs: the paper fitted into
// a preview box, every label area in its shape, CD holes, bleed outlines (in
// the editor), the selected label highlighted with drag handles, and a cache
// of pre-rendered outline shapes. Painting goes through a QPainter (usually
// on a QImage) and keeps GDI's pixel rules: a rectangle (l, t, r, b) covers
// l..r-1 and t..b-1, its outline included.
#include <cstdint>
#include <functional>
#include <vector>

#include <QImage>

#include "document/sheet_records.h"

class QPainter;

struct PreviewRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Draws a label's outline shape (its shapeIndex, turned and mirrored by its
// shapeCode2) as an opaque image at (x, y), w x h pixels: black outline on
// white, or with fill the shape filled with the grey of the low 16 bits of
// fillColour and outlined in black.
using LabelOutlineDrawer =
    std::function<void(QPainter& painter, const LabelRect& label, int x, int y, int w, int h, bool fill,
                        std::uint32_t fillColour)>;
// Installs the drawer (null: the default, the label outline shapes of the
// document's shell; a plain frame when there are none).
void SetLabelOutlineDrawer(LabelOutlineDrawer drawer);
void DrawLabelOutline(QPainter& painter, const LabelRect& label, int x, int y, int w, int h, bool fill,
                      std::uint32_t fillColour);

class BaseOfPaperSelectDlg {
public:
    enum Mode { kModeNone = 0, kModeEditor = 1, kModeSelect = 2 };

    struct ShapeBitmapEntry {
        std::int32_t shapeIndex = 0;
        std::int32_t shapeCode2 = 0;
        int width = 0;
        int height = 0;
        QImage bitmap;  // 3 x width: plain, highlighted, highlighted with focus
    };

    BaseOfPaperSelectDlg();
    BaseOfPaperSelectDlg(const BaseOfPaperSelectDlg&) = delete;
    BaseOfPaperSelectDlg& operator=(const BaseOfPaperSelectDlg&) = delete;
    virtual ~BaseOfPaperSelectDlg() = default;

    // Paper size and offset in the box for the sheet's paper; a sheet without
    // a positive, finite paper gets a paper of 0 x 0 and paints no labels.
    void LayoutPaper();
    void PaintBackground(QPainter& painter) const;
    void ClipToPreview(QPainter& painter) const;
    void PaintPaper(QPainter& painter);
    void PaintFreeLabels(QPainter& painter);
    void PaintGridLabels(QPainter& painter);
    // Background, then the labels of the sheet's layout.
    void PaintPreview(QPainter& painter);
    // Renders the sheet's outline-shape labels (shape exactly 6) into the cache.
    void PrepareShapeBitmaps();
    // The selection rectangle of the selected label (free) or the whole grid.
    void LayoutPreview();

    // Owner's settings.
    const LFBaseData* sheet = nullptr;
    PreviewRect box;
    int selected = -1;
    int mode = kModeNone;
    int focus = 0;

    // Results.
    int paperWidth = 0;
    int paperHeight = 0;
    int offsetX = 0;
    int offsetY = 0;
    int bleed = 0;
    PreviewRect selection;
    int highlight = 0;
    float scale = 0;
    LabelRect current;
    std::vector<ShapeBitmapEntry> shapeCache;

private:
    float PaperScale() const;
    void PaintFreeLabel(QPainter& painter, const LabelRect& label);
    void PaintGridLabel(QPainter& painter, const LabelRect& label, float x, float y);
    void PaintLabelAt(QPainter& painter, const LabelRect& label, float xMm, float yMm);
    void PaintLabelShape(QPainter& painter, float x, float y, float width, float height);
    void PaintBleedOutline(QPainter& painter, int form, int l, int t, int r, int b);
    void PaintOutlineShape(QPainter& painter, int left, int top, int w, int h);
    void PaintCdHole(QPainter& painter, int left, int top, int w, int h);
    void PaintSelectionHandles(QPainter& painter, int l, int t, int r, int b) const;
    bool Highlighted() const { return highlight != 0 && mode != kModeNone; }
    const ShapeBitmapEntry* FindShape(const LabelRect& label, int w, int h) const;
};
