#pragma once
// The picture front end's own dialogs: open and save with the type list of
// the format bits and, for opening, a preview of the file under the cursor;
// the label-sheet file chooser; the engine-image open dialog. Titles are
// CP932 (null: the default), folders and answers system paths.
#include <string>

#include "document/image_access.h"

class QWidget;
namespace VQ {
class FBitmap;
}

// The save type chosen in the last confirmed save dialog ("PNG", ...); a
// cancelled dialog leaves it. The save dialog opens on the type of the
// proposed file name when it offers it, else on this one; it also offers the
// quality of the types that have one; a confirmed dialog's choice becomes
// FImageAccess::CurrentSaveOptions().
const std::string& CurrentSaveType();

// The open dialog runs under the front end's lock (its preview re-enters it).
// With more than one type it opens on an entry listing every picture of the
// format bits. firstWord is the first word of the old dialog record (callers
// pass 1); this dialog takes nothing from it.
bool OpenImageFileDialog(int formatBits, FStringArray& chosen, QWidget* parent, const char* title,
                         const std::string& folder, const std::string& fileName, int firstWord);
bool SaveImageFileDialog(int formatBits, std::string& chosen, QWidget* parent, const char* title,
                         const std::string& folder, const std::string& fileName, VQ::FBitmap* layer);
bool SelectSheetFileDialog(int formatBits, std::string& chosen, QWidget* parent, const char* title,
                           const std::string& folder, const std::string& fileName);
// The first chosen path (at most 259 bytes) into a 260-byte buffer.
bool OpenBitmapDialog(QWidget* parent, char path[260]);
