// The end of the main road, offscreen, through the real main frame and label
// view: the whole sheet shown with every label where the sheet puts it, a
// print from the menu into the PDF a machine without printers gets, matched
// against the whole-sheet picture; the preview opened and closed back to
// editing; a sheet chosen in the real selection dialog; printing from the
// command line. Grabs are kept beside the test program as PNG files.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMessageBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <functional>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "document/label_sheet_file.h"
#include "document/label_sheet_model.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "palettes/bar/mode_select.h"
#include "sheets/info_dialogs.h"
#include "sheets/label_printing.h"
#include "sheets/paper_data.h"
#include "sheets/paper_select_dlg.h"
#include "sheets/placed_sheet.h"
#include "sheets/print_tool_bar.h"
#include "sheets/tov_preview_view.h"
#include "furniture_art/furniture_bitmaps.h"
#include "ui/controls/furniture_hooks.h"
#include "ui/controls/tool_button.h"

#ifndef APP_TEST_OUTPUT_DIR
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace sheet_printing_road_test {

using namespace app_testing;

// 0xRRGGBB of the blocks painted into the labels' backgrounds.
constexpr QRgb kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00, kBlack = 0x000000;

bool Near(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

void PaintBlock(VQ::FBitmap* tree, int x0, int y0, int x1, int y1, QRgb colour) {
    VQ::ChannelValues v;
    v.count = 3;
    v.values[0] = static_cast<std::uint16_t>(qRed(colour) * 257);
    v.values[1] = static_cast<std::uint16_t>(qGreen(colour) * 257);
    v.values[2] = static_cast<std::uint16_t>(qBlue(colour) * 257);
    for (int y = y0; y < y1; ++y) tree->GetChild(0)->FillRow({x0, y}, x1 - x0, v, true);
}

std::string SaveImage(const QImage& image, const char* name) {
    const std::string path = (std::filesystem::path(APP_TEST_OUTPUT_DIR) / name).string();
    EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG")) << path;
    return path;
}

class SheetRoad : public ShellTest {
protected:
    // Starts on a new document and puts an A4 free sheet of three labels
    // into the frame: red/blue, green with a black top quarter, blue.
    void StartOnTestSheet() {
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        LFCDData sheet;
        sheet.paperWidth = 210;
        sheet.paperHeight = 297;
        sheet.category = 0;
        const float areas[][5] = {{20, 30, 80, 50, 2}, {110, 150, 60, 90, 0}, {25, 200, 70, 60, 0}};
        for (const auto& a : areas) {
            auto* r = new LabelRect;
            r->shape = kShapeRect;
            r->x = a[0];
            r->y = a[1];
            r->width = a[2];
            r->height = a[3];
            r->bleed = a[4];
            sheet.AddRect(r);
        }
        sheet.labelCount = 3;
        PlaceSheet(sheet);
        CLabelFormData* model = Frame().LabelSheet();
        ASSERT_EQ(model->LabelCount(), 3);
        VQ::FBitmap* a = model->GetLabel(0)->tree;
        PaintBlock(a, 0, 0, a->width / 2, a->height, kRed);
        PaintBlock(a, a->width / 2, 0, a->width, a->height, kBlue);
        VQ::FBitmap* b = model->GetLabel(1)->tree;
        PaintBlock(b, 0, 0, b->width, b->height, kGreen);
        PaintBlock(b, 0, 0, b->width, b->height / 4, kBlack);
        VQ::FBitmap* c = model->GetLabel(2)->tree;
        PaintBlock(c, 0, 0, c->width, c->height, kBlue);
        Frame().View()->RepaintAll();
    }
    // The colour a label shows at a fraction of its rectangle.
    static QRgb Expected(int label, double fx, double fy) {
        if (label == 0) return fx < 0.5 ? kRed : kBlue;
        if (label == 1) return fy < 0.25 ? kBlack : kGreen;
        return kBlue;
    }
    static QRect ToQRect(const PaperRect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

    // The whole-sheet picture of the frame's sheet rendered into an image of
    // that size (the paper centred with the 10-pixel allowance).
    QImage SheetBitmap(QSize size, CPaperData& paper) {
        std::unique_ptr<VQ::FBitmapRoot> root(VQ::NewRootLayer(size.width(), size.height()));
        VQ::FBitmap* target = VQ::NewRGBLayer(size.width(), size.height(), false, false, 8);
        root->AddChild(target, true);
        EXPECT_TRUE(paper.DrawToBitmap(target, QRect(QPoint(0, 0), size)));
        QImage image(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                VQ::ChannelValues v;
                target->GetPixel({x, y}, v);
                image.setPixel(x, y, qRgb(v.values[0] >> 8, v.values[1] >> 8, v.values[2] >> 8));
            }
        return image;
    }
};

TEST_F(SheetRoad, WholeSheetShowsEveryLabelWhereTheSheetPutsIt) {
    StartOnTestSheet();
    Frame().resize(900, 1000);
    QApplication::processEvents();
    ASSERT_TRUE(Frame().RunCommand(cmd::kViewWholeSheet));
    CLabelMakerView* view = Frame().View();
    ASSERT_TRUE(view->WholeSheetDisplay());
    CPaperData* paper = view->WholeSheetPicture();
    ASSERT_NE(paper, nullptr);
    ASSERT_EQ(paper->Count(), 3);
    Render();
    view->DrawVisibleArea(5000, true);
    const QImage grab = GrabView();
    SaveImage(Frame().grab().toImage(), "whole_sheet_display.png");

    // The picture the display lays out, rendered apart at the same size.
    std::unique_ptr<CPaperData> apart(MakeWholeSheetPicture(Frame().LabelSheet()));
    ASSERT_NE(apart, nullptr);
    const QImage bitmap = SheetBitmap(grab.size(), *apart);
    SaveImage(bitmap, "whole_sheet_bitmap.png");
    const CPaperData::Layout layout = apart->LayOut(grab.width(), grab.height(), true);
    ASSERT_TRUE(layout.valid);
    // The paper: white where no label lies, grey around it.
    const PaperRect& p = layout.paper;
    EXPECT_TRUE(Near(grab.pixel(p.left + 3, p.top + 3), 0xFFFFFF, 4));
    EXPECT_TRUE(Near(grab.pixel(p.right - 4, p.bottom - 4), 0xFFFFFF, 4));
    if (p.left > 2) {
        EXPECT_TRUE(Near(grab.pixel(p.left - 2, p.top + 5), CLabelMakerView::kBackgroundGrey, 4));
    }
    for (int i = 0; i < 3; ++i) {
        const QRect r = ToQRect(paper->Rect(i));
        EXPECT_EQ(r, ToQRect(apart->Rect(i))) << i;
        // Labels keep the sheet's proportions: label 1 is 60 x 90 mm.
        if (i == 1) {
            EXPECT_NEAR(double(r.height()) / r.width(), 1.5, 0.05);
        }
        for (double fx : {0.2, 0.4, 0.6, 0.8})
            for (double fy : {0.125, 0.375, 0.625, 0.875}) {
                const QPoint at(r.left() + int(r.width() * fx), r.top() + int(r.height() * fy));
                EXPECT_TRUE(Near(grab.pixel(at), Expected(i, fx, fy), 24)) << i << " " << fx << "," << fy;
                EXPECT_TRUE(Near(grab.pixel(at), bitmap.pixel(at), 24)) << i << " " << fx << "," << fy;
            }
    }
    // The label's sheet position in millimetres, as the paper's scale maps it.
    const double pxPerMm = double(p.right - p.left) / 210.0;
    EXPECT_NEAR(paper->Rect(1).left - p.left, 110 * pxPerMm, 2);
    EXPECT_NEAR(paper->Rect(1).top - p.top, 150 * pxPerMm, 2);

    // Editing is off: a click draws nothing and leaves the document alone
    // (the sheet set up above counts as saved).
    Frame().Document().SetModifiedFlag(false);
    QWidget* port = view->viewport();
    const QPoint at = ToQRect(paper->Rect(2)).center();
    QTest::mouseClick(port, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_FALSE(Frame().Document().IsModified());

    // Leaving it restores the label view as it was (zoom to fit).
    ASSERT_TRUE(Frame().RunCommand(cmd::kViewWholeSheet));
    EXPECT_FALSE(view->WholeSheetDisplay());
    EXPECT_EQ(view->WholeSheetPicture(), nullptr);
    EXPECT_TRUE(view->Layout().zoomToFit);
    Render();
    SaveImage(Frame().grab().toImage(), "whole_sheet_left.png");
    EXPECT_TRUE(Near(GrabView().pixel(view->Layout().OriginX() + 5, view->Layout().OriginY() + 5), kRed, 24));
}

// A document dropped on the window while the whole sheet is shown replaces
// every tree: the picture lets go of the old ones and shows the new ones.
TEST_F(SheetRoad, WholeSheetFollowsADocumentDroppedOnTheWindow) {
    StartOnTestSheet();
    const std::filesystem::path file = DocsDir() / "dropped.vls";
    ASSERT_TRUE(WriteLabelSheetFile(Sys(file), Frame().SystemInfo(), Frame().LabelSheet()));
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));  // a blank sheet, whole sheet off
    ASSERT_TRUE(Frame().RunCommand(cmd::kViewWholeSheet));
    Frame().OnDropFile(Sys(file));
    CPaperData* paper = Frame().View()->WholeSheetPicture();
    ASSERT_NE(paper, nullptr);
    ASSERT_EQ(paper->Count(), 3);
    Render();
    Frame().View()->DrawVisibleArea(5000, true);
    const QImage grab = GrabView();
    const QRect r = ToQRect(paper->Rect(1));
    EXPECT_TRUE(Near(grab.pixel(r.center()), kGreen, 24));
    EXPECT_TRUE(Frame().View()->WholeSheetDisplay());
}

TEST_F(SheetRoad, WholeSheetKeepsAZoomedViewAndFollowsTheLabelImageSwitch) {
    StartOnTestSheet();
    ASSERT_TRUE(Frame().RunCommand(cmd::kViewZoomIn));
    const float zoom = Frame().View()->Layout().zoom;
    ASSERT_FALSE(Frame().View()->Layout().zoomToFit);
    ASSERT_TRUE(Frame().RunCommand(cmd::kViewWholeSheet));
    const std::uint8_t clip = Frame().LabelSheet()->clipLayerVisible;
    EXPECT_EQ(Frame().View()->WholeSheetPicture()->ClipToLabel(), clip);
    ASSERT_TRUE(Frame().RunCommand(cmd::kViewLabelImage));
    EXPECT_EQ(Frame().View()->WholeSheetPicture()->ClipToLabel(), clip ? 0 : 1);
    ASSERT_TRUE(Frame().RunCommand(cmd::kViewWholeSheet));
    EXPECT_FALSE(Frame().View()->Layout().zoomToFit);
    EXPECT_EQ(Frame().View()->Layout().zoom, zoom);
}

TEST_F(SheetRoad, PrintFromTheMenuIntoThePdfMatchesTheSheetPicture) {
    if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "a printer exists: no PDF fallback";
    if (QStandardPaths::findExecutable("pdftoppm").isEmpty()) GTEST_SKIP() << "pdftoppm (poppler-utils) missing";
    StartOnTestSheet();
    ASSERT_TRUE(Frame().IsCommandEnabled(cmd::kFilePrint));
    bool dialogSeen = false;
    WhenModal<QPrintDialog>([&](QPrintDialog& dialog) {
        dialogSeen = true;
        SaveImage(dialog.grab().toImage(), "print_dialog.png");
        dialog.accept();
    });
    ASSERT_TRUE(Frame().RunCommand(cmd::kFilePrint));
    EXPECT_TRUE(dialogSeen);
    const std::string pdf = PdfFallbackPath();
    ASSERT_TRUE(std::filesystem::exists(pdf)) << pdf;
    EXPECT_EQ(std::filesystem::path(pdf).parent_path(), DocsDir());

    constexpr int kDpi = 300;  // the PDF fallback's resolution
    QProcess poppler;
    const QString prefix = QString::fromStdString((Root() / "page").string());
    poppler.start("pdftoppm", {"-r", QString::number(kDpi), "-png", QString::fromStdString(pdf), prefix});
    ASSERT_TRUE(poppler.waitForFinished(60000));
    QDir dir(QString::fromStdString(Root().string()));
    const QStringList pages = dir.entryList({"page-*.png"}, QDir::Files, QDir::Name);
    ASSERT_EQ(pages.size(), 1);
    const QImage page = QImage(dir.filePath(pages[0])).convertToFormat(QImage::Format_RGB32);
    EXPECT_NEAR(page.width(), 210 / 25.4 * kDpi, 2);
    EXPECT_NEAR(page.height(), 297 / 25.4 * kDpi, 2);
    SaveImage(page.scaled(page.size() / 4, Qt::KeepAspectRatio, Qt::SmoothTransformation), "printed_page.png");

    // The display's picture of the sheet at the printer's scale: the paper
    // at (5, 5) of a room 10 pixels larger than the page.
    Frame().RunCommand(cmd::kViewWholeSheet);
    CPaperData* paper = Frame().View()->WholeSheetPicture();
    ASSERT_NE(paper, nullptr);
    const QImage bitmap = SheetBitmap(page.size() + QSize(10, 10), *paper);
    SaveImage(bitmap.scaled(bitmap.size() / 4, Qt::KeepAspectRatio, Qt::SmoothTransformation),
              "printed_page_picture.png");
    for (int i = 0; i < paper->Count(); ++i) {
        const QRect r = ToQRect(paper->Rect(i)).translated(-5, -5);
        // The label's left and top edges within two pixels.
        const auto firstInk = [](const QImage& image, QPoint from, QPoint step) {
            for (QPoint at = from; image.rect().contains(at); at += step)
                if (!Near(image.pixel(at), 0xFFFFFF, 40)) return at;
            return QPoint(-1, -1);
        };
        const QPoint rowStart(std::max(r.left() - 20, 0), r.center().y());
        const QPoint columnStart(r.center().x(), std::max(r.top() - 20, 0));
        EXPECT_NEAR(firstInk(page, rowStart, {1, 0}).x(), firstInk(bitmap, rowStart + QPoint(5, 5), {1, 0}).x() - 5, 2)
            << i;
        EXPECT_NEAR(firstInk(page, columnStart, {0, 1}).y(),
                    firstInk(bitmap, columnStart + QPoint(5, 5), {0, 1}).y() - 5, 2)
            << i;
        for (double fx : {0.2, 0.4, 0.6, 0.8})
            for (double fy : {0.125, 0.375, 0.625, 0.875}) {
                const QPoint at(r.left() + int(r.width() * fx), r.top() + int(r.height() * fy));
                EXPECT_TRUE(Near(page.pixel(at), bitmap.pixel(at + QPoint(5, 5)), 24)) << i << " " << fx << "," << fy;
                EXPECT_TRUE(Near(page.pixel(at), Expected(i, fx, fy), 24)) << i << " " << fx << "," << fy;
            }
    }
}

// The preview bar as drawn: its picture buttons in their frames, white top
// and bottom rows, a separator, the hover frame under the pointer, the close
// button hidden and the whole page chosen.
void CheckPreviewBarPictures(CPrintToolBar& bar) {
    EXPECT_TRUE(bar.Button(kCommandPreviewClose)->isHidden());
    EXPECT_EQ(bar.ZoomList()->currentText(), QString::fromUtf8("ﾍﾟｰｼﾞ全体を表示"));
    struct Picture {
        int command, bitmap;
        QRect rect;
    } const pictures[] = {
        {kCommandPreviewPrint, 248, QRect(10, 4, 48, 33)},  {kCommandPreviewBack, 1642, QRect(77, 4, 48, 33)},
        {kCommandPreviewNext, 1643, QRect(136, 4, 48, 33)}, {kPreviewZoomCaption, 1644, QRect(246, 26, 47, 11)},
        {kCommandPrintAdjust, 1645, QRect(355, 4, 48, 33)}, {kCommandPreviewClose, 1646, QRect(420, 4, 48, 33)},
    };
    for (const Picture& p : pictures) {
        CToolButton* button = bar.Button(p.command);
        ASSERT_NE(button, nullptr) << p.command;
        EXPECT_EQ(button->GetBitmap(), p.bitmap);
        EXPECT_EQ(button->geometry(), p.rect);
        EXPECT_FALSE(furniture::Bitmap(p.bitmap).isNull()) << p.bitmap;
    }
    const QImage plain = bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
    SaveImage(plain, "print_preview_bar.png");
    EXPECT_EQ(plain.pixel(100, 0), qRgb(255, 255, 255));
    EXPECT_EQ(plain.pixel(100, plain.height() - 1), qRgb(255, 255, 255));
    const QImage separator = furniture::Bitmap(1617).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(plain.pixel(66, 20), separator.pixel(0, 19));
    // The print button shows its strip's first frame; the back button (no
    // page before) its disabled one.
    const auto frameOf = [](int bitmap, int index) {
        return furniture::Frame(bitmap, index, 48).convertToFormat(QImage::Format_RGB32);
    };
    EXPECT_EQ(plain.copy(10, 4, 48, 33), frameOf(248, 0));
    EXPECT_EQ(plain.copy(77, 4, 48, 33), frameOf(1642, 3));
    // The pointer over the print button: the hover frame within the poll.
    CToolButton* print = bar.Button(kCommandPreviewPrint);
    furniture::SetCursorPosHook([print] { return print->mapToGlobal(QPoint(24, 16)); });
    QMouseEvent move(QEvent::MouseMove, QPointF(24, 16), print->mapToGlobal(QPointF(24, 16)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(print, &move);
    EXPECT_TRUE(QTest::qWaitFor([print] { return print->Hover(); }, 5000));
    const QImage hovered = bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
    SaveImage(hovered, "print_preview_bar_hover.png");
    EXPECT_EQ(hovered.copy(10, 4, 48, 33), frameOf(248, 1));
    furniture::SetCursorPosHook({});
    EXPECT_TRUE(QTest::qWaitFor([print] { return !print->Hover(); }, 5000));
}

TEST_F(SheetRoad, PreviewTakesTheViewsPlaceAndClosesBackToEditing) {
    StartOnTestSheet();
    Frame().resize(900, 900);
    Frame().show();
    QApplication::processEvents();
    ASSERT_EQ(Frame().State().editMode, mode::kBackground);
    ASSERT_TRUE(Frame().IsCommandEnabled(cmd::kFilePrintPreview));
    ASSERT_TRUE(Frame().RunCommand(cmd::kFilePrintPreview));
    CTovPreviewView* preview = Frame().PreviewView();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(Frame().State().editMode, mode::kPrintPreview);
    EXPECT_FALSE(Frame().View()->isVisible());
    EXPECT_TRUE(preview->isVisible());
    ASSERT_NE(Frame().PreviewBar(), nullptr);
    EXPECT_TRUE(Frame().PreviewBar()->isVisible());
    EXPECT_TRUE(Frame().PreviewBar()->Button(kCommandPreviewPrint)->isEnabled());
    EXPECT_FALSE(Frame().IsCommandEnabled(cmd::kFilePrintPreview));  // one preview at a time
    CheckPreviewBarPictures(*Frame().PreviewBar());
    // Page 1 of the free sheet, every label on its picture.
    EXPECT_EQ(preview->Paging().currentPage, 1);
    ASSERT_NE(preview->Picture(), nullptr);
    EXPECT_EQ(preview->Picture()->Count(), 3);
    // The page's labels are drawn: some red and some green on the grab.
    const auto drawn = [&] {
        int red = 0, green = 0;
        const QImage grab = preview->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < grab.height(); y += 2)
            for (int x = 0; x < grab.width(); x += 2) {
                red += Near(grab.pixel(x, y), kRed, 30);
                green += Near(grab.pixel(x, y), kGreen, 30);
            }
        return red > 50 && green > 50;
    };
    EXPECT_TRUE(QTest::qWaitFor(drawn, 20000));
    SaveImage(Frame().grab().toImage(), "print_preview.png");

    // The tool bar's hidden close button ends it: the label view is back,
    // in the mode of before.
    Frame().PreviewBar()->Button(kCommandPreviewClose)->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Frame().PreviewView() == nullptr; }, 20000));
    EXPECT_EQ(Frame().State().editMode, mode::kBackground);
    EXPECT_EQ(Frame().centralWidget(), Frame().View());
    EXPECT_TRUE(Frame().View()->isVisible());
    Render();
    SaveImage(Frame().grab().toImage(), "print_preview_closed.png");
    EXPECT_TRUE(Near(GrabView().pixel(Frame().View()->Layout().OriginX() + 5, Frame().View()->Layout().OriginY() + 5),
                     kRed, 24));

    // Its print button ends the preview and prints through the dialog.
    ASSERT_TRUE(Frame().RunCommand(cmd::kFilePrintPreview));
    std::filesystem::remove(PdfFallbackPath());
    bool printed = false;
    WhenModal<QPrintDialog>([&](QPrintDialog& dialog) {
        printed = true;
        dialog.accept();
    });
    Frame().PreviewBar()->Button(kCommandPreviewPrint)->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return printed; }, 30000));
    EXPECT_EQ(Frame().PreviewView(), nullptr);
    EXPECT_EQ(Frame().State().editMode, mode::kBackground);
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        EXPECT_TRUE(std::filesystem::exists(PdfFallbackPath()));
    }

    // From the text mode through the mode pane's preview button, and back
    // through its text button.
    Frame().SetEditMode(mode::kText);
    Frame().ModePane()->Button(mode::kPrintPreview)->click();
    ASSERT_NE(Frame().PreviewView(), nullptr);
    EXPECT_EQ(Frame().State().editMode, mode::kPrintPreview);
    Frame().ModePane()->Button(mode::kText)->click();
    EXPECT_EQ(Frame().PreviewView(), nullptr);
    EXPECT_EQ(Frame().State().editMode, mode::kText);
    EXPECT_EQ(Frame().centralWidget(), Frame().View());
}

