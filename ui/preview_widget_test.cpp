// The preview and view widgets offscreen: driven by their timer, grabbed,
// and checked pixel by pixel; and a label drawn 1:1 onto a PDF printer.

#include "ui/cache_view_widget.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/vq_global.h"
#include "engine/display/display_conversion.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/vector/fstroke_attr_string.h"
#include "engine/vector/fstroke_fat.h"
#include "engine/vector/render_stroke_fbitmap.h"
#include "engine/vector/text_layout.h"
#include "platform/cp932.h"
#include "platform/w_global_env.h"
#include "ui/wdc.h"

namespace VQ {
namespace {

// The packed value holds red in the low byte and blue in the third. The expected red 0x0000FF and
// the tile comparisons below rely on this layout.
std::uint32_t Pixel(const QImage& image, int x, int y) { return FromQColor(QColor(image.pixel(x, y))); }

// Compares the low three bytes channel by channel and ignores the top byte. For example, 0x0000FD
// is near 0x0000FF with a tolerance of 2.
bool Near(std::uint32_t a, std::uint32_t b, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

// The save result is not checked. The returned path is used only to point at the image in failure
// messages.
std::string SaveGrab(const QImage& image, const char* name) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / name;
    image.save(QString::fromStdString(path.string()));
    return path.string();
}

// Three channels at 16-bit scale, where 0xFFFF is full.
ChannelValues Rgb(std::uint16_t r, std::uint16_t g, std::uint16_t b) {
    ChannelValues v;
    v.count = 3;
    v.values[0] = r;
    v.values[1] = g;
    v.values[2] = b;
    return v;
}

// The real host for fonts, without its modal boxes (the colour tables are
// not shipped to tests, which the host would report in a box).
class QuietHost : public WGlobalEnv {
public:
    // Both boxes do nothing, and InfoBox answers 0.
    void ErrorBox(const char*) override {}
    int InfoBox(const char*) override { return 0; }
};

class PreviewWidgetTest : public testing_layers::TiledLayerTest {
protected:
    // The display state is reset after the base setup so no display setting carries over from an
    // earlier test. The quiet host then becomes the global host.
    void SetUp() override {
        TiledLayerTest::SetUp();
        ResetDisplayStateForTesting();
        SetDisplayColorMode(DisplayColorNone);
        VQGlobal::Init(&host_, 0);
    }
    void TearDown() override {
        VQGlobal::Init(nullptr, 0);
        TiledLayerTest::TearDown();
    }

    // A 400 x 300 label: white, a red and a blue rectangle, and a Japanese
    // text in black rendered into a layer of its own.
    std::unique_ptr<FBitmapRoot> MakeLabel() {
        // The paper is added first and the text layer second, so the text lies above the paper.
        auto root = std::make_unique<FBitmapRoot>(400, 300);
        FBitmap* paper = NewRGBLayer(400, 300, false, false, 8);
        paper->Fill(Rgb(0xFFFF, 0xFFFF, 0xFFFF), false);
        // Red fills x 20 to 179 for rows 20 to 139, and blue fills x 220 to 379 for rows 150 to
        // 279.
        for (int y = 20; y < 140; ++y) paper->FillRow({20, y}, 160, Rgb(0xFFFF, 0, 0), false);
        for (int y = 150; y < 280; ++y) paper->FillRow({220, y}, 160, Rgb(0, 0, 0xFFFF), false);
        paper->InvalidateAll(true);
        root->AddChild(paper, false);

        FBitmap* text = NewRGBLayer(400, 300, false, false, 8);
        text->ResetMask(0, 8);
        FStroke::AttrString attr(FStroke::AttrString::AlignLeft, FStroke::AttrString::DirectionHorizontal);
        attr.records.Add(new FStroke::FatFontName(platform::Utf8ToCp932("ＭＳ Ｐゴシック").c_str()));
        attr.records.Add(new FStroke::FatFontSize(60.0f));
        attr.records.Add(new FStroke::FatString(platform::Utf8ToCp932("漢字").c_str()));
        // The receiver covers the whole layer, using inclusive corners 0 to 399 and 0 to 299. The
        // text is laid out in the white area below the red band.
        RenderStrokeFBitmap receiver(text, TmpRect<int>(0, 0, 399, 299), false);
        FStroke::LayoutText(receiver, TmpRect<float>(20, 170, 200, 290), attr, 0, nullptr, false, true);
        // The strokes are written into the layer before it is invalidated, so the first draw
        // already shows them.
        receiver.WriteToLayer();
        text->InvalidateAll(true);
        root->AddChild(text, false);
        return root;
    }

