/*
 * Keeps the values of the rotate and scale dialogs apart from any widget and converts them to and
 * from fixed-size byte records. Records are read and written field by field with memcpy in the
 * host's byte order. Restore refuses a record of the wrong size; the scaling record clamps or
 * replaces each bad field rather than refusing it. The scaling model keeps, per axis, an edited
 * size in pixels and in millimetres, a base that counts as 100 %, an original size and the shown
 * percent text. Open sets these up, each edit handler updates them and returns ZoomShow bits
 * naming the controls to redraw, and Ok turns them into the result.
 */
#include "dialogs/arrange_models.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/c_number.h"

namespace {

// memcpy reads four bytes at any alignment without a pointer cast.
std::int32_t ReadI32(const std::uint8_t* p) {
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
float ReadF32(const std::uint8_t* p) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
}
void WriteI32(std::uint8_t* p, std::int32_t v) { std::memcpy(p, &v, 4); }
void WriteF32(std::uint8_t* p, float v) { std::memcpy(p, &v, 4); }

// A double made an int32 the way C truncates, kept inside int32's range.
std::int32_t TruncToInt(double v) {
    // NaN compares unequal to itself and gives 0. Other values are clamped before the cast,
    // because converting an out-of-range double to int32 is undefined; 1e300 gives 2147483647 and
    // -7.9 gives -7.
    if (!(v == v)) return 0;
    return static_cast<std::int32_t>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

// For example, 0 gives 1 and 20000 gives 15000; the bounds equal kMaxPixels.
std::int32_t ClampPixels(std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 1, 15000)); }

}  // namespace

// ---- rotation ----

bool ArrangeRotSettings::Restore(const std::uint8_t* data, std::int32_t size) {
    // Nothing is assigned until both checks pass, so a refused record keeps the previous angle and
    // direction.
    if (!data || size != kRecordSize) return false;
    const float a = ReadF32(data);
    if (!std::isfinite(a) || std::fabs(a) > kAngleLimit) return false;
    angle = a;
    // Any nonzero direction counts as counter-clockwise, so 7 restores as 1.
    direction = ReadI32(data + 4) != 0 ? 1 : 0;
    return true;
}

bool ArrangeRotSettings::Store(std::uint8_t* buffer, std::int32_t size) const {
    if (!buffer || size != kRecordSize) return false;
    WriteF32(buffer, angle);
    WriteI32(buffer + 4, direction);
    return true;
}

float ArrangeRotSettings::Radians() const {
    const float r = static_cast<float>(angle * 0.01745328888888889);
    // Direction 0 (clockwise) negates, so 45 clockwise gives -45 times the factor.
    return direction == 0 ? -r : r;
}

// ---- scaling ----

bool ArrangeZoomModel::Restore(const std::uint8_t* data, std::int32_t size) {
    if (!data || size != kRecordSize) return false;
    // Base and original both get the stored size, clamped to 1..15000 (0 gives 1, 99999 gives
    // 15000).
    m_baseWidth = m_origWidth = ClampPixels(ReadI32(data));
    m_baseHeight = m_origHeight = ClampPixels(ReadI32(data + 4));
    // Only exactly 1 means millimetres; 5 becomes pixels.
    m_widthUnit = ReadI32(data + 8) == 1 ? 1 : 0;
    m_heightUnit = ReadI32(data + 12) == 1 ? 1 : 0;
    const std::int32_t dpi = ReadI32(data + 16);
    // 0, negatives and values past 10000 fall back to 72, so ToMm never divides by zero.
    m_dpi = dpi >= 1 && dpi <= 10000 ? dpi : 72;
    m_keepAspect = ReadI32(data + 20) != 0 ? 1 : 0;
    // A non-finite percent becomes 100; others are clamped to 0..15000.
    auto percent = [](float p) { return std::isfinite(p) ? std::clamp(p, 0.0f, 15000.0f) : 100.0f; };
    m_widthPercent = percent(ReadF32(data + 24));
    m_heightPercent = percent(ReadF32(data + 28));
    m_reserved = ReadI32(data + 32);
    return true;
}

