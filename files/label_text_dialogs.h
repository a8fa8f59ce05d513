#pragma once
// The small dialogs that edit and insert a label's texts: the label
// information (the nine texts of the current label, each marked used or not
// by the label's design), the other labels (texts copied from another label
// of the sheet) and the insert-field dialog (named text units that show a
// field). None changes the document but the insert-field dialog, whose
// insertions each go through the tool engine as one undo step.
#include <functional>
#include <string>
#include <vector>

#include "engine/tools/pinsel.h"
#include "files/label_text_models.h"
#include "ui/tov_dialog.h"

class LFBaseData;
class QAbstractButton;
class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QRadioButton;
class QWidget;

namespace VQ::FStroke {
class Basis;
}

// Dialogs that keep no settings record answer as for a one-byte record
// whose byte nobody reads.
class CTovOneByteDialog : public CTovDialog {
public:
    using CTovDialog::CTovDialog;
    bool RestoreSettings(const std::uint8_t* data, std::int32_t size) override;
    std::int32_t GetSettingsSize() override { return 1; }
    bool StoreSettings(std::uint8_t* buffer, std::int32_t size) override;
};

class CLabelInfoDlg : public CTovOneByteDialog {
public:
    enum : int { kCaption = 1441, kSourceCombo = 1454, kFetch = 1452, kRevert = 1428, kFetchStatic = 1533 };
    // Fetches disc titles from source 1 (CDDB) or 2 (CD TEXT); true with
    // pairs filled when the user chose to transfer them.
    using DiscTitleSource = std::function<bool(int source, bool cardLabels, std::vector<label_texts::DiscTitlePair>&)>;

    explicit CLabelInfoDlg(QWidget* parent = nullptr);

    // The sheet's label texts (kept for the other-labels dialog during the
    // run) and the current label's index.
    void SetLabelInfo(const CLabelInfoData* const* infos, int count, int n);
    // The placed sheet definition (part name and category) and the vector
    // model of the current label's text layer; either may be null.
    void SetLabelContext(const LFBaseData* sheet, VQ::FStroke::Basis* textVectors);
    void SetDiscTitleSource(DiscTitleSource source) { discTitles_ = std::move(source); }
    void GetLabelInfo(CLabelInfoData& target) const { model_.GetLabelInfo(target); }

    const label_texts::LabelInfoModel& Model() const { return model_; }
    bool CardLabels() const { return cardLabels_; }
    std::string Caption() const { return caption_; }

    void accept() override;

protected:
    void OnInitDialog() override;

private:
    void SetFieldText(int k, const std::string& cp932);
    std::string FieldText(int k) const;
    void UpdateEnabled(int k);
    void OnFetch();
    void OnRevert();

    label_texts::LabelInfoModel model_;
    const CLabelInfoData* const* infos_ = nullptr;
    int count_ = 0;
    const LFBaseData* sheet_ = nullptr;
    VQ::FStroke::Basis* textVectors_ = nullptr;
    DiscTitleSource discTitles_;
    bool cardLabels_ = false;
    std::string caption_;
    QWidget* edits_[kLabelTextCount] = {};
    QAbstractButton* buttons_[kLabelTextCount] = {};
    QLabel* captions_[kLabelTextCount] = {};
    QLabel* captionStatic_ = nullptr;
    QComboBox* source_ = nullptr;
};

class CCopyLabelInfo : public CTovOneByteDialog {
public:
    enum : int { kLabelCombo = 1252 };
    explicit CCopyLabelInfo(QWidget* parent = nullptr);

    void SetOpenerCorner(int x, int y) { opener_ = {x, y}; }
    void SetLabelInfos(const CLabelInfoData* const* infos, int count, int n);
    // The sheet's category picks the captions (disc or card).
    void SetCategory(std::int32_t category) { category_ = category; }
    void GetTexts(CLabelInfoData& target) const;

    const label_texts::CopyLabelModel& Model() const { return model_; }
    void accept() override;

protected:
    void OnInitDialog() override;

private:
    void OnLabelSelChange(int index);
    void ShowTexts();

    label_texts::CopyLabelModel model_;
    label_texts::Corner opener_;
    std::int32_t category_ = -1;
    QWidget* edits_[kLabelTextCount] = {};
    QLabel* captions_[kLabelTextCount] = {};
    QComboBox* combo_ = nullptr;
};

class CInsFieldDlg : public CTovOneByteDialog {
public:
    enum : int { kSystemSource = 1536, kLabelSource = 1537, kFieldList = 1366, kValue = 1311 };
    explicit CInsFieldDlg(QWidget* parent = nullptr);

    void SetSources(CSystemInfoData* system, CLabelInfoData* label) { model_.SetSources(system, label); }
    // The tool engine working on the current label's text layer, and the
    // label (the owner of its undo steps).
    void SetEngine(VQ::Pinsel* engine, VQ::Pinsel::Owner label) {
        engine_ = engine;
        label_ = label;
    }
    void GetFieldValue(int index, std::string& out) const { out = model_.Value(index); }
    const std::string& Value() const { return value_; }
    const std::string& Key() const { return key_; }
    const label_texts::InsertFieldModel& Model() const { return model_; }

    // "挿入" (and Return): inserts one unit; the dialog stays open.
    void accept() override;

protected:
    void OnInitDialog() override;
    // Puts the unit on the engine's layer; tests watch it here.
    virtual void InsertUnit(label_texts::Corner at, const std::string& text, const std::string& key);

private:
    void FillList(label_texts::InsertFieldModel::Source source);
    void ShowValue(int row);

    label_texts::InsertFieldModel model_;
    VQ::Pinsel* engine_ = nullptr;
    VQ::Pinsel::Owner label_ = nullptr;
    int selection_ = 0;
    std::string value_;
    std::string key_;
    QRadioButton* system_ = nullptr;
    QRadioButton* labels_ = nullptr;
    QListWidget* list_ = nullptr;
    QPlainTextEdit* valueEdit_ = nullptr;
};
