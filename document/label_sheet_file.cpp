#include "document/label_sheet_file.h"
#include "document/archive_reading.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "document/document_texts.h"
#include "document/file_refusal.h"
#include "document/label_files.h"
#include "document/label_info.h"
#include "document/label_sheet_model.h"
#include "document/label_sheet_shell.h"
#include "document/safe_save.h"
#include "document/shell_helpers.h"
#include "engine/layers/geometry/document_operations.h"
#include "engine/layers/records/layer_records.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "platform/c_number.h"
#include "platform/jpeg_coding.h"

namespace {

constexpr std::int32_t kChunkSystemInfo = 4;
constexpr std::int32_t kChunkDocument = 9;
constexpr std::int32_t kChunkSheets = 5;
constexpr std::int32_t kSheetChunkPicture = 1;
constexpr std::int32_t kSheetChunkTexts = 6;
constexpr std::int32_t kChunkLabelCount = 7;
constexpr std::int32_t kChunkLabel = 8;
constexpr std::int32_t kSheetEndMark = -1;
constexpr std::int32_t kSheetStreamLength = -1;
constexpr std::int32_t kSheetArchiveBytes = 65536;
constexpr int kVqfOptionVersion = 2;
constexpr int kVqfOptionModes = -1;

// The label whose design the body writer was writing when the data met
// turned out damaged, or -1.
thread_local int gFailedLabel = -1;
thread_local std::vector<int> gDamagedLabels;

void Progress(int range, int position) {
    if (LabelSheetShell* shell = GetLabelSheetShell()) shell->SetProgress(range, position);
}

// Ends the progress gauge however the operation ends.
struct ProgressScope {
    ProgressScope() { Progress(0, 0); }
    ~ProgressScope() { Progress(-1, 0); }
};

// A chunk whose payload is built in memory, preceded by its exact length.
template <class Fill>
void WriteChunk(VQ::ARCBase& archive, std::int32_t tag, Fill fill) {
    VQ::BuffArc payload(kSheetArchiveBytes, kSheetArchiveBytes);
    fill(payload);
    archive.WriteInt(tag);
    archive.WriteInt(payload.Size());
    archive.Write(payload.Data(), payload.Size());
}

void WriteStoredText(VQ::ARCBase& archive, const VQ::String& text) {
    archive.WriteInt(text.Length() + 1);
    archive.Write(text.Text(), text.Length() + 1);
}

void WriteTree(VQ::ARCBase& archive, VQ::FBitmap* tree) {
    archive.WriteInt(kSheetChunkPicture);
    archive.WriteInt(kSheetStreamLength);
    // The thumbnail of a root tree is made here: the engine gives unbounded
    // layers none.
    SaveTreeVqf(*tree, archive, nullptr, nullptr, 0, 0, kVqfOptionVersion, kVqfOptionModes, nullptr);
}

// Layers 0 to 3 shown and the clip layer hidden while a label is written;
// the flags come back afterwards, also when the write fails.
class StoredVisibility {
public:
    explicit StoredVisibility(VQ::FBitmap* tree) : tree_(tree) {
        for (int i = 0; i < tree->GetChildCount() && i < kLabelLayerCount; ++i) {
            if (VQ::FBitmap* layer = tree->GetChild(i)) {
                saved_[i] = layer->visible;
                layer->SetVisibleEx(i < 4, false);
            }
        }
    }
    ~StoredVisibility() {
        for (int i = 0; i < tree_->GetChildCount() && i < kLabelLayerCount; ++i)
            if (VQ::FBitmap* layer = tree_->GetChild(i)) layer->SetVisibleEx(saved_[i], false);
    }

private:
    VQ::FBitmap* tree_;
    bool saved_[kLabelLayerCount] = {};
};

std::unique_ptr<VQ::FBitmapRoot> LoadTree(VQ::ARCBase& archive) {
    std::unique_ptr<VQ::FBitmap> tree(
        VQ::FBitmap::LoadVqf(archive, false, nullptr, nullptr, nullptr, 0, kVqfOptionVersion, kVqfOptionModes));
    auto* root = dynamic_cast<VQ::FBitmapRoot*>(tree.get());
    if (!root || root->width < 1 || root->height < 1) document::ThrowBadData();
    // A stored child may be absent; the views and printing expect every layer.
    for (int i = 0; i < root->GetChildCount(); ++i)
        if (!root->GetChild(i)) document::ThrowBadData();
    tree.release();
    return std::unique_ptr<VQ::FBitmapRoot>(root);
}

// Label roots are made at their label's size, and a change of sheet resizes
// them to the new labels: a root larger than twice the longer side of its
// label is damage, whose clip layer alone would cost gigabytes.
constexpr std::int64_t kLabelRootSlack = 16;

const LabelRect* StoredArea(const LFBaseData& placed, std::int32_t design) {
    return placed.Area(placed.layout == kLayoutGrid ? 0 : design);
}

void CheckLabelRoot(const LabelRect* area, const VQ::FBitmapRoot& tree) {
    if (!area) document::ThrowBadData();
    const std::int64_t side = std::max(LabelTreeWidth(*area), LabelTreeHeight(*area));
    const std::int64_t limit = 2 * side + kLabelRootSlack;
    if (tree.width > limit || tree.height > limit) document::ThrowBadData();
}

// Everything a file body holds, read and checked before the model changes.
struct SheetBody {
    std::unique_ptr<LFBaseData> sheet;
    std::unique_ptr<LFBaseData> placed;
    std::vector<std::unique_ptr<CLabelInfoData>> texts;
    std::vector<std::pair<std::int32_t, std::unique_ptr<VQ::FBitmapRoot>>> labels;
    // Labels (indices) whose kept blocks do not decode, when checked.
    std::vector<int> damaged;
};

void ReadBody(VQ::ARCBase& archive, int version, SheetBody& body, bool checkBlocks = false) {
    if (version >= kLabelSheetVersion) {
        document::ExpectArchiveInt(archive, kChunkDocument);
        document::ReadArchiveInt(archive);
        VQ::String ignored;
        for (int i = 0; i < 2; ++i) LFArcData::ReadText(archive, ignored);
        document::ReadArchiveInt(archive);
        for (int i = 0; i < 2; ++i) LFArcData::ReadText(archive, ignored);
        document::ReadArchiveInt(archive);
        document::ExpectArchiveInt(archive, kSheetEndMark);
    }
    document::ExpectArchiveInt(archive, kChunkSheets);
    document::ReadArchiveInt(archive);
    body.sheet.reset(LFBaseData::ReadRecord(archive));
    if (!body.sheet) document::ThrowBadData();
    body.placed.reset(LFBaseData::ReadRecord(archive));
    if (!body.placed) document::ThrowBadData();
    document::ExpectArchiveInt(archive, kSheetEndMark);

    document::ExpectArchiveInt(archive, kSheetChunkPicture);
    document::ReadArchiveInt(archive);
    LoadTree(archive);  // the sheet picture is only checked
    Progress(100, 20);

    document::ExpectArchiveInt(archive, kSheetChunkTexts);
    document::ReadArchiveInt(archive);
    const std::int32_t textCount = document::ReadArchiveInt(archive);
    if (textCount < 0 || textCount > kMaxSheetLabels) document::ThrowBadData();
    for (std::int32_t i = 0; i < textCount; ++i) {
        auto text = std::make_unique<CLabelInfoData>();
        text->Read(archive);
        body.texts.push_back(std::move(text));
    }
    document::ExpectArchiveInt(archive, kSheetEndMark);

    document::ExpectArchiveInt(archive, kChunkLabelCount);
    document::ReadArchiveInt(archive);
    const std::int32_t labelCount = document::ReadArchiveInt(archive);
    document::ExpectArchiveInt(archive, kSheetEndMark);
    // Every label of the placed sheet gets exactly one stored design.
    if (labelCount != body.placed->DesignCount()) document::ThrowBadData();

    for (std::int32_t i = 0; i < labelCount; ++i) {
        document::ExpectArchiveInt(archive, kChunkLabel);
        document::ReadArchiveInt(archive);
        const std::int32_t index = document::ReadArchiveInt(archive);
        document::ExpectArchiveInt(archive, kSheetEndMark);
        if (index < 0 || index >= textCount) document::ThrowBadData();
        document::ExpectArchiveInt(archive, kSheetChunkPicture);
        document::ReadArchiveInt(archive);
        std::unique_ptr<VQ::FBitmapRoot> tree = LoadTree(archive);
        const LabelRect* area = StoredArea(*body.placed, i);
        CheckLabelRoot(area, *tree);
        RemoveUnsupportedObjects(tree.get());
        if (checkBlocks) {
            try {
                CheckTreeBlocks(*tree);
            } catch (VQ::Err e) {
                if (!IsDamageError(e)) throw;
                body.damaged.push_back(i);
            }
        }
        // A stored tree without its clip layer gets one here, before the
        // model changes, so that every label keeps the five layers the
        // writer expects and a failure leaves the open document alone.
        if (tree->GetChildCount() <= 4 && !BuildLabelClipLayer(tree.get(), area)) document::ThrowBadData();
        body.labels.emplace_back(index, std::move(tree));
        Progress(100, (70 / labelCount) * i + 30);
    }
}

// The model takes the body only whole: every design is readied (which may
// meet a damaged block) before the open sheet changes.
void InstallBody(CLabelFormData& model, SheetBody& body) {
    std::vector<std::unique_ptr<VQ::FBitmapRoot>> designs;
    std::vector<std::unique_ptr<CLabelInfoData>> texts;
    for (auto& [index, tree] : body.labels) {
        designs.push_back(std::move(tree));
        texts.push_back(std::make_unique<CLabelInfoData>(*body.texts[static_cast<std::size_t>(index)]));
    }
    if (!model.InstallSheet(*body.sheet, *body.placed, designs, texts)) document::ThrowBadData();
    for (VQ::String* t : {&model.docText1, &model.docText2, &model.docText3, &model.docText4}) t->Assign("");
    model.docValue1 = -1;
    model.docValue2 = -1;
}

FileRefusal ReadHeader(VQ::ARCBase& archive, int& version) {
    std::uint8_t head[kFileHeaderBytes];
    // Too short to hold the header: no file of the program.
    const std::int64_t left = archive.Remaining();
    if (left >= 0 && left < kFileHeaderBytes) return FileRefusal::NotLabelSheet;
    archive.Read(head, kFileHeaderBytes);
    std::uint8_t expected[kFileHeaderBytes];
    MakeFileHeader(expected, "vls", 0, 0);
    if (std::memcmp(head, expected, 16) != 0) return FileRefusal::NotLabelSheet;
    version = head[16] * 256 + head[17];
    if (version > kLabelSheetVersion) return FileRefusal::Newer;
    archive.Read(head, kFileHeaderBytes);  // the second block is not examined
    return FileRefusal::None;
}

// The damaged labels' designs made blank at their labels' size, their
// clip layers built afresh.
void BlankDamagedLabels(SheetBody& body) {
    for (int i : body.damaged) {
        const LabelRect* area = StoredArea(*body.placed, i);
        if (!area) document::ThrowBadData();
        std::unique_ptr<VQ::FBitmapRoot> blank(MakeEmptyLabelTree(LabelTreeWidth(*area), LabelTreeHeight(*area)));
        if (!blank || !BuildLabelClipLayer(blank.get(), area)) VQ::VQGlobal::Throw(VQ::ErrNoMemory);
        body.labels[static_cast<std::size_t>(i)].second = std::move(blank);
    }
}

// None when the file was read and installed.
FileRefusal ReadWhole(VQ::ARCBase& archive, CLabelFormData& model, const SheetReadOptions& options = {}) {
    int version = 0;
    if (const FileRefusal refused = ReadHeader(archive, version); refused != FileRefusal::None) return refused;
    document::ExpectArchiveInt(archive, kChunkSystemInfo);
    document::ReadArchiveInt(archive);
    CSystemInfoData dropped;
    dropped.Read(archive);
    document::ExpectArchiveInt(archive, kSheetEndMark);
    Progress(100, 10);
    SheetBody body;
    ReadBody(archive, version, body, static_cast<bool>(options.openWithoutDamaged));
    Progress(100, 100);
    document::ExpectArchiveInt(archive, kSheetEndMark);
    document::ExpectArchiveInt(archive, kSheetEndMark);
    if (!body.damaged.empty()) {
        if (!options.openWithoutDamaged(body.damaged)) return FileRefusal::LabelsDamaged;
        BlankDamagedLabels(body);
    }
    InstallBody(model, body);
    return FileRefusal::None;
}

}  // namespace

