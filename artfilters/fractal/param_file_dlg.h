#pragma once
// The file dialog of the named parameter files (dialog 318): lists the files
// of one extension in a folder, and loads, saves or deletes the one named.
// The dialog ends with the answer of the operation (see Result).
#include <string>

#include <QDialog>

#include "generators/param_file.h"

class QComboBox;
class QPushButton;

class CParamFileIODlg : public QDialog {
public:
    enum Result { kLoaded = 100, kSaved = 101, kDeleted = 102, kAddLoaded = 103, kFailed = 0, kCancelled = 2 };
    enum Control { kNames = 3720, kLoad = 1, kSave = 3721, kDelete = 3722, kCancel = 2, kAddLoad = 3723 };

    CParamFileIODlg(bool addLoad, QWidget* parent);

    // Set before showing: extension with its dot, folder (system path with a
    // trailing backslash), the current name, and for saving the file.
    std::string extension;
    std::string folder;
    std::string name;
    VQ::ParamFile file;

    // The listed titles (upper case, CP932) in list order.
    std::vector<std::string> Titles() const { return titles_; }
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

    bool addLoad_;
    bool filled_ = false;
    std::vector<std::string> titles_;
    QComboBox* names_ = nullptr;
    QPushButton* load_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* addLoadButton_ = nullptr;
};

// CP932 upper case: ASCII letters only, trail bytes of double-byte
// characters untouched.
std::string UpperCaseCp932(std::string_view text);
