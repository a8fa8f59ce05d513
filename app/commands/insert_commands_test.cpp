// The Insert menu through the real frame: each command's enable rule, and
// each insertion as one undo step of the current label that undo takes back
// to the label's exact bytes. The dialogs that have tests of their own are
// answered by stand-ins here; the older ones are driven through their
// widgets while they are modal.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/tests/app_test_support.h"
#include "app/frame/command_ids.h"
#include "app/commands/insert_ids.h"
#include "app/tests/label_info_test_steps.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "app/furniture/menu_bar.h"
#include "document/label_files.h"
#include "document/label_form.h"
#include "document/label_sheet_model.h"
#include "engine/core/archive.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/vector/edit_actions.h"
#include "document/label_vector_model.h"
#include "files/label_text_dialogs.h"
#include "files/insert_image_dialog.h"
#include "files/mp3_info_dialog.h"
#include "files/stamp_dialog.h"
#include "app/commands/insert_cascade.h"
#include "files/label_text_models.h"
#include "sheets/info_dialogs.h"

#ifndef APP_TEST_OUTPUT_DIR
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace insert_commands_test {

using namespace app_testing;


class InsertCommands : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(Start());
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        label = Frame().CurrentLabelRecord();
        ASSERT_TRUE(label && label->tree);
    }
    // The label's tree as the engine writes it: equal bytes, equal labels.
    std::string LabelBytes() {
        const std::filesystem::path file = Root() / "label.vlb";
        CLabelInfoData none;
        // The first write settles a flag of the tree that the second keeps.
        EXPECT_EQ(WriteLabelFile(Sys(file), label->tree, &none, nullptr), 1);
        EXPECT_EQ(WriteLabelFile(Sys(file), label->tree, &none, nullptr), 1);
        const std::vector<std::uint8_t> bytes = ReadBytes(file);
        return std::string(bytes.begin(), bytes.end());
    }
    // A text as the label file stores it: one 16-bit code per character.
    static std::string Stored(const std::string& ascii) {
        std::string out;
        for (char c : ascii) out += std::string{c, '\0'};
        return out;
    }
    void SaveGrab(const char* name) {
        const std::filesystem::path out = std::filesystem::path(APP_TEST_OUTPUT_DIR) / name;
        EXPECT_TRUE(Frame().grab().save(QString::fromStdString(out.string()), "PNG")) << out;
    }
    // A plain picture file of one colour (system path).
    std::string WritePicture(const char* name, int w, int h, QColor colour) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(colour);
        const std::filesystem::path file = DocsDir() / name;
        EXPECT_TRUE(image.save(QString::fromStdString(file.string())));
        return Sys(file);
    }
    // Runs the picture command on the file with the insert dialog shown,
    // set up by the action and confirmed.
    void InsertPicture(const std::string& path, const std::function<void(CFileSelectDlg&)>& choose) {
        Frame().insertPictureFileRun = [path](std::string& chosen) {
            chosen = path;
            return true;
        };
        Frame().insertPictureRun = [choose](CFileSelectDlg& dialog) {
            dialog.show();
            if (choose) choose(dialog);
            dialog.accept();
            return true;
        };
        ASSERT_TRUE(Frame().RunCommand(cmd::kInsertPicture));
    }
    QRgb LabelPixel(float x, float y) {
        const LabelViewLayout& layout = Frame().View()->Layout();
        const QPoint at(static_cast<int>(layout.OriginX() + (x + 0.5f) * layout.appliedZoom),
                        static_cast<int>(layout.OriginY() + (y + 0.5f) * layout.appliedZoom));
        return GrabView().pixel(at);
    }
    static bool IsRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }
    int Units(int layer) {
        int n = 0;
        VQ::FStroke::Basis* vectors = VectorContent(label->tree->GetChild(layer));
        for (VQ::FStroke::Base* b = vectors->First(); b; b = vectors->After(b)) n += b->IsUnit() ? 1 : 0;
        return n;
    }
    int UndoSteps() { return label->undo.UndoCount(); }
    VQ::FStroke::Basis* TextVectors() { return VectorContent(label->tree->GetChild(3)); }
    // Undo of the last step gives back the bytes.
    void ExpectUndoGivesBack(const std::string& before, int stepsBefore) {
        EXPECT_EQ(UndoSteps(), stepsBefore + 1);
        ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
        const std::string a = LabelBytes();
        EXPECT_TRUE(a == before) << "undo did not give the label back";
    }
    // One field of the system information inserted as a named unit through
    // the insert-field dialog's real buttons.
    void InsertSystemField(int row) {
        WhenModal<CInsFieldDlg>([row](CInsFieldDlg& dialog) {
            dialog.findChild<QRadioButton*>(QString::number(CInsFieldDlg::kSystemSource))->click();
            dialog.findChild<QListWidget*>(QString::number(CInsFieldDlg::kFieldList))->setCurrentRow(row);
            dialog.findChild<QPushButton*>("1")->click();
            dialog.reject();
        }, BoxesOnTheWay::Fail);
        ASSERT_TRUE(Frame().RunCommand(cmd::kInsertField));
    }

    CLabelBitmap* label = nullptr;
};

