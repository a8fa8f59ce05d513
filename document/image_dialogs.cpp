/*
 * Builds platform file-dialog requests from the front end's type table and turns their answers
 * back into system paths. Titles and names go from CP932 to UTF-8, and folders go from system to
 * real paths; chosen paths come back through ToSystemPath. The open dialog holds the format lock
 * for its whole run and fills its preview pane from thumbnails. The save dialog copies the shared
 * save options under the lock, runs unlocked, and writes the confirmed type and JPEG quality back
 * under the lock.
 */
#include "document/image_dialogs.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/image_access_texts.h"
#include "platform/cp932.h"
#include "platform/image_file_dialog.h"
#include "platform/win_path.h"

namespace {

// A null text gives an empty string. OpenImageFileDialog substitutes its default title before
// calling this.
std::string Utf8(const char* cp932) { return cp932 ? platform::Cp932ToUtf8(cp932) : std::string(); }

// An empty folder stays empty. A folder that ToRealPath cannot convert also gives an empty string,
// leaving the start folder to the dialog.
std::string RealFolder(const std::string& systemFolder) {
    if (systemFolder.empty()) return {};
    return platform::ToRealPath(systemFolder).value_or(std::string());
}

// Asks for a thumbnail that fits side by side and copies three colour bytes per pixel into
// four-byte pixels with opaque alpha. If loading fails, the result is an empty picture of width 0.
platform::PreviewPicture Preview(const std::string& realPath, int side) {
    platform::PreviewPicture picture;
    std::int32_t info[3] = {};
    std::unique_ptr<ImageBuffer> thumb(
        FImageAccess::LoadImageThumbnail(platform::ToSystemPath(realPath), side, side, info));
    if (!thumb) return picture;
    picture.width = thumb->Width();
    picture.height = thumb->Height();
    // The byte count is computed in size_t so that width times height times 4 cannot overflow int.
    picture.bgra.resize(std::size_t(picture.width) * std::size_t(picture.height) * 4);
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t* row = thumb->Row(y);
        std::uint8_t* out = picture.bgra.data() + std::size_t(y) * std::size_t(picture.width) * 4;
        for (int x = 0; x < picture.width; ++x) {
            std::memcpy(out + 4 * x, row + 3 * x, 3);
            out[4 * x + 3] = 0xFF;
        }
    }
    return picture;
}

// The type names behind the save filters, in their order.
std::vector<std::string> SaveTypeNames(int formatBits) {
    // Keeps only types that have an extension, fall within the format bits and can save, in
    // TypeTable order. The answer's filter index and the quality list are both read against this
    // list, so its order is taken to be that of the save filters.
    std::vector<std::string> names;
    for (const ImageTypeRecord& t : FImageAccess::TypeTable())
        if (!t.extension.empty() && (t.formatBit & formatBits) && t.canSave) names.push_back(t.name);
    return names;
}

// The type the dialog opens on: the one the proposed name carries when it is
// offered, so that name and type agree; else the last confirmed one; else
// the first.
int ProposedSaveFilter(const std::vector<std::string>& names, const std::string& fileName,
                       const std::string& lastType) {
    // TypeOfPath can answer null for a name with no known extension; that entry is skipped and the
    // last type is tried. Example: "label.png" with only VQF and VLB offered matches neither, and
    // a last type of PNG is not offered either, so the answer is 0.
    const ImageTypeRecord* named = FImageAccess::TypeOfPath(fileName);
    for (const std::string* wanted : {named ? &named->name : nullptr, &lastType}) {
        if (!wanted) continue;
        const auto type = std::find(names.begin(), names.end(), *wanted);
        if (type != names.end()) return static_cast<int>(type - names.begin());
    }
    return 0;
}

}  // namespace

const std::string& CurrentSaveType() { return FImageAccess::CurrentSaveOptions().saveType; }

