#pragma once
// The 3D text tool's settings: one record type, three instances that live for
// the whole run (the settings being edited, those of the last preview, those
// put back on cancel), and the ".V3S" parameter files they are kept in.
#include <cstdint>
#include <string>
#include <string_view>

namespace VQ {

class Tool3DStringData {
public:
    Tool3DStringData();
    virtual ~Tool3DStringData();
    Tool3DStringData(const Tool3DStringData&) = delete;
    Tool3DStringData& operator=(const Tool3DStringData&) = delete;

    // Every field; the texture by pointer (the pixels are not duplicated).
    void CopyFrom(const Tool3DStringData& source);
    // All fields equal but showDocumentSize and texturePixels.
    bool IsSameAs(const Tool3DStringData& other) const;
    // "Initial settings": the defaults, keeping the text and the surface.
    void ResetToDefaults();

    std::string text;      // CP932
    std::string fontName;  // CP932
    std::int32_t italic = 0;
    std::int32_t size = 50;       // 0..100
    std::int32_t turn = 0;        // -45..45
    std::int32_t tilt = 0;        // -45..45
    std::int32_t thickness = 50;  // 1..100
    std::int32_t mapping = 4;     // 1..20
    double lightAngle = -45.0;    // around the view axis, 0 from above, clockwise
    double lightElevation = 45.0; // away from the view axis, 0..89
    std::int32_t lightIntensity = 50;
    std::uint16_t lightColor[3] = {65535, 65535, 65535};
    std::int32_t tile = 0;
    std::int32_t showDocumentSize = 0;
    std::int32_t surfaceMode = 1;  // 1 plain colour, 0 picture file
    std::string textureFile;       // system path
    std::int32_t surfaceColor[3] = {65535, 0, 0};
    // R, G, B, A texels, rows top to bottom; owned by the current record
    // while a dialog exists (new[]), borrowed by the copies.
    std::uint8_t* texturePixels = nullptr;
    std::int32_t textureWidth = 0;
    std::int32_t textureHeight = 0;
};

extern Tool3DStringData Current3DStringData;
extern Tool3DStringData Previewed3DStringData;
extern Tool3DStringData Saved3DStringData;

// Frees the record's texture and clears its size.
void FreeTexture(Tool3DStringData& data);

// The longest text the dialog takes, in bytes.
inline constexpr std::size_t kText3DMaxTextBytes = 80;

// The ".V3S" text of the record: one section of twenty keys.
std::string WriteText3DParamFile(const Tool3DStringData& data);

enum class Text3DFileStatus {
    Ok,
    Unreadable,  // not a whole parameter file, or its keys are not the 3D text's
    OtherData,   // a parameter file of another tool
};
// Reads a ".V3S" text into out: the defaults, then every section in file
// order (the last wins), values clamped to the dialog's ranges; the texture
// and the document frame off. out is left alone unless the answer is Ok.
Text3DFileStatus ReadText3DParamFile(std::string_view text, Tool3DStringData& out);

// Takes a loaded record over as the current one: the old texture is freed.
void TakeOverLoadedSettings(Tool3DStringData& current, const Tool3DStringData& loaded);

}  // namespace VQ