TEST_F(InsertCommands, MenuItemsAndEnableRules) {
    QMenu* insert = nullptr;
    for (QAction* top : Frame().MenuBar()->actions())
        if (top->menu() && top->text() == QString::fromUtf8("挿入(&I)")) insert = top->menu();
    ASSERT_NE(insert, nullptr);
    std::vector<std::string> items;
    for (QAction* a : insert->actions()) items.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    const std::vector<std::string> expected = {"ﾌｨｰﾙﾄﾞ(&I)...", "ｼｽﾃﾑ情報(&Y)...", "ﾗﾍﾞﾙ情報(&L)...", "-",
                                               "MP3情報(&M)...",  "-",              "画像(&P)...",
                                               "ｽﾀﾝﾌﾟ(&S)..."};
    ASSERT_GE(items.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(items.begin(), items.begin() + static_cast<long>(expected.size())), expected);

    const int ids[] = {cmd::kInsertField,   cmd::kSystemInfo,    cmd::kInsertLabelInfo,
                       cmd::kInsertTagText, cmd::kInsertPicture, cmd::kInsertStamps};
    for (int id : ids) EXPECT_TRUE(Frame().IsCommandEnabled(id)) << id;
    // The whole sheet shown: none of them.
    ASSERT_TRUE(Frame().RunCommand(cmd::kViewWholeSheet));
    for (int id : ids) EXPECT_FALSE(Frame().IsCommandEnabled(id)) << id;
    EXPECT_FALSE(Frame().RunCommand(cmd::kInsertPicture));
    ASSERT_TRUE(Frame().RunCommand(cmd::kViewWholeSheet));
    // No target layer: only the label information needs one.
    VQ::FBitmap* target = Frame().Pinsel().target;
    Frame().Pinsel().target = nullptr;
    EXPECT_FALSE(Frame().IsCommandEnabled(cmd::kInsertLabelInfo));
    EXPECT_TRUE(Frame().IsCommandEnabled(cmd::kInsertField));
    Frame().Pinsel().target = target;
}

