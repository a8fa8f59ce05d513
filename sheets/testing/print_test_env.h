#pragma once
// What the printing tests share: the engine codecs, one QApplication (made
// on first use, so it stands beside any other sheet test's), and label
// sheets with recognisable designs: blocks of pure colour on the labels'
// backgrounds, and "-number" fields for the serial tests.
#include <QImage>
#include <cstdint>
#include <memory>
#include <string>

#include "document/label_sheet_model.h"
#include "engine/vector/fstroke_attr_string.h"
#include "document/number_field_format.h"
#include "sheets/testing/sheets_test_env.h"

namespace print_testing {

void EnsureApplication();

class PrintTest : public sheets_testing::SheetsTest {
protected:
    void SetUp() override;
};

// An A4 free sheet of two labels: label 0 at (20, 30) 80 x 50 mm with a 2 mm
// bleed, red on its left half and blue on its right; label 1 at (110, 150)
// 60 x 90 mm, no bleed, green with a black top quarter.
std::unique_ptr<CLabelFormData> MakeFreeSheet(int placement = 0);
// A grid of columns x rows 40 x 20 mm cells from (10, 15), gaps 5 and 4 mm,
// bleed 1 mm; label 0 red over its top half, blue below.
std::unique_ptr<CLabelFormData> MakeGridSheet(int columns, int rows, int placement = 0);

// 0x00BBGGRR colours of the blocks.
inline constexpr std::uint32_t kInkRed = 0x0000FF;
inline constexpr std::uint32_t kInkBlue = 0xFF0000;
inline constexpr std::uint32_t kInkGreen = 0x00FF00;
inline constexpr std::uint32_t kInkBlack = 0x000000;
inline constexpr std::uint32_t kInkWhite = 0xFFFFFF;

// Fills rows [y0, y1) and columns [x0, x1) of the tree's background.
void PaintBlock(VQ::FBitmap* tree, int x0, int y0, int x1, int y1, std::uint32_t colour);
// A "-number" text field in the text layer carrying the settings' blob and
// showing its start value. Answers the text attribute.
VQ::FStroke::AttrString* AddNumberField(VQ::FBitmap* tree, const NumberFieldSettings& settings);
std::string TextOf(VQ::FStroke::AttrString* text);

// 0x00BBGGRR of an image pixel.
std::uint32_t PixelAt(const QImage& image, int x, int y);
bool Near(std::uint32_t a, std::uint32_t b, int tolerance);
// Saves the image in the temporary folder and answers its path.
std::string SaveImage(const QImage& image, const std::string& name);

}  // namespace print_testing
