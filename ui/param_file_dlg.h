#pragma once
// The file dialog of the named parameter files (dialog 318): lists the files
// of one extension in a folder, each named by the layout checks it passes,
// and loads, saves or deletes the one named. The dialog ends with the answer
// of the operation (see Result). LoadCurrent, SaveCurrent and WriteSection
// work on folder + name + extension without showing it. No operation reaches
// a file outside the folder: such names are refused as not found.
#include <string>
#include <utility>
#include <vector>

#include <QComboBox>
#include <QDialog>

#include "generators/param_file.h"

class QPushButton;

// The dialog's list of names: its rows (and its field) are the font's
// height + 2 high once SetItemHeight has run.
class CParamFileComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    // Reads the combo's font; a font of no height leaves the rows as they are.
    void SetItemHeight();
    int ItemHeight() const { return itemHeight_; }

private:
    int itemHeight_ = 0;
};

using CParamCheck = VQ::ParamCheck;

class CParamFileIODlg : public QDialog {
public:
    enum Result { kLoaded = 100, kSaved = 101, kDeleted = 102, kAddLoaded = 103, kFailed = 0, kCancelled = 2 };
    enum Control { kNames = 3720, kLoad = 1, kSave = 3721, kDelete = 3722, kCancel = 2, kAddLoad = 3723 };
    static constexpr int kItemLabelRole = 0x0100 + 1;  // Qt::UserRole + 1: the item's label

    CParamFileIODlg(bool addLoad, QWidget* parent);

    // Set before showing: extension with its dot, folder (system path with a
    // trailing backslash), the current name, and for saving the file.
    std::string extension;
    std::string folder;
    std::string name;
    VQ::ParamFile file;
    // Optional layout checks: the caller's own (index into checks, -1 for
    // none) names the files the caller can load; the labels name files that
    // pass no check or several. All CP932.
    std::vector<CParamCheck> checks;
    int ownCheck = -1;
    std::string noMatchLabel;
    std::string severalLabel;

    // Without the dialog: 100 when folder + name + extension was read whole,
    // else 0; 101 when the file was written, else 0; 101 when the section of
    // the existing file was rewritten from the package's first set, else 0.
    int LoadCurrent();
    int SaveCurrent();
    int WriteSection(int index);

    // The listed titles (upper case, CP932) in list order, and their labels.
    std::vector<std::string> Titles() const;
    std::vector<std::string> Labels() const;
    // The label of the caller's own layout for this run; empty without one.
    static const std::string& CurrentLabel();
    QComboBox* Names() const { return names_; }
    QPushButton* Button(int id) const;

    void OnLoad(bool adding);
    void OnSave();
    void OnDelete();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FillList();
    void UpdateButtons();
    std::string TypedName() const;
    std::string PathOf(const std::string& typed, bool appendUnlessPresent) const;
    // False for a name that holds one of the nine characters or "..", or
    // whose file (links followed) would lie anywhere but in the folder.
    bool NameStaysInFolder(const std::string& typed, const std::string& path) const;
    // The listed entry of a title (without regard to case); -1 when none.
    int ListedIndex(const std::string& typed) const;

    bool addLoad_;
    bool filled_ = false;
    int widestLabel_ = 0;
    std::vector<std::pair<std::string, std::string>> entries_;  // (title, label)
    CParamFileComboBox* names_ = nullptr;
    QPushButton* load_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* addLoadButton_ = nullptr;
};

// Orders (title, label) pairs as the list shows them: the current label's
// files first, other labels among themselves by label, equal labels by title.
void SortParamFileEntries(std::vector<std::pair<std::string, std::string>>& entries, const std::string& currentLabel);

// CP932 upper case: ASCII letters only, trail bytes of double-byte
// characters untouched.
std::string UpperCaseCp932(std::string_view text);
