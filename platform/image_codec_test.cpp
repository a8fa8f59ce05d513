// Picture files read through Qt: the resolution fields of a damaged file.
#include "platform/image_codec.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <string>

#include "platform/testing/temp_folder.h"

namespace image_codec_test {

TEST(ImageCodec, ResolutionFieldsBecomeSaneDotsPerInch) {
    platform::testing::TempFolder folder;
    struct Case {
        int dotsPerMeter, dpi;
    } cases[] = {{3780, 96}, {8450000, 100000}, {2147483647, 100000}};
    for (const Case& c : cases) {
        QImage image(2, 2, QImage::Format_RGB32);
        image.fill(Qt::white);
        image.setDotsPerMeterX(c.dotsPerMeter);
        image.setDotsPerMeterY(c.dotsPerMeter);
        const std::string path = folder.Real() + "/picture.png";
        ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG"));
        platform::ImageFileInfo seen;
        ASSERT_TRUE(platform::ReadImageFile(
            path, 0, 0, [&](const platform::ImageFileInfo& info) { seen = info; return true; },
            [](int, const std::uint8_t*, int) {}));
        EXPECT_EQ(seen.dotsPerInchX, c.dpi) << c.dotsPerMeter;
        EXPECT_EQ(seen.dotsPerInchY, c.dpi) << c.dotsPerMeter;
    }
}

}  // namespace image_codec_test
