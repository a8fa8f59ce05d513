/*
 * Reads and writes the label-sheet catalogue: INI-style .MLS text files in a Sheet folder under
 * the program folder, or under the environment folder for user sheets. ReadCatalogue lists that
 * folder, checks each file's head (its SheetType word and a version of 3.x), then reads each
 * section into an LFCDData record (a free layout, one line per label) or an LFChainData record (a
 * grid, one Data line) and appends it to the caller's list as a raw pointer released from a
 * unique_ptr. A broken section is recorded once per file in errors_, and errorState_ keeps the
 * latest code. WriteSheet writes a record back through platform::IniFile after refusing any text
 * or label name that would not read back the same, and InitUserSheetFile creates the user file, or
 * moves a bad one to its backup and writes a fresh one.
 */
#include "sheets/sheet_catalogue.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "document/user_folders.h"
#include "platform/c_number.h"
#include "platform/ini_file.h"
#include "platform/win_path.h"
#include "sheets/sheet_text_file.h"
#include "sheets/sheets_texts.h"

// Indexed by category: ReadCatalogueBytes looks up its word here for categories 0 to 23, and
// several categories share "COMMON".
const char* const SheetCategoryWords[24] = {
    "CD/DVD", "MD",     "DAT/CASSET", "VIDEO",    "FD/MO",  "MEMORY", "USER",         "NAME",
    "PHOTO",  "COMMON", "COMMON",     "COMMON",   "FILEBACK", "INDEX", "COMMON",      "COMMON",
    "BUSINESSCARD", "COMMON", "TICKET", "CARD",   "PRESET", "OTHER",  "ALLDATA",      "DELIVERY",
};

