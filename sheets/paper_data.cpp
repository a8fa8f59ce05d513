/*
 * Lays out a sheet's labels on a scaled picture of the paper and paints them. BuildLabelImages or
 * SetLabelForm first fill four parallel lists, each with one entry per label position: a cache
 * view, the paper position, a print flag and a screen rectangle. They also fill the picture trees
 * this object owns, which those views may show. Each draw method calls LayOut, which fixes the
 * scale and rectangles for the target size before painting. HitTest reads the rectangles of the
 * last layout, so a draw must come first. The frame and clip settings are kept on the object and
 * applied to every print copy made afterwards.
 */
#include "sheets/paper_data.h"

#include <QPainter>
#include <QPen>
#include <QRect>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <memory>

#include "document/document_texts.h"
#include "document/label_sheet_file.h"
#include "document/label_sheet_model.h"
#include "document/label_vector_model.h"
#include "engine/core/err.h"
#include "engine/core/transfer_params.h"
#include "engine/core/vq_global.h"
#include "engine/layers/geometry/document_operations.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/vector/char_style.h"
#include "engine/vector/fstroke_attr_string.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_unit.h"
#include "document/number_field_format.h"
#include "sheets/placed_sheet.h"
#include "sheets/print_texts.h"
#include "ui/ccache_view.h"
#include "ui/wdc.h"

namespace {

// The time budget handed to DrawCacheView by the whole-paper draws; DrawPart takes its own.
constexpr int kDrawBudgetMs = 1000;
constexpr std::uint32_t kRed = 0x0000FF;
constexpr std::uint32_t kGreen = 0x00FF00;

VQ::ChannelValues PaperWhite() {
    VQ::ChannelValues v;
    v.Fill(3, 0xFFFF);
    return v;
}


// Leaves no selected text in a copy that will be printed. DeactivateAll's returned object is
// deleted here, and a tree without child 3 or vector content is left untouched.
void ClearTextSelection(VQ::FBitmap* tree) {
    if (VQ::FStroke::Basis* texts = VectorContent(tree->GetChild(3))) delete texts->DeactivateAll(false);
}

// A missing layer is skipped silently.
void SetVisibility(VQ::FBitmap* tree, int index, bool on) {
    if (VQ::FBitmap* layer = tree->GetChild(index)) layer->SetVisible(on);
}

// Quarter turns of a turn code: 1 a quarter turn, 3 three. False when the
// turn failed part-way; the tree is then as it was.
bool TurnTree(VQ::FBitmap* tree, int turn) {
    // Any other turn code needs no turning and counts as success.
    if (turn != 1 && turn != 3) return true;
    return VQ::CompleteDocumentOperation([&] { return VQ::RotateDocument(tree, turn, true, true, true, nullptr); });
}

// Truncates toward zero rather than rounding: 12.9 gives 12, and -0.5 gives 0.
int Trunc(float v) { return static_cast<int>(v); }

// Rejects NaN, infinities, zero and negative values.
bool PositiveFinite(float v) { return std::isfinite(v) && v > 0.0f; }

// shorten pulls the right and bottom ends of both strokes in by that many pixels; DrawPart passes
// 1 and the other draws pass 0.
void Cross(QPainter& painter, const PaperRect& r, int shorten) {
    painter.setPen(QPen(VQ::ToQColor(kRed), 3, Qt::SolidLine));
    painter.drawLine(r.left, r.top, r.right - shorten, r.bottom - shorten);
    painter.drawLine(r.right - shorten, r.top, r.left, r.bottom - shorten);
}

// Placement normalised for output: the paper as printed and a turn code for
// the labels (a mirrored sheet stays mirrored).
int NormalisePlacement(LFBaseData& copy, bool keepMirrorTurn) {
    // Placements 1 and 3 are reset to 0 on the copy and returned as turns. Placement 2 stays on
    // the copy and is returned only when keepMirrorTurn is set. Anything else means no turn.
    switch (copy.placement) {
        case 1: copy.placement = 0; return 1;
        case 2: return keepMirrorTurn ? 2 : 0;
        case 3: copy.placement = 0; return 3;
        default: return 0;
    }
}

}  // namespace

