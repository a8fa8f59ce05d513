#pragma once
// The document of the one window: its path, title, modified and busy flags.
// The label sheet itself lives in the main frame; new, open, save and close
// act on the frame's model through DocumentFrame, and every question to the
// user goes through DocumentPrompts, so tests drive the document without
// windows. Paths are system paths (CP932, '\\').
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/file_refusal.h"

namespace VQ {
class DecodeAhead;
}
class CLabelFormData;
class CSystemInfoData;

// What the document asks of the main frame and the application.
class DocumentFrame {
public:
    virtual ~DocumentFrame() = default;
    virtual CLabelFormData* LabelSheet() = 0;
    virtual CSystemInfoData* SystemInfo() = 0;
    // False while the frame has no command bar (nothing to reset).
    virtual bool HasCommandBar() { return true; }
    virtual void InvalidateViewCaches() {}
    virtual void SelectLabel(int index) { (void)index; }
    virtual void Relayout() {}
    virtual void ResetCommandBar() {}
    // All four layer-visibility buttons on, applied to every label.
    virtual void ShowAllLayers() {}
    virtual void SetEditMode(int mode) { (void)mode; }
    virtual void AddRecentFile(const std::string& path) { (void)path; }
    virtual void TitleChanged() {}
    // The first of the application's document-dialog folders.
    virtual std::string DocumentDialogFolder() { return {}; }
    // After a save: the folder becomes the first document-dialog folder and
    // the path the last saved document.
    virtual void DocumentSaved(const std::string& folder, const std::string& path) {
        (void)folder;
        (void)path;
    }
};

// Questions and messages (CP932 texts).
class DocumentPrompts {
public:
    enum class Answer { Yes, No, Cancel };
    virtual ~DocumentPrompts() = default;
    virtual void Message(const char* text) = 0;
    virtual Answer YesNoCancel(const char* text) = 0;
    virtual bool OkCancel(const char* text) = 0;
    // The save dialog; false when cancelled.
    virtual bool ChooseSaveFile(const char* title, const std::string& folder, const std::string& fileName,
                                std::string& chosen) = 0;
};

class CLabelMakerDoc {
public:
    static constexpr int kBackgroundMode = 1590;

    CLabelMakerDoc(DocumentFrame& frame, DocumentPrompts& prompts);
    virtual ~CLabelMakerDoc();

    // Marked by hand, or changed since the sheet was last new, opened or
    // saved: any design step, sheet change or record written in place
    // counts, whichever command made it.
    bool IsModified() const;
    // True marks the document; false makes what it now holds the saved state.
    void SetModifiedFlag(bool modified = true);
    const std::string& GetPathName() const { return path_; }
    const std::string& GetTitle() const { return title_; }
    // Sets the path and the title (the file name); with addToRecent the
    // path joins the recent-file list.
    void SetPathName(const std::string& path, bool addToRecent = true);

    // Every label rebuilt empty for the current sheet, the document texts
    // emptied.
    void DeleteContents();
    bool OnNewDocument();
    // On failure the path, the modified flag, the model and every label's
    // undo history stay, and why (when given) says why. A sheet with damaged
    // labels opens with them blank when the user agrees; with damaged given,
    // it answers in place of the user (who is not asked).
    bool OnOpenDocument(const std::string& path, FileRefusal* why = nullptr,
                        const std::function<bool(const std::vector<int>& labels)>& damaged = {});
    // On failure the user has been told; the document stays modified with
    // its old path.
    bool OnSaveDocument(const std::string& path);
    // True when the caller may go on (saved, declined or not modified).
    bool SaveModified();
    bool ConfirmDiscard();
    void ResetTitle();
    void OnFileSave();
    void OnFileSaveAs();

    // The name used in prompts: the title, the path, or "untitled".
    std::string PromptName() const;

    std::int32_t busy = 0;

    // Blocks of the opened labels being decoded ahead of their first draw (null: none).
    const VQ::DecodeAhead* DecodingAhead() const { return decodeAhead_.get(); }

private:
    // Starts decoding the opened labels' packed blocks on worker threads
    // while the window shows them; the first label's first.
    void StartDecodeAhead();

    // What the sheet now holds becomes the state compared against.
    void MarkClean();
    // The sheet's records and the system information as bytes, to tell a
    // field written in place (no counter sees those).
    std::vector<std::uint8_t> Records() const;

    bool ChooseFileName(const char* title, std::string& chosen);
    // Saves and updates folders, path and last-saved name.
    bool SaveTo(const std::string& path);

    DocumentFrame& frame_;
    DocumentPrompts& prompts_;
    std::string path_;
    std::string title_;
    bool modified_ = false;
    const CLabelFormData* cleanModel_ = nullptr;
    std::uint64_t cleanGeneration_ = 0;
    std::vector<std::uint8_t> cleanRecords_;
    std::unique_ptr<VQ::DecodeAhead> decodeAhead_;
};