void MakeFileHeader(std::uint8_t out[kFileHeaderBytes], const char* kind, int major, int minor) {
    std::memset(out, 0, kFileHeaderBytes);
    std::memcpy(out, "Velquor", 7);
    std::memcpy(out + 8, kind, std::min<std::size_t>(std::strlen(kind), 3));
    out[16] = static_cast<std::uint8_t>(major);
    out[17] = static_cast<std::uint8_t>(minor);
}

// ---- the body ---------------------------------------------------------------------

bool CLabelFormData::Write(VQ::ARCBase& archive) {
    if (labels.Count() == 0 || labelInfos.Count() == 0 || !sheet || !placedSheet) return false;
    for (CLabelBitmap* label : labels)
        if (!label->tree) return false;
    WriteChunk(archive, kChunkDocument, [&](VQ::ARCBase& a) {
        WriteStoredText(a, docText1);
        WriteStoredText(a, docText2);
        a.WriteInt(docValue1);
        WriteStoredText(a, docText3);
        WriteStoredText(a, docText4);
        a.WriteInt(docValue2);
        a.WriteInt(kSheetEndMark);
    });
    WriteChunk(archive, kChunkSheets, [&](VQ::ARCBase& a) {
        sheet->WriteRecord(a);
        placedSheet->WriteRecord(a);
        a.WriteInt(kSheetEndMark);
    });
    {
        std::unique_ptr<VQ::FBitmapRoot> picture(MakeSheetThumbnail());
        WriteTree(archive, picture.get());
    }
    Progress(100, 20);
    WriteChunk(archive, kSheetChunkTexts, [&](VQ::ARCBase& a) {
        a.WriteInt(labelInfos.Count());
        for (CLabelInfoData* info : labelInfos) info->Write(a);
        a.WriteInt(kSheetEndMark);
    });
    WriteChunk(archive, kChunkLabelCount, [&](VQ::ARCBase& a) {
        a.WriteInt(labels.Count());
        a.WriteInt(kSheetEndMark);
    });
    Progress(100, 30);
    for (int i = 0; i < labels.Count(); ++i) {
        WriteChunk(archive, kChunkLabel, [&](VQ::ARCBase& a) {
            a.WriteInt(i);
            a.WriteInt(kSheetEndMark);
        });
        try {
            StoredVisibility scope(labels[i]->tree);
            WriteTree(archive, labels[i]->tree);
        } catch (VQ::Err e) {
            if (IsDamageError(e)) gFailedLabel = i;
            throw;
        }
        Progress(100, (60 / labels.Count()) * i + 40);
    }
    return true;
}

