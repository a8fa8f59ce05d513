#pragma once
// Qt's own file dialog writes the sizes and dates of its detail view in the
// desktop's locale (often English: "17 Dec", "MiB") and names every file
// kind it does not know "unknown". These make the view speak the program's
// locale (QLocale's default, set at start-up) and name the program's own
// kinds, for every file dialog the program opens.
#include <string>
#include <utility>
#include <vector>

class QFileDialog;

namespace platform {

// The type names of the program's own file kinds: extension without its dot
// (any letter case matches) and the name shown (UTF-8). Set at start-up on
// the window thread, before the first dialog.
void SetOwnFileTypeNames(std::vector<std::pair<std::string, std::string>> names);

// Puts the dialog's list and detail view on a model that shows sizes
// ("12.5 KB", "100 バイト"), types and dates ("2026/12/17 9:05") in the
// default locale; a type of the program's own kinds by its name. Call once,
// on a dialog that uses Qt's own (not the desktop's) dialog.
void ShowDetailsInProgramLocale(QFileDialog& dialog);

}  // namespace platform