TEST_F(SheetRoad, ASheetChosenInTheRealDialogBecomesTheDocumentsSheet) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
    const std::string before = Frame().LabelSheet()->sheet->sheetNumber.Text();
    std::string picked;
    bool seen = false;
    std::vector<std::string> answered;
    WhenModal<PaperSelectDlg>(
        [&](PaperSelectDlg& dialog) {
        seen = true;
        QTreeWidget* list = dialog.SheetList();
        // The first listed sheet that is not the current one, clicked.
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            QTreeWidgetItem* item = list->topLevelItem(row);
            const QRect r = list->visualItemRect(item);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
            QApplication::processEvents();
            const LFBaseData* chosen = dialog.Model().state.currentSheet;
            if (chosen && before != chosen->sheetNumber.Text()) {
                picked = chosen->sheetNumber.Text();
                break;
            }
        }
        SaveImage(dialog.grab().toImage(), "sheet_selection_from_frame.png");
        auto* ok = static_cast<QAbstractButton*>(dialog.Control(1));
        QTest::mouseClick(ok, Qt::LeftButton, Qt::NoModifier, ok->rect().center());
        },
        BoxesOnTheWay::AnswerNo, &answered);
    ASSERT_TRUE(Frame().RunCommand(cmd::kSelectLabelSheet));
    EXPECT_TRUE(seen);
    // The program's default sheet is in no catalogue: the dialog offers to
    // register it, which was declined.
    EXPECT_LE(answered.size(), 1u);
    ASSERT_FALSE(picked.empty());
    // The list shows "company: number" while every company is listed.
    const std::string now = Frame().LabelSheet()->sheet->sheetNumber.Text();
    EXPECT_NE(now, before);
    EXPECT_TRUE(picked.ends_with(now)) << now;
    EXPECT_EQ(Frame().State().editMode, mode::kBackground);
    // A sheet chosen for the untouched new sheet is no change to save.
    EXPECT_FALSE(Frame().Document().IsModified());
    EXPECT_GE(Frame().LabelSheet()->LabelCount(), 1);
    ASSERT_NE(Frame().CurrentLabelRecord(), nullptr);
    EXPECT_NE(Frame().CurrentLabelRecord()->tree, nullptr);
    Render();
    SaveImage(Frame().grab().toImage(), "sheet_chosen.png");

    // A cancelled selection changes nothing.
    Frame().Document().SetModifiedFlag(false);
    WhenModal<PaperSelectDlg>([](PaperSelectDlg& dialog) { dialog.reject(); });
    EXPECT_FALSE(Frame().RunSheetSelection(0));
    EXPECT_EQ(Frame().LabelSheet()->sheet->sheetNumber.Text(), now);
    EXPECT_FALSE(Frame().Document().IsModified());
}

