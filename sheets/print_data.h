#pragma once
// A print job: one rectangle per label position of the page in printer
// device pixels, each printed from a turned, trimmed and scaled copy of its
// label's layer tree, and the loop that sends pages to any page target (a
// printer's painter, a PDF, an image in tests).
//
// Units: the sheet in millimetres; sx = scale% x 0.01 x dots per inch, so
// millimetres x sx x 0.03937008 are device pixels, less the printing offset
// (printer coordinates start at the printable area).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/array.h"
#include "sheets/print_adjustment.h"

class CLabelFormData;
class LFBaseData;
namespace VQ {
class DCBase;
class FBitmapRoot;
}  // namespace VQ

inline constexpr std::int32_t kNoSerial = 0x8000;
inline constexpr std::int32_t kMaxGridPages = 65535;

// What the printer says of its page, in device pixels.
struct PrinterGeometry {
    std::int32_t offsetX = 0;  // printable area's top-left on the page
    std::int32_t offsetY = 0;
    std::int32_t pageWidth = 0;  // the physical page
    std::int32_t pageHeight = 0;
    std::int32_t resolutionX = 0;  // dots per inch
    std::int32_t resolutionY = 0;
};

class PrintItem {
public:
    PrintItem() = default;
    PrintItem(const PrintItem&) = delete;
    PrintItem& operator=(const PrintItem&) = delete;
    ~PrintItem();

    // The picture for this serial on this page: a copy of the label tree with
    // its text selection cleared, its "-number" fields numbered (serial +
    // page offset + each field's start), turned, cut to four layers (five
    // with inside only, the clip shown), the frame hidden with no frame,
    // scaled to the rectangle and set to print quality. Reused while the
    // serial and page give the same key. Answers whether a picture is ready;
    // when not, `damaged` says whether the label's data (not memory) was
    // the cause.
    bool Prepare(bool insideOnly, bool noFrame, std::int32_t serial, std::int32_t pageOffset);
    // Draws the prepared picture at the rectangle's top-left and frees it;
    // positions without a tree, serials outside [0, serial limit) and
    // rectangles off the page print nothing. Answers true; a position whose
    // picture could not be made or drawn prints nothing and is noted
    // (`unprinted`, `damaged`).
    bool Print(VQ::DCBase& dc, std::int32_t pageWidth, std::int32_t pageHeight, bool insideOnly, bool noFrame,
               std::int32_t pageOffset, std::int32_t serialLimit);

    VQ::FBitmapRoot* picture = nullptr;
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    VQ::FBitmapRoot* labelTree = nullptr;  // not owned
    std::int32_t serial = kNoSerial;
    std::int32_t cachedKey = -1;
    std::int32_t turn = 0;
    // The label the position prints (its number less one).
    std::int32_t label = 0;
    // The last Print met the page but had no picture to draw; `damaged`:
    // because the label's data is damaged, else memory ran out.
    bool unprinted = false;
    bool damaged = false;
    // The last Print drew the label.
    bool drawn = false;

private:
    bool MakePicture(bool insideOnly, bool noFrame, std::int32_t serial, std::int32_t pageOffset);
};

class CPrintData {
public:
    CPrintData() = default;
    CPrintData(const CPrintData&) = delete;
    CPrintData& operator=(const CPrintData&) = delete;
    virtual ~CPrintData();

    // The items of the sheet's page as the printer geometry and the
    // adjustment place them. False without a sheet, for a missing label
    // area (the items made before it stay) or an unknown layout.
    bool Build(CLabelFormData* sheet, const PrintAdjustment& adjustment);
    // Every item printed onto the page; false at the first failure.
    bool PrintPage(VQ::DCBase& dc, std::int32_t pageOffset);

    PrinterGeometry geometry;
    std::uint8_t insideOnly = 0;
    std::uint8_t noFrame = 0;
    std::int32_t serialLimit = 0;
    // Label positions left blank because memory ran out making their picture.
    std::int32_t unprinted = 0;
    // Labels (their numbers less one, ascending) left blank because their
    // data is damaged.
    std::vector<int> damagedLabels;
    // Label positions drawn.
    std::int32_t drawn = 0;
    VQ::Array<PrintItem*> items{0, 16};
};

// Where printed pages go. The loop draws the first page into the DC as it
// finds it and asks for each further page.
class PrintPageTarget {
public:
    virtual ~PrintPageTarget() = default;
    virtual VQ::DCBase& PageDC() = 0;
    // Ends the page drawn and starts the next; false when the device failed.
    virtual bool NextPage() = 0;
};

struct PrintRun {
    std::int32_t fromPage = 1;
    std::int32_t toPage = 1;
    std::int32_t copies = 1;
};

// Serial offset of a page (1-based) of the placed sheet: 0 for a free
// layout, (page - 1) x rows x columns for a grid; -1 when the sheet is
// neither (nothing prints).
std::int64_t PageSerialOffset(const LFBaseData* placed, std::int32_t page);
// The pages in order, each copies times (the device is asked for one copy);
// answers the number of pages sent, -1 when the device failed.
int RunPrintPages(CPrintData& job, const LFBaseData* placed, const PrintRun& run, PrintPageTarget& target);

// ---- the steps before a job ----------------------------------------------------

// Whether the print command is enabled: the tool engine has a target layer
// and some label of the sheet is not blank.
bool PrintCommandEnabled(const CLabelFormData* sheet, bool engineHasTarget);
// Some label of the sheet has a design.
bool SheetHasDesign(const CLabelFormData* sheet);

// What the print dialog offers for the sheet: pages 1 to 1 without page
// numbers for a free layout; 1 to 65535 with page numbers for a grid (whose
// serial limit is lifted). hasDesign is the byte the preview's print button reads.
struct PrintSetup {
    bool hasDesign = false;
    bool pageNumbers = false;
    std::int32_t minPage = 1;
    std::int32_t maxPage = 1;
};
PrintSetup PreparePrinting(CLabelFormData* sheet);

// The texts of sheets that print only inside their labels (a disc tray or
// print kit): the company (whole text) and two prefixes of the sheet's
// fourth text. Read from the program's "env\Print.INI", section
// "InsideOnly", keys "Company", "Usage1", "Usage2"; empty (the rule off)
// when missing.
struct InsideOnlyRule {
    std::string company;
    std::string usagePrefix1;
    std::string usagePrefix2;
};
InsideOnlyRule LoadInsideOnlyRule();
bool ForcesInsideOnly(const LFBaseData* placed, const InsideOnlyRule& rule);

// The template genre folder of a sheet category, as the files subsystem
// names it; the shell installs it. Without one the courier category (23)
// is the only one recognised.
using TemplateFolderLookup = std::string (*)(std::int32_t category);
void SetTemplateFolderLookup(TemplateFolderLookup lookup);
TemplateFolderLookup GetTemplateFolderLookup();
// The sheet's category is printed without its frame (the courier genre).
bool ForcesNoFrame(const LFBaseData* sheet);

// The job of the sheet for the printer: the adjustment with the inside-only
// and no-frame rules applied, then Build. Null without a sheet.
CPrintData* BeginPrinting(CLabelFormData* sheet, const PrintAdjustment& adjustment, const PrinterGeometry& geometry,
                          const InsideOnlyRule& rule);
