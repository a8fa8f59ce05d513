#include "document/label_maker_doc.h"

#include <cstdio>

#include "document/detached_view.h"
#include "document/label_info.h"
#include "document/label_sheet_file.h"
#include "document/label_sheet_model.h"
#include "document/label_sheet_shell.h"
#include "document/document_texts.h"
#include "document/safe_save.h"
#include "platform/cp932.h"
#include "engine/core/host_service.h"
#include "engine/layers/tiles/decode_ahead.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "platform/win_path.h"
#include "resources/app_texts.h"

namespace {

// The text with its first "%1" or "%s" replaced by the name.
std::string WithName(const char* pattern, const std::string& name) {
    std::string text(pattern);
    std::size_t at = text.find("%1");
    if (at == std::string::npos) at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, name);
    return text;
}

}  // namespace

CLabelMakerDoc::CLabelMakerDoc(DocumentFrame& frame, DocumentPrompts& prompts) : frame_(frame), prompts_(prompts) {}
CLabelMakerDoc::~CLabelMakerDoc() = default;

std::vector<std::uint8_t> CLabelMakerDoc::Records() const {
    CLabelFormData* model = frame_.LabelSheet();
    std::vector<std::uint8_t> bytes = model ? model->RecordBytes() : std::vector<std::uint8_t>();
    if (const CSystemInfoData* info = frame_.SystemInfo())
        for (int i = 0; i < kSystemTextCount; ++i) {
            const VQ::String& text = info->Text(i);
            bytes.insert(bytes.end(), text.Text(), text.Text() + text.Length() + 1);
        }
    return bytes;
}

void CLabelMakerDoc::MarkClean() {
    modified_ = false;
    const CLabelFormData* model = frame_.LabelSheet();
    cleanModel_ = model;
    cleanGeneration_ = model ? model->Generation() : 0;
    cleanRecords_ = Records();
}

bool CLabelMakerDoc::IsModified() const {
    if (modified_) return true;
    const CLabelFormData* model = frame_.LabelSheet();
    // A sheet never marked clean (the window still being built) has no changes of the user's.
    if (!model || model != cleanModel_) return false;
    return model->Generation() != cleanGeneration_ || Records() != cleanRecords_;
}

void CLabelMakerDoc::SetModifiedFlag(bool modified) {
    if (modified)
        modified_ = true;
    else
        MarkClean();
}

void CLabelMakerDoc::StartDecodeAhead() {
    decodeAhead_.reset();
    const int threads = VQ::DecodeAhead::DefaultThreads();
    CLabelFormData* model = frame_.LabelSheet();
    if (threads == 0 || !model) return;
    try {
        auto ahead = std::make_unique<VQ::DecodeAhead>();
        for (int i = 0; i < model->LabelCount(); ++i)
            if (CLabelBitmap* label = model->GetLabel(i); label && label->tree) ahead->AddOffGrid(*label->tree);
        ahead->Start(threads);
        decodeAhead_ = std::move(ahead);
    } catch (...) {
        // Only a head start: without it every block is decoded when first drawn.
    }
}

void CLabelMakerDoc::SetPathName(const std::string& path, bool addToRecent) {
    path_ = path;
    title_ = std::string(platform::FileNamePart(path));
    if (addToRecent && !path.empty()) frame_.AddRecentFile(path);
    frame_.TitleChanged();
}

std::string CLabelMakerDoc::PromptName() const {
    if (path_.empty()) return VQ::Texts::Untitled;
    return title_.empty() ? path_ : title_;
}

void CLabelMakerDoc::DeleteContents() {
    CLabelFormData* model = frame_.LabelSheet();
    if (!model) return;
    WaitCursor wait;
    decodeAhead_.reset();
    frame_.InvalidateViewCaches();
    model->SetUpSheet(nullptr, nullptr, true);
    model->docText1 = VQ::String();
    model->docText2 = VQ::String();
    model->docText3 = VQ::String();
    model->docText4 = VQ::String();
    model->docValue1 = -1;
    model->docValue2 = -1;
}

bool CLabelMakerDoc::OnNewDocument() {
    DeleteContents();
    path_.clear();
    title_ = VQ::Texts::Untitled;
    if (frame_.HasCommandBar()) frame_.ShowAllLayers();
    busy = 0;
    frame_.SelectLabel(0);
    frame_.Relayout();
    MarkClean();
    frame_.TitleChanged();
    return true;
}

bool CLabelMakerDoc::OnOpenDocument(const std::string& path, FileRefusal* why,
                                    const std::function<bool(const std::vector<int>& labels)>& damaged) {
    CLabelFormData* model = frame_.LabelSheet();
    CSystemInfoData* info = frame_.SystemInfo();
    bool read = false;
    FileRefusal refused = FileRefusal::CannotOpen;
    {
        WaitCursor wait;
        decodeAhead_.reset();
        DetachedView<DocumentFrame> detached(frame_);
        // Damaged labels are told now, while the user can still keep the
        // window as it was, not at a save or print much later.
        SheetReadOptions options;
        options.openWithoutDamaged = [&](const std::vector<int>& labels) {
            if (damaged) return damaged(labels);
            VQ::VQGlobal::Env* host = VQ::VQGlobal::GetHost();
            const std::string numbers = LabelNumbers(labels);
            char question[1024];
            std::snprintf(question, sizeof question, VQ::Texts::OpenDamagedLabelsQuestion, numbers.c_str(),
                          numbers.c_str());
            const std::string shown = platform::Utf8ToCp932(platform::SystemPathToDisplay(path));
            return host && host->YesNoBox((shown + "\n" + question).c_str());
        };
        read = model && info && ReadLabelSheetFile(path, info, model, &refused, options);
        // A refused file leaves the document as it was (the reader installs
        // a sheet only once every label of it is read and readied): so does
        // the window, which shows and edits the same label again.
        if (read) detached.Commit();
        StartDecodeAhead();
    }
    if (why) *why = read ? FileRefusal::None : refused;
    if (!read) return false;
    frame_.SelectLabel(0);
    frame_.Relayout();
    frame_.ResetCommandBar();
    SetPathName(path, true);
    frame_.ShowAllLayers();
    frame_.SetEditMode(kBackgroundMode);
    MarkClean();
    frame_.TitleChanged();
    return true;
}