bool ArrangeZoomModel::Store(std::uint8_t* buffer, std::int32_t size) const {
    if (!buffer || size != kRecordSize) return false;
    // The result sizes (base) are written, not the originals; m_sizeLocked and the edited values
    // are not part of the record.
    WriteI32(buffer, m_baseWidth);
    WriteI32(buffer + 4, m_baseHeight);
    WriteI32(buffer + 8, m_widthUnit);
    WriteI32(buffer + 12, m_heightUnit);
    WriteI32(buffer + 16, m_dpi);
    WriteI32(buffer + 20, m_keepAspect);
    WriteF32(buffer + 24, m_widthPercent);
    WriteF32(buffer + 28, m_heightPercent);
    WriteI32(buffer + 32, m_reserved);
    return true;
}

float ArrangeZoomModel::ToMm(std::int32_t px) const {
    // 100 px at 180 gives (2540 + 0.5) / 180 ≈ 14.1139, shown as "14.11".
    return (static_cast<float>(px) * 25.4f + 0.5f) / static_cast<float>(std::max(m_dpi, 1));
}

std::int32_t ArrangeZoomModel::TypedMmToPx(float mm) const {
    // For a typed value; it truncates, so 14.11 at 180 gives 14.11 × 180 × 0.03937008 ≈ 99.99,
    // which becomes 99.
    return TruncToInt(static_cast<float>(mm * static_cast<float>(m_dpi) * 0.03937008f));
}

std::int32_t ArrangeZoomModel::StoredMmToPx(float mm) const {
    // For a value that ToMm produced: 14.1139 at 180 gives (2540.5 + 0.5) × 0.03937008 ≈ 100.04,
    // which becomes 100, so the pixel size survives the trip.
    return TruncToInt(static_cast<float>((static_cast<float>(m_dpi) * mm + 0.5f) * 0.03937008f));
}

std::int32_t ArrangeZoomModel::Base(int axis) const {
    // A caller's size of 0 would divide by zero.
    return std::max(axis ? m_baseHeight : m_baseWidth, 1);
}

void ArrangeZoomModel::Open() {
    // Callers set m_dpi directly, so the zero guard is repeated here.
    if (m_dpi < 1) m_dpi = 72;
    // The edited size is copied from base before base is overwritten by the original, so the
    // preset base becomes the starting size and the original becomes 100 %.
    m_editWidth = m_baseWidth;
    m_editHeight = m_baseHeight;
    m_editWidthMm = ToMm(m_editWidth);
    m_editHeightMm = ToMm(m_editHeight);
    m_baseWidth = m_origWidth;
    m_baseHeight = m_origHeight;
    percentText_[0] = platform::FormatFixed(m_widthPercent, 2);
    percentText_[1] = platform::FormatFixed(m_heightPercent, 2);
}

void ArrangeZoomModel::ShowPercentOfBase(int axis) {
    // Computed in double to two decimals: 150 over 100 gives "150.00".
    percentText_[axis] = platform::FormatFixed(static_cast<double>(Edit(axis)) / Base(axis) * 100.0, 2);
}

unsigned ArrangeZoomModel::SizeTyped(int axis, const std::string& text) {
    axis = axis ? 1 : 0;
    const int other = 1 - axis;
    std::int32_t px;
    if (Unit(axis) == 0) {
        // The integer prefix is clamped, so "0" gives 1; the millimetres follow from the clamped
        // pixels.
        px = ClampPixels(platform::ParseIntPrefix(text));
        EditMm(axis) = ToMm(px);
    } else {
        double mm = platform::ParseDoublePrefix(text);
        const double most = 25.4 / m_dpi * kMaxPixels;
        // The negated test also catches NaN. The upper bound is 15000 px in millimetres, about
        // 2116.67 at 180.
        if (!(mm >= 0.1)) mm = 0.1;
        if (mm > most) mm = most;
        EditMm(axis) = static_cast<float>(mm);
        px = TypedMmToPx(EditMm(axis));
    }
    Edit(axis) = px;
    ShowPercentOfBase(axis);
    // The own size is not flagged, so the edit keeps the text as typed.
    unsigned show = axis ? kShowHeightPercent : kShowWidthPercent;
    if (m_keepAspect) {
        // The other axis keeps the bases' ratio, with the product taken in 64 bits: width 150 with
        // bases 200 and 100 gives 150 × 100 / 200 = 75.
        Edit(other) = TruncToInt(static_cast<double>(static_cast<std::int64_t>(px) * Base(other) / Base(axis)));
        EditMm(other) = ToMm(Edit(other));
        ShowPercentOfBase(other);
        show |= other ? kShowHeight | kShowHeightPercent : kShowWidth | kShowWidthPercent;
    }
    return show;
}