// The caller owns the returned root. A copy that is not an FBitmapRoot is deleted by the
// unique_ptr, and null is returned.
VQ::FBitmapRoot* CopyLabelTree(VQ::FBitmap* tree) {
    if (!tree) return nullptr;
    std::unique_ptr<VQ::FBitmap> copy(tree->DeepCopy({}, nullptr));
    auto* root = dynamic_cast<VQ::FBitmapRoot*>(copy.get());
    if (root) copy.release();
    return root;
}

// Rewrites every "-number" text in child 3 with its own format of offset plus its start. For
// example, start 1 and offset 5 write the formatted value 6. Returns how many strings changed.
int WriteSerialNumbers(VQ::FBitmap* tree, std::int64_t offset) {
    VQ::FStroke::Basis* texts = tree ? VectorContent(tree->GetChild(3)) : nullptr;
    if (!texts) return 0;
    VQ::FStroke::BaseList units{0, 16};
    texts->FindUnits(units, "-number");
    int changed = 0;
    for (VQ::FStroke::Base* b : units) {
        auto* unit = static_cast<VQ::FStroke::Unit*>(b);
        for (int slot = 0; slot < VQ::FStroke::kUnitAttributeSlots; ++slot) {
            auto* text = dynamic_cast<VQ::FStroke::AttrString*>(unit->GetAttribute(slot));
            if (!text) continue;
            VQ::String current;
            text->GetText(current);
            NumberFieldSettings settings;
            // Skips empty texts and texts whose settings blob does not load. A negative blob count
            // is read as size 0.
            if (current.Text()[0] == '\0' ||
                !settings.LoadBlob(reinterpret_cast<const std::uint8_t*>(text->dataBlock.Data()),
                                   static_cast<std::size_t>(std::max(text->dataBlock.Count(), 0))))
                continue;
            const std::string value = settings.Format(offset + settings.start);
            CharStyle style;
            style.setMask = 0;  // the characters change, their attributes stay
            VQ::FStroke::ListFromStyle(*text, style, value.c_str(), true, nullptr);
            text->UpdateSize();
            unit->MarkDirty();
            ++changed;
        }
    }
    // One invalidation covers all rewritten texts; nothing is invalidated when none changed.
    if (changed > 0) texts->Invalidate(true);
    return changed;
}

CPaperData::CPaperData() = default;

CPaperData::~CPaperData() { Clear(); }

// Views are deleted before the pictures they may be attached to. The clip and frame settings
// survive a Clear.
void CPaperData::Clear() {
    for (VQ::CCacheView* view : views_) delete view;
    views_.clear();
    positions_.clear();
    flags_.clear();
    rects_.clear();
    for (VQ::FBitmapRoot* picture : pictures_) delete picture;
    pictures_.RemoveAll();
    missingPictures_ = 0;
    damagedLabels_.clear();
}

// The four lists grow together, so index i names the same label in each. The rectangle stays empty
// until the next LayOut, and views_ takes ownership of the view.
void CPaperData::AddPosition(VQ::FBitmap* tree, float x, float y, std::uint8_t flag) {
    auto view = std::make_unique<VQ::CCacheView>();
    view->SetShowSelection(false);
    if (tree) view->Attach(tree, true);
    view->SetShowSelection(false);
    // Labels sit side by side on the paper: a view must not paint round its picture.
    if (VQ::CacheView* v = view->View()) {
        v->marginLeft = v->marginRight = v->marginTop = v->marginBottom = 0;
        v->borderTop = v->borderLeft = v->borderRight = v->borderBottom = false;
    }
    views_.push_back(view.release());
    positions_.push_back({x, y});
    flags_.push_back(flag);
    rects_.push_back({});
}