namespace {

constexpr const char* kUserWord = "USER";
constexpr const char* kAllWord = "ALLDATA";
// Paper and labels larger than any printer takes are taken for damage.
constexpr float kMaxPaperMillimetres = 2000.0f;
// The largest product of columns and rows a grid line may give before it counts as broken.
constexpr std::int32_t kMaxGridCells = kMaxGridSide * kMaxGridSide;

struct ShapeWordRow {
    const char* word;
    std::int32_t code;
};
// In the order the reader tries them.
constexpr ShapeWordRow kShapeWords[] = {
    {"CD", 256},          {"RECT", 1},          {"ROUNDRECT", 2},      {"OVAL", 3},
    {"BARREL", 4},        {"CD-RECT", 257},     {"CD-ROUNDRECT", 258}, {"CD-OVAL", 259},
    {"CD-BARREL", 260},   {"CD-8cm", 261},      {"OTHER", 6},
};

// The bytes are taken by length, so the field needs no terminating zero.
VQ::String ToText(std::string_view bytes) {
    VQ::String text;
    text.Assign(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return text;
}

float ReadFloat(std::string_view field) { return static_cast<float>(platform::ParseDoublePrefix(field)); }

// The 64-bit parse is clamped into 32 bits: 5000000000 becomes INT32_MAX.
std::int32_t ReadInt(std::string_view field) {
    const std::int64_t v = platform::ParseIntPrefix(field);
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<std::int32_t>(v);
}

// NaN, infinities, zero, negative values and anything above the limit all fail.
bool SaneSize(float v, float limit) { return std::isfinite(v) && v > 0 && v <= limit; }

float HoleFor(std::int32_t shape, std::int32_t orientation) {
    // The hole size comes from the second byte of orientation. For example 0x1500 gives 21 for
    // shape 256. A zero byte gives 41 for shapes 256 and 261 and 22 for shapes 257, 258 and 260.
    // Bytes of 43 and above give 41, while 42 stays 42. Every other shape gets 0.
    const int b = (orientation >> 8) & 0xFF;
    const float given = b > 42 ? 41.0f : static_cast<float>(b);
    switch (shape) {
        case 256:
        case 261:
            return b == 0 ? 41.0f : given;
        case 257:
        case 258:
        case 260:
            return b == 0 ? 22.0f : given;
        default:
            return 0;
    }
}

bool SaneLabel(const LabelRect& r) {
    return SaneSize(r.width, kMaxLabelMillimetres) && SaneSize(r.height, kMaxLabelMillimetres) &&
           r.HasSaneGeometry();
}

bool ParseFreeLabel(std::string_view key, std::string_view value, LabelRect& r) {
    // A label line must have exactly 12 fields (11 commas); its key becomes the label's name, and
    // r is filled even when the line fails, so the caller discards it on false.
    if (CountCommas(value) != 11) return false;
    std::string_view f[12];
    SplitFields(value, f, 12);
    r.name = ToText(key);
    r.shape = SheetCatalogue::ShapeCode(f[0]);
    r.x = ReadFloat(f[1]);
    r.y = ReadFloat(f[2]);
    r.width = ReadFloat(f[3]);
    r.height = ReadFloat(f[4]);
    r.bleed = ReadFloat(f[5]);
    r.number = ReadInt(f[6]);
    r.partKind = ReadInt(f[7]);
    r.orientation = ReadInt(f[8]);
    r.extra = ReadInt(f[9]);
    r.shapeIndex = ReadInt(f[10]);
    r.shapeCode2 = ReadInt(f[11]);
    // A shapeCode2 outside 1 to 4 is quietly set to 1 rather than failing the line.
    if (r.shapeCode2 < 1 || r.shapeCode2 > 4) r.shapeCode2 = 1;
    r.hole = HoleFor(r.shape, r.orientation);
    return SaneLabel(r) && std::isfinite(r.x) && std::isfinite(r.y);
}

bool ParseGridLine(std::string_view value, LFChainData& grid) {
    // A grid's Data line has exactly 15 fields, and its one label always gets the name "Data".
    if (CountCommas(value) != 14) return false;
    std::string_view f[15];
    SplitFields(value, f, 15);
    LabelRect& r = grid.rect;
    r.name.Assign("Data");
    r.shape = SheetCatalogue::ShapeCode(f[0]);
    grid.left = ReadFloat(f[1]);
    grid.top = ReadFloat(f[2]);
    grid.columns = ReadInt(f[3]);
    grid.rows = ReadInt(f[4]);
    r.width = ReadFloat(f[5]);
    r.height = ReadFloat(f[6]);
    grid.columnGap = ReadFloat(f[7]);
    grid.rowGap = ReadFloat(f[8]);
    r.bleed = ReadFloat(f[9]);
    r.partKind = ReadInt(f[10]);
    r.orientation = ReadInt(f[11]);
    r.extra = ReadInt(f[12]);
    r.shapeIndex = ReadInt(f[13]);
    r.shapeCode2 = ReadInt(f[14]);
    if (r.shapeCode2 < 1 || r.shapeCode2 > 4) r.shapeCode2 = 1;
    r.hole = HoleFor(r.shape, r.orientation);
    if (grid.columns < 0 || grid.rows < 0) return false;
    // The product is taken in 64 bits, so even huge column and row counts cannot overflow before
    // the cell limit is checked; a 3 by 4 grid gives a labelCount of 12.
    const std::int64_t cells = std::int64_t{grid.columns} * grid.rows;
    if (cells > kMaxGridCells) return false;
    grid.labelCount = static_cast<std::int32_t>(cells);
    // Columns and rows are capped at 100 only after labelCount has taken the full product.
    grid.columns = std::min(grid.columns, 100);
    grid.rows = std::min(grid.rows, 100);
    for (float v : {grid.left, grid.top, grid.columnGap, grid.rowGap})
        if (!std::isfinite(v) || std::fabs(v) > kMaxPaperMillimetres) return false;
    return SaneLabel(r);
}

bool ParseInfo(std::string_view value, LFBaseData& record) {
    // Info1 and Paper need exactly three fields; the paper size is checked only after the whole
    // section has been read.
    if (CountCommas(value) != 2) return false;
    std::string_view f[3];
    SplitFields(value, f, 3);
    record.company = ToText(f[0]);
    record.sheetNumber = ToText(f[1]);
    record.usage = ToText(f[2]);
    return true;
}

bool ParsePaper(std::string_view value, LFBaseData& record) {
    if (CountCommas(value) != 2) return false;
    std::string_view f[3];
    SplitFields(value, f, 3);
    record.paperName = ToText(f[0]);
    record.paperWidth = ReadFloat(f[1]);
    record.paperHeight = ReadFloat(f[2]);
    return true;
}

// ASCII letters compare without case; the byte after a lead byte is compared exactly, so it is
// never folded as a letter.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x -= 32;
        if (y >= 'a' && y <= 'z') y -= 32;
        if (x != y) return false;
        if (SheetTextFile::IsLeadByte(x) && i + 1 < a.size()) {
            ++i;
            if (a[i] != b[i]) return false;
        }
    }
    return true;
}

}  // namespace