bool CLabelFormData::Read(VQ::ARCBase& archive, int version) {
    SheetBody body;
    ReadBody(archive, version, body);
    InstallBody(*this, body);
    return true;
}

namespace {
SheetThumbnailPainter gSheetThumbnailPainter = nullptr;
}

void SetSheetThumbnailPainter(SheetThumbnailPainter painter) { gSheetThumbnailPainter = painter; }

SheetThumbnailPainter GetSheetThumbnailPainter() { return gSheetThumbnailPainter; }

VQ::FBitmapRoot* CLabelFormData::MakeSheetThumbnail() {
    const int side = kSheetThumbnailSide;
    if (gSheetThumbnailPainter)
        if (VQ::FBitmapRoot* painted = gSheetThumbnailPainter(*this, side)) return painted;
    std::unique_ptr<VQ::FBitmapRoot> root(VQ::NewRootLayer(side, side));
    VQ::FBitmap* paper = VQ::NewRGBLayer(side, side, false, false, 8);
    if (!root || !paper) VQ::VQGlobal::Throw(VQ::ErrNoMemory);
    VQ::ChannelValues white;
    white.Fill(3, 0xFFFF);
    paper->Fill(white, true);
    root->AddChild(paper, true);
    if (!placedSheet || !(placedSheet->paperWidth > 0) || !(placedSheet->paperHeight > 0)) return root.release();
    // Pixels per millimetre: the paper fits the square.
    const float scale = std::min(side / placedSheet->paperWidth, side / placedSheet->paperHeight);
    // Pixels of the square, or a little beyond: a label placed far off the
    // paper (or on a paper of almost no size) is not drawn.
    auto pixels = [&](double mm, int& out) {
        const double v = mm * scale;
        if (!(v > -2.0 * side && v < 2.0 * side)) return false;
        out = static_cast<int>(v);
        return true;
    };
    auto place = [&](int design, double x, double y, const LabelRect& area) {
        CLabelBitmap* label = GetLabel(design);
        if (!label || !label->tree) return;
        int w = 0, h = 0, left = 0, top = 0;
        if (!pixels(area.width + 2.0 * area.bleed, w) || !pixels(area.height + 2.0 * area.bleed, h) ||
            !pixels(x - area.bleed, left) || !pixels(y - area.bleed, top))
            return;
        // A label's root is unbounded: its area is composed first. A damaged
        // one is left off the picture; its own write names it.
        try {
            std::unique_ptr<VQ::FBitmap> picture(RenderTreeThumbnail(*label->tree, std::max(w, 1), std::max(h, 1)));
            if (picture) VQ::CopyIntoCanvas(picture.get(), paper, {left, top});
        } catch (VQ::Err e) {
            if (!IsDamageError(e)) throw;
        }
    };
    if (placedSheet->layout == kLayoutGrid) {
        const auto* grid = static_cast<const LFChainData*>(placedSheet);
        for (int r = 0; r < grid->rows; ++r)
            for (int c = 0; c < grid->columns; ++c)
                place(0, (double{grid->columnGap} + grid->rect.width) * c + grid->left,
                      (double{grid->rowGap} + grid->rect.height) * r + grid->top, grid->rect);
    } else {
        for (int i = 0; i < placedSheet->DesignCount(); ++i) {
            const LabelRect* area = placedSheet->Area(i);
            place(i, area->x, area->y, *area);
        }
    }
    return root.release();
}