bool CLabelMakerDoc::OnSaveDocument(const std::string& path) {
    CLabelFormData* model = frame_.LabelSheet();
    CSystemInfoData* info = frame_.SystemInfo();
    if (!model || !info || !model->placedSheet || path.empty()) {
        // The writer would refuse without a word: say it here.
        prompts_.Message(VQ::Texts::SaveFailed);
        return false;
    }
    bool written = false;
    SheetWriteOptions options;
    options.askAboutDamage = true;
    {
        WaitCursor wait;
        written = WriteLabelSheetFile(path, info, model, options);  // tells the user of every other failure
    }
    if (written) {
        MarkClean();
        return true;
    }
    const std::vector<int> damaged = LastDamagedLabels();
    if (damaged.empty()) return false;
    // Damaged labels stop the save; the work on the others is offered a
    // file of its own, those labels left empty, under a name the user
    // chooses. The window's sheet stays as it is, modified and unsaved.
    const std::string numbers = LabelNumbers(damaged);
    const auto shown = [](const std::string& systemPath) {
        return platform::Utf8ToCp932(platform::SystemPathToDisplay(systemPath));
    };
    const std::string question =
        SaveFailureMessage(LastSaveFailure()) + "\n\n" + WithName(VQ::Texts::SaveOthersQuestion, numbers);
    if (!prompts_.OkCancel(question.c_str())) return false;
    std::string chosen;
    if (!prompts_.ChooseSaveFile(VQ::Texts::SaveAsTitle, std::string(platform::FolderPart(path)),
                                 LeftEmptyFileName(std::string(platform::FileNamePart(path)), damaged), chosen))
        return false;
    if (chosen == path || (!path_.empty() && chosen == path_)) {
        const std::string over = shown(chosen) + "\n" + WithName(VQ::Texts::LeftEmptyOverOriginal, numbers);
        if (!prompts_.OkCancel(over.c_str())) return false;
    }
    SheetWriteOptions others;
    others.leftEmpty = damaged;
    bool savedOthers = false;
    {
        WaitCursor wait;
        savedOthers = WriteLabelSheetFile(chosen, info, model, others);
    }
    if (savedOthers) {
        frame_.AddRecentFile(chosen);
        prompts_.Message((shown(chosen) + "\n" + WithName(VQ::Texts::SavedOthersText, numbers)).c_str());
    }
    return false;
}

bool CLabelMakerDoc::ChooseFileName(const char* title, std::string& chosen) {
    std::string folder;
    std::string name;
    if (!path_.empty()) {
        folder = std::string(platform::FolderPart(path_));
        name = std::string(platform::FileNamePart(path_));
    } else {
        folder = frame_.DocumentDialogFolder();
        name = VQ::Texts::UntitledFileName;
    }
    return prompts_.ChooseSaveFile(title, folder, name, chosen);
}

bool CLabelMakerDoc::SaveTo(const std::string& path) {
    if (!OnSaveDocument(path)) return false;
    std::string folder(platform::FolderPart(path));
    if (!platform::EndsWithSeparator(folder)) folder += '\\';
    frame_.DocumentSaved(folder, path);
    SetPathName(path, true);
    return true;
}

void CLabelMakerDoc::OnFileSaveAs() {
    std::string chosen;
    if (!ChooseFileName(VQ::Texts::SaveAsTitle, chosen)) return;
    SaveTo(chosen);
}

void CLabelMakerDoc::OnFileSave() {
    std::string target = path_;
    if (target.empty() && !ChooseFileName(VQ::Texts::SaveTitle, target)) return;
    SaveTo(target);
}

bool CLabelMakerDoc::SaveModified() {
    if (!IsModified()) return true;
    const std::string text = WithName(VQ::Texts::SaveChangesPrompt, PromptName());
    switch (prompts_.YesNoCancel(text.c_str())) {
        case DocumentPrompts::Answer::Cancel:
            return false;
        case DocumentPrompts::Answer::No:
            return true;
        case DocumentPrompts::Answer::Yes:
            break;
    }
    std::string target = path_;
    if (target.empty() && !ChooseFileName(VQ::Texts::SaveAsTitle, target)) return false;
    return SaveTo(target);
}

// Opening over unsaved changes asks the same question as closing, with the
// chance to save first, rather than a second OK/Cancel question that could
// only throw the changes away.
bool CLabelMakerDoc::ConfirmDiscard() { return SaveModified(); }

void CLabelMakerDoc::ResetTitle() {
    if (IsModified()) {
        path_.clear();
    } else if (!path_.empty()) {
        path_.clear();
        modified_ = true;  // the content no longer matches any file
    } else {
        modified_ = false;
    }
    title_ = VQ::Texts::Untitled;
    frame_.TitleChanged();
}