std::string CatalogueErrorMessage(const SheetCatalogueError& error) {
    // Unknown-format errors get their own text and every other code gets the broken-sheet text;
    // only the first "%s" is replaced by the file name.
    std::string text = error.code == SheetCatalogue::kUnknownFormat ? VQ::Texts::CatalogueUnknownFormat
                                                                     : VQ::Texts::CatalogueBrokenSheet;
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, error.file.Text());
    return text;
}

void SheetCatalogue::SetFolders(const std::string& programFolder, const std::string& envFolder) {
    programFolder_ = programFolder;
    envFolder_ = envFolder;
}

std::string SheetCatalogue::SheetFolder(bool user) const {
    std::string folder = user ? envFolder_ : programFolder_;
    // An empty folder setting falls back to the program folder, and the result always ends in
    // "Sheet\\".
    if (folder.empty()) folder = GetProgramFolder();
    AppendBackslashString(folder);
    return folder + "Sheet\\";
}

std::string SheetCatalogue::GetUserSheetPath() const { return SheetFolder(true) + "UserSheet.MLS"; }
std::string SheetCatalogue::GetUserSheetBackupPath() const { return SheetFolder(true) + "UserSheet.BAK"; }

void SheetCatalogue::AddError(int code, const char* fileName) {
    // errorState_ takes every code, but a file already listed (names matched without case) is not
    // added again, so the file keeps its first code.
    errorState_ = code;
    for (const SheetCatalogueError& e : errors_)
        if (EqualNoCase(e.file.Text(), fileName)) return;
    SheetCatalogueError entry;
    entry.code = code;
    entry.file.Assign(fileName);
    errors_.Add(entry);
}

int SheetCatalogue::CheckHead(const SheetTextFile& file, const char* word, bool allFiles) {
    // Returns 0 for a good head, 1 for a wrong type or no head, and 3 for a missing or wrong
    // version; the text must start with '['.
    if (file.IsEmpty() || file.Text()[0] != '[') return 1;
    size_t line = file.NextLine(0);
    std::string_view key, value;
    if (line == SheetTextFile::npos || !file.SplitKeyValue(line, key, value)) return 1;
    std::string_view expected = word;
    // When reading all files, any type word matches itself except "USER", which is compared
    // against "ALLDATA" and fails, so user files are skipped.
    if (allFiles) expected = value == kUserWord ? std::string_view(kAllWord) : value;
    if (key != "SheetType" || value != expected) return 1;
    line = file.NextLine(line);
    if (line == SheetTextFile::npos || !file.SplitKeyValue(line, key, value) || key != "Version") return 3;
    headVersion_ = ReadFloat(value);
    // Only the whole part of the version counts: "3.0" and "3.9" pass, while "2.9", "4.0" and a
    // non-finite value give 3.
    return std::isfinite(headVersion_) && std::trunc(headVersion_) == 3.0f ? 0 : 3;
}

bool SheetCatalogue::ReadSection(const SheetTextFile& file, size_t pos, VQ::Array<LFBaseData*>& list,
                                 int category, const char* fileName) {
    size_t line = file.NextLine(pos);
    std::string_view key, value;
    // The section's first line must be its BaseType; a missing or unreadable line makes the
    // section broken.
    if (line == SheetTextFile::npos || !file.SplitKeyValue(line, key, value)) {
        AddError(kBrokenSection, fileName);
        return false;
    }
    const bool free = key == "BaseType" && value == "FREE";
    const bool grid = key == "BaseType" && value == "CHAIN";
    if (!free && !grid) {
        AddError(kUnknownFormat, fileName);
        return false;
    }
    std::unique_ptr<LFBaseData> record;
    if (free) record = std::make_unique<LFCDData>();
    else record = std::make_unique<LFChainData>();
    record->sectionName = ToText(file.SectionName(pos));
    bool good = true;
    // The loop starts again at the BaseType line and skips it; reading stops at the first bad
    // line.
    for (; good && line != SheetTextFile::npos; line = file.NextLine(line)) {
        if (!file.SplitKeyValue(line, key, value)) {
            good = false;
        } else if (key == "Info1") {
            good = ParseInfo(value, *record);
        } else if (key == "Paper") {
            good = ParsePaper(value, *record);
        } else if (key == "BaseType") {
            continue;
        } else if (free) {
            auto& sheet = static_cast<LFCDData&>(*record);
            auto label = std::make_unique<LabelRect>();
            good = sheet.rects.Count() < kMaxSheetLabels && ParseFreeLabel(key, value, *label);
            if (good) sheet.AddRect(label.release());
        } else if (key == "Data") {
            good = ParseGridLine(value, static_cast<LFChainData&>(*record));
        }
    }
    // The paper size is checked after all lines, so a section whose Paper line is missing or gives
    // a bad size is broken.
    good = good && SaneSize(record->paperWidth, kMaxPaperMillimetres) &&
           SaneSize(record->paperHeight, kMaxPaperMillimetres);
    if (!good) {
        AddError(kBrokenSection, fileName);
        return false;
    }
    record->category = category;
    // A free record's labelCount is its number of labels; ParseGridLine has already set a grid's.
    if (free) record->labelCount = static_cast<LFCDData&>(*record).rects.Count();
    list.Add(record.release());
    return true;
}