// ---- the largest label --------------------------------------------------------------

bool StorableLabelTree(std::int64_t width, std::int64_t height) {
    return width >= 1 && height >= 1 && width * height <= VQ::kMaxLayerPixels;
}

bool StorableLabelArea(const LabelRect& area) {
    return area.HasSaneGeometry() && StorableLabelTree(LabelTreeWidth(area), LabelTreeHeight(area));
}

int FirstUnstorableArea(const LFBaseData& sheet) {
    for (std::int32_t i = 0; const LabelRect* area = sheet.Area(i); ++i)
        if (!StorableLabelArea(*area)) return i;
    return -1;
}

namespace {

float Tenths(int tenths) { return static_cast<float>(tenths / 10.0); }

// The largest size in tenths of a millimetre, up to the longest side a
// sheet record takes, for which the label fits; 0 when none does.
template <class Fits>
float LargestFitting(Fits fits) {
    int good = 0, bad = static_cast<int>(kMaxLabelMillimetres) * 10 + 1;
    while (bad - good > 1) {
        const int middle = good + (bad - good) / 2;
        (fits(Tenths(middle)) ? good : bad) = middle;
    }
    return Tenths(good);
}

}  // namespace

float LargestStorableWidth(float height, float bleed) {
    LabelRect area;
    area.height = height;
    area.bleed = bleed;
    return LargestFitting([&](float width) {
        area.width = width;
        return StorableLabelArea(area);
    });
}

