// Label content written by the program's own writer comes back through
// File > Open in the real main window as it was: vector gradations of a figure
// and of a text show their own colours at both ends, and a filter layer of a class the program does not know opens
// and is saved back unchanged.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/commands/insert_ids.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "document/label_files.h"
#include "document/label_sheet_file.h"
#include "document/label_sheet_model.h"
#include "document/label_vector_model.h"
#include "engine/core/archive.h"
#include "engine/core/fcolor.h"
#include "engine/core/paint_value.h"
#include "engine/layers/tree/fbitmap_filter.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/layers/tree/filter_pix_blk.h"
#include "engine/tools/aid_path.h"
#include "engine/vector/attribute_summary.h"
#include "engine/vector/edit_actions.h"
#include "engine/vector/fstroke_attr.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_unit_bez.h"
#include "files/mp3_info_dialog.h"
#include "platform/w_global_env.h"

namespace opened_content_test {

using namespace app_testing;

// (10, 20, 30) to (200, 200, 220), stored one plane per channel.
VQ::PaintValue* TwoStops() {
    const std::uint8_t planes[6] = {10, 200, 20, 200, 30, 220};
    return new VQ::PaintValue(VQ::ColorModeRGB, 2, planes, 0.0f, 2, 0, nullptr, 0);
}

// A filter of a class this program does not make, as another version of it
// would store one: its name, then a block of settings.
class UnknownClassFilter : public VQ::FilterPixBlk {
public:
    int ProcessBlock(VQ::Pinsel*, VQ::TmpPoint<int>, VQ::PixBlk16Planes&, VQ::PixBlk16&, VQ::PixBlk16&) override { return 0; }
    void SaveParams(VQ::ARCBase& archive) override {
        const std::vector<std::uint8_t> record = Record();
        archive.Write(record.data(), static_cast<std::int32_t>(record.size()));
    }
    static std::vector<std::uint8_t> Record() {
        VQ::BuffArc out(64, 64);
        static const char kName[] = "FilterEmboss";
        out.WriteInt(static_cast<std::int32_t>(sizeof kName));
        out.Write(kName, static_cast<std::int32_t>(sizeof kName));
        const std::uint8_t block[] = {1, 0, 0, 0, 1, 100, 0, 0, 0, 0xFF, 0xE0, 0xF5, 0x05, 45, 0, 0, 0, 3, 0, 0, 0};
        out.WriteInt(static_cast<std::int32_t>(sizeof block));
        out.Write(block, static_cast<std::int32_t>(sizeof block));
        return {out.Data(), out.Data() + out.Size()};
    }
};

bool Contains(const std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& part) {
    return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

// The platform's fonts, so that texts draw; the boxes stay quiet.
class FontHost : public VQ::WGlobalEnv {
public:
    void ErrorBox(const char*) override {}
    int InfoBox(const char*) override { return 0; }
};

class OpenedContent : public ShellTest {
protected:
    // The program on the recording host, or with withFonts on the platform's
    // fonts.
    void StartProgram() {
        if (!withFonts) {
            ASSERT_TRUE(Start());
            return;
        }
        Stop();
        app = std::make_unique<CLabelMakerApp>();
        app->SetPrompts(&prompts);
        app->testHost = &fonts;
        ASSERT_TRUE(app->InitInstance({}));
    }
    // A new sheet on the last sheet, shown.
    void NewSheet() {
        StartProgram();
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        Frame().resize(1100, 760);
        Frame().show();
        Frame().Relayout();
        label = Frame().CurrentLabelRecord();
        ASSERT_TRUE(label && label->tree && label->tree->GetChildCount() > 3);
    }
    // Writes the sheet with the program's writer, starts the program again
    // and opens the file through File > Open.
    void SaveAndOpenAgain(const std::filesystem::path& file) {
        ASSERT_TRUE(WriteLabelSheetFile(Sys(file), Frame().SystemInfo(), Frame().LabelSheet()));
        Stop();
        StartProgram();
        prompts.openAnswer = Sys(file);
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileOpen));
        ASSERT_EQ(Frame().Document().GetPathName(), Sys(file));
        Frame().resize(1100, 760);
        Frame().show();
        Frame().Relayout();
        label = Frame().CurrentLabelRecord();
        ASSERT_TRUE(label && label->tree);
    }
    QPoint ClientOf(float x, float y) {
        const LabelViewLayout& layout = Frame().View()->Layout();
        return QPoint(static_cast<int>(layout.OriginX() + (x + 0.5f) * layout.appliedZoom),
                      static_cast<int>(layout.OriginY() + (y + 0.5f) * layout.appliedZoom));
    }
    void SaveGrab(const QImage& grab, const char* name) {
        grab.save(QString::fromStdString((std::filesystem::path(APP_TEST_OUTPUT_DIR) / name).string()));
    }