TEST_F(InsertCommands, FieldThenSystemInformationEachOneUndoStep) {
    // The field: text mode, one named unit, one step.
    std::string before = LabelBytes();
    int steps = UndoSteps();
    InsertSystemField(3);  // "-tel"
    EXPECT_EQ(Frame().State().editMode, mode::kText);
    EXPECT_TRUE(VQ::FStroke::HasUnitNamed(TextVectors(), "-tel"));
    ExpectUndoGivesBack(before, steps);
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditRedo));

    // Cancelled: nothing changes.
    before = LabelBytes();
    steps = UndoSteps();
    WhenModal<CSystemInfoDlg>([](CSystemInfoDlg& dialog) { dialog.reject(); }, BoxesOnTheWay::Fail);
    ASSERT_TRUE(Frame().RunCommand(cmd::kSystemInfo));
    EXPECT_TRUE(LabelBytes() == before);
    EXPECT_EQ(UndoSteps(), steps);

    // A new number typed: the unit named "-tel" shows it, in one step.
    Frame().Document().SetModifiedFlag(false);
    WhenModal<CSystemInfoDlg>([](CSystemInfoDlg& dialog) {
        QLineEdit* tel = dialog.Edit(kSystemInfoEditIds[3]);
        ASSERT_NE(tel, nullptr);
        tel->setText("0398765432");
        dialog.accept();
    }, BoxesOnTheWay::Fail);
    ASSERT_TRUE(Frame().RunCommand(cmd::kSystemInfo));
    EXPECT_EQ(std::string(Frame().SystemInfo()->tel.Text()), "0398765432");
    EXPECT_NE(LabelBytes().find(Stored("0398765432")), std::string::npos);
    EXPECT_TRUE(Frame().Document().IsModified());
    ExpectUndoGivesBack(before, steps);
    // The target layer and the engine's binding are as they were.
    EXPECT_EQ(Frame().Pinsel().target, label->tree->GetChild(3));
}

TEST_F(InsertCommands, SystemInformationWithoutNamedUnitsStillMarksModified) {
    Frame().Document().SetModifiedFlag(false);
    const std::string before = LabelBytes();
    VQ::FBitmap* target = Frame().Pinsel().target;
    WhenModal<CSystemInfoDlg>([](CSystemInfoDlg& dialog) {
        dialog.Edit(kSystemInfoEditIds[0])->setText("Company");
        dialog.accept();
    }, BoxesOnTheWay::Fail);
    ASSERT_TRUE(Frame().RunCommand(cmd::kSystemInfo));
    EXPECT_TRUE(LabelBytes() == before);
    EXPECT_TRUE(Frame().Document().IsModified());
    EXPECT_EQ(Frame().Pinsel().target, target) << "the background stays the target";
    EXPECT_EQ(Frame().State().editMode, mode::kBackground);
}

TEST_F(InsertCommands, LabelInformationFillsTheTitleUnitsInOneStep) {
    Frame().LabelSheet()->labelInfos[0]->title1.Assign("Old Title");
    const auto insertTitle = [this] {
        WhenModal<CInsFieldDlg>([](CInsFieldDlg& dialog) {
            dialog.findChild<QListWidget*>(QString::number(CInsFieldDlg::kFieldList))->setCurrentRow(0);
            dialog.findChild<QPushButton*>("1")->click();  // "-title1"
            dialog.reject();
        }, BoxesOnTheWay::Fail);
        ASSERT_TRUE(Frame().RunCommand(cmd::kInsertField));
    };
    const auto typeTitle = [this](const char* title) {
        WhenLabelInfoTakesTitle(title);
        ASSERT_TRUE(Frame().RunCommand(cmd::kInsertLabelInfo));
    };
    const auto count = [](const std::string& bytes, const std::string& text) {
        int n = 0;
        for (std::size_t at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + 1)) ++n;
        return n;
    };
    insertTitle();
    ASSERT_EQ(UndoSteps(), 1);
    // From the shape layer: the command works on the texts and comes back.
    Frame().SetEditMode(mode::kShape);
    VQ::FBitmap* shapes = Frame().Pinsel().target;
    std::string before = LabelBytes();
    typeTitle("Harbour Lights");
    EXPECT_EQ(std::string(Frame().LabelSheet()->labelInfos[0]->title1.Text()), "Harbour Lights");
    EXPECT_EQ(count(LabelBytes(), Stored("Harbour Lights")), 1);
    EXPECT_EQ(Frame().Pinsel().target, shapes);
    ExpectUndoGivesBack(before, 1);

    // Two units of the field (the second made with the new title): both
    // follow in one step.
    Frame().SetEditMode(mode::kText);
    insertTitle();
    ASSERT_EQ(UndoSteps(), 2);
    before = LabelBytes();
    EXPECT_EQ(count(before, Stored("Old Title")), 1);
    EXPECT_EQ(count(before, Stored("Harbour Lights")), 1);
    typeTitle("Evening Tide");
    EXPECT_EQ(count(LabelBytes(), Stored("Evening Tide")), 2);
    EXPECT_EQ(UndoSteps(), 3);
    // The engine files the restored text objects at other places of the
    // layer's object list, so the texts are compared, not the bytes.
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
    const std::string undone = LabelBytes();
    EXPECT_EQ(undone.size(), before.size());
    EXPECT_EQ(count(undone, Stored("Evening Tide")), 0);
    EXPECT_EQ(count(undone, Stored("Old Title")), 1);
    EXPECT_EQ(count(undone, Stored("Harbour Lights")), 1);
}