    // Runs the frame's timer (20 ms ticks) until a pass draws nothing.
    static int RunTimer(CDlgCacheViewFrame& frame) {
        // Stops after the first pass that draws no tile, or after 500 passes. Returns the total
        // number of tiles drawn.
        QEventLoop loop;
        QTimer timer;
        int passes = 0, tiles = 0;
        QObject::connect(&timer, &QTimer::timeout, &timer, [&] {
            ++passes;
            const int n = frame.DrawPreview();
            tiles += n;
            if (n == 0 || passes > 500) loop.quit();
        });
        timer.start(20);
        loop.exec();
        return tiles;
    }

    QuietHost host_;
};

TEST_F(PreviewWidgetTest, PreviewShowsTheFittedLabelWithTextAndAnts) {
    auto root = MakeLabel();
    // Full mask for x 60 to 340 and y 40 to 260, which is the selection whose outline the ants
    // draw.
    FBitmap* mask = root->EnsureMask(0);
    for (int y = 40; y <= 260; ++y)
        for (int x = 60; x <= 340; ++x) mask->SetValue({x, y}, 0xFFFF, true);
    CDlgCacheViewFrame frame;
    frame.resize(300, 200);
    frame.show();
    frame.SetRoot(root.get());
    // min(293 / 400, 193 / 300) and the centred origin.
    const double zoom = 193.0 / 300.0;
    EXPECT_DOUBLE_EQ(frame.Holder().GetZoom(), zoom);
    EXPECT_EQ(frame.Origin(), QPoint(static_cast<int>((300 - 400 * zoom) / 2), 3));
    EXPECT_GT(RunTimer(frame), 0);
    const QImage plain = frame.grab().toImage().convertToFormat(QImage::Format_RGB32);

    // Selection display is turned on and everything invalidated, so the next run redraws every
    // tile with the ants.
    frame.Holder().SetShowSelection(true);
    frame.Holder().View()->SetAll(true);
    RunTimer(frame);
    const QImage ants = frame.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const std::string path = SaveGrab(ants, "marrowby_preview_grab.png");
    SaveGrab(plain, "marrowby_preview_plain.png");

    const QPoint o = frame.Origin();
    // Maps label coordinates to widget pixels through the origin and zoom, truncating toward zero.
    auto at = [&](double lx, double ly) { return QPoint(o.x() + static_cast<int>(lx * zoom), o.y() + static_cast<int>(ly * zoom)); };
    // Background in the margins, 0xD9E2E6.
    EXPECT_EQ(Pixel(plain, 5, 100), 0xD9E2E6u) << path;
    EXPECT_EQ(Pixel(plain, 295, 100), 0xD9E2E6u);
    EXPECT_EQ(Pixel(plain, 150, 199), 0xD9E2E6u);
    // Layer colours where the zoom puts them.
    EXPECT_TRUE(Near(Pixel(plain, at(100, 30).x(), at(100, 30).y()), 0x0000FF, 2)) << std::hex << Pixel(plain, at(100, 30).x(), at(100, 30).y());
    EXPECT_TRUE(Near(Pixel(plain, at(300, 270).x(), at(300, 270).y()), 0xFF0000, 2));
    EXPECT_TRUE(Near(Pixel(plain, at(300, 60).x(), at(300, 60).y()), 0xFFFFFF, 2));
    // The glyphs: dark pixels inside the text box, none outside it.
    int dark = 0;
    // Scans the text box plus a 5-pixel margin. Pure black is not counted; any other pixel whose
    // low byte is below 0x60 is.
    for (int y = at(0, 165).y(); y < at(0, 295).y(); ++y)
        for (int x = at(15, 0).x(); x < at(205, 0).x(); ++x) dark += Pixel(plain, x, y) == 0 ? 0 : (Pixel(plain, x, y) & 0xFF) < 0x60;
    EXPECT_GT(dark, 40) << path;
    // The ants: the outline of the selection differs from the plain view,
    // and nothing away from it does.
    int onOutline = 0, elsewhere = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x) {
            if (plain.pixel(x, y) == ants.pixel(x, y)) continue;
            // a and b are the selection's corners, with b one past the last set pixel. A changed
            // pixel within 2 of any of the four edge lines counts as outline.
            const QPoint a = at(60, 40), b = at(341, 261);
            const bool nearEdge = (std::abs(x - a.x()) <= 2 || std::abs(x - b.x()) <= 2 || std::abs(y - a.y()) <= 2 ||
                                   std::abs(y - b.y()) <= 2);
            (nearEdge ? onOutline : elsewhere) += 1;
        }
    EXPECT_GT(onOutline, 100) << path;
    EXPECT_EQ(elsewhere, 0) << path;
}

TEST_F(PreviewWidgetTest, ZoomedViewWidgetShowsTheEnginesTiles) {
    auto root = MakeLabel();
    CacheViewWidget widget;
    widget.resize(320, 240);
    widget.show();
    widget.Holder().Attach(root.get(), true);
    // 0.75 of 400 × 300 is 300 × 225. The loop below skips pixels beyond that size within the 5 ×
    // 4 tiles of 64 pixels.
    widget.Holder().SetZoom(0.75, -1, -1);
    widget.Holder().View()->SetAll(true);
    int guard = 0;
    // Draws passes until one draws nothing, with a limit of 100 passes.
    while (widget.DrawPass(50) > 0 && ++guard < 100) {
    }
    const QImage shot = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    SaveGrab(shot, "marrowby_view_grab.png");
    // An independent view at the same zoom renders the expected tiles.
    CacheView reference(root.get(), 0.75, false, true);
    for (int ty = 0; ty < 4; ++ty)
        for (int tx = 0; tx < 5; ++tx) {
            PixBlk8Triple t;
            reference.RenderTile({tx, ty}, t);
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x) {
                    const int px = tx * 64 + x, py = ty * 64 + y;
                    if (px >= 300 || py >= 225) continue;
                    const std::uint32_t want =
                        t.red.GetPixel(x, y) | (t.green.GetPixel(x, y) << 8) | (t.blue.GetPixel(x, y) << 16);
                    ASSERT_EQ(Pixel(shot, px, py), want) << px << "," << py;
                }
        }
}

