#pragma once
// Solid letters: each glyph outline is extruded away from the viewer, the
// block turned and tilted about the text's centre, seen in perspective, lit
// by one coloured light and covered with a texture. A scan-line ray caster:
// polygons are scan-converted with exact-area coverage, and every covered
// pixel casts the eye ray against the flat face being drawn for its depth,
// texture position and colour. Front faces always win; walls are drawn
// nearest first and depth-buffered; edge pixels blend by coverage.
//
// Object space: x right, y down, z away from the viewer; the eye at the
// origin, the text's centre at (0, 0, D). Buffer rows are bottom-up: image
// line y is buffer row N - 1 - y.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/geometry.h"
#include "generators/text3d_glyph.h"

namespace platform {
class FontFace;
}

namespace VQ {

struct Vector3f {
    float x = 0, y = 0, z = 0;
};

// Scales v to unit length; a zero vector stays as it is.
void NormalizeVector3(Vector3f& v);

struct Text3DRenderParams {
    std::string text;      // CP932, double-byte characters allowed
    std::string faceName;  // CP932
    int italic = 0;
    int targetWidth = 0;   // the work area is 2.5 times the target
    int targetHeight = 0;
    int textureWidth = 0;
    int textureHeight = 0;
    const std::uint8_t* texels = nullptr;  // R, G, B, A, rows top to bottom; not owned
    int tile = 0;
    int mapping = 4;      // 1..20: the tile covers (21 - mapping) x 0.05 of the text's larger extent
    int thickness = 50;   // percent of 4/7 of the cell height
    float tilt = 0, turn = 0, roll = 0;  // degrees
    // Light position, direction (replaced by the unit position), light
    // colour and ambient colour.
    float light[12] = {};
    std::uint16_t baseColor[4] = {};  // R, G, B and an unused fourth word
};

// A character of the text: its code, x offset and advance width.
struct Text3DChar {
    std::uint16_t code = 0;
    int x = 0;
    int width = 0;
};

class Tool3DString {
public:
    static constexpr int kMaxChars = 81;
    // Font height of the 200-point font on a 96-dpi screen (em height).
    static constexpr int kFontHeight = -267;

    enum RunMode { kPreview = 0, kStop = 1, kOutput = -1 };

    Tool3DString();
    ~Tool3DString();

    void SetParams(const Text3DRenderParams& params);
    // The owner's buffers, N x N: colour B, G, R with the given row stride,
    // coverage one byte a pixel, depth one float a pixel.
    void SetBuffers(std::uint8_t* colour, int stride, std::uint8_t* coverage, float* depth, int n);
    void SetDistance(float d) { distance_ = d; }
    // Draws the text; the buffers are not cleared.
    void Render();
    // Multiplies the colour of the dirty rows by their coverage (preview).
    void PremultiplyCoverage();

    int smooth = 0;            // 1: eight pieces a curve, 0: three
    int runMode = kOutput;
    int dirtyLow = 100000;     // lowest and highest buffer row written
    int dirtyHigh = -100000;
    // Called after every span of a preview render; the dialog pumps events.
    std::function<void()> pump;

    // The stages, open for tests.
    Vector3f Rotate(Vector3f p) const;
    Vector3f Unrotate(Vector3f p) const;
    TmpPoint<float> Project(Vector3f p) const;
    void PrepareAngles();
    const std::vector<Text3DChar>& Characters() const { return chars_; }
    int TotalWidth() const { return totalWidth_; }
    int CellHeight() const { return cellHeight_; }
    int Depth() const { return depth_; }
    float Scale() const { return scale_; }
    int TileWidth() const { return tileWidth_; }
    int TileHeight() const { return tileHeight_; }
    // Shades one pixel of the current face (image coordinates, coverage
    // 0..65535); the face is set with SetFace.
    void SetFace(Vector3f normal, float d, bool front, float zLow, float zHigh);
    void ShadePixel(int x, int y, int coverage);
    // Colour of a texture position, lit by the current face's light term:
    // R, G, B bytes.
    void ShadeColor(float u, float v, std::uint8_t rgb[3]) const;
    // Texture sample (R, G, B, A) at texel position (u, v).
    void SampleTexture(float u, float v, float out[4]) const;
    float LightTerm() const { return lightTerm_; }

private:
    void BuildCharacterTable();
    void MeasureCharacters(platform::FontFace& font);
    void DrawCharacter(platform::FontFace& font, const Text3DChar& ch);
    void DrawFrontFace(std::vector<std::vector<TmpPoint<float>>>& polygons);
    void DrawSideWalls(const std::vector<std::vector<TmpPoint<float>>>& controls, int offX, int offY);
    void DrawWallQuad(TmpPoint<float> a, TmpPoint<float> b, int offX, int offY);
    void Fetch(int c, int k, float out[4]) const;
    Vector3f ObjectPoint(TmpPoint<float> p, int offX, int offY, bool back) const;
    void AddBezierPoints(const TmpPoint<float>* seg, std::vector<TmpPoint<float>>& out) const;

    Text3DRenderParams params_;
    int workWidth_ = 0, workHeight_ = 0;
    float cx_ = 0, cy_ = 0;
    float distance_ = 0;
    std::vector<Text3DChar> chars_;
    int totalWidth_ = 0, cellHeight_ = 0;
    float scale_ = 0;
    int depth_ = 0;
    int tileWidth_ = 0, tileHeight_ = 0, tileOriginX_ = 0, tileOriginY_ = 0;
    float sinTilt_ = 0, cosTilt_ = 1, sinTurn_ = 0, cosTurn_ = 1, sinRoll_ = 0, cosRoll_ = 1;
    float sinTiltN_ = 0, cosTiltN_ = 1, sinTurnN_ = 0, cosTurnN_ = 1, sinRollN_ = 0, cosRollN_ = 1;
    Vector3f lightDir_;
    Vector3f normal_;
    float faceD_ = 0;
    float zLow_ = 0, zHigh_ = 0;
    float lightTerm_ = 0;
    bool front_ = false;
    std::uint8_t* colour_ = nullptr;
    int stride_ = 0;
    std::uint8_t* coverage_ = nullptr;
    float* depthBuffer_ = nullptr;
    int n_ = 0;
};

}  // namespace VQ