TEST_F(SheetRoad, InformationDialogsAndTheTurnFromTheMenus) {
    StartOnTestSheet();
    // The sheet's information: its three labels.
    bool seen = false;
    WhenModal<CLabelFormInfoDlg>([&](CLabelFormInfoDlg& dialog) {
        seen = true;
        EXPECT_EQ(dialog.labelCount, 3);
        EXPECT_EQ(dialog.Edit(CLabelFormInfoDlg::kLabelCount)->text(), "3");
        SaveImage(dialog.grab().toImage(), "sheet_information.png");
        dialog.accept();
    });
    ASSERT_TRUE(Frame().RunCommand(cmd::kSheetInfoMenu));
    EXPECT_TRUE(seen);

    // The user's system information: typed and cancelled keeps the record,
    // typed and confirmed stores it.
    const auto texts = [&] {
        std::vector<std::string> all;
        for (int i = 0; i < kSystemTextCount; ++i) all.push_back(Frame().SystemInfo()->Text(i).Text());
        return all;
    };
    const std::vector<std::string> before = texts();
    const auto typeAndEnd = [](bool keep) {
        return [keep](CSystemInfoDlg& dialog) {
            QLineEdit* first = dialog.findChildren<QLineEdit*>().value(0);
            ASSERT_NE(first, nullptr);
            first->setFocus();
            first->selectAll();
            QTest::keyClicks(first, "Velquor");
            if (keep) {
                SaveImage(dialog.grab().toImage(), "system_information.png");
                dialog.accept();
            } else {
                dialog.reject();
            }
        };
    };
    WhenModal<CSystemInfoDlg>(typeAndEnd(false));
    ASSERT_TRUE(Frame().RunCommand(cmd::kSystemInfo));
    EXPECT_EQ(texts(), before);
    WhenModal<CSystemInfoDlg>(typeAndEnd(true));
    ASSERT_TRUE(Frame().RunCommand(cmd::kSystemInfo));
    const std::vector<std::string> after = texts();
    EXPECT_NE(std::find(after.begin(), after.end(), "Velquor"), after.end());

    // The turn: asked first, then the placement turned with label 2 kept.
    Frame().SelectLabel(2);
    std::string asked;
    WhenModal<QMessageBox>([&](QMessageBox& box) {
        asked = box.text().toStdString();
        box.button(QMessageBox::Yes)->click();
    });
    ASSERT_TRUE(Frame().RunCommand(cmd::kRotateSheetMenu));
    EXPECT_EQ(asked, "すべてのアンドゥ情報は削除されます。実行してもよろしいですか？");
    EXPECT_EQ(Frame().LabelSheet()->sheet->placement, 1);
    EXPECT_EQ(Frame().LabelSheet()->LabelCount(), 3);
    EXPECT_EQ(Frame().CurrentLabelIndex(), 2);
    EXPECT_TRUE(Frame().Document().IsModified());
    EXPECT_EQ(Frame().State().editMode, mode::kBackground);
    // Refused while the whole sheet is shown.
    ASSERT_TRUE(Frame().RunCommand(cmd::kViewWholeSheet));
    asked.clear();
    WhenModal<QMessageBox>([&](QMessageBox& box) {
        asked = box.text().toStdString();
        box.accept();
    });
    ASSERT_TRUE(Frame().RunCommand(cmd::kRotateSheetMenu));
    EXPECT_EQ(asked, "シート全体を表示中はドキュメント回転を実行できません。");
    EXPECT_EQ(Frame().LabelSheet()->sheet->placement, 1);
}

