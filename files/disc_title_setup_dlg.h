#pragma once
// The disc-title readers' settings dialogs: "CDDBの設定..." (the server,
// its time limits and the disc) and "CD TEXTの設定..." (the disc: a drive
// libcdio finds, or a disc image file).
#include "files/disc_title_settings.h"
#include "ui/tov_dialog.h"

class QComboBox;
class QLineEdit;
class QSpinBox;

class CDiscTitleSetupDlg : public CTovDialog {
public:
    enum : int {
        kHost = 1001, kPort = 1002, kConnectTimeout = 1003, kReadTimeout = 1004, kWholeTimeout = 1005,
        kDrive = 1006, kBrowse = 1007, kOk = 1, kCancel = 2,
    };
    enum class Kind { Cddb, CdText };
    // Shows the values of settings; OK writes the edited values back into it.
    CDiscTitleSetupDlg(Kind kind, DiscTitleSettings& settings, QWidget* parent = nullptr);

    void accept() override;

private:
    void Browse();

    Kind kind_;
    DiscTitleSettings& settings_;
    QLineEdit* host_ = nullptr;
    QSpinBox* numbers_[4] = {};
    QComboBox* drive_ = nullptr;
};
