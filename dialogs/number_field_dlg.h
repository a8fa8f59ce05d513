#pragma once
// "連番ﾌｨｰﾙﾄﾞ" (232): a serial-number field's start value, digits, padding
// and the texts before and after the number, with a live sample. The dialog
// also answers for the field's settings blob and format (shared with
// printing through NumberFieldSettings), so the commands may construct it
// only to read or write a blob without showing it.
#include <cstdint>
#include <string>
#include <vector>

#include <QDialog>

#include "document/number_field_format.h"
#include "ui/help_route.h"

class QComboBox;
class QLabel;
class QLineEdit;

class CNumberFieldDlg : public QDialog, public help_route::HelpContextSource {
public:
    std::uint32_t HelpContextId() const override { return help_route::kWindowHelpBase + kDialogId; }
    enum Control {
        kPrefix = 1166,
        kStart = 1424,
        kSuffix = 1485,
        kPadding = 1486,
        kDigits = 1487,
        kSample = 1538,
    };
    static constexpr std::int32_t kDialogId = 232;
    static constexpr std::int32_t kMaxStart = 99999999;

    explicit CNumberFieldDlg(QWidget* parent = nullptr);

    // prefix, suffix (CP932), start, digits, padding.
    NumberFieldSettings field;

    void SaveBlob(std::vector<std::uint8_t>& out) const { out = field.SaveBlob(); }
    // False, the values unchanged, for another magic or a blob whose texts
    // run past its end. Values the dialog cannot show are brought into its
    // ranges: start 0..99999999, digits 1..8, an unknown padding as none
    // (which formats the same).
    bool LoadBlob(const std::uint8_t* data, std::size_t size);
    bool LoadBlob(const std::vector<std::uint8_t>& blob) { return LoadBlob(blob.data(), blob.size()); }
    void BuildFormat(std::string& out) const { out = field.BuildFormat(); }
    void FormatStart(std::string& out) const { out = field.FormatStart(); }
    void UpdateSample();

    void accept() override;
    void setVisible(bool visible) override;

private:
    void OnInitDialog();
    void DigitsEdited();
    void StartEdited();

    QLabel* sample_;
    QLineEdit* digits_;
    QLineEdit* start_;
    QComboBox* padding_;
    QLineEdit* prefix_;
    QLineEdit* suffix_;
    bool filling_ = false;
};