TEST_F(InsertCommands, TagTextIsOneNewTextUnit) {
    std::string before = LabelBytes();
    // Cancelled: only the mode changes.
    Frame().insertTagTextRun = [](CId3Dialog&) { return false; };
    ASSERT_TRUE(Frame().RunCommand(cmd::kInsertTagText));
    EXPECT_EQ(Frame().State().editMode, mode::kText);
    EXPECT_EQ(UndoSteps(), 0);
    EXPECT_TRUE(LabelBytes() == before);

    app->ID3LoadPath = "\\music\\";
    std::string folderSeen;
    Frame().insertTagTextRun = [&folderSeen](CId3Dialog& dialog) {
        folderSeen = dialog.m_folder;
        dialog.m_folder = "\\other\\";
        dialog.m_text = "First Song Rock\r\nSecond Song Pop";
        return true;
    };
    ASSERT_TRUE(Frame().RunCommand(cmd::kInsertTagText));
    EXPECT_EQ(folderSeen, "\\music\\");
    EXPECT_EQ(app->ID3LoadPath, "\\other\\");
    EXPECT_NE(LabelBytes().find(Stored("Second Song Pop")), std::string::npos);
    Render();
    SaveGrab("insert_tag_text.png");
    ExpectUndoGivesBack(before, 0);
}

TEST_F(InsertCommands, PictureThatFitsIsOneStep) {
    const int W = label->tree->width, H = label->tree->height;
    const std::string before = LabelBytes();
    const std::string path = WritePicture("small.png", W / 4, H / 4, QColor(255, 0, 0));
    InsertPicture(path, nullptr);
    EXPECT_EQ(Frame().State().editMode, mode::kShape);
    EXPECT_EQ(app->BmpLoadPath, Sys(DocsDir()) + "\\");
    EXPECT_EQ(Units(2), 1);
    Render();
    EXPECT_TRUE(IsRed(LabelPixel(W / 2.0f, H / 2.0f)));
    EXPECT_FALSE(IsRed(LabelPixel(W * 0.3f, H / 2.0f)));
    SaveGrab("insert_picture.png");
    ExpectUndoGivesBack(before, 0);
    // Cancelled: nothing.
    Frame().insertPictureRun = [](CFileSelectDlg&) { return false; };
    ASSERT_TRUE(Frame().RunCommand(cmd::kInsertPicture));
    EXPECT_TRUE(LabelBytes() == before);
}

// A damaged label file (a gradation whose ramp mask claims to be unbounded)
// is refused with the message a dropped picture that cannot be read gets,
// and the label stays as it was.
TEST_F(InsertCommands, PictureThatCannotBeReadSaysSoAndLeavesTheLabel) {
    const std::string before = LabelBytes();
    const std::filesystem::path file = DocsDir() / "ramp.vlb";
    std::filesystem::copy_file("testdata/hostile/label_with_unbounded_ramp_mask.vlb", file);
    InsertPicture(Sys(file), nullptr);
    ASSERT_EQ(prompts.messages.size(), 1u);
    // The file on its own line above the refusal.
    EXPECT_EQ(prompts.messages[0].substr(prompts.messages[0].find('\n')), "\nこのファイルは読み込むことができません");
    EXPECT_NE(prompts.messages[0].find("ramp.vlb\n"), std::string::npos) << prompts.messages[0];
    EXPECT_EQ(UndoSteps(), 0);
    EXPECT_TRUE(LabelBytes() == before);
}

