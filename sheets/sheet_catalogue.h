#pragma once
// The catalogue of commercial label sheets (".MLS" files in the program
// folder's "Sheet\") and the user's own sheets ("UserSheet.MLS" in the
// per-user data folder's "Sheet\"). A file is a profile file: a head section
// whose first two lines are "SheetType=<category word>" and "Version=3.x",
// then one section per sheet whose first line is "BaseType=FREE" (one line
// per label) or "BaseType=CHAIN" (one "Data" line for the grid):
//
//   [A4-CD2]
//   BaseType=FREE
//   Info1=Company,A4-CD2,CD labels
//   Paper=A4,210.0,297.0
//   CD1=CD,46.5,21.5,117.0,117.0,0.0,0,0,10496,0,0,1
//
// A free label line: shape word, x, y, width, height, bleed (millimetres from
// the paper's top-left corner), number, part kind, orientation (bits 8-15:
// the CD hole diameter), extra, outline-shape index, turn code. A grid line:
// shape word, left, top, columns, rows, width, height, column gap, row gap,
// bleed, part kind, orientation, extra, outline-shape index, turn code.
// Texts are CP932; the reader counts commas and finds brackets stepping over
// two-byte characters.
#include <cstdint>
#include <string>
#include <string_view>

#include "document/sheet_records.h"
#include "engine/core/array.h"
#include "engine/core/vq_string.h"

class SheetTextFile;

// The sheet type each category's files carry (24 words, CP932 = ASCII).
inline constexpr int kUserSheetCategory = 6;
inline constexpr int kAllSheetsCategory = 22;
extern const char* const SheetCategoryWords[24];

struct SheetCatalogueError {
    int code = 0;     // 1 unknown format, 2 broken sheet section
    VQ::String file;  // the file's name without its folder
};

// The message the sheet dialogs show for an entry of the error list (CP932),
// under the caption VQ::Texts::CatalogueErrorCaption.
std::string CatalogueErrorMessage(const SheetCatalogueError& error);

class SheetCatalogue {
public:
    enum { kNoError = 0, kUnknownFormat = 1, kBrokenSection = 2 };

    // Folders as system paths; empty means the program's own folder.
    void SetFolders(const std::string& programFolder, const std::string& envFolder);

    // Appends to list (which then owns them) every sheet of the category's
    // files: category 6 reads the user-sheet folder, "ALLDATA" every
    // catalogue file that is not a user file. Answers the error state: 0, or
    // the code of the last error met (the error list holds one entry per
    // file). A file stops at its first bad section; its sheets before it stay.
    int ReadCatalogue(VQ::Array<LFBaseData*>& list, int category, const char* word);
    VQ::Array<SheetCatalogueError> TakeErrors() const { return errors_; }
    float HeadVersion() const { return headVersion_; }

    // The user-sheet folder + "UserSheet.MLS" / "UserSheet.BAK".
    std::string GetUserSheetPath() const;
    std::string GetUserSheetBackupPath() const;
    // Reads the user-sheet file's head: 0 good (also an empty or missing
    // file), 1 no head or not a user file, 3 a user file of another version.
    bool CheckUserSheetFile(int& status);

    // What opening the sheet dialog does to the user-sheet file.
    enum class UserFileState { Good, Created, Replaced, Failed };
    // A missing file gets the head; a damaged one is renamed to
    // "UserSheet.BAK" (replacing an older backup) and a fresh file with only
    // the head takes its place. The caller tells the user on Replaced.
    UserFileState InitUserSheetFile();

    // Writes one sheet section (replacing one of the same name) into the file
    // at the system path; false when a text cannot be stored (see
    // IsStorableText) or the file could not be written, which then stays as
    // it was.
    static bool WriteSheet(const std::string& path, const LFBaseData& record);
    // Removes a sheet's section; false when the file could not be written.
    static bool DeleteSheet(const std::string& path, const char* sectionName);
    // True when a file matching pattern (wildcards in the name) has a section
    // of that name (case ignored).
    static bool SectionExists(const char* name, const std::string& pattern);
    // The word for a shape code ("CD" also for 0, "CD-****" and "****" for
    // codes without a word).
    static const char* ShapeWord(std::int32_t code);
    // A shape word read back: its code, or 0x8000 for an unknown word.
    static std::int32_t ShapeCode(std::string_view word);
    // Whether a text can go into a sheet section and read back the same: no
    // ',', '[', ']', '=', ';', control bytes, outer blanks or quotes.
    static bool IsStorableText(std::string_view text);

    // Head check of a whole text: 0 passes, 1 no head or another sheet type,
    // 3 the sheet type matches but the version is not 3.
    int CheckHead(const SheetTextFile& file, const char* word, bool allFiles);
    // One file's bytes read as ReadCatalogue reads a file of the category
    // (category 6: as the user file, 22: in all-files mode); the error state.
    static int ReadCatalogueBytes(std::string_view bytes, VQ::Array<LFBaseData*>& list, int category);
    // Reads the sections of one file's text (after its head) into list;
    // fileName is what the error list names.
    void ReadSections(const SheetTextFile& file, VQ::Array<LFBaseData*>& list, int category,
                      const char* fileName);

private:
    std::string SheetFolder(bool user) const;
    bool ReadSection(const SheetTextFile& file, size_t pos, VQ::Array<LFBaseData*>& list, int category,
                     const char* fileName);
    void AddError(int code, const char* fileName);

    std::string programFolder_;
    std::string envFolder_;
    std::string folderInUse_;
    std::string lastFile_;
    int errorState_ = 0;
    int category_ = 0;
    float headVersion_ = 0;
    VQ::Array<SheetCatalogueError> errors_{0, 16};
};
