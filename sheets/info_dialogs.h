#pragma once
// The sheet information dialog "ﾗﾍﾞﾙｼｰﾄ情報" (seven texts and the number of
// labels, filled by the caller) and the system information dialog
// "ｼｽﾃﾑ情報" (the user's 14 texts). Both exchange their values with their
// edit boxes: shown when they open, taken back on OK only.
#include <cstdint>
#include <map>
#include <string>

#include "document/label_info.h"
#include "document/sheet_records.h"
#include "engine/core/vq_string.h"
#include "sheets/sheet_dialog_base.h"
#include "ui/tov_dialog.h"

class QLineEdit;

class CLabelFormInfoDlg : public CTovDialog {
public:
    enum Control {
        kCompany = 1386,
        kSheetNumber = 1387,
        kPaperSize = 1388,
        kLabelCount = 1389,
        kUsage = 1391,
        kPlacement = 1392,
        kType = 1393,
        kGenre = 1443,
    };
    explicit CLabelFormInfoDlg(QWidget* parent = nullptr);

    QLineEdit* Edit(int id) const;
    void accept() override;

    VQ::String company, placement, paperSize, sheetNumber, type, genre, usage;
    std::int32_t labelCount = 0;

protected:
    void OnInitDialog() override;

private:
    std::map<int, QLineEdit*> edits_;
};

// Fills the dialog's values from a placed sheet: its texts and label count,
// the placement word, the layout's type and the genre of its category.
// categoryFolder is the category's template-folder name (CP932), used for
// the categories that have no word of their own.
void FillLabelFormInfo(CLabelFormInfoDlg& dialog, const LFBaseData& sheet, const std::string& categoryFolder);
// The genre word of a category (CP932).
std::string SheetGenre(int category, const std::string& categoryFolder);

class CSystemInfoDlg : public CTovDialog {
public:
    explicit CSystemInfoDlg(QWidget* parent = nullptr);

    void SetData(const CSystemInfoData& data);
    void GetData(CSystemInfoData& data) const;
    QLineEdit* Edit(int id) const;
    void accept() override;
    // Its stored settings are one byte that carries nothing.
    bool RestoreSettings(const std::uint8_t* data, std::int32_t size) override;
    std::int32_t GetSettingsSize() override { return 1; }
    bool StoreSettings(std::uint8_t* buffer, std::int32_t size) override;

protected:
    void OnInitDialog() override;

private:
    CSystemInfoData values_;
    std::map<int, QLineEdit*> edits_;
};

// The edit ids of dialog 166 in the order of CSystemInfoData's texts.
extern const int kSystemInfoEditIds[kSystemTextCount];
