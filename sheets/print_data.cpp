/*
 * Turns a label sheet into a printer job and prints it page by page. BeginPrinting fixes the
 * inside-only and no-frame switches, which the Print.INI rule or the courier category can force
 * on. Build then places a copy of the sheet and makes one PrintItem per free area or grid cell,
 * its rectangle in device pixels. For each page, RunPrintPages calls PrintPage, where every item
 * makes a printer-resolution picture of its design (copied, turned, trimmed and scaled), draws it
 * and frees it again, while the job counts drawn, left-out and damaged labels.
 */
#include "sheets/print_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "document/label_sheet_file.h"
#include "document/label_sheet_model.h"
#include "document/label_vector_model.h"
#include "document/user_folders.h"
#include "engine/core/err.h"
#include "engine/display/dc_base.h"
#include "engine/layers/geometry/document_operations.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/pixels/pix_blk.h"
#include "engine/vector/fstroke_basis.h"
#include "platform/private_profile.h"
#include "sheets/paper_data.h"
#include "sheets/placed_sheet.h"
#include "sheets/print_texts.h"

namespace {

// Null until SetTemplateFolderLookup is called, and while it is null ForcesNoFrame compares the
// category number directly.
TemplateFolderLookup gTemplateFolderLookup = nullptr;

// Device pixels from a float, held inside the int range.
int TruncPixels(float v) {
    // Non-finite values give 0, and the clamp keeps the cast defined for huge values.
    if (!std::isfinite(v)) return 0;
    return static_cast<int>(std::clamp(v, -1.0e9f, 1.0e9f));
}

// The most pixels one prepared label may take: beyond it (a damaged sheet
// record at a high resolution) the label prints nothing rather than
// exhaust memory.
constexpr std::int64_t kMaxPrintPicturePixels = std::int64_t{1} << 28;


// Layers above the label's four (or five with the clip) go; the clip shows
// only with inside only.
void TrimLayers(VQ::FBitmapRoot& copy, bool insideOnly, bool noFrame) {
    // A fifth layer is the clip: it is hidden while the four below it are shown. Then every layer
    // above those kept is removed and deleted from the top down. The clip shows again only for
    // inside-only, and no-frame hides layer 1.
    if (copy.GetChildCount() > 4) {
        copy.GetChild(4)->SetVisible(false);
        for (int i = 0; i < 4; ++i) copy.GetChild(i)->SetVisible(true);
    }
    const int keep = insideOnly ? 5 : 4;
    while (copy.GetChildCount() > keep) {
        const int top = copy.GetChildCount() - 1;
        VQ::FBitmap* layer = copy.GetChild(top);
        copy.RemoveChild(top, true);
        delete layer;
    }
    if (insideOnly && copy.GetChildCount() == 5) copy.GetChild(4)->SetVisible(true);
    if (noFrame && copy.GetChildCount() > 1) copy.GetChild(1)->SetVisible(false);
}

std::string ProfileText(const std::string& file, const char* key) {
    char buffer[256] = {};
    platform::GetPrivateProfileString("InsideOnly", key, "", buffer, sizeof buffer, file.c_str());
    return buffer;
}

bool StartsWith(const VQ::String& text, const std::string& prefix) {
    // An empty prefix never matches, so an unset Usage key cannot force inside-only.
    return !prefix.empty() && std::strncmp(text.Text(), prefix.c_str(), prefix.size()) == 0;
}

}  // namespace

// ---- items ------------------------------------------------------------------------

PrintItem::~PrintItem() { delete picture; }

bool PrintItem::Prepare(bool insideOnly, bool noFrame, std::int32_t serialNumber, std::int32_t pageOffset) {
    // damaged is reset on each call so that only this call's failure is reported; an allocation
    // failure leaves it false.
    damaged = false;
    try {
        return MakePicture(insideOnly, noFrame, serialNumber, pageOffset);
    } catch (VQ::Err e) {
        // Out of memory or a damaged block: no picture rather than half a one.
        damaged = IsDamageError(e);
    } catch (const std::bad_alloc&) {
    }
    delete picture;
    picture = nullptr;
    return false;
}