TEST_F(PreviewWidgetTest, LabelPrintsAtOneToOneOnAPdfPrinter) {
    auto root = MakeLabel();
    // The background is white in all three channels.
    const PixBlk16 white(0xFFFF);
    const DCBackground paper{&white, &white, &white};
    // The printer's painter gets exactly the label at 1:1: checked on an
    // image standing in for the printer.
    QImage standIn(400, 300, QImage::Format_RGB32);
    // Black fill, so any pixel the drawing misses would differ from the reference.
    standIn.fill(Qt::black);
    {
        QPainter painter(&standIn);
        WDC dc(painter);
        dc.DrawBitmap({0, 0}, root.get(), paper, false, 0, false, 0, nullptr);
    }
    CacheView reference(root.get(), 1.0, false, true);
    reference.showSelection = false;
    // Samples every 7th row and every 5th column. x / 64 selects the tile and x & 63 the pixel
    // within it.
    for (int y = 0; y < 300; y += 7)
        for (int x = 0; x < 400; x += 5) {
            PixBlk8Triple t;
            reference.RenderTile({x / 64, y / 64}, t);
            const std::uint32_t want = t.red.GetPixel(x & 63, y & 63) | (t.green.GetPixel(x & 63, y & 63) << 8) |
                                       (t.blue.GetPixel(x & 63, y & 63) << 16);
            ASSERT_EQ(Pixel(standIn, x, y), want) << x << "," << y;
        }

    const std::filesystem::path pdf = std::filesystem::temp_directory_path() / "marrowby_print_test.pdf";
    std::filesystem::remove(pdf);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf.string()));
    printer.setResolution(600);
    {
        QPainter painter;
        ASSERT_TRUE(painter.begin(&printer));
        // Confirms the painter really draws at 600 dots per inch.
        EXPECT_EQ(painter.device()->logicalDpiX(), 600);
        WDC dc(painter);
        dc.DrawBitmap({100, 100}, root.get(), paper, false, 0, false, 0, nullptr);
        painter.end();
    }
    QFile file(QString::fromStdString(pdf.string()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // The count only matches "/Type /Page" followed by a newline, carriage return or space, so
    // "/Type /Pages" is excluded; the PDF must contain exactly one page.
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), 1);
}

}  // namespace
}  // namespace VQ