float LargestStorableSide(float bleed) {
    LabelRect area;
    area.bleed = bleed;
    return LargestFitting([&](float side) {
        area.width = area.height = side;
        return StorableLabelArea(area);
    });
}

namespace {

// The first label whose tree has a layer no file could hold, or -1.
int FirstUnstorableLabel(CLabelFormData& model) {
    for (int i = 0; i < model.labels.Count(); ++i) {
        VQ::FBitmapRoot* tree = model.labels[i]->tree;
        for (int c = 0; tree && c < tree->GetChildCount(); ++c) {
            const VQ::FBitmap* layer = tree->GetChild(c);
            if (layer && !layer->IsUnbounded() && !StorableLabelTree(layer->width, layer->height)) return i;
        }
    }
    return -1;
}

std::string OversizedLabelCause(const CLabelFormData& model, int label) {
    const LabelRect* area = model.placedSheet ? StoredArea(*model.placedSheet, label) : nullptr;
    const float bleed = area ? area->bleed : 0.0f;
    // Numbers in the C form whatever the user's locale.
    const std::string bleedText = platform::FormatFixed(bleed, 1);
    const std::string sideText = platform::FormatFixed(LargestStorableSide(bleed), 1);
    char text[512];
    std::snprintf(text, sizeof text, VQ::Texts::CauseLabelTooLarge, label + 1, bleedText.c_str(), sideText.c_str());
    return text;
}

}  // namespace