bool OpenImageFileDialog(int formatBits, FStringArray& chosen, QWidget* parent, const char* title,
                         const std::string& folder, const std::string& fileName, int /*firstWord*/) {
    // The lock is recursive and held for the whole dialog, so the preview's thumbnail load can
    // take it again on the same thread without deadlock.
    std::lock_guard<std::recursive_mutex> hold(FImageAccess::ImageFormatLock());
    platform::FileDialogRequest request;
    request.multiple = true;
    request.title = Utf8(title ? title : VQ::Texts::OpenFileTitle);
    request.folder = RealFolder(folder);
    request.fileName = platform::Cp932ToUtf8(fileName);
    request.nameFilters = FImageAccess::NameFilters(formatBits, false);
    // With more than one type, the dialog opens on every picture it can
    // show rather than on the first type alone.
    if (request.nameFilters.size() > 1) {
        // Gathers the patterns of every type in the format bits, separated by spaces, for the
        // combined entry that is inserted first and selected.
        std::string all;
        for (const ImageTypeRecord& t : FImageAccess::TypeTable())
            if (!t.extension.empty() && (t.formatBit & formatBits))
                all += (all.empty() ? "" : " ") + FImageAccess::FilterPatterns(t);
        request.nameFilters.insert(request.nameFilters.begin(),
                                   Utf8(VQ::Texts::AllPicturesFilterName) + " (" + all + ")");
        request.selectedFilter = 0;
    }
    request.preview = Preview;
    const platform::FileDialogAnswer answer = platform::RunFileDialog(parent, request);
    if (!answer.accepted) return false;
    // Each chosen real path is appended in its system form; entries already in the list are kept.
    for (const std::string& p : answer.paths) chosen.push_back(platform::ToSystemPath(p));
    return true;
}

bool SaveImageFileDialog(int formatBits, std::string& chosen, QWidget* parent, const char* title,
                         const std::string& folder, const std::string& fileName, VQ::FBitmap* /*layer*/) {
    platform::FileDialogRequest request;
    request.save = true;
    request.title = Utf8(title);
    request.folder = RealFolder(folder);
    request.fileName = platform::Cp932ToUtf8(fileName);
    request.nameFilters = FImageAccess::NameFilters(formatBits, true);
    const std::vector<std::string> names = SaveTypeNames(formatBits);
    // The dialog itself runs unlocked; the options are shared with saves on
    // other threads, so they are copied and replaced under the lock.
    ImageLIB::FileDLGOPT current;
    {
        std::lock_guard<std::recursive_mutex> hold(FImageAccess::ImageFormatLock());
        current = FImageAccess::CurrentSaveOptions();
    }
    // The proposed name is looked up in its CP932 form, before the conversion used for the
    // dialog's own field.
    request.selectedFilter = ProposedSaveFilter(names, fileName, current.saveType);
    // One quality per offered save type, in filter order, taken from the copied options.
    for (const std::string& name : names) request.filterQualities.push_back(current.QualityFor(name));
    request.qualityLabel = Utf8(VQ::Texts::SaveQualityLabel);
    const platform::FileDialogAnswer answer = platform::RunFileDialog(parent, request);
    // A cancelled dialog returns before the options are touched, so the last confirmed type and
    // quality survive.
    if (!answer.accepted || answer.paths.empty()) return false;
    // The confirmed dialog's options become those of every further save.
    ImageLIB::FileDLGOPT options = current;
    // A filter index outside the list leaves the type unchanged. The quality is taken only for
    // JPEG and only when it is at least 1; answers for other types are ignored.
    if (answer.filter >= 0 && answer.filter < static_cast<int>(names.size())) {
        options.saveType = names[static_cast<std::size_t>(answer.filter)];
        if (options.saveType == "JPEG" && answer.quality >= 1) options.jpegQuality = answer.quality;
    }
    {
        std::lock_guard<std::recursive_mutex> hold(FImageAccess::ImageFormatLock());
        FImageAccess::CurrentSaveOptions() = options;
    }
    chosen = platform::ToSystemPath(answer.paths.front());
    return true;
}

// The format bits are not read. The default suffix turns a bare name such as "mine" into
// "mine.VLS".
bool SelectSheetFileDialog(int, std::string& chosen, QWidget* parent, const char* title, const std::string& folder,
                           const std::string& fileName) {
    platform::FileDialogRequest request;
    request.save = true;
    request.title = Utf8(title);
    request.folder = RealFolder(folder);
    request.fileName = platform::Cp932ToUtf8(fileName);
    request.defaultSuffix = "VLS";
    request.nameFilters = {Utf8(VQ::Texts::SheetFileFilterName), Utf8(VQ::Texts::AllFilesFilterName) + " (*)"};
    const platform::FileDialogAnswer answer = platform::RunFileDialog(parent, request);
    if (!answer.accepted || answer.paths.empty()) return false;
    chosen = platform::ToSystemPath(answer.paths.front());
    return true;
}

// The dialog allows several files, but only the first is kept. It is cut to 259 bytes so that the
// terminator still fits in the 260-byte buffer.
bool OpenBitmapDialog(QWidget* parent, char path[260]) {
    FStringArray chosen;
    if (!OpenImageFileDialog(kImageFormatVqf, chosen, parent, VQ::Texts::OpenBitmapTitle, "", "", 1) ||
        chosen.empty())
        return false;
    const std::string& first = chosen.front();
    const std::size_t n = std::min<std::size_t>(first.size(), 259);
    std::memcpy(path, first.data(), n);
    path[n] = 0;
    return true;
}