TEST_F(InsertCommands, LargerPictureIsScaledIntoTheLayerInTheSameStep) {
    const int W = label->tree->width, H = label->tree->height;
    const std::string before = LabelBytes();
    InsertPicture(WritePicture("wide.png", W * 2, H / 2, QColor(255, 0, 0)), nullptr);
    EXPECT_EQ(UndoSteps(), 1);
    Render();
    SaveGrab("insert_picture_scaled.png");
    // Half its size: the label's width, a quarter of its height.
    EXPECT_TRUE(IsRed(LabelPixel(W * 0.05f, H / 2.0f)));
    EXPECT_TRUE(IsRed(LabelPixel(W * 0.95f, H / 2.0f)));
    EXPECT_FALSE(IsRed(LabelPixel(W / 2.0f, H * 0.3f)));
    ExpectUndoGivesBack(before, 0);
}

TEST_F(InsertCommands, EllipseOfAPictureIsCutToTheRoundOutline) {
    const int W = label->tree->width, H = label->tree->height;
    ASSERT_GT(Frame().LabelForm()->Count(), 2);
    const std::string before = LabelBytes();
    InsertPicture(WritePicture("photo.png", W / 2, W / 4, QColor(255, 0, 0)), [&](CFileSelectDlg& dialog) {
        QTest::mouseClick(dialog.findChild<QPushButton*>(QString::number(CFileSelectDlg::kEllipse)), Qt::LeftButton);
        dialog.Model().SetSelection({0, 0, W / 4, W / 4});
    });
    EXPECT_EQ(UndoSteps(), 1);
    Render();
    SaveGrab("insert_picture_ellipse.png");
    const float r = W / 8.0f;
    EXPECT_TRUE(IsRed(LabelPixel(W / 2.0f, H / 2.0f)));
    EXPECT_TRUE(IsRed(LabelPixel(W / 2.0f + r * 0.9f, H / 2.0f)));
    EXPECT_FALSE(IsRed(LabelPixel(W / 2.0f + r * 0.85f, H / 2.0f + r * 0.85f))) << "outside the circle";
    EXPECT_FALSE(IsRed(LabelPixel(W / 2.0f + r * 1.2f, H / 2.0f))) << "outside the cut part";
    ExpectUndoGivesBack(before, 0);
}

