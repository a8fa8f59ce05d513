#pragma once
// The values of the rotate-by-angle and scale-by-ratio dialogs and their
// settings records, without widgets. Records come from the dialog-state file
// and are checked before use.
#include <cstdint>
#include <string>

// Rotation: 8-byte record, float degrees then int32 direction.
struct ArrangeRotSettings {
    static constexpr std::int32_t kRecordSize = 8;
    static constexpr double kAngleLimit = 359.99;

    float angle = 45.0f;
    std::int32_t direction = 0;  // 0 clockwise, 1 counter-clockwise

    // Refuses another size and an angle that is not a number in range.
    bool Restore(const std::uint8_t* data, std::int32_t size);
    bool Store(std::uint8_t* buffer, std::int32_t size) const;
    // The angle the rotation action takes, in radians: negative clockwise.
    float Radians() const;
};

// Scaling: the dialog's members, the three conversions and what each edit,
// the unit list and the aspect check box change. Handlers answer which
// controls must show anew (ZoomShow bits).
enum ZoomShow : unsigned {
    kShowWidthPercent = 1,
    kShowWidth = 2,
    kShowHeightPercent = 4,
    kShowHeight = 8,
    kShowOriginal = 16,
};

class ArrangeZoomModel {
public:
    static constexpr std::int32_t kRecordSize = 36;
    static constexpr std::int32_t kMaxPixels = 15000;

    std::int32_t m_editWidth = 0, m_editHeight = 0;
    float m_editWidthMm = 0, m_editHeightMm = 0;
    std::int32_t m_baseWidth = 640, m_baseHeight = 480;
    std::int32_t m_widthUnit = 0, m_heightUnit = 0;  // 0 pixels, 1 millimetres
    std::int32_t m_dpi = 72;
    std::int32_t m_keepAspect = 1;
    std::int32_t m_sizeLocked = 0;
    float m_widthPercent = 100.0f, m_heightPercent = 100.0f;
    std::int32_t m_origWidth = 640, m_origHeight = 480;
    std::int32_t m_reserved = 0;

    // Records: sizes, units and resolution outside what the dialog can work
    // with are brought into range (a resolution of 0 would divide by zero).
    bool Restore(const std::uint8_t* data, std::int32_t size);
    bool Store(std::uint8_t* buffer, std::int32_t size) const;

    float ToMm(std::int32_t px) const;
    std::int32_t TypedMmToPx(float mm) const;
    std::int32_t StoredMmToPx(float mm) const;

    // Opening: the starting size becomes the edited one, the caller's 100 %
    // size the base.
    void Open();
    // axis 0 width, 1 height.
    unsigned SizeTyped(int axis, const std::string& text);
    unsigned PercentTyped(int axis, const std::string& text);
    unsigned UnitChosen(int unit);
    unsigned KeepAspectSet(bool on);
    // OK: the result size and percents (from the percent edits' texts).
    void Ok(const std::string& widthPercentText, const std::string& heightPercentText);

    // What the controls show.
    std::string SizeText(int axis) const;
    std::string OriginalText(int axis) const;
    const std::string& PercentText(int axis) const { return percentText_[axis ? 1 : 0]; }
    int SizeTextLimit(int axis) const { return Unit(axis) == 1 ? 6 : 5; }

private:
    std::int32_t& Edit(int axis) { return axis ? m_editHeight : m_editWidth; }
    float& EditMm(int axis) { return axis ? m_editHeightMm : m_editWidthMm; }
    std::int32_t Base(int axis) const;
    std::int32_t Unit(int axis) const { return axis ? m_heightUnit : m_widthUnit; }
    std::int32_t Original(int axis) const { return axis ? m_origHeight : m_origWidth; }
    void ShowPercentOfBase(int axis);

    std::string percentText_[2] = {"100.00", "100.00"};
};