// Fits the whole paper into the target: the smaller of the two width and height ratios wins. The
// allowance takes 10 pixels off each side's length first, so an 810 by 610 target fits into 800 by
// 600. An unusable paper size or scale returns an invalid layout and leaves the rectangles as they
// were.
CPaperData::Layout CPaperData::LayOut(int width, int height, bool allowance, bool atCorner, int cornerX,
                                      int cornerY) {
    Layout layout;
    if (!PositiveFinite(paperWidth) || !PositiveFinite(paperHeight)) return layout;
    const float w = static_cast<float>(width - (allowance ? 10 : 0));
    const float h = static_cast<float>(height - (allowance ? 10 : 0));
    const float s = std::min(w / (paperWidth * kEnginePixelsPerMm), h / (paperHeight * kEnginePixelsPerMm));
    if (!PositiveFinite(s)) return layout;
    layout.valid = true;
    layout.scale = s;
    // The public resolutions change on every valid layout.
    resolutionX = resolutionY = s * 180.0f;
    const int paperW = Trunc(paperWidth * resolutionX * kInchesPerMm);
    const int paperH = Trunc(paperHeight * resolutionY * kInchesPerMm);
    // Centred unless a corner is given: for example, a target 810 wide and paper 700 wide gives
    // left 55.
    const int left = atCorner ? cornerX : (width - paperW) / 2;
    const int top = atCorner ? cornerY : (height - paperH) / 2;
    layout.paper = {left, top, left + paperW, top + paperH};
    for (int i = 0; i < Count(); ++i) {
        VQ::CCacheView* view = views_[i];
        view->SetZoom(s, -1, -1);
        const int x = Trunc(positions_[i].x * resolutionX * kInchesPerMm + left);
        const int y = Trunc(positions_[i].y * resolutionY * kInchesPerMm + top);
        const VQ::FBitmap* tree = view->Root();
        const float W = tree ? static_cast<float>(tree->width) : 0.0f;
        const float H = tree ? static_cast<float>(tree->height) : 0.0f;
        // The extra pixel makes the right edge one past the scaled width: a 100-wide tree at scale
        // 0.5 placed at x 10 gives right 61.
        rects_[i] = {x, y, Trunc(W * s + x + 1), Trunc(H * s + y + 1)};
    }
    return layout;
}

// Returns true even when the paper cannot be laid out. In selection mode 0 each unprinted label is
// crossed out; in mode 1 the start position is outlined in green.
bool CPaperData::Draw(QPainter& painter, const QRect& target, bool noPictures) {
    const Layout layout = LayOut(target.width(), target.height(), true);
    if (!layout.valid) return true;
    const PaperRect& p = layout.paper;
    painter.fillRect(QRect(p.left, p.top, p.right - p.left, p.bottom - p.top), Qt::white);
    DrawLabelViews(painter, noPictures);
    if (selectionMode == 0)
        for (int i = 0; i < Count(); ++i)
            if (flags_[i] == 0) Cross(painter, rects_[i], 0);
    if (selectionMode == 1 && startPosition >= 0 && startPosition < Count()) {
        const PaperRect& r = rects_[startPosition];
        painter.setPen(QPen(VQ::ToQColor(kGreen), 3, Qt::SolidLine));
        const QPoint corners[5] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom},
                                   {r.left, r.top}};
        painter.drawPolyline(corners, 5);
    }
    return true;
}

// Every view is marked for a full repaint even when noPictures skips its drawing, so a later draw
// paints it whole.
void CPaperData::DrawLabelViews(QPainter& painter, bool noPictures) {
    for (int i = 0; i < Count(); ++i) {
        VQ::CacheView* view = views_[i]->View();
        if (!view) continue;
        view->MarkRepaintAll(true);
        if (noPictures) continue;
        VQ::WDC dc(painter);
        dc.DrawCacheView({rects_[i].left, rects_[i].top}, *view, kDrawBudgetMs, nullptr);
    }
}

// Places the paper at the target's top-left corner without the allowance. Unprinted labels are
// crossed whatever the selection mode.
bool CPaperData::DrawAt(QPainter& painter, const QRect& target, bool noPictures) {
    painter.fillRect(target, Qt::white);
    const Layout layout = LayOut(target.width(), target.height(), false, true, target.left(), target.top());
    if (!layout.valid) return true;
    DrawLabelViews(painter, noPictures);
    for (int i = 0; i < Count(); ++i)
        if (flags_[i] == 0) Cross(painter, rects_[i], 0);
    return true;
}