void SheetCatalogue::ReadSections(const SheetTextFile& file, VQ::Array<LFBaseData*>& list, int category,
                                  const char* fileName) {
    // Reading a file stops at its first broken section; records from earlier sections stay in the
    // list.
    for (size_t pos = file.NextSection(0); pos != SheetTextFile::npos; pos = file.NextSection(pos))
        if (!ReadSection(file, pos, list, category, fileName)) break;
}

int SheetCatalogue::ReadCatalogue(VQ::Array<LFBaseData*>& list, int category, const char* word) {
    // Errors from an earlier call are cleared; records already in the list are left there.
    errors_.RemoveAll();
    errorState_ = 0;
    category_ = category;
    const bool user = category == kUserSheetCategory;
    folderInUse_ = SheetFolder(user);
    if (user) platform::CreateFolders(folderInUse_);
    const bool allFiles = word && std::string_view(word) == kAllWord;
    for (const platform::FolderEntry& entry : platform::ListFolder(folderInUse_, "*.MLS")) {
        if (entry.isFolder) continue;
        const std::string path = folderInUse_ + entry.name;
        SheetTextFile file;
        if (!file.ReadWhole(path)) continue;
        // A file whose head fails is skipped without recording an error; lastFile_ ends as the
        // last file whose head passed.
        if (CheckHead(file, word ? word : "", allFiles) != 0) continue;
        lastFile_ = path;
        ReadSections(file, list, category, entry.name.c_str());
    }
    return errorState_;
}

int SheetCatalogue::ReadCatalogueBytes(std::string_view bytes, VQ::Array<LFBaseData*>& list, int category) {
    // A fresh catalogue keeps this call from touching any other catalogue's errors or version; its
    // errors are filed under the name "bytes".
    SheetCatalogue catalogue;
    SheetTextFile file;
    file.SetText(bytes);
    const char* word = category >= 0 && category < 24 ? SheetCategoryWords[category] : "";
    if (catalogue.CheckHead(file, word, category == kAllSheetsCategory) == 0)
        catalogue.ReadSections(file, list, category, "bytes");
    return catalogue.errorState_;
}

bool SheetCatalogue::CheckUserSheetFile(int& status) {
    platform::CreateFolders(SheetFolder(true));
    SheetTextFile file;
    // A user file that cannot be read counts as good, with status 0; otherwise status is
    // CheckHead's code.
    status = file.ReadWhole(GetUserSheetPath()) ? CheckHead(file, kUserWord, false) : 0;
    return status == 0;
}

namespace {

bool WriteUserHead(const std::string& path) {
    // A new IniFile holding only the head section, so the saved file contains nothing else.
    platform::IniFile ini;
    return ini.WriteValue(VQ::Texts::UserSheetHead, "SheetType", kUserWord) &&
           ini.WriteValue(VQ::Texts::UserSheetHead, "Version", "3.0") && ini.Save(path) == platform::IniError::None;
}

bool RenameSystemFile(const std::string& from, const std::string& to) {
    // Both paths must resolve to real paths, or the rename is not tried.
    const auto realFrom = platform::ToRealPath(from);
    const auto realTo = platform::ToRealPath(to);
    if (!realFrom || !realTo) return false;
    std::error_code error;
    std::filesystem::rename(*realFrom, *realTo, error);
    return !error;
}

}  // namespace

