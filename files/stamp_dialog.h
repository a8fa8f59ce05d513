#pragma once
// The stamp dialog: the sub-folders of the stamp material folder, the
// pictures of the chosen one as thumbnails, and after OK the paths of the
// selected pictures in list order. The insert-stamp command inserts each;
// a single-selection use picks one picture.
#include <string>
#include <vector>

#include "files/file_select_dialogs.h"

class QListWidget;

class CFileSelectDlg5 : public file_select::FileDialogBase {
public:
    static constexpr std::int32_t kDialogId = 185;
    enum : int { kSubfolders = 1399 };

    explicit CFileSelectDlg5(QWidget* parent = nullptr);

    // Inputs: the window title (CP932), whether several pictures may be
    // chosen, and the stamp material folder (system path).
    std::string title;
    bool multipleSelection = true;
    std::string stampFolder;

    // Output after OK: the selected pictures in list order.
    const std::vector<std::string>& ResultPaths() const { return results_; }
    // The same for a caller that answers for the dialog (tests).
    void SetResultPaths(std::vector<std::string> paths) { results_ = std::move(paths); }
    // The help topic: the stamp dialog's, or the single-selection use's.
    int HelpTopic() const { return multipleSelection ? 131257 : 131251; }
    std::uint32_t HelpContextId() const override { return static_cast<std::uint32_t>(HelpTopic()); }

    QListWidget* Subfolders() const { return subfolders_; }
    // Every picture type but the program's label, label-sheet and template
    // files.
    static std::vector<std::string> StampExtensions();

    void accept() override;

protected:
    void OnInitDialog() override;

private:
    void OnSubfolder();

    QListWidget* subfolders_ = nullptr;
    std::vector<std::string> results_;
};