// Does not mark views for a full repaint, and always returns false, even after drawing.
bool CPaperData::DrawPart(QPainter& painter, const QRect& target, int budgetMs) {
    if (!LayOut(target.width(), target.height(), true).valid) return false;
    for (int i = 0; i < Count(); ++i) {
        if (VQ::CacheView* view = views_[i]->View()) {
            VQ::WDC dc(painter);
            dc.DrawCacheView({rects_[i].left, rects_[i].top}, *view, budgetMs, nullptr);
        }
        if (flags_[i] == 0) Cross(painter, rects_[i], 1);
    }
    return false;
}

// Each label is flattened to one RGB layer, scaled to its laid-out size and copied into the target
// at its rectangle. Labels empty at that scale are skipped. Only a null target gives false.
bool CPaperData::DrawToBitmap(VQ::FBitmap* target, const QRect& targetRect) {
    if (!target) return false;
    target->Fill(PaperWhite(), true);
    const Layout layout = LayOut(targetRect.width(), targetRect.height(), true);
    if (!layout.valid) return true;
    for (int i = 0; i < Count(); ++i) {
        VQ::FBitmap* tree = views_[i]->Root();
        if (!tree || tree->width < 1 || tree->height < 1) continue;
        const int w = Trunc(tree->width * layout.scale), h = Trunc(tree->height * layout.scale);
        if (w < 1 || h < 1) continue;
        // A flattened picture (one opaque layer) is scaled as it is.
        VQ::FBitmap* only = tree->GetChildCount() == 1 ? tree->GetChild(0) : nullptr;
        // The single child must be visible, unmasked, RGB, the tree's full size and at offset 0 to
        // be scaled as it is.
        const bool flatAlready = only && only->visible && !only->mask && only->width == tree->width &&
                                 only->height == tree->height && only->offset.x == 0 && only->offset.y == 0 &&
                                 dynamic_cast<VQ::FBitmapRGB*>(only);
        std::unique_ptr<VQ::FBitmap> flat;
        if (!flatAlready) {
            flat.reset(VQ::NewRGBLayer(tree->width, tree->height, true, false, 8));
            if (!flat) continue;
            flat->ComposeFrom(VQ::TransferParams(VQ::TransferParams::kBlendNormal, -1), tree, true);
        }
        VQ::FBitmap* source = flatAlready ? only : flat.get();
        std::unique_ptr<VQ::FBitmap> scaled(source->Resize(w, h, !flatAlready, 0, nullptr, 0.0f, 0.0f));
        if (!scaled) continue;
        VQ::CopyIntoCanvas(scaled.get(), target, {rects_[i].left, rects_[i].top});
    }
    return true;
}

// Takes the first rectangle containing the point, from the last layout. In mode 1 the hit becomes
// the start position, and every earlier label is flagged unprinted: a hit on 3 gives flags 0, 0,
// 0, 1, 1 and so on. In mode 1, previous gets the old start rectangle even on a miss. In any other
// mode the hit label's flag toggles.
bool CPaperData::HitTest(int x, int y, PaperRect* label, PaperRect* previous) {
    int hit = -1;
    for (int i = 0; i < Count() && hit < 0; ++i)
        if (rects_[i].Contains(x, y)) hit = i;
    if (selectionMode == 1) {
        if (previous)
            *previous = startPosition >= 0 && startPosition < Count() ? rects_[startPosition] : PaperRect{};
        if (hit < 0) return false;
        for (int i = 0; i < Count(); ++i) flags_[i] = i < hit ? 0 : 1;
        startPosition = hit;
    } else {
        if (hit < 0) return false;
        flags_[hit] = flags_[hit] ? 0 : 1;
        if (previous) *previous = {};
    }
    if (label) *label = rects_[hit];
    return true;
}

// Applies to pictures already built and is remembered for later copies. Only pictures with more
// than four children change.
void CPaperData::SetClipToLabel(std::uint8_t on) {
    clipToLabel_ = on;
    for (VQ::FBitmapRoot* picture : pictures_)
        if (picture->GetChildCount() > 4) picture->GetChild(4)->SetVisible(on != 0);
}

