#include "document/file_refusal.h"

#include "document/document_texts.h"
#include "platform/cp932.h"
#include "resources/app_texts.h"
#include "platform/win_path.h"

const char* FileRefusalText(FileRefusal why) {
    switch (why) {
        case FileRefusal::None: return "";
        case FileRefusal::CannotOpen: return VQ::Texts::RefusedCannotOpen;
        case FileRefusal::NotLabelSheet: return VQ::Texts::RefusedNotLabelSheet;
        case FileRefusal::NotLabel: return VQ::Texts::RefusedNotLabel;
        case FileRefusal::Newer: return VQ::Texts::RefusedNewer;
        case FileRefusal::Damaged: return VQ::Texts::RefusedDamaged;
        case FileRefusal::TooLarge: return VQ::Texts::RefusedTooLarge;
        case FileRefusal::NoMemory: return VQ::Texts::RefusedNoMemory;
        case FileRefusal::LabelDamaged: return VQ::Texts::RefusedLabelDamaged;
        case FileRefusal::StepDamaged: return VQ::Texts::RefusedStepDamaged;
        case FileRefusal::LabelsDamaged: return VQ::Texts::RefusedLabelsDamaged;
        case FileRefusal::TooCostly: return VQ::Texts::RefusedTooCostly;
    }
    return "";
}

FileRefusal RefusalOf(VQ::Err error) {
    if (error == VQ::ErrCancelled) return FileRefusal::None;  // the user stopped it: nothing to explain
    return error == VQ::ErrNoMemory || error == VQ::ErrBlockStorage ? FileRefusal::NoMemory : FileRefusal::Damaged;
}

FileRefusal InstallRefusalOf(VQ::Err error) {
    const FileRefusal why = RefusalOf(error);
    return why == FileRefusal::Damaged ? FileRefusal::LabelDamaged : why;
}

FileRefusal StepRefusalOf(VQ::Err error) {
    const FileRefusal why = RefusalOf(error);
    return why == FileRefusal::Damaged ? FileRefusal::StepDamaged : why;
}

std::string LabelFitRefusal(const std::string& path, VQ::Err error) {
    if (RefusalOf(error) == FileRefusal::NoMemory) return VQ::Texts::LabelFitFailed;
    return RefusalMessage(path, VQ::Texts::FileUnreadable, FileRefusal::Damaged);
}

std::string RefusalMessage(const std::string& path, const char* message, FileRefusal why) {
    // The path as the user reads it, in CP932 like the texts.
    std::string text(message);
    if (!path.empty()) text = platform::Utf8ToCp932(platform::SystemPathToDisplay(path)) + "\n" + text;
    if (why != FileRefusal::None) text += std::string("\n") + FileRefusalText(why);
    return text;
}
