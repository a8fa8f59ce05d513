// The palette pane of the tool column reached through the real main window:
// its swatches, black and white, opacity slider and edit and its brushes
// reach the colour and brush records and the next stroke; in the shape layer
// its colour, opacity and line width change the selected figure, one undo
// step each, and it follows what the user picks; the picture-frame command
// takes its colour attribute from it; its lists and choices survive a quit.
#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/tests/app_test_support.h"
#include "app/commands/arrange_ids.h"
#include "app/frame/command_ids.h"
#include "app/tests/label_bytes_test_support.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "palettes/bar/mode_select.h"
#include "document/image_access.h"
#include "document/label_sheet_model.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/tools/drafter.h"
#include "engine/vector/fstroke_attr.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_unit.h"
#include "engine/vector/stroke_view.h"
#include "generators/arrange_commands.h"
#include "palettes/bar/cmd_select_wnd.h"
#include "palettes/bar/command_bar.h"
#include "palettes/bar/palette_state.h"
#include "palettes/bar/palette_wnd.h"
#include "palettes/colours/brush_lists.h"
#include "palettes/colours/colour_pages.h"
#include "palettes/colours/colour_sample_list.h"
#include "palettes/colours/palette_previews.h"
#include "palettes/colours/popup_selectors.h"
#include "ui/controls/cmd_buttons.h"
#include "ui/controls/custom_slider.h"
#include "ui/controls/tool_button.h"
#include "ui/testing/control_events.h"