bool PrintItem::MakePicture(bool insideOnly, bool noFrame, std::int32_t serialNumber, std::int32_t pageOffset) {
    if (!labelTree) return false;
    // The sum is taken in 64 bits and held to -1..INT32_MAX so it cannot wrap; the picture is
    // rebuilt only when none exists or, with a serial, when this key changes.
    const std::int32_t key =
        static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{serialNumber} + pageOffset, -1, 0x7FFFFFFF));
    if (picture && (serialNumber == kNoSerial || key == cachedKey)) return true;
    delete picture;
    picture = nullptr;
    cachedKey = key;
    std::unique_ptr<VQ::FBitmapRoot> copy(CopyLabelTree(labelTree));
    if (!copy) return false;
    if (VQ::FStroke::Basis* texts = VectorContent(copy->GetChild(3))) delete texts->DeactivateAll(false);
    // Continuous forms number every cell as the sheet pictures show it.
    if (serialNumber != kNoSerial) WriteSerialNumbers(copy.get(), key);
    // These are the untouched tree's sides, before any turn; a turned copy has them swapped.
    const int W = labelTree->width, H = labelTree->height;
    // A copy that cannot be turned or scaled whole is not printed half-made.
    if ((turn == 1 || turn == 3) &&
        !VQ::CompleteDocumentOperation([&] { return VQ::RotateDocument(copy.get(), turn, true, true, true, nullptr); }))
        return false;
    TrimLayers(*copy, insideOnly, noFrame);
    if (W < 1 || H < 1) return false;
    const std::int64_t iw = std::int64_t{right} - left, ih = std::int64_t{bottom} - top;
    // The pixel count is computed in 64 bits, so a damaged rectangle cannot overflow before the
    // cap is checked.
    if (iw < 1 || ih < 1 || iw * ih > kMaxPrintPicturePixels) return false;
    const float rw = static_cast<float>(iw), rh = static_cast<float>(ih);
    const bool sideways = turn == 1 || turn == 3;
    // A factor whose product with the side rounds a pixel short is raised by
    // the smallest steps until the scaled copy fills the rectangle at once.
    const auto filling = [](float target, int side) {
        // Starts from the plain ratio and steps up to the next larger float, at most 64 times,
        // until side times factor truncates to at least the target.
        float f = target / static_cast<float>(side);
        for (int i = 0; i < 64 && static_cast<std::int64_t>(static_cast<long double>(side) * f) < target; ++i)
            f = std::nextafter(f, 2.0f * f + 1.0f);
        return f;
    };
    // Turned by 90 degrees, the copy's width is the original height, so x is scaled against H.
    const float fx = filling(rw, sideways ? H : W), fy = filling(rh, sideways ? W : H);
    // The copy goes when this fails, so no undo is made for it.
    if (!VQ::ScaleDocumentCopy(copy.get(), fx, fy)) return false;
    // A factor that rounds a pixel short leaves a white line at the label's
    // edge: a second pass by the exact ratio fills the rectangle.
    if ((copy->width != iw || copy->height != ih) && copy->width > 0 && copy->height > 0 &&
        !VQ::ScaleDocumentCopy(copy.get(), rw / static_cast<float>(copy->width), rh / static_cast<float>(copy->height)))
        return false;
    copy->vectorRenderValue = 256;
    picture = copy.release();
    return true;
}

bool PrintItem::Print(VQ::DCBase& dc, std::int32_t pageWidth, std::int32_t pageHeight, bool insideOnly,
                      bool noFrame, std::int32_t pageOffset, std::int32_t serialLimit) {
    // A position without a design prints nothing and still counts as success. With a serial,
    // numbers below 0 or at serialLimit and above are skipped: a serial of -2 on the first page,
    // where the offset is 0, is a cell before the start position.
    if (!labelTree) return true;
    if (serial != kNoSerial) {
        const std::int64_t number = std::int64_t{serial} + pageOffset;
        if (number < 0 || number >= serialLimit) return true;
    }
    // True when the rectangle is non-empty and overlaps the page; a rectangle wholly off the page
    // is neither drawn nor counted as left out.
    const bool meets = left < pageWidth && right > 0 && top < pageHeight && bottom > 0 && left < right && top < bottom;
    unprinted = false;
    drawn = false;
    if (meets && Prepare(insideOnly, noFrame, serial, pageOffset)) {
        static const VQ::PixBlk16 white(0xFFFF);
        const VQ::DCBackground paper{&white, &white, &white};
        try {
            dc.DrawBitmap({left, top}, picture, paper, false, 0, false, 0, nullptr);
            drawn = true;
        } catch (VQ::Err e) {
            // A block that only drawing reads: the position is told as left out.
            unprinted = true;
            damaged = IsDamageError(e);
        }
    } else if (meets) {
        unprinted = true;
    }
    // At most one printer-resolution copy exists at a time.
    delete picture;
    picture = nullptr;
    return true;
}

// ---- the job ----------------------------------------------------------------------

CPrintData::~CPrintData() {
    for (PrintItem* item : items) delete item;
}

