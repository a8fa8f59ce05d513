#pragma once
// The path-text tool dialog: a text typed character by character in the
// styled box, or the texts already selected restyled together; font, size,
// spacing, italic, colour and opacity act on the selected characters (or on
// those about to be typed), alignment and direction on the whole text. OK
// hands the result back in the caller's array of text attributes.
#include <cstdint>

#include "dialogs/path_text_model.h"
#include "ui/resize_dialog.h"
#include "dialogs/styled_char_edit.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class CRGBButton;
class FCustomSimpleSlider2;

class EditAttrStringDlg : public FResizeDialog {
public:
    static constexpr std::int32_t kDialogId = 640;
    enum : int {
        kOk = 1,
        kCancel = 2,
        kItalic = 6001,
        kSize = 6002,
        kSpacing = 6003,
        kFont = 6004,
        kColor = 6005,
        kAlignLeft = 6006,  // .. 6009
        kOpacity = 6010,
        kText = 6011,
        kSlider = 6012,
        kWhite = 6013,
        kBlack = 6014,
        kRealDisplay = 6015,
        kInitial = 6016,
        kHorizontal = 6017,
        kVertical = 6018,
        kSeparator = 6019,
    };

    // The array stays the caller's; OK replaces its elements (the old ones
    // are not deleted: they stay the caller's).
    explicit EditAttrStringDlg(VQ::Array<VQ::FStroke::AttrString*>& texts, QWidget* parent = nullptr);

    bool RestoreSettings(const std::uint8_t* data, std::int32_t size) override;
    std::int32_t GetSettingsSize() override { return dialogs::PathTextSettings::kRecordSize; }
    bool StoreSettings(std::uint8_t* buffer, std::int32_t size) override;
    // The colour choice; true with the colour changed on OK.
    virtual bool ChooseColor(ColorW16& colour);

    const CharStyle& CurrentStyle() const { return settings_.style; }
    const dialogs::PathTextSettings& Settings() const { return settings_; }
    CEditTextChip* TextBox() { return chip_; }

    void accept() override;

protected:
    void OnInitDialog() override;

private:
    void BuildControls();
    void ConnectStyleControls();
    void ConnectOpacity();
    void ConnectDisplayControls();
    void LoadControls();
    void UpdateControls(const CharStyle& style);
    void Apply(const CharStyle& s);
    void OnChipSelChange();
    void ColourClicked();
    void ShowColour(const ColorW16* colour);

    VQ::Array<VQ::FStroke::AttrString*>& texts_;
    dialogs::PathTextSettings settings_;  // its style is the current style
    CharStyle initial_;
    bool controlsReady_ = false;

    CEditTextChip* chip_;
    QCheckBox* italic_;
    QLineEdit* size_;
    QLineEdit* spacing_;
    QComboBox* font_;
    CRGBButton* colour_;
    QButtonGroup* align_;
    QLineEdit* opacity_;
    FCustomSimpleSlider2* slider_;
    QRadioButton* white_;
    QRadioButton* black_;
    QCheckBox* realDisplay_;
    QButtonGroup* direction_;
};

// Runs the dialog modally; true for OK, with the result in the array.
bool RunEditAttrStringDlg(VQ::Array<VQ::FStroke::AttrString*>& texts, QWidget* parent = nullptr);