// A nonzero value hides child 1 on existing pictures and on later copies.
void CPaperData::SetHideFrame(std::uint8_t on) {
    hideFrame_ = on;
    for (VQ::FBitmapRoot* picture : pictures_)
        if (picture->GetChildCount() > 4) picture->GetChild(1)->SetVisible(on == 0);
}

// A damage error records the label once and gives null without counting it as missing. Any other
// Err, or a copy that could not be made, adds one missing picture. Exceptions that are not Err
// propagate.
VQ::FBitmapRoot* CPaperData::PrintCopy(VQ::FBitmapRoot* tree, int turn, bool blank, int label) {
    try {
        if (VQ::FBitmapRoot* copy = MakePrintCopy(tree, turn, blank)) return copy;
    } catch (VQ::Err e) {
        // No picture rather than half a one; the cause is told.
        if (IsDamageError(e)) {
            // Keeps damagedLabels_ sorted without duplicates: adding 3 to {1, 4} gives {1, 3, 4},
            // and adding 4 again changes nothing.
            const auto at = std::lower_bound(damagedLabels_.begin(), damagedLabels_.end(), label);
            if (at == damagedLabels_.end() || *at != label) damagedLabels_.insert(at, label);
            return nullptr;
        }
    }
    ++missingPictures_;
    return nullptr;
}

// The caller owns the result. Layers 0 to 4 are set from the frame and clip settings.
VQ::FBitmapRoot* CPaperData::MakePrintCopy(VQ::FBitmapRoot* tree, int turn, bool blank) {
    std::unique_ptr<VQ::FBitmapRoot> copy(CopyLabelTree(tree));
    if (!copy) return nullptr;
    ClearTextSelection(copy.get());
    // A picture that cannot be turned is no picture of the label.
    if (!TurnTree(copy.get(), turn)) return nullptr;
    SetVisibility(copy.get(), 0, true);
    SetVisibility(copy.get(), 1, hideFrame_ == 0);
    SetVisibility(copy.get(), 2, true);
    SetVisibility(copy.get(), 3, true);
    SetVisibility(copy.get(), 4, clipToLabel_ != 0);
    // A blank copy keeps only a white layer in place of child 0, with layers 1 to 4 hidden. If the
    // white layer cannot be made, child 0 is simply gone.
    if (blank && copy->GetChildCount() > 0) {
        VQ::FBitmap* old = copy->GetChild(0);
        copy->RemoveChild(0, true);
        delete old;
        VQ::FBitmap* white = VQ::NewRGBLayer(copy->width, copy->height, false, false, 8);
        if (white) {
            white->Fill(PaperWhite(), true);
            copy->InsertChild(0, white, true);
        }
        for (int i = 1; i <= 4; ++i) SetVisibility(copy.get(), i, false);
    }
    return copy.release();
}

