#pragma once
// "角度指定回転" (158) and "倍率指定拡大・縮小" (163) of the arrange menu.
// The rotation keeps its angle and direction in its record; the scaling
// dialog's members are set by the command before the run and read after OK.
#include <cstdint>

#include "dialogs/arrange_models.h"
#include "ui/tov_dialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class CArrangeRotDlg : public CTovDialog {
public:
    enum Control { kAngle = 1296, kClockwise = 1298, kCounterClockwise = 1299 };
    static constexpr std::int32_t kDialogId = 158;

    explicit CArrangeRotDlg(QWidget* parent = nullptr);

    ArrangeRotSettings settings;

    bool RestoreSettings(const std::uint8_t* data, std::int32_t size) override {
        return settings.Restore(data, size);
    }
    std::int32_t GetSettingsSize() override { return ArrangeRotSettings::kRecordSize; }
    bool StoreSettings(std::uint8_t* buffer, std::int32_t size) override { return settings.Store(buffer, size); }
    void accept() override;

protected:
    void OnInitDialog() override;

private:
    QLineEdit* angle_;
    QRadioButton* clockwise_;
    QRadioButton* counter_;
};

class CArrangeZoonDlg : public CTovDialog {
public:
    enum Control {
        kUnit = 1301,
        kWidthPercent = 1302,
        kWidthOriginal = 1303,
        kWidth = 1304,
        kHeightPercent = 1305,
        kHeight = 1306,
        kHeightOriginal = 1307,
        kKeepAspect = 1308,
    };
    static constexpr std::int32_t kDialogId = 163;

    explicit CArrangeZoonDlg(QWidget* parent = nullptr);

    // The members the command sets before the run and reads after OK
    // (m_baseWidth, m_baseHeight, m_widthPercent, m_heightPercent).
    ArrangeZoomModel model;

    bool RestoreSettings(const std::uint8_t* data, std::int32_t size) override { return model.Restore(data, size); }
    std::int32_t GetSettingsSize() override { return ArrangeZoomModel::kRecordSize; }
    bool StoreSettings(std::uint8_t* buffer, std::int32_t size) override { return model.Store(buffer, size); }
    void accept() override;

protected:
    void OnInitDialog() override;

private:
    void Show(unsigned what);
    void SizeEdited(int axis);
    void PercentEdited(int axis);

    QComboBox* unit_;
    QLineEdit* size_[2];
    QLineEdit* percent_[2];
    QLabel* original_[2];
    QCheckBox* keepAspect_;
    bool m_updating = false;
};