#ifndef APP_TEST_OUTPUT_DIR
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace palette_figure_reach_test {

using namespace app_testing;
using VQ::FStroke::AttrColor;

// Channels are 16-bit, so 65535 is full scale. EntryOf looks these values up exactly in the
// palette's colour list, so a value that is not in the list makes ChooseInPopup fail its
// assertion.
const VQ::WRGBColor kRed(65535, 0, 0), kBlue(0, 0, 65535), kGreen(0, 65535, 0), kBlack(0, 0, 0),
    kWhite(65535, 65535, 65535);

// Only red, green and blue are compared, so any other member of WRGBColor plays no part in a
// match.
bool Same(const VQ::WRGBColor& a, const VQ::WRGBColor& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}
// A null paint, or a paint that is not a plain CatColor, fails the dynamic_cast and gives false. A
// gradient or other paint never counts as the colour.
bool Paints(const VQ::FStroke::Cat* paint, const VQ::WRGBColor& c) {
    const auto* plain = dynamic_cast<const VQ::FStroke::CatColor*>(paint);
    return plain && Same(plain->rgb, c);
}
// The bounds are loose on purpose in the 0–255 channels of a grabbed pixel, so anti-aliased or
// scaled pixels still match. For example, 255,0,0 passes Reddish and 180,40,40 fails it.
bool Reddish(QRgb c) { return qRed(c) > 200 && qGreen(c) < 90 && qBlue(c) < 90; }
bool Bluish(QRgb c) { return qBlue(c) > 200 && qRed(c) < 90 && qGreen(c) < 90; }
bool Greenish(QRgb c) { return qGreen(c) > 200 && qRed(c) < 90 && qBlue(c) < 90; }
// Dark and White are the near-black and near-white checks. 0,0,0 passes Dark; a 50% grey of 128
// fails both.
bool Dark(QRgb c) { return qRed(c) < 60 && qGreen(c) < 60 && qBlue(c) < 60; }
bool White(QRgb c) { return qRed(c) > 235 && qGreen(c) > 235 && qBlue(c) > 235; }

// Fixture that drives the real main window. Open must run first, because it sets label, W and H,
// and the other helpers use them.
class PaletteReach : public ShellTest {
protected:
    // The steps run in order: start the shell, make a new sheet, size and show the frame, then
    // click the mode button. The editMode assertion proves the click switched the layer before any
    // tool button is used.
    void Open(int mode) {
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        Frame().resize(900, 700);
        Frame().show();
        Frame().ModePane()->Button(mode)->click();
        ASSERT_EQ(Frame().State().editMode, mode);
        label = Frame().CurrentLabelRecord();
        ASSERT_TRUE(label && label->tree);
        // W and H hold the label tree's pixel size as floats. Settle builds from them a dirty rect
        // that covers the whole label.
        W = static_cast<float>(label->tree->width);
        H = static_cast<float>(label->tree->height);
        Render();
    }
    CCommandBar& Bar() { return *Frame().CommandBar(); }
    CPaletteWnd& Pane() { return *Bar().PalettePane(); }
    // This is a real mouse click on the select pane's button with that id, so the pane's own click
    // handling runs.
    void Choose(int tool) { QTest::mouseClick(Bar().SelectPane()->Button(tool), Qt::LeftButton); }
    // The background layer, the brush tool at 12 pixels and fully hard.
    void OpenWithHardBrush() {
        Open(1590);
        Choose(1006);
        Bar().SoftBrush().SetSize(12);
        Bar().SoftBrush().SetHardness(100);
        // Leaving the brush tool and choosing it again makes the brush a fresh selection, made
        // after SetSize and SetHardness are in place.
        Choose(1007);
        Choose(1006);
    }
    // LabelAt maps fractions of the label to a view pixel. At(grab, 0.5, 0.25) reads the pixel at
    // the middle of the label, a quarter of the way down.
    QRgb At(const QImage& grab, float x, float y) { return grab.pixel(LabelAt(x, y)); }
    // Render runs before the grab, so the picture shows the current model. The PNG is saved only
    // for inspection; the returned image is the one the checks read.
    QImage Shot(const char* name) {
        Render();
        QImage grab = GrabView();
        grab.save(QString(APP_TEST_OUTPUT_DIR) + "/palette_" + name + ".png");
        return grab;
    }
    void SavePane(const char* name) {
        Pane().grab().save(QString(APP_TEST_OUTPUT_DIR) + "/palette_pane_" + name + ".png");
    }
    // This counts the label's undo entries. Each test compares it before and after an action to
    // prove the action made exactly one step.
    int Steps() { return label->undo.UndoCount(); }
    // The label's archive bytes. Tests compare them to show that undo and redo restore the exact
    // state.
    std::vector<std::uint8_t> Bytes() { return LabelArchiveBytes(label); }
    // The colour list's entry of a colour.
    static int EntryOf(const VQ::WRGBColor& c) {
        // The index of the first exact 16-bit match, or -1 when the colour is not in the list.
        const std::vector<PaletteColorEntry>& colours = ThePaletteState().colours;
        for (std::size_t i = 0; i < colours.size(); ++i)
            if (colours[i].red == c.red && colours[i].green == c.green && colours[i].blue == c.blue)
                return static_cast<int>(i);
        return -1;
    }
    // The colour popup opened by its button, an entry clicked.
    void ChooseInPopup(const VQ::WRGBColor& c) {
        const int entry = EntryOf(c);
        // The assertion catches a missing entry, before any click lands on an invalid cell.
        ASSERT_GE(entry, 0);
        QTest::mouseClick(Pane().Button(CPaletteWnd::kColourButton), Qt::LeftButton);
        ASSERT_NE(Pane().ColourPopup(), nullptr);
        CcColorSampleList* grid = Pane().ColourPopup()->ColourPage()->Grid();
        // A separate press and release at the cell centre stand in for a real click on the grid.
        QTest::mousePress(grid, Qt::LeftButton, {}, grid->CellRect(entry).center());
        QTest::mouseRelease(grid, Qt::LeftButton, {}, grid->CellRect(entry).center());
        // The popup closes once the choice is taken. Waiting for it to close, up to 10 seconds,
        // proves that the entry was accepted.
        QTRY_VERIFY_WITH_TIMEOUT(Pane().ColourPopup() == nullptr, 10000);
    }
    // The brush button's popup (lines in the shape layer), an entry clicked.
    void ChooseBrush(int cell) {
        QTest::mouseClick(Pane().Button(CPaletteWnd::kBrushButton), Qt::LeftButton);
        // Raster layers open the brush popup and the shape layer opens the line popup. Whichever
        // of the two is open gets the click.
        CPopupBrushSelectDlg* popup = Pane().BrushPopup() ? Pane().BrushPopup() : Pane().LinePopup();
        ASSERT_NE(popup, nullptr);
        CcBrushList* list = popup->Page()->List();
        QTest::mouseClick(list, Qt::LeftButton, {}, list->CellRect(cell).center());
        // Both popups must be gone, so a click that opened neither of them, or that left one open,
        // fails here.
        QTRY_VERIFY_WITH_TIMEOUT(Pane().BrushPopup() == nullptr && Pane().LinePopup() == nullptr, 10000);
    }
    // A click at 3,3 inside the widget. The tests use it on a swatch to make that swatch the
    // active one.
    void Release(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(3, 3)); }
    void LeaveEdit() {
        // A focus-out is sent straight to the opacity edit, without moving the real focus. The
        // tests read the edit's reformatted text only after this.
        QFocusEvent leave(QEvent::FocusOut);
        QApplication::sendEvent(Pane().OpacityEdit(), &leave);
    }
    // Dark rows of the column x of the grab between two label fractions.
    int DarkRows(const QImage& grab, float x, float y0, float y1) {
        int n = 0;
        // This walks down the column at fraction x from row y0 to row y1 and counts pixels whose
        // red channel is below 128. A hard black stroke 12 pixels wide counts about 12 rows at a
        // 1:1 view scale.
        for (int y = LabelAt(x, y0).y(); y <= LabelAt(x, y1).y(); ++y) n += qRed(grab.pixel(LabelAt(x, 0).x(), y)) < 128;
        return n;
    }

    // Set by Open; it stays null until Open runs.
    CLabelBitmap* label = nullptr;
    float W = 0, H = 0;
};

