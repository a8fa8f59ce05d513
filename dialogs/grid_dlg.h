#pragma once
// "ｸﾞﾘｯﾄﾞ" (243): the raster layers' pitch in pixels, the shape and text
// layers' pitch in millimetres (each 1-100), grid shown and snap. The
// command restores the record, then presets all four with the grid in force.
#include <cstdint>

#include "ui/tov_dialog.h"

class QCheckBox;
class QLineEdit;

struct GridSettings {
    static constexpr std::int32_t kRecordSize = 24;
    static constexpr std::int32_t kMinPitch = 1, kMaxPitch = 100;

    std::int32_t rasterPitch = 16;  // pixels, both axes
    std::int32_t vectorPitch = 16;  // millimetres, both axes
    std::int32_t shown = 0;
    std::int32_t snap = 0;

    // Reads offsets 0, 8, 16 and 20; pitches are kept within 1..100.
    bool Restore(const std::uint8_t* data, std::int32_t size);
    // Writes each pitch into both of its slots.
    bool Store(std::uint8_t* buffer, std::int32_t size) const;
};

// The view's grid spacing in engine pixels for a layer mode: the pixel pitch
// in the background and frame modes (1590, 1591), else the millimetre pitch
// at 180 dots per inch.
double GridSpacingForMode(std::int32_t editMode, std::int32_t rasterPitch, std::int32_t vectorPitch);

class CShowGlidDlg : public CTovDialog {
public:
    enum Control { kVectorPitch = 1166, kRasterPitch = 1656, kShown = 1657, kSnap = 1658 };
    static constexpr std::int32_t kDialogId = 243;

    explicit CShowGlidDlg(QWidget* parent = nullptr);

    GridSettings settings;

    bool RestoreSettings(const std::uint8_t* data, std::int32_t size) override { return settings.Restore(data, size); }
    std::int32_t GetSettingsSize() override { return GridSettings::kRecordSize; }
    bool StoreSettings(std::uint8_t* buffer, std::int32_t size) override { return settings.Store(buffer, size); }
    void accept() override;

protected:
    void OnInitDialog() override;

private:
    QLineEdit* raster_;
    QLineEdit* vector_;
    QCheckBox* shown_;
    QCheckBox* snap_;
};
