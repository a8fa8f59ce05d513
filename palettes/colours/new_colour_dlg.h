#pragma once
// The colour creation dialog (182): the two-dimensional picker, the channel
// slider with its ramp, the three level edits, the swatch and the grid of
// sample colours. CColorChoice is the name the callers run it under.
#include <array>
#include <cstdint>
#include <vector>

#include "palettes/bar/palette_state.h"
#include "palettes/colours/colour_sample_list.h"
#include "ui/tov_dialog.h"

class QLineEdit;
class QPushButton;
class QRadioButton;
class FCustomColorSlider;
class CcColorPickerFrame;
struct SliderNotifyRecord;

class CNewColorDlg : public CTovDialog {
public:
    static constexpr std::int32_t kDialogId = 182;
    enum Control {
        kPicker = 1181, kSwatch = 1182, kRed = 1183, kGreen = 1184, kBlue = 1185,
        kRedEdit = 1186, kGreenEdit = 1187, kBlueEdit = 1188, kDefaults = 1189, kGrid = 1190, kSlider = 1191,
    };

    explicit CNewColorDlg(QWidget* parent = nullptr);
    ~CNewColorDlg() override;

    // red | green << 16, blue | alpha << 16.
    void SetColor(std::uint32_t redGreen, std::uint32_t blueAlpha);
    void SetChannel(int channel) { channel_ = channel; }
    // One plain-colour sample per entry; a selection of -1 becomes 0.
    void LoadColors(const std::vector<PaletteColorEntry>& entries);
    void SetInitialIndex(std::int32_t index) { initialIndex_ = index; }
    std::int32_t GetCurSel() const { return samples_.GetCurSel(); }
    // The grid's plain colours back into the entries, as many as both hold.
    void StoreColors(std::vector<PaletteColorEntry>& entries) const;
    // The 165 default colours, nothing selected.
    void ResetSamples();

    std::array<std::uint16_t, 4> Colour() const { return colour_; }
    int Channel() const { return channel_; }
    CcColorSampleListPara& Samples() { return samples_; }
    CcColorPickerFrame* Picker() const { return picker_; }
    CcColorSampleList* Grid() const { return grid_; }
    FCustomColorSlider* Slider() const { return slider_; }
    QLineEdit* Edit(int channel) const { return edits_[static_cast<std::size_t>(channel)]; }
    QRadioButton* ChannelButton(int channel) const { return radios_[static_cast<std::size_t>(channel)]; }
    CcColorFrame* Swatch() const { return swatch_; }
    // The slider's ramp: 8 x 256, row i from the bottom at level i.
    QImage SliderRamp() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    void InitControls();
    void ChooseChannel(int channel);
    void EditChanged(int channel);
    void PickerPicked();
    void SliderNotified(const SliderNotifyRecord& record);
    void GridChose();
    void RefreshEdits();
    void SelectedSampleFollows();
    void ShowColour();

    std::array<std::uint16_t, 4> colour_{0, 0, 0, 65535};
    int channel_ = -2;
    std::int32_t initialIndex_ = -2;
    bool updating_ = false;
    bool initialised_ = false;
    CcColorSampleListPara samples_;
    CcColorPickerFrame* picker_ = nullptr;
    CcColorFrame* swatch_ = nullptr;
    CcColorSampleList* grid_ = nullptr;
    FCustomColorSlider* slider_ = nullptr;
    std::array<QRadioButton*, 3> radios_{};
    std::array<QLineEdit*, 3> edits_{};
    QPushButton* defaults_ = nullptr;
};

class CColorChoice : public CNewColorDlg {
public:
    using CNewColorDlg::CNewColorDlg;
    ~CColorChoice() override;
};