// ---- raster layers --------------------------------------------------------------------------

TEST_F(PaletteReach, SwatchesAndBlackAndWhiteReachTheRecordAndTheStroke) {
    OpenWithHardBrush();
    // The colour record is taken once and stays bound across every case. Each case reads it again
    // after its action.
    DataColorParaBase& record = *Bar().CurrentColour();
    // first and second are the record's draw and second colour, and front and back are the pane's
    // swatches. y is the row fraction of that case's stroke, and painted is the pixel check made
    // on the final grab.
    struct Case {
        const char* name;
        std::function<void()> act;
        VQ::WRGBColor first, second, front, back;
        float y;
        bool (*painted)(QRgb);
    } const cases[] = {
        {"red in the front swatch", [&] { ChooseInPopup(kRed); }, kRed, kWhite, kRed, kWhite, 0.15f, Reddish},
        {"blue in the back swatch",
         [&] {
             Release(Pane().Swatch(CPaletteWnd::kBackSwatch));
             ChooseInPopup(kBlue);
         },
         kBlue, kRed, kRed, kBlue, 0.3f, Bluish},
        {"front swatch clicked", [&] { Release(Pane().Swatch(CPaletteWnd::kFrontSwatch)); }, kRed, kBlue, kRed,
         kBlue, 0.45f, Reddish},
        {"black and white, back active",
         [&] {
             Release(Pane().Swatch(CPaletteWnd::kBackSwatch));
             Pane().Button(CPaletteWnd::kBlackWhite)->click();
         },
         kBlack, kWhite, kWhite, kBlack, 0.6f, Dark},
        {"black and white, front active",
         [&] {
             Release(Pane().Swatch(CPaletteWnd::kFrontSwatch));
             Pane().Button(CPaletteWnd::kBlackWhite)->click();
         },
         kBlack, kWhite, kBlack, kWhite, 0.75f, Dark},
    };
    // The order matters: each action starts from the swatches and record that the case before it
    // left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        EXPECT_TRUE(Same(record.GetDrawRGB(), c.first));
        EXPECT_TRUE(Same(record.GetSecondRGB(), c.second));
        EXPECT_TRUE(Same(Pane().FrontColour(), c.front));
        EXPECT_TRUE(Same(Pane().BackColour(), c.back));
        const int steps = Steps();
        // Each horizontal stroke, from 0.2 to 0.8 of the width, must add exactly one undo step.
        ViewStroke(0.2f, c.y, 0.8f, c.y);
        EXPECT_EQ(Steps(), steps + 1);
    }
    SavePane("swatches");
    const QImage grab = Shot("swatch_strokes");
    // All the strokes are checked together at x 0.5. A later stroke would only show up here if it
    // had painted over an earlier row.
    for (const Case& c : cases) EXPECT_TRUE(c.painted(At(grab, 0.5f, c.y))) << c.name << std::hex << At(grab, 0.5f, c.y);
}