// makeCopies gives each view its own print copy; without it, views show the sheet's label trees
// directly. The turn is taken from the cloned placement only when both makeCopies and
// applyPlacement are set.
bool CPaperData::BuildLabelImages(CLabelFormData* sheet, bool makeCopies, bool applyPlacement, bool serials,
                                  int pageIndex, bool honourFlags, bool allPrint) {
    if (!sheet || !sheet->placedSheet || !sheet->sheet) return false;
    Clear();
    selectionMode = sheet->placedSheet->layout == kLayoutGrid ? 1 : 0;
    startPosition = sheet->printStartPosition;
    std::unique_ptr<LFBaseData> copy(sheet->sheet->Clone());
    const int turn = makeCopies && applyPlacement ? NormalisePlacement(*copy, true) : 0;
    SheetChoiceState state;
    const LFBaseData* laid = SetCurrentSheet(state, *copy);
    copy.reset();
    if (!laid) return false;
    paperWidth = laid->paperWidth;
    paperHeight = laid->paperHeight;
    auto labelTree = [&](int i) -> VQ::FBitmapRoot* {
        CLabelBitmap* label = sheet->GetLabel(i);
        return label ? label->tree : nullptr;
    };
    // Positions past the end of printPositions count as printed.
    auto printed = [&](int i) { return i >= sheet->printPositions.Count() || sheet->printPositions[i] != 0; };

    if (laid->layout == kLayoutFree) {
        for (int i = 0; i < laid->labelCount; ++i) {
            const LabelRect* area = laid->Area(i);
            if (!area) return false;
            VQ::FBitmap* shown = labelTree(i);
            if (makeCopies && shown) {
                VQ::FBitmapRoot* picture = PrintCopy(labelTree(i), turn, honourFlags && !printed(i), i);
                if (picture) pictures_.Add(picture);
                shown = picture;
            }
            // Flags are all 1 when honourFlags or allPrint is set; otherwise they follow
            // printPositions.
            AddPosition(shown, area->x - area->bleed, area->y - area->bleed,
                        honourFlags || allPrint ? 1 : (printed(i) ? 1 : 0));
        }
        TellMissingPictures(*sheet);
        return true;
    }
    if (laid->layout != kLayoutGrid) return false;
    const auto* grid = static_cast<const LFChainData*>(laid);
    const int m = grid->columns, n = grid->rows;
    const LabelRect& area = grid->rect;
    // Serial offset for a cell is cell - q. For example, a 3 by 4 grid starting at 2 gives cell 2
    // offset 0 on page 0, and cell 0 offset 10 on page 1.
    const std::int64_t q = std::int64_t{startPosition} - std::int64_t{m} * n * pageIndex;
    bool lastBlank = false;
    // The picture cells share until the next is made; null after one that
    // could not be made, so that no cell shows another cell's picture.
    VQ::FBitmapRoot* current = nullptr;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < m; ++c) {
            const int cell = m * r + c;
            VQ::FBitmap* shown = labelTree(0);
            if (makeCopies && shown) {
                // Only cells before the start position on the first page are blanked.
                const bool blank = honourFlags && pageIndex == 0 && cell < startPosition;
                // A blanked cell and a printed one never share a picture.
                if (pictures_.Count() == 0 || serials || blank != lastBlank) {
                    current = PrintCopy(labelTree(0), turn, blank, 0);
                    if (current) {
                        if (serials && !blank) WriteSerialNumbers(current, cell - q);
                        pictures_.Add(current);
                    }
                    lastBlank = blank;
                }
                shown = current;
            }
            // Cells are flagged printed on later pages, from the start position on, or when
            // honourFlags or allPrint is set.
            const bool flag = honourFlags || allPrint || pageIndex != 0 || cell >= startPosition;
            AddPosition(shown, (grid->columnGap + area.width) * c + grid->left - area.bleed,
                        (grid->rowGap + area.height) * r + grid->top - area.bleed, flag ? 1 : 0);
        }
    TellMissingPictures(*sheet);
    return true;
}

// Shows one box naming damaged labels with their remedy, then a line for left-out pictures.
// Nothing is shown when neither happened, and the damaged line is cut at 511 characters.
void CPaperData::TellMissingPictures(const CLabelFormData& sheet) const {
    std::string text;
    if (!damagedLabels_.empty()) {
        char damaged[512];
        std::snprintf(damaged, sizeof damaged, VQ::Texts::SheetPicturesDamaged, LabelNumbers(damagedLabels_).c_str());
        text = std::string(damaged) + "\n" + DamagedLabelRemedyFor(sheet, damagedLabels_);
    }
    if (missingPictures_ > 0) text += (text.empty() ? "" : "\n") + std::string(VQ::Texts::SheetPicturesLeftOut);
    if (!text.empty()) VQ::VQGlobal::InfoBox(text.c_str());
}

