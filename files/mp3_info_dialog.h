#pragma once
// The MP3 information dialog: the user picks a folder, reads the tags of its
// files, chooses which of six fields to take, and OK builds one text of a
// line per file that the insert command puts on the label. The border may be
// dragged; the controls follow it by their anchors. Window size, shown
// fields and column widths come back through the settings record when the
// dialog last ended with OK.
#include <QRect>
#include <QSize>
#include <functional>
#include <string>
#include <vector>

#include "files/mp3_info_model.h"
#include "ui/resize_dialog.h"

class QAbstractButton;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class CId3Dialog : public FResizeDialog {
public:
    enum : int {
        kFolderStatic = 1407, kFolderEdit = 1411, kBrowse = 1412, kReadFolder = 1395, kLine = 1408,
        kTagList = 1450, kGroup = 1410, kSizeGrip = 1238,
    };
    static constexpr std::int32_t kDialogId = 218;

    explicit CId3Dialog(QWidget* parent = nullptr);

    // The folder chooser (tests put a stand-in here); it answers a folder
    // as a system path, or false when cancelled.
    std::function<bool(std::string& folder)> chooseFolder;

    bool RestoreSettings(const std::uint8_t* data, std::int32_t size) override {
        return model.RestoreSettings(data, size);
    }
    std::int32_t GetSettingsSize() override { return mp3_info::kSettingsBytes; }
    bool StoreSettings(std::uint8_t* buffer, std::int32_t size) override { return model.StoreSettings(buffer, size); }

    void accept() override;
    void done(int result) override;

    // Reads the tags of m_folder's files ("MP3情報の取得").
    void OnReadFolder();
    void OnBrowse();

    mp3_info::Model model;
    std::string m_text;    // built by OK
    std::string m_folder;  // system path ending in a backslash

    QTreeWidget* TagList() const { return list_; }
    QCheckBox* FieldCheck(int field) const { return checks_[field]; }

protected:
    void OnInitDialog() override;

private:
    // Registers the control with the base's anchors by its id.
    void AddAnchor(QWidget* control, int flags) { AddControl(control->objectName().toInt(), flags); }
    void RebuildList();
    void TakeColumnWidths();
    void OnFieldClicked(int field);

    QLineEdit* folderEdit_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QPushButton* ok_ = nullptr;
    QCheckBox* checks_[mp3_info::kFieldCount] = {};
};