SheetCatalogue::UserFileState SheetCatalogue::InitUserSheetFile() {
    const std::string path = GetUserSheetPath();
    platform::CreateFolders(SheetFolder(true));
    // A missing file is created with a bare head.
    if (!platform::PathExists(path)) return WriteUserHead(path) ? UserFileState::Created : UserFileState::Failed;
    int status = 0;
    if (CheckUserSheetFile(status)) return UserFileState::Good;
    const std::string backup = GetUserSheetBackupPath();
    // Any earlier backup is removed first, so the backup holds only the latest bad file.
    if (platform::PathExists(backup)) platform::RemoveFile(backup);
    if (!RenameSystemFile(path, backup)) return UserFileState::Failed;
    return WriteUserHead(path) ? UserFileState::Replaced : UserFileState::Failed;
}

const char* SheetCatalogue::ShapeWord(std::int32_t code) {
    // Code 0 is written as "CD", which reads back as 256; code 262 is written as "CD-OTHER", which
    // ShapeCode does not list.
    switch (code) {
        case 0:
        case 256: return "CD";
        case 257: return "CD-RECT";
        case 258: return "CD-ROUNDRECT";
        case 259: return "CD-OVAL";
        case 260: return "CD-BARREL";
        case 261: return "CD-8cm";
        case 262: return "CD-OTHER";
        case 1: return "RECT";
        case 2: return "ROUNDRECT";
        case 3: return "OVAL";
        case 4: return "BARREL";
        case 6: return "OTHER";
        // Unlisted codes with kShapeCdBit set give "CD-****" and others "****"; ShapeCode reads
        // both back as kShapeNone.
        default: return (code & kShapeCdBit) ? "CD-****" : "****";
    }
}

std::int32_t SheetCatalogue::ShapeCode(std::string_view word) {
    // Words must match exactly, case included.
    for (const ShapeWordRow& row : kShapeWords)
        if (word == row.word) return row.code;
    return kShapeNone;
}

bool SheetCatalogue::IsStorableText(std::string_view text) {
    if (!text.empty()) {
        // An edge a reader could trim or take for a quote is refused; empty text passes here, and
        // callers check for emptiness where it matters.
        for (char edge : {text.front(), text.back()})
            if (edge == ' ' || edge == '\t' || edge == '"' || edge == '\'') return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A lead byte must have a following byte, which is skipped unchecked, so that byte may be
        // any value.
        if (SheetTextFile::IsLeadByte(c)) {
            if (i + 1 >= text.size()) return false;
            ++i;
            continue;
        }
        // Control characters and the INI punctuation a reader would split on are refused: ',' for
        // fields, '[' and ']' for section names, '=' for keys and ';' for comments.
        if (c < 0x20 || c == 0x7F || c == ',' || c == '[' || c == ']' || c == '=' || c == ';') return false;
    }
    return true;
}