// Flattens each label onto white paper under a new root, with its background layer shown for the
// composition. Every position is flagged printed and shows paths. A grid sheet flattens label 0
// once, and all cells share it.
bool CPaperData::SetLabelForm(CLabelFormData* sheet) {
    if (!sheet || !sheet->placedSheet || !sheet->sheet) return false;
    Clear();
    selectionMode = sheet->placedSheet->layout == kLayoutGrid ? 1 : 0;
    startPosition = sheet->printStartPosition;
    std::unique_ptr<LFBaseData> copy(sheet->sheet->Clone());
    SheetChoiceState state;
    const LFBaseData* laid = SetCurrentSheet(state, *copy);
    if (!laid) return false;
    paperWidth = laid->paperWidth;
    paperHeight = laid->paperHeight;
    auto flatten = [&](int i) -> VQ::FBitmapRoot* {
        CLabelBitmap* label = sheet->GetLabel(i);
        VQ::FBitmap* tree = label ? label->tree : nullptr;
        if (!tree || tree->width < 1 || tree->height < 1) return nullptr;
        std::unique_ptr<VQ::FBitmapRoot> root(VQ::NewRootLayer(tree->width, tree->height));
        VQ::FBitmap* flat = VQ::NewRGBLayer(tree->width, tree->height, false, false, 8);
        if (!root || !flat) {
            delete flat;
            return nullptr;
        }
        flat->Fill(PaperWhite(), true);
        root->AddChild(flat, true);
        VQ::FBitmap* background = tree->GetChild(0);
        // The background's visibility is put back after composing, on success and on a damage
        // error alike. Other errors are rethrown after that.
        const bool wasVisible = background && background->visible;
        if (background) background->SetVisible(true);
        try {
            flat->ComposeFrom(VQ::TransferParams(VQ::TransferParams::kBlendNormal, -1), tree, false);
        } catch (VQ::Err e) {
            // A damaged label stays blank paper in the picture: the sheet
            // file's own write of that label names it.
            if (background) background->SetVisible(wasVisible);
            if (!IsDamageError(e)) throw;
            return nullptr;
        }
        if (background) background->SetVisible(wasVisible);
        return root.release();
    };
    auto add = [&](VQ::FBitmapRoot* picture, float x, float y) {
        if (picture) pictures_.Add(picture);
        AddPosition(picture, x, y, 1);
        VQ::CCacheView* holder = views_.back();
        holder->SetShowPaths(true);
        holder->SetShowSelection(false);
        if (VQ::CacheView* view = holder->View())
            view->marginLeft = view->marginRight = view->marginTop = view->marginBottom = 0;
    };
    if (laid->layout == kLayoutFree) {
        for (int i = 0; i < laid->labelCount; ++i) {
            const LabelRect* area = laid->Area(i);
            if (!area) return false;
            add(flatten(i), area->x - area->bleed, area->y - area->bleed);
        }
        return true;
    }
    if (laid->layout != kLayoutGrid) return false;
    const auto* grid = static_cast<const LFChainData*>(laid);
    VQ::FBitmapRoot* picture = flatten(0);
    if (picture) pictures_.Add(picture);
    for (int r = 0; r < grid->rows; ++r)
        for (int c = 0; c < grid->columns; ++c) {
            AddPosition(picture, (grid->columnGap + grid->rect.width) * c + grid->left - grid->rect.bleed,
                        (grid->rowGap + grid->rect.height) * r + grid->top - grid->rect.bleed, 1);
            views_.back()->SetShowPaths(true);
        }
    return true;
}

// A negative index detaches every view.
void CPaperData::DetachViews(int index) {
    for (int i = 0; i < Count(); ++i)
        if (index < 0 || i == index) views_[i]->Detach(false);
}

// A negative index attaches tree to every view. These views get margins of 1, where AddPosition
// gives 0.
void CPaperData::AttachViews(int index, VQ::FBitmap* tree) {
    for (int i = 0; i < Count(); ++i) {
        if (index >= 0 && i != index) continue;
        views_[i]->Attach(tree, false);
        views_[i]->SetShowSelection(false);
        if (VQ::CacheView* view = views_[i]->View())
            view->marginLeft = view->marginRight = view->marginTop = view->marginBottom = 1;
    }
}

// The views show the sheet's own label trees with every position flagged printed. The caller owns
// the result, and null is returned when the sheet cannot be laid out.
CPaperData* MakeWholeSheetPicture(CLabelFormData* sheet) {
    if (!sheet) return nullptr;
    auto picture = std::make_unique<CPaperData>();
    // No pictures exist yet, so this only stores the clip setting.
    picture->SetClipToLabel(sheet->clipLayerVisible);
    if (!picture->BuildLabelImages(sheet, false, false, false, 0, false, true)) return nullptr;
    return picture.release();
}