// ---- the file ---------------------------------------------------------------------

bool IsDamageError(VQ::Err error) {
    return error != VQ::ErrNoMemory && error != VQ::ErrBlockStorage && error != VQ::ErrCancelled;
}

std::string LabelNumbers(const std::vector<int>& labels) {
    std::string text;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (i > 0) text += VQ::Texts::LabelNumberSeparator;
        text += std::to_string(labels[i] + 1);
    }
    return text;
}

std::string LeftEmptyFileName(const std::string& fileName, const std::vector<int>& labels) {
    const std::size_t dot = fileName.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
    const std::string ending = stem.size() == fileName.size() ? std::string(".vls") : fileName.substr(stem.size());
    char suffix[256];
    std::snprintf(suffix, sizeof suffix, VQ::Texts::LeftEmptyFileSuffix, LabelNumbers(labels).c_str());
    return stem + suffix + ending;
}

const std::vector<int>& LastDamagedLabels() { return gDamagedLabels; }

std::string DamagedLabelRemedyFor(const CLabelFormData& model, const std::vector<int>& labels) {
    for (int i : labels)
        if (const CLabelBitmap* label = model.GetLabel(i); label && label->undo.UndoCount() > 0)
            return VQ::Texts::DamagedLabelRemedy;
    return VQ::Texts::DamagedLabelClearRemedy;
}

namespace {

// Counts what is written and keeps nothing: a tree written into it shows
// whether its blocks read back and code.
class DiscardArc : public VQ::ARCBase {
public:
    void Read(void*, std::int32_t) override { document::ThrowBadData(); }
    void Write(const void*, std::int32_t) override {}
};

// Whether the label's design codes whole (false: damaged); memory running
// out is thrown.
bool LabelWrites(VQ::FBitmapRoot* tree) {
    try {
        DiscardArc nowhere;
        StoredVisibility scope(tree);
        WriteTree(nowhere, tree);
        return true;
    } catch (VQ::Err e) {
        if (!IsDamageError(e)) throw;
        return false;
    }
}

// The labels after the first damaged one that are damaged too, so that the
// user hears of all of them at once.
void FindFurtherDamage(CLabelFormData& model, int first, const std::vector<int>& leftEmpty) {
    try {
        for (int i = first + 1; i < model.labels.Count(); ++i) {
            if (std::find(leftEmpty.begin(), leftEmpty.end(), i) != leftEmpty.end()) continue;
            if (model.labels[i]->tree && !LabelWrites(model.labels[i]->tree)) gDamagedLabels.push_back(i);
        }
    } catch (...) {
        // Memory ran out looking: the labels found so far are named.
    }
}

// Blank designs in place of the labels left empty while the sheet is
// written (its picture included); the designs come back afterwards.
class LeftEmptyScope {
public:
    LeftEmptyScope(CLabelFormData& model, const std::vector<int>& labels) : model_(model) {
        for (int i : labels) {
            CLabelBitmap* label = model.GetLabel(i);
            if (!label || !label->tree) continue;
            const LabelRect* area = model.placedSheet ? StoredArea(*model.placedSheet, i) : nullptr;
            const int w = area ? LabelTreeWidth(*area) : label->tree->width;
            const int h = area ? LabelTreeHeight(*area) : label->tree->height;
            std::unique_ptr<VQ::FBitmapRoot> blank(MakeEmptyLabelTree(w, h));
            if (!blank || (area && !BuildLabelClipLayer(blank.get(), area))) VQ::VQGlobal::Throw(VQ::ErrNoMemory);
            swapped_.emplace_back(i, label->tree);
            label->tree = blank.release();
        }
    }
    ~LeftEmptyScope() {
        for (auto& [index, design] : swapped_) {
            CLabelBitmap* label = model_.GetLabel(index);
            delete label->tree;
            label->tree = design;
        }
    }
    LeftEmptyScope(const LeftEmptyScope&) = delete;
    LeftEmptyScope& operator=(const LeftEmptyScope&) = delete;

private:
    CLabelFormData& model_;
    std::vector<std::pair<int, VQ::FBitmapRoot*>> swapped_;
};

std::string DamagedLabelsCause(const CLabelFormData& model, const std::vector<int>& labels) {
    char text[512];
    std::snprintf(text, sizeof text, VQ::Texts::CauseLabelDamaged, LabelNumbers(labels).c_str());
    return std::string(text) + "\n" + DamagedLabelRemedyFor(model, labels);
}

}  // namespace