namespace {

// Written with one decimal, so 12.34 is stored as 12.3.
std::string Fixed(float v) { return platform::FormatFixed(v, 1); }
std::string Int(std::int32_t v) { return platform::FormatInt(v); }

std::string JoinFields(std::initializer_list<std::string> fields) {
    // An empty field keeps its comma: the reader counts them.
    std::string out;
    bool first = true;
    for (const std::string& f : fields) {
        if (!first) out += ',';
        out += f;
        first = false;
    }
    return out;
}

std::string FreeLabelValue(const LabelRect& r) {
    return JoinFields({SheetCatalogue::ShapeWord(r.shape), Fixed(r.x), Fixed(r.y), Fixed(r.width), Fixed(r.height),
                       Fixed(r.bleed), Int(r.number), Int(r.partKind), Int(r.orientation), Int(r.extra),
                       Int(r.shapeIndex), Int(r.shapeCode2)});
}

std::string GridValue(const LFChainData& g) {
    const LabelRect& r = g.rect;
    return JoinFields({SheetCatalogue::ShapeWord(r.shape), Fixed(g.left), Fixed(g.top), Int(g.columns), Int(g.rows),
                       Fixed(r.width), Fixed(r.height), Fixed(g.columnGap), Fixed(g.rowGap), Fixed(r.bleed),
                       Int(r.partKind), Int(r.orientation), Int(r.extra), Int(r.shapeIndex), Int(r.shapeCode2)});
}

bool IsReservedKey(std::string_view key) {
    return EqualNoCase(key, "BaseType") || EqualNoCase(key, "Info1") || EqualNoCase(key, "Paper");
}

// Texts a reader would cut or take for something else, and label names that
// would overwrite a head key or each other (keys match without case).
bool RecordIsStorable(const LFBaseData& record) {
    // A section needs a name, and each of its texts must pass IsStorableText.
    if (record.sectionName.IsEmpty()) return false;
    for (const VQ::String* t :
         {&record.sectionName, &record.company, &record.sheetNumber, &record.usage, &record.paperName})
        if (!SheetCatalogue::IsStorableText(t->Text())) return false;
    if (const auto* free = dynamic_cast<const LFCDData*>(&record)) {
        for (std::int32_t i = 0; i < free->rects.Count(); ++i) {
            const std::string_view name = free->rects[i]->name.Text();
            // Each label name must be non-empty, storable and not a head key, and must differ
            // without case from every earlier name, since the names become keys in the section.
            if (name.empty() || !SheetCatalogue::IsStorableText(name) || IsReservedKey(name)) return false;
            for (std::int32_t j = 0; j < i; ++j)
                if (EqualNoCase(name, free->rects[j]->name.Text())) return false;
        }
    }
    return true;
}

}  // namespace

bool SheetCatalogue::WriteSheet(const std::string& path, const LFBaseData& record) {
    if (!RecordIsStorable(record)) return false;
    platform::IniFile ini;
    // A missing file is started fresh; any other read failure stops the write, so a file that
    // could not be read is not overwritten.
    const platform::ReadStatus status = ini.Load(path);
    if (status != platform::ReadStatus::Ok && status != platform::ReadStatus::NotFound) return false;
    const std::string section = record.sectionName.Text();
    const auto* free = dynamic_cast<const LFCDData*>(&record);
    const auto* grid = dynamic_cast<const LFChainData*>(&record);
    // The old section is deleted first, so labels from an earlier version of the record do not
    // remain; the delete happens only for the two known record types.
    if (free || grid) ini.DeleteSection(section);
    bool ok = ini.WriteValue(section, "BaseType", free ? "FREE" : grid ? "CHAIN" : "UNKNOWN");
    ok = ok && ini.WriteValue(section, "Info1",
                              std::string(record.company.Text()) + "," + record.sheetNumber.Text() + "," +
                                  record.usage.Text());
    ok = ok && ini.WriteValue(section, "Paper",
                              JoinFields({record.paperName.Text(), Fixed(record.paperWidth), Fixed(record.paperHeight)}));
    if (free) {
        // Labels are written in the record's order, one key per label name.
        for (const LabelRect* r : free->rects) ok = ok && ini.WriteValue(section, r->name.Text(), FreeLabelValue(*r));
    } else if (grid) {
        ok = ok && ini.WriteValue(section, "Data", GridValue(*grid));
    }
    // Nothing is saved unless every value was written.
    return ok && ini.Save(path) == platform::IniError::None;
}

bool SheetCatalogue::DeleteSheet(const std::string& path, const char* sectionName) {
    platform::IniFile ini;
    // The file must load; a null section name is treated as "".
    if (ini.Load(path) != platform::ReadStatus::Ok) return false;
    ini.DeleteSection(sectionName ? sectionName : "");
    // The file is saved only if the delete changed it, so deleting a section that is not there
    // succeeds without writing.
    return !ini.Changed() || ini.Save(path) == platform::IniError::None;
}

bool SheetCatalogue::SectionExists(const char* name, const std::string& pattern) {
    if (!name) return false;
    // The pattern is split into a folder and a file-name mask; entries that are folders, and files
    // that fail to load, are skipped.
    const std::string folder(platform::FolderPart(pattern));
    for (const platform::FolderEntry& entry : platform::ListFolder(folder, platform::FileNamePart(pattern))) {
        if (entry.isFolder) continue;
        platform::IniFile ini;
        if (ini.Load(platform::JoinPath(folder, entry.name)) != platform::ReadStatus::Ok) continue;
        for (const std::string& section : ini.SectionNames())
            if (EqualNoCase(section, name)) return true;
    }
    return false;
}