    CLabelBitmap* label = nullptr;
    bool withFonts = false;
    FontHost fonts;
};

// The near and far ends of a horizontal gradation, a few pixels in from the
// edges so that the edges' smoothing stays out. The display correction may
// move a colour by a few steps.
void ExpectEnds(const QImage& grab, QPoint first, QPoint last, const char* what) {
    constexpr int kCorrection = 8;
    const QRgb a = grab.pixel(first), b = grab.pixel(last);
    SCOPED_TRACE(what);
    EXPECT_NEAR(qRed(a), 10, kCorrection);
    EXPECT_NEAR(qGreen(a), 20, kCorrection);
    EXPECT_NEAR(qBlue(a), 30, kCorrection);
    EXPECT_NEAR(qRed(b), 200, kCorrection);
    EXPECT_NEAR(qGreen(b), 200, kCorrection);
    EXPECT_NEAR(qBlue(b), 220, kCorrection);
}

TEST_F(OpenedContent, VectorGradationShowsItsOwnColours) {
    NewSheet();
    const float W = static_cast<float>(label->tree->width), H = static_cast<float>(label->tree->height);
    // A figure: a rectangle across the label's upper half.
    const float left = W * 0.2f, right = W * 0.8f, top = H * 0.2f, bottom = H * 0.35f;
    VQ::FStroke::Basis* figures = VectorContent(label->tree->GetChild(2));
    ASSERT_NE(figures, nullptr);
    VQ::TmpPolygon<float> outline(13, 4);
    const VQ::TmpPoint<float> corners[5] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}};
    for (int s = 0; s < 4; ++s) {
        const auto a = corners[s], b = corners[s + 1];
        outline.Add(a);
        outline.Add({a.x + (b.x - a.x) / 3, a.y + (b.y - a.y) / 3});
        outline.Add({a.x + 2 * (b.x - a.x) / 3, a.y + 2 * (b.y - a.y) / 3});
    }
    outline.Add(corners[4]);
    AddClosedBezierPath(*figures, outline);
    auto* fill = new VQ::FStroke::AttrColor;
    fill->SetFill(new VQ::FStroke::CatGradation(*std::unique_ptr<VQ::PaintValue>(TwoStops())));
    figures->Insert(fill);
    for (VQ::FStroke::Base* b = figures->First(); b; b = figures->After(b))
        if (auto* unit = dynamic_cast<VQ::FStroke::UnitBez*>(b)) {
            unit->SetAttr(fill, 0);
            break;
        }
    SaveAndOpenAgain(DocsDir() / "gradation.vls");
    Render();
    const QImage grab = GrabView();
    SaveGrab(grab, "opened_gradation.png");
    const float midY = (top + bottom) / 2, inset = 4.0f;
    ExpectEnds(grab, ClientOf(left + inset, midY), ClientOf(right - inset, midY), "figure");
}