TEST_F(InsertCommands, PartDraggedBeyondThePictureAndResizedWithShift) {
    const int W = label->tree->width, H = label->tree->height;
    const int pw = W / 2, ph = W / 4;
    insert_image::Selection chosen;
    InsertPicture(WritePicture("part.png", pw, ph, QColor(255, 0, 0)), [&](CFileSelectDlg& dialog) {
        QTest::mouseClick(dialog.findChild<QPushButton*>(QString::number(CFileSelectDlg::kPart)), Qt::LeftButton);
        dialog.findChild<QComboBox*>(QString::number(CFileSelectDlg::kZoom))->setCurrentIndex(5);  // 50%
        CFileFrameView* view = dialog.Preview();
        const auto send = [&](QEvent::Type type, QPoint at, Qt::KeyboardModifiers mods) {
            QMouseEvent e(type, QPointF(at), view->mapToGlobal(QPointF(at)), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, mods);
            QApplication::sendEvent(view, &e);
        };
        // The bottom-right corner to half the width with Shift: half the height too.
        QRect sel = view->SelectionRect();
        const QPoint corner = sel.topLeft() + QPoint(sel.width(), sel.height());
        send(QEvent::MouseButtonPress, corner, Qt::NoModifier);
        send(QEvent::MouseMove, corner - QPoint(pw / 4, 0), Qt::ShiftModifier);
        send(QEvent::MouseButtonRelease, corner - QPoint(pw / 4, 0), Qt::ShiftModifier);
        const insert_image::Selection half = dialog.Model().GetSelection();
        EXPECT_NEAR(half.right, pw / 2, 2);
        EXPECT_NEAR(half.bottom, ph / 2, 2);
        // Then dragged half out of the picture to the left.
        sel = view->SelectionRect();
        send(QEvent::MouseButtonPress, sel.center(), Qt::NoModifier);
        send(QEvent::MouseMove, sel.center() - QPoint(pw / 8, 0), Qt::NoModifier);
        send(QEvent::MouseButtonRelease, sel.center() - QPoint(pw / 8, 0), Qt::NoModifier);
        chosen = dialog.Model().GetSelection();
        EXPECT_LT(chosen.left, 0);
        auto* startX = dialog.findChild<QLabel*>(QString::number(CFileSelectDlg::kStartX));
        EXPECT_TRUE(QTest::qWaitFor([&] { return startX->text().toInt() == chosen.left; }, 10000));
        EXPECT_EQ(startX->text().toInt(), chosen.left);
    });
    EXPECT_EQ(UndoSteps(), 1);
    Render();
    SaveGrab("insert_picture_part.png");
    // The part on the picture goes in: about W / 8 square, red in the middle only.
    EXPECT_GT(chosen.right, W / 16);
    EXPECT_TRUE(IsRed(LabelPixel(W / 2.0f, H / 2.0f)));
    EXPECT_FALSE(IsRed(LabelPixel(W / 2.0f + W / 8.0f, H / 2.0f)));
    EXPECT_FALSE(IsRed(LabelPixel(W / 2.0f, H / 2.0f + W / 8.0f)));
}

TEST_F(InsertCommands, StampsAreEachTheirOwnStep) {
    const std::string before = LabelBytes();
    const std::vector<std::string> paths = {WritePicture("s1.png", 20, 20, QColor(255, 0, 0)),
                                            Sys(DocsDir() / "missing.png"),
                                            WritePicture("s2.png", 20, 20, QColor(0, 0, 255))};
    std::string folderSeen;
    Frame().insertStampsRun = [&](CFileSelectDlg5& dialog) {
        folderSeen = dialog.stampFolder;
        dialog.SetResultPaths(paths);
        return true;
    };
    ASSERT_TRUE(Frame().RunCommand(cmd::kInsertStamps));
    EXPECT_EQ(folderSeen, app->StampFolder);
    EXPECT_EQ(Frame().State().editMode, mode::kShape);
    EXPECT_EQ(Units(2), 2) << "the missing file is skipped";
    EXPECT_EQ(UndoSteps(), 2);
    Render();
    SaveGrab("insert_stamps.png");
    ASSERT_TRUE(Frame().RunCommand(cmd::kEditUndo));
    EXPECT_EQ(Units(2), 1);
    ExpectUndoGivesBack(before, 0);
}

TEST(StampCascade, FansOutAndTurnsBackAtThreeQuarters) {
    StampCascade cascade(200, 200);
    std::vector<InsertPoint> got;
    for (int i = 0; i < 10; ++i) {
        got.push_back(cascade.Current());
        cascade.Advance();
    }
    const std::vector<InsertPoint> expected = {{100, 100}, {112, 124}, {124, 148}, {88, 52},   {100, 76},
                                               {112, 100}, {124, 124}, {136, 148}, {100, 52}, {112, 76}};
    EXPECT_EQ(got, expected);
    // A narrow layer turns back in width first, the column back to its start.
    StampCascade narrow(40, 400);
    std::vector<InsertPoint> columns;
    for (int i = 0; i < 3; ++i) {
        columns.push_back(narrow.Current());
        narrow.Advance();
    }
    EXPECT_EQ(columns, (std::vector<InsertPoint>{{20, 200}, {20, 200}, {20, 200}}));
}

}  // namespace insert_commands_test