TEST_F(PaletteReach, OpacityAppliesAtTheReleaseAndWhatIsTyped) {
    OpenWithHardBrush();
    DataColorParaBase& record = *Bar().CurrentColour();
    // The test starts at full opacity, so any change the drag makes is visible.
    ASSERT_EQ(record.GetOpacity(), 65535);
    // A drag to the middle shows 49 or 50 and applies at the release.
    FCustomSimpleSlider2* slider = Pane().OpacitySlider();
    // The press, move and release use the slider's inner rect, the part that maps to values. The
    // centre of that rect is about half the range.
    const FCustomSimpleSlider::Layout l = slider->ComputeLayout();
    const int y = (l.inner.top + l.inner.bottom) / 2;
    const int middle = (l.inner.left + l.inner.right) / 2;
    // The press goes in near the right end and the move to the middle, with no release yet. The
    // shown figure should follow while the record keeps 65535.
    ui_testing::Press(slider, QPoint(l.inner.right - 1, y));
    ui_testing::Move(slider, QPoint(middle, y));
    const int shown = Pane().OpacityFigure()->text().toInt();
    EXPECT_TRUE(shown == 49 || shown == 50) << shown;
    EXPECT_EQ(record.GetOpacity(), 65535);
    SavePane("opacity_drag");
    ui_testing::Release(slider, QPoint(middle, y));
    // Only the release writes the slider's value into the record.
    EXPECT_EQ(record.GetOpacity(), slider->value[0]);
    ViewStroke(0.2f, 0.25f, 0.8f, 0.25f);
    // Typed: 150 is full opacity and reads 100 once the edit is left; -5 is 0.
    struct Case {
        const char* typed;
        int opacity;
        const char* shown;
        float y;
    } const cases[] = {{"150", 65535, "100", 0.5f}, {"-5", 0, "0", 0.75f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Pane().OpacityEdit()->setText(c.typed);
        EXPECT_EQ(record.GetOpacity(), c.opacity);
        LeaveEdit();
        EXPECT_EQ(Pane().OpacityEdit()->text(), c.shown);
        // The tool's current command must equal one made fresh from the current record, brush and
        // colour. A stale command would fail this check.
        EXPECT_EQ(Frame().Pinsel().command, Bar().CurrentRecord()->MakeCommand(&Frame().Pinsel(), Bar().CurrentBrush(),
                                                                              Bar().CurrentColour(), nullptr));
        ViewStroke(0.2f, c.y, 0.8f, c.y);
    }
    const QImage grab = Shot("opacity_strokes");
    const QRgb half = At(grab, 0.5f, 0.25f);
    // The stroke at row 0.25 was drawn at about half opacity, so its red lies between 90 and 170,
    // between a full stroke and white.
    EXPECT_GT(qRed(half), 90) << std::hex << half;
    EXPECT_LT(qRed(half), 170) << std::hex << half;
    EXPECT_TRUE(Dark(At(grab, 0.5f, 0.5f))) << std::hex << At(grab, 0.5f, 0.5f);
    // Zero opacity leaves the background white at row 0.75.
    EXPECT_TRUE(White(At(grab, 0.5f, 0.75f))) << std::hex << At(grab, 0.5f, 0.75f);
}

TEST_F(PaletteReach, BrushesFromThePopupAndTheNewBrushDialogChangeThePreviewAndTheStroke) {
    Open(1590);
    Choose(1006);
    // Brush cell 7 sets both the pane preview and the bar's soft brush to 70.
    ChooseBrush(7);
    EXPECT_EQ(Pane().BrushPreview()->Size(), 70.0f);
    EXPECT_EQ(Bar().SoftBrush().GetSize(), 70);
    ViewStroke(0.2f, 0.3f, 0.8f, 0.3f);
    // "新規にﾌﾞﾗｼﾊﾟﾀｰﾝを作成する", then "初期値" and OK: the size-16 brush.
    QTest::mouseClick(Pane().Button(CPaletteWnd::kBrushButton), Qt::LeftButton);
    ASSERT_NE(Pane().BrushPopup(), nullptr);
    bool shown = false;
    // The handler is registered before the click. The modal dialog's loop runs inside the
    // NewButton click, so a handler set afterwards would come too late.
    WhenModal<CNewBrushDlg>([&](CNewBrushDlg& dialog) {
        shown = true;
        dialog.DefaultsButton()->click();
        dialog.grab().save(QString(APP_TEST_OUTPUT_DIR) + "/palette_new_brush.png");
        dialog.accept();
    });
    Pane().BrushPopup()->Page()->NewButton()->click();
    EXPECT_TRUE(shown);
    // The brush made by the dialog becomes entry 4 of the soft brush list, with the default size
    // 16.
    EXPECT_EQ(Pane().SoftBrushes().GetCurrent(), 4);
    EXPECT_EQ(Pane().BrushPreview()->Size(), 16.0f);
    EXPECT_EQ(Bar().SoftBrush().GetSize(), 16);
    SavePane("new_brush");
    ViewStroke(0.2f, 0.7f, 0.8f, 0.7f);
    const QImage grab = Shot("brush_strokes");
    // The column from 0.05 to 0.55 covers the size-70 stroke at 0.3, and 0.55 to 0.95 covers the
    // size-16 stroke at 0.7. The sizes differ by about 4.4 times, so requiring more than 3 times
    // leaves room for scale and edges.
    const int wide = DarkRows(grab, 0.5f, 0.05f, 0.55f), narrow = DarkRows(grab, 0.5f, 0.55f, 0.95f);
    EXPECT_GT(narrow, 0);
    EXPECT_GT(wide, 3 * narrow) << wide << " " << narrow;
}

// ---- the shape layer ------------------------------------------------------------------------

class PaletteFigureReach : public PaletteReach {
protected:
    // The shape layer of the tool's drafter. There is no null check, so the drafter must already
    // exist when this is called.
    VQ::FStroke::Basis* Layer() { return Frame().Pinsel().drafter->layer; }
    // A blue rectangle drawn filled with the rectangle tool; with line it
    // gets a red outline of width 4 as well.
    VQ::FStroke::Unit* DrawFilled(bool line) {
        // The fill button is clicked only when fill is off, because another click would turn it
        // off again.
        Bar().SetDrawColour(kBlue);
        if (!Bar().SelectPane()->Filled()) QTest::mouseClick(Bar().SelectPane()->FillButton(), Qt::LeftButton);
        Choose(1066);
        // A diagonal drag from 0.3,0.3 to 0.7,0.7 draws the rectangle around the label's centre.
        // Pick and the pixel checks use that centre.
        ViewStroke(0.3f, 0.3f, 0.7f, 0.7f);
        // The unit of the path that holds its colour.
        VQ::FStroke::Unit* drawn = nullptr;
        // This walks every object of the layer and keeps the last unit that carries a colour
        // attribute, which is the newest figure.
        for (VQ::FStroke::Base* b = Layer()->First(); b; b = Layer()->After(b))
            if (b->IsUnit() && FigureColour(static_cast<VQ::FStroke::Unit*>(b)))
                drawn = static_cast<VQ::FStroke::Unit*>(b);
        EXPECT_NE(drawn, nullptr);
        Choose(1061);
        Pick();
        if (line && drawn) {
            AttrColor outline;
            outline.SetLine(new VQ::FStroke::CatColor(VQ::FColor(kRed)));
            outline.firstHalfWidth = outline.secondHalfWidth = 2.0f;
            // changeMask limits SetActiveColor to the line and the two half widths. The fill stays
            // blue, and the half widths of 2 make a width of 4.
            outline.changeMask = AttrColor::MaskLine | AttrColor::MaskFirstWidth | AttrColor::MaskSecondWidth;
            // SetActiveColor returns an object the caller owns, and it is deleted at once.
            delete Layer()->SetActiveColor(&outline, 0, false);
        }
        // A click off the figure leaves nothing selected, so each test picks the figure itself.
        ViewClick(0.95f, 0.95f);
        Render();
        return drawn;
    }
    // The select tool's click off the figure, then on it.
    void Pick() {
        // The click off the figure comes first, so the click on it always starts from an empty
        // selection. RebuildSelectionLists runs before ActiveObjects is read.
        ViewClick(0.95f, 0.95f);
        ViewClick(0.5f, 0.5f);
        Layer()->RebuildSelectionLists();
        EXPECT_GT(Layer()->ActiveObjects().Count(), 0);
    }
    // The whole figure layer rendered again and drawn: its pixels, kept in
    // the label's bytes, then show the model alone.
    void Settle() {
        // The rect reaches one pixel past every edge, so the whole layer is marked dirty.
        const VQ::TmpRect<float> all(-1.0f, -1.0f, W + 1.0f, H + 1.0f);
        for (VQ::FStroke::View* v : Layer()->views)
            if (auto* stroke = dynamic_cast<VQ::LayerStrokeView*>(v)) {
                // Both the base View version and the LayerStrokeView version of AddDirtyRect are
                // called on each stroke view of the layer.
                stroke->VQ::FStroke::View::AddDirtyRect(all);
                stroke->AddDirtyRect(all);
            }
        Render();
    }
    AttrColor* FigureColour(VQ::FStroke::Unit* u) {
        // Attribute slots 0 to 2 are searched, and the first AttrColor found wins. A unit with
        // none gives null.
        for (int slot = 0; slot < 3; ++slot)
            if (auto* a = dynamic_cast<AttrColor*>(u->GetAttribute(slot))) return a;
        return nullptr;
    }
};

TEST_F(PaletteFigureReach, APickShowsTheFillAndEachChoiceIsOneUndoStep) {
    Open(1592);
    VQ::FStroke::Unit* figure = DrawFilled(true);
    ASSERT_NE(figure, nullptr);
    Shot("figure_drawn");
    // Picked: the pane shows the fill, not the outline.
    Pane().ApplyColor(CPaletteWnd::kColourButton, kGreen);
    Pick();
    // The pane follows the pick on a later pass, so the check waits for it.
    QTRY_VERIFY_WITH_TIMEOUT(Same(Pane().CurrentColour(), kBlue), 10000);
    EXPECT_TRUE(Same(Bar().CurrentColour()->GetDrawRGB(), kBlue));
    // The 2 plus 2 half widths of the outline show as a line width of 4.
    EXPECT_EQ(Pane().LinePreview()->GetWidth(), 4.0f);
    EXPECT_EQ(Pane().OpacityFigure()->text(), "100");
    SavePane("picked");

    using ByteList = std::vector<std::uint8_t>;
    // All three cases expect undo to return the exact bytes from before the change.
    const auto exact = [](const ByteList& now, const ByteList& was) { ExpectSameLabelBytes(now, was); };
    struct Case {
        const char* name;
        std::function<void()> act;
        std::function<void(const AttrColor&)> check;
        std::function<void(const ByteList&, const ByteList&)> undone;
    } const cases[] = {
        {"colour", [&] { ChooseInPopup(kGreen); },
         [](const AttrColor& a) {
             EXPECT_TRUE(Paints(a.fill, kGreen));
             EXPECT_TRUE(Paints(a.line, kGreen));
         },
         exact},
        {"opacity", [&] {
             Pane().OpacityEdit()->setText("30");
             LeaveEdit();
         },
         [](const AttrColor& a) { EXPECT_FLOAT_EQ(a.opacity, 0.3f); }, exact},
        {"line width", [&] { ChooseBrush(3); },
         [](const AttrColor& a) {
             EXPECT_FLOAT_EQ(a.firstHalfWidth, 4.0f);
             EXPECT_FLOAT_EQ(a.secondHalfWidth, 4.0f);
         },
         // The wider pen fills whole tiles the narrower one leaves mixed.
         exact},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Settle runs before the snapshot, so the drawn caches in the bytes match the model and do
        // not differ from the bytes after undo.
        Settle();
        const ByteList before = Bytes();
        const int steps = Steps();
        c.act();
        EXPECT_EQ(Steps(), steps + 1);
        ASSERT_NE(FigureColour(figure), nullptr);
        c.check(*FigureColour(figure));
        const QImage grab = Shot((std::string("figure_") + c.name).c_str());
        const std::vector<std::uint8_t> after = Bytes();
        // A change that left the bytes alone would make the undo and redo comparisons prove
        // nothing.
        EXPECT_NE(after, before);
        // What the view draws settles caches kept in the label's bytes.
        ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
        Settle();
        c.undone(Bytes(), before);
        ASSERT_TRUE(Frame().RunCommand(cmd::kEditRedo));
        Settle();
        ExpectSameLabelBytes(Bytes(), after);
        // Only the colour case checks the pixel, because the opacity case that follows lightens
        // the fill.
        if (&c == cases) {
            EXPECT_TRUE(Greenish(At(grab, 0.5f, 0.5f))) << std::hex << At(grab, 0.5f, 0.5f);
        }
    }
    const QImage grab = Shot("figure_changed");
    // Green at 30 % over white.
    const QRgb inside = At(grab, 0.5f, 0.5f);
    // 30% green over white gives red of about 255 × 0.7, about 178, which falls between 150 and
    // 215. Green stays near 255.
    EXPECT_GT(qGreen(inside), 235) << std::hex << inside;
    EXPECT_GT(qRed(inside), 150) << std::hex << inside;
    EXPECT_LT(qRed(inside), 215) << std::hex << inside;

    // The brush button opens the line popup here and nothing in the text layer.
    Frame().ModePane()->Button(1593)->click();
    QTest::mouseClick(Pane().Button(CPaletteWnd::kBrushButton), Qt::LeftButton);
    EXPECT_EQ(Pane().LinePopup(), nullptr);
    EXPECT_EQ(Pane().BrushPopup(), nullptr);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// The picture-frame command's figure becomes a line in the palette's colour,
// width and opacity.
TEST_F(PaletteFigureReach, ClearingThePictureFrameTakesThePalettesColour) {
    Open(1592);
    Choose(1062);
    // The line is drawn with tool 1062 and then picked, so the frame command acts on a selected
    // figure.
    ChooseBrush(3);  // width 8
    ViewStroke(0.2f, 0.5f, 0.8f, 0.5f);
    Choose(1061);
    Pick();
    // The pictures along it come from a fixture picture.
    const std::filesystem::path png = Root() / "edge.png";
    // An 8×8 blue PNG is written under Root and loaded back as the frame picture. The unique_ptr
    // owns the loaded bitmap.
    QImage dot(8, 8, QImage::Format_RGB32);
    dot.fill(QColor(0, 0, 255));
    ASSERT_TRUE(dot.save(QString::fromStdString(png.string()), "PNG"));
    std::unique_ptr<VQ::FBitmap> picture(FImageAccess::LoadImageAsRGB(Sys(png)));
    ASSERT_NE(picture, nullptr);
    ASSERT_TRUE(VQ::ArrangeCommands::SetBitmapFrame(Frame().CommandState(), picture.get(), {}));
    // The clear command must be enabled once the frame is set, or RunCommand below would test
    // nothing.
    ASSERT_TRUE(Frame().IsCommandEnabled(cmd::kBitmapFrameClear));
    // Nothing of the figure is a colour now: the pane's choices stay its own.
    ChooseInPopup(kGreen);
    Pane().OpacityEdit()->setText("60");
    LeaveEdit();
    Render();
    const int steps = Steps();
    // Clearing must be a single undo step.
    ASSERT_TRUE(Frame().RunCommand(cmd::kBitmapFrameClear));
    EXPECT_EQ(Steps(), steps + 1);
    Layer()->RebuildSelectionLists();
    // GetActiveColor returns an object the caller owns, held here by the unique_ptr.
    std::unique_ptr<AttrColor> now(Layer()->GetActiveColor(0));
    ASSERT_NE(now, nullptr);
    EXPECT_TRUE(Paints(now->line, kGreen));
    EXPECT_EQ(now->fill, nullptr);
    // A width of 8 from brush 3 gives half widths of 4. Opacity 60 typed in the edit becomes 0.6.
    EXPECT_FLOAT_EQ(now->firstHalfWidth, 4.0f);
    EXPECT_FLOAT_EQ(now->opacity, 0.6f);
    const QImage grab = Shot("frame_cleared");
    const QRgb line = At(grab, 0.5f, 0.5f);
    EXPECT_GT(qGreen(line), 235) << std::hex << line;
    // The green line at 60% over white keeps green near 255 and red below 170.
    EXPECT_LT(qRed(line), 170) << std::hex << line;
}

// ---- block 133 across a quit -----------------------------------------------------------------

TEST_F(PaletteReach, ChoicesMadeInThePaneComeBackAfterAQuit) {
    Open(1590);
    Choose(1006);
    ChooseBrush(9);
    ChooseInPopup(kGreen);
    const int green = EntryOf(kGreen);
    Frame().ModePane()->Button(1592)->click();
    Choose(1062);
    ChooseBrush(3);
    ChooseInPopup(kRed);
    Stop();
    // The in-memory state is reset after Stop, so whatever Start shows must come from what was
    // stored.
    ThePaletteState() = PaletteState();
    ASSERT_TRUE(Start());
    EXPECT_EQ(Pane().SoftBrushes().GetCurrent(), 9);
    EXPECT_EQ(Pane().Lines().GetCurrent(), 3);
    EXPECT_EQ(ThePaletteState().lastChoice[PaletteState::ColourButton], green);
    // Colour choices are remembered per button kind. Green stays under ColourButton while red is
    // kept under ColourButtonShapes.
    EXPECT_EQ(ThePaletteState().lastChoice[PaletteState::ColourButtonShapes], EntryOf(kRed));
    // The popups open on them.
    Frame().ModePane()->Button(1590)->click();
    Choose(1006);
    QTest::mouseClick(Pane().Button(CPaletteWnd::kBrushButton), Qt::LeftButton);
    ASSERT_NE(Pane().BrushPopup(), nullptr);
    // The brush popup opens with entry 9 already selected.
    EXPECT_EQ(Pane().BrushPopup()->Page()->List()->GetCurSel(), 9);
    Pane().BrushPopup()->close();
    QTRY_VERIFY_WITH_TIMEOUT(Pane().BrushPopup() == nullptr, 10000);
    QTest::mouseClick(Pane().Button(CPaletteWnd::kColourButton), Qt::LeftButton);
    ASSERT_NE(Pane().ColourPopup(), nullptr);
    EXPECT_EQ(Pane().ColourPopup()->ColourPage()->Samples().GetCurSel(), green);
    Pane().ColourPopup()->close();
    QTRY_VERIFY_WITH_TIMEOUT(Pane().ColourPopup() == nullptr, 10000);
}

}  // namespace palette_figure_reach_test