class CommandLinePrint : public SheetRoad {
protected:
    std::filesystem::path WriteSheetFile() {
        StartOnTestSheet();
        const std::filesystem::path file = DocsDir() / "print me.vls";
        EXPECT_TRUE(WriteLabelSheetFile(Sys(file), Frame().SystemInfo(), Frame().LabelSheet()));
        Stop();
        return file;
    }
};

TEST_F(CommandLinePrint, PrintsToThePdfWithoutAWindowAndEndsWithZero) {
    if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "a printer exists: no PDF fallback";
    const std::filesystem::path file = WriteSheetFile();
    const std::string pdf = PdfFallbackPath();
    std::filesystem::remove(pdf);
    EXPECT_FALSE(Start({"/p", Sys(file)}));
    EXPECT_FALSE(Frame().isVisible());
    EXPECT_EQ(app->exitCode, 0);
    EXPECT_TRUE(prompts.messages.empty());
    ASSERT_TRUE(std::filesystem::exists(pdf));
    EXPECT_GT(std::filesystem::file_size(pdf), 1000u);
    EXPECT_EQ(app->ExitInstance(), 0);
}

TEST_F(CommandLinePrint, UnknownPrinterOrMissingFileSaySoAndEndNonZero) {
    const std::filesystem::path file = WriteSheetFile();
    EXPECT_FALSE(Start({"/pt", Sys(file), "No Such Printer", "driver", "port"}));
    EXPECT_EQ(app->exitCode, 1);
    EXPECT_FALSE(Frame().isVisible());
    ASSERT_EQ(HostBoxes().size(), 1u);
    EXPECT_EQ(HostBoxes()[0], "指定されたﾌﾟﾘﾝﾀが見つかりません。");
    Stop();

    EXPECT_FALSE(Start({"/p", Sys(DocsDir() / "missing.vls")}));
    EXPECT_EQ(app->exitCode, 1);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_NE(prompts.messages[0].find("missing.vls"), std::string::npos);
}

// The program itself: the switch, an absolute path (which starts with a
// slash, as switches do) with a space, exit code 0 and the PDF written.
TEST_F(CommandLinePrint, TheProgramPrintsFromItsCommandLine) {
    if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "a printer exists: no PDF fallback";
    const QString program = QString(APP_TEST_OUTPUT_DIR) + "/marrowby3";
    if (!QFileInfo::exists(program)) GTEST_SKIP() << "marrowby3 not built";
    const std::filesystem::path file = WriteSheetFile();
    const std::string pdf = PdfFallbackPath();
    std::filesystem::remove(pdf);
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    run.setProcessEnvironment(env);
    run.start(program, {"/p", QString::fromStdString(file.string())});
    if (!run.waitForFinished(60000)) {
        run.kill();
        run.waitForFinished();
        FAIL() << "still running: " << run.readAllStandardError().toStdString() << run.readAllStandardOutput().toStdString();
    }
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    EXPECT_TRUE(std::filesystem::exists(pdf));
}

}  // namespace sheet_printing_road_test