bool WriteLabelSheetFile(const std::string& systemPath, CSystemInfoData* info, CLabelFormData* model,
                         const SheetWriteOptions& options) {
    gDamagedLabels.clear();
    gFailedLabel = -1;
    if (!info || !model || !model->placedSheet) return false;
    // Said before anything is written: the engine would refuse such a layer
    // without a word of why.
    if (const int label = FirstUnstorableLabel(*model); label >= 0)
        return RefuseSave(systemPath, OversizedLabelCause(*model, label));
    ProgressScope progress;
    std::optional<LeftEmptyScope> leftEmpty;
    try {
        leftEmpty.emplace(*model, options.leftEmpty);
    } catch (...) {
        return RefuseSave(systemPath, VQ::Texts::CauseNoMemory);
    }
    // A sheet its reader would refuse is not written: the old file stays.
    const SaveResult result = WriteFileSafely(
        systemPath,
        [&](VQ::ARCBase& archive) {
            std::uint8_t head[kFileHeaderBytes];
            MakeFileHeader(head, "vls", 3, 0);
            archive.Write(head, kFileHeaderBytes);
            std::uint8_t second[kFileHeaderBytes] = {'Q', 'R', 'T', 'Z', 3};
            archive.Write(second, kFileHeaderBytes);
            WriteChunk(archive, kChunkSystemInfo, [](VQ::ARCBase& a) {
                CSystemInfoData empty;
                empty.Write(a);
                a.WriteInt(kSheetEndMark);
            });
            Progress(100, 10);
            if (!model->Write(archive)) document::ThrowBadData();
            Progress(100, 100);
            archive.WriteInt(kSheetEndMark);
            archive.WriteInt(kSheetEndMark);
        },
        kMaxLabelSheetFileBytes);
    if (result == SaveResult::Ok) return true;
    if (result != SaveResult::EngineError || gFailedLabel < 0) return TellLastSaveFailure();
    // A damaged design: the save names its label (and any other damaged
    // one) and what the user can do.
    gDamagedLabels.push_back(gFailedLabel);
    FindFurtherDamage(*model, gFailedLabel, options.leftEmpty);
    NoteSaveCause(DamagedLabelsCause(*model, gDamagedLabels));
    return options.askAboutDamage ? false : TellLastSaveFailure();
}

bool ReadLabelSheetArchive(VQ::ARCBase& archive, CLabelFormData* model, const SheetReadOptions& options) {
    if (!model) return false;
    try {
        return ReadWhole(archive, *model, options) == FileRefusal::None;
    } catch (VQ::Err) {
        return false;
    }
}

bool ReadLabelSheetFile(const std::string& systemPath, CSystemInfoData* info, CLabelFormData* model,
                        FileRefusal* why, const SheetReadOptions& options) {
    if (why) *why = FileRefusal::None;
    if (!info || !model) return false;
    ClearRemovedObjectsFlag();
    ProgressScope progress;
    FileRefusal refused = FileRefusal::None, failed = FileRefusal::None;
    const std::uint64_t costly = VQ::JpegScanLimitsMet();
    const bool read = ReadWholeUserFile(
        systemPath, kMaxLabelSheetFileBytes,
        [&](VQ::ARCBase& archive) { refused = ReadWhole(archive, *model, options); },
        &failed);
    // A picture stopped for its cost is no damage of the file.
    if (!read && failed == FileRefusal::Damaged && VQ::JpegScanLimitsMet() != costly) failed = FileRefusal::TooCostly;
    if (why) *why = read ? refused : failed;
    return read && refused == FileRefusal::None;
}