bool CPrintData::Build(CLabelFormData* sheet, const PrintAdjustment& stored) {
    if (!sheet || !sheet->placedSheet || !sheet->sheet) return false;
    const PrintAdjustment adjustment = Sanitized(stored);
    serialLimit = sheet->serialLimit;
    // The sheet is cloned so that the document's record stays unchanged. Placements 1 and 3 become
    // a turn done on each picture and leave placement 0; placement 2 stays so that SetCurrentSheet
    // mirrors the layout.
    std::unique_ptr<LFBaseData> copy(sheet->sheet->Clone());
    int turn = 0;
    if (copy->placement == 1) turn = 1;
    if (copy->placement == 3) turn = 3;
    if (copy->placement != 2) copy->placement = 0;
    // A local state leaves the program-wide sheet choice as it is; laid points into it and is
    // valid only within this call.
    SheetChoiceState state;
    const LFBaseData* laid = SetCurrentSheet(state, *copy);
    if (!laid) return false;

    // These are device pixels per inch times the scale: at 600 dpi and 100 %, sx is 600, and
    // kInchesPerMm turns a 10 mm position into about 236 pixels. The millimetre offset is scaled
    // the same way, and the printer's own offset is taken off.
    const float sx = adjustment.scaleX * 0.01f * static_cast<float>(geometry.resolutionX);
    const float sy = adjustment.scaleY * 0.01f * static_cast<float>(geometry.resolutionY);
    const float ox = sx * adjustment.offsetX * kInchesPerMm - static_cast<float>(geometry.offsetX);
    const float oy = sy * adjustment.offsetY * kInchesPerMm - static_cast<float>(geometry.offsetY);
    auto add = [&](float x0, float y0, float x1, float y1, VQ::FBitmapRoot* tree, std::int32_t serial,
                   std::int32_t label) {
        auto* item = new PrintItem;
        item->label = label;
        item->left = TruncPixels(x0 * sx * kInchesPerMm + ox);
        item->top = TruncPixels(y0 * sy * kInchesPerMm + oy);
        item->right = TruncPixels(x1 * sx * kInchesPerMm + ox);
        item->bottom = TruncPixels(y1 * sy * kInchesPerMm + oy);
        item->labelTree = tree;
        item->serial = serial;
        item->turn = turn;
        items.Add(item);
    };
    auto designOf = [&](int i) -> VQ::FBitmapRoot* {
        CLabelBitmap* label = sheet->GetLabel(i);
        return label && label->tree && !label->IsBlank() ? label->tree : nullptr;
    };

    if (laid->layout == kLayoutFree) {
        for (int i = 0; i < laid->labelCount; ++i) {
            const LabelRect* a = laid->Area(i);
            if (!a) return false;
            // Positions beyond printPositions count as flagged; a position flagged 0 still gets an
            // item, but with no design, so it prints nothing.
            const bool flagged = i >= sheet->printPositions.Count() || sheet->printPositions[i] != 0;
            // Bleed widens the rectangle on all four sides.
            add(a->x - a->bleed, a->y - a->bleed, a->width + a->bleed + a->x, a->height + a->bleed + a->y,
                flagged ? designOf(i) : nullptr, kNoSerial, i);
        }
        return true;
    }
    if (laid->layout != kLayoutGrid) return false;
    const auto* grid = static_cast<const LFChainData*>(laid);
    const LabelRect& a = grid->rect;
    // Every cell prints label 0's design, and its serial is the row-major cell index less
    // printStartPosition. With 3 columns and start 2, cell (1, 0) gets 3 - 2 = 1, while the first
    // two cells get -2 and -1, which Print skips.
    VQ::FBitmapRoot* design = designOf(0);
    for (int r = 0; r < grid->rows; ++r)
        for (int c = 0; c < grid->columns; ++c) {
            const float hx = (grid->columnGap + a.width) * c, vy = (grid->rowGap + a.height) * r;
            add(hx + grid->left - a.bleed, vy + grid->top - a.bleed, a.bleed + grid->left + hx + a.width,
                a.bleed + grid->top + vy + a.height, design,
                design ? grid->columns * r + c - sheet->printStartPosition : kNoSerial, 0);
        }
    return true;
}

bool CPrintData::PrintPage(VQ::DCBase& dc, std::int32_t pageOffset) {
    for (PrintItem* item : items) {
        if (!item->Print(dc, geometry.pageWidth, geometry.pageHeight, insideOnly != 0, noFrame != 0, pageOffset,
                         serialLimit))
            return false;
        // Damaged left-out labels are not added to unprinted; instead each is listed once in
        // damagedLabels, which the binary-search insert keeps sorted.
        if (item->drawn) ++drawn;
        if (item->unprinted && !item->damaged) ++unprinted;
        if (item->unprinted && item->damaged) {
            const auto at = std::lower_bound(damagedLabels.begin(), damagedLabels.end(), item->label);
            if (at == damagedLabels.end() || *at != item->label) damagedLabels.insert(at, item->label);
        }
    }
    return true;
}

// ---- the loop ---------------------------------------------------------------------