// A text placed by Insert > tag text takes the gradation through the text
// style action the tool bar's text buttons run (no window command offers a
// gradation for a text yet); opened
// again, the glyphs show it from one end to the other and the ground around
// them stays white.
TEST_F(OpenedContent, VectorGradationOnATextShowsAcrossTheGlyphs) {
    withFonts = true;
    NewSheet();
    Frame().insertTagTextRun = [](CId3Dialog& dialog) {
        dialog.m_text = "WWWWWW";
        return true;
    };
    ASSERT_TRUE(Frame().RunCommand(cmd::kInsertTagText));
    // The new text is the selection: the text-style action the tool bar
    // runs makes it large and bold and paints it with the gradation, in one
    // undo step.
    VQ::FStroke::AttributeSummary look;
    look.style.setMask = CharStyle::MaskColor | CharStyle::MaskSize | CharStyle::MaskBold;
    look.style.SetTextPaint(TwoStops());
    look.style.size = 160.0f;
    look.style.boldOn = 1;
    look.style.boldStrength = 0.05f;
    const int steps = label->undo.UndoCount();
    Frame().Pinsel().RunAid(new VQ::AidPathSetStringInfo(
                                label, new VQ::FStroke::AidSetStringInfo(label, nullptr, nullptr, &look, false, false)),
                            0);
    EXPECT_EQ(label->undo.UndoCount(), steps + 1);
    SaveAndOpenAgain(DocsDir() / "text_gradation.vls");
    Render();
    const QImage grab = GrabView();
    SaveGrab(grab, "opened_text_gradation.png");

    // The glyphs' pixels: dark and close to the first colour on the left,
    // light and close to the second on the right.
    const LabelViewLayout& layout = Frame().View()->Layout();
    const QRect labelRect(layout.OriginX(), layout.OriginY(),
                          static_cast<int>(label->tree->width * layout.appliedZoom),
                          static_cast<int>(label->tree->height * layout.appliedZoom));
    const auto white = [](QRgb c) { return qRed(c) > 235 && qGreen(c) > 235 && qBlue(c) > 235; };
    QRect glyphs;
    for (int y = labelRect.top() + 2; y < labelRect.bottom() - 2; ++y)
        for (int x = labelRect.left() + 2; x < labelRect.right() - 2; ++x) {
            const QRgb c = grab.pixel(x, y);
            // The label's round outline is grey: only coloured pixels count.
            if (!white(c) && std::abs(qRed(c) - qBlue(c)) > 6) glyphs |= QRect(x, y, 1, 1);
        }
    ASSERT_TRUE(glyphs.isValid());
    ASSERT_GT(glyphs.width(), labelRect.width() / 5) << "no text drawn";
    // The darkest pixel of each end column band.
    const auto darkest = [&](int x0, int x1) {
        QRgb best = qRgb(255, 255, 255);
        for (int y = glyphs.top(); y <= glyphs.bottom(); ++y)
            for (int x = x0; x <= x1; ++x)
                if (qGray(grab.pixel(x, y)) < qGray(best)) best = grab.pixel(x, y);
        return best;
    };
    const int band = std::max(2, glyphs.width() / 20);
    const QRgb left = darkest(glyphs.left(), glyphs.left() + band);
    const QRgb right = darkest(glyphs.right() - band, glyphs.right());
    const QRgb middle = darkest(glyphs.center().x() - band / 2, glyphs.center().x() + band / 2);
    // Within the display correction and the band's own share of the ramp.
    constexpr int kNear = 20;
    EXPECT_NEAR(qRed(left), 10, kNear) << std::hex << left;
    EXPECT_NEAR(qGreen(left), 20, kNear) << std::hex << left;
    EXPECT_NEAR(qBlue(left), 30, kNear) << std::hex << left;
    EXPECT_NEAR(qRed(right), 200, kNear) << std::hex << right;
    EXPECT_NEAR(qGreen(right), 200, kNear) << std::hex << right;
    EXPECT_NEAR(qBlue(right), 220, kNear) << std::hex << right;
    EXPECT_GT(qRed(middle), qRed(left) + 30) << std::hex << middle;
    EXPECT_LT(qRed(middle), qRed(right) - 30) << std::hex << middle;
    // The ground around the text is untouched.
    for (const QPoint p : {QPoint(glyphs.left() - 6, glyphs.center().y()), QPoint(glyphs.right() + 6, glyphs.center().y()),
                           QPoint(glyphs.center().x(), glyphs.top() - 6), QPoint(glyphs.center().x(), glyphs.bottom() + 6)})
        EXPECT_TRUE(white(grab.pixel(p))) << p.x() << "," << p.y() << " " << std::hex << grab.pixel(p);
}

// The filter layer keeps its record unread: it opens, the label shows as it
// did before it was saved, and File > Save writes the record's bytes again.
TEST_F(OpenedContent, FilterLayerOfAnUnknownClassOpensAndSavesUnchanged) {
    NewSheet();
    Render();
    const QImage before = GrabView();
    auto* layer = new VQ::FBitmapFilterPixBlk(label->tree->width, label->tree->height, 1);
    layer->SetFilter(new UnknownClassFilter, true);
    label->tree->AddChild(layer, false);
    const std::vector<std::uint8_t> record = UnknownClassFilter::Record();

    const std::filesystem::path file = DocsDir() / "unknown_filter.vls";
    SaveAndOpenAgain(file);
    ASSERT_TRUE(Contains(ReadBytes(file), record));
    VQ::FBitmapFilterPixBlk* read = nullptr;
    for (int i = 0; i < label->tree->GetChildCount() && !read; ++i)
        read = dynamic_cast<VQ::FBitmapFilterPixBlk*>(label->tree->GetChild(i));
    ASSERT_NE(read, nullptr) << "the filter layer was dropped";
    EXPECT_EQ(read->GetFilter(), nullptr);
    EXPECT_EQ(read->UnreadFilterRecord(), record);
    EXPECT_TRUE(prompts.messages.empty()) << prompts.messages.front();
    Render();
    const QImage opened = GrabView();
    SaveGrab(opened, "opened_unknown_filter.png");
    EXPECT_EQ(opened, before) << "an unknown filter composites as if absent";

    std::filesystem::remove(file);
    Frame().Document().SetModifiedFlag(true);
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileSave));
    EXPECT_TRUE(Contains(ReadBytes(file), record));
}

}  // namespace opened_content_test