unsigned ArrangeZoomModel::PercentTyped(int axis, const std::string& text) {
    axis = axis ? 1 : 0;
    const int other = 1 - axis;
    double p = platform::ParseDoublePrefix(text);
    // A non-finite percent counts as 0 and the clamp below then gives 1 px.
    if (!std::isfinite(p)) p = 0;
    // With base 200 and "50", the width becomes trunc(200 × 50.0001 × 0.01) = 100.
    p += 0.0001;
    Edit(axis) = ClampPixels(TruncToInt(Base(axis) * p * 0.01));
    EditMm(axis) = ToMm(Edit(axis));
    unsigned show = axis ? kShowHeight : kShowWidth;
    if (m_keepAspect) {
        // The other percent shows the same value, "50.00" for 50.0001.
        percentText_[other] = platform::FormatFixed(p, 2);
        Edit(other) = TruncToInt(Base(other) * p * 0.01);
        EditMm(other) = ToMm(Edit(other));
        show |= other ? kShowHeight | kShowHeightPercent : kShowWidth | kShowWidthPercent;
    }
    return show;
}

unsigned ArrangeZoomModel::UnitChosen(int unit) {
    unit = unit == 1 ? 1 : 0;
    // The same unit returns 0 and redraws nothing; any index other than 1 counts as pixels.
    if (unit == m_widthUnit) return 0;
    for (int axis = 0; axis < 2; ++axis) {
        if (unit == 1)
            EditMm(axis) = ToMm(Edit(axis));
        else
            Edit(axis) = StoredMmToPx(EditMm(axis));
    }
    // Both axes always share a unit. The percents do not change, so their bits are not returned.
    m_widthUnit = m_heightUnit = unit;
    return kShowWidth | kShowHeight | kShowOriginal;
}

unsigned ArrangeZoomModel::KeepAspectSet(bool on) {
    m_keepAspect = on ? 1 : 0;
    // Unchecking is only recorded.
    if (!on) return 0;
    for (int axis = 0; axis < 2; ++axis) {
        // Both axes go back to their base, which is 100 %.
        Edit(axis) = axis ? m_baseHeight : m_baseWidth;
        EditMm(axis) = ToMm(Edit(axis));
        percentText_[axis] = "100.00";
    }
    return kShowWidth | kShowHeight | kShowWidthPercent | kShowHeightPercent;
}

void ArrangeZoomModel::Ok(const std::string& widthPercentText, const std::string& heightPercentText) {
    for (int axis = 0; axis < 2; ++axis) {
        // A millimetre axis is converted with StoredMmToPx, and the result size is at least 1.
        const std::int32_t px = Unit(axis) == 1 ? StoredMmToPx(EditMm(axis)) : Edit(axis);
        (axis ? m_baseHeight : m_baseWidth) = std::max(px, 1);
    }
    auto percent = [](const std::string& text) {
        const double p = platform::ParseDoublePrefix(text);
        // "250" gives 250.0001; a non-finite text gives 0.0001.
        return static_cast<float>((std::isfinite(p) ? p : 0.0) + 0.0001);
    };
    m_widthPercent = percent(widthPercentText);
    m_heightPercent = percent(heightPercentText);
    // The raw texts are kept as the shown percents.
    percentText_[0] = widthPercentText;
    percentText_[1] = heightPercentText;
}

std::string ArrangeZoomModel::SizeText(int axis) const {
    axis = axis ? 1 : 0;
    // Millimetres show two decimals and pixels a whole number.
    if (Unit(axis) == 1) return platform::FormatFixed(axis ? m_editHeightMm : m_editWidthMm, 2);
    return platform::FormatInt(axis ? m_editHeight : m_editWidth);
}

std::string ArrangeZoomModel::OriginalText(int axis) const {
    axis = axis ? 1 : 0;
    // The original is held in pixels and converted on each call.
    if (Unit(axis) == 1) return platform::FormatFixed(ToMm(Original(axis)), 2);
    return platform::FormatInt(Original(axis));
}