std::int64_t PageSerialOffset(const LFBaseData* placed, std::int32_t page) {
    // Free sheets carry no serial offset, and a grid's page p starts at (p - 1) x cells: with 3 x
    // 2 cells, page 3 gives 12. -1 marks a layout that is neither free nor grid.
    if (!placed) return -1;
    if (placed->layout == kLayoutFree) return 0;
    const auto* grid = dynamic_cast<const LFChainData*>(placed);
    if (!grid || placed->layout != kLayoutGrid) return -1;
    return (std::int64_t{page} - 1) * grid->rows * grid->columns;
}

int RunPrintPages(CPrintData& job, const LFBaseData* placed, const PrintRun& run, PrintPageTarget& target) {
    // Pages are held to 1..kMaxGridPages, and a copy count below 1 counts as 1.
    const int from = std::max(run.fromPage, 1);
    const int to = std::min(run.toPage, kMaxGridPages);
    const int copies = std::max(run.copies, 1);
    int sent = 0;
    for (int page = from; page <= to; ++page) {
        const std::int64_t offset = PageSerialOffset(placed, page);
        for (int copy = 0; copy < copies; ++copy) {
            // Every sheet after the first starts a new page, and a refused page ends the run with
            // -1.
            if (sent > 0 && !target.NextPage()) return -1;
            // Offsets past the int range print nothing rather than wrap.
            if (offset >= 0 && offset <= 0x7FFFFFFF) job.PrintPage(target.PageDC(), static_cast<std::int32_t>(offset));
            ++sent;
        }
    }
    return sent;
}

// ---- before a job -----------------------------------------------------------------

bool SheetHasDesign(const CLabelFormData* sheet) {
    if (!sheet) return false;
    for (int i = 0; i < sheet->LabelCount(); ++i)
        if (CLabelBitmap* label = sheet->GetLabel(i); label && !label->IsBlank()) return true;
    return false;
}

bool PrintCommandEnabled(const CLabelFormData* sheet, bool engineHasTarget) {
    return engineHasTarget && SheetHasDesign(sheet);
}

PrintSetup PreparePrinting(CLabelFormData* sheet) {
    PrintSetup setup;
    setup.hasDesign = SheetHasDesign(sheet);
    // Any layout other than free gets page numbers up to kMaxGridPages and the largest serial
    // limit.
    if (sheet && sheet->placedSheet && sheet->placedSheet->layout != kLayoutFree) {
        setup.pageNumbers = true;
        setup.maxPage = kMaxGridPages;
        sheet->serialLimit = 0x7FFFFFFF;
    }
    return setup;
}

InsideOnlyRule LoadInsideOnlyRule() {
    // Print.INI lies in the program folder's env subfolder; its InsideOnly section holds the
    // company and two sheet-number prefixes.
    const std::string file = GetProgramFolder() + "env\\Print.INI";
    return {ProfileText(file, "Company"), ProfileText(file, "Usage1"), ProfileText(file, "Usage2")};
}

bool ForcesInsideOnly(const LFBaseData* placed, const InsideOnlyRule& rule) {
    if (!placed || placed->layout != kLayoutFree || rule.company.empty()) return false;
    // The company must match exactly, and the sheet number must start with either prefix.
    if (rule.company != placed->company.Text()) return false;
    return StartsWith(placed->sheetNumber, rule.usagePrefix1) || StartsWith(placed->sheetNumber, rule.usagePrefix2);
}

void SetTemplateFolderLookup(TemplateFolderLookup lookup) { gTemplateFolderLookup = lookup; }

TemplateFolderLookup GetTemplateFolderLookup() { return gTemplateFolderLookup; }

bool ForcesNoFrame(const LFBaseData* sheet) {
    if (!sheet) return false;
    // Without a lookup, the courier category is recognised by its number; with one, by the folder
    // the lookup names for the category.
    if (!gTemplateFolderLookup) return sheet->category == kCourierCategory;
    return gTemplateFolderLookup(sheet->category) == VQ::Texts::CourierTemplateFolder;
}

CPrintData* BeginPrinting(CLabelFormData* sheet, const PrintAdjustment& adjustment, const PrinterGeometry& geometry,
                          const InsideOnlyRule& rule) {
    if (!sheet) return nullptr;
    // The job is returned whatever Build achieved, and the caller owns it. Build sanitizes the
    // adjustment itself, but the two switches are read here from the stored values.
    auto job = std::make_unique<CPrintData>();
    job->geometry = geometry;
    job->insideOnly = adjustment.insideOnly ? 1 : 0;
    job->noFrame = adjustment.noFrame ? 1 : 0;
    // The inside-only rule is checked on the placed sheet, and the no-frame rule on the unplaced
    // one.
    if (ForcesInsideOnly(sheet->placedSheet, rule)) job->insideOnly = 1;
    if (ForcesNoFrame(sheet->sheet)) job->noFrame = 1;
    job->Build(sheet, adjustment);
    return job.release();
}
