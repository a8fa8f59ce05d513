// Every picture from outside the program is decoded by the picture helper,
// never in the program's own process: a file dropped, inserted, loaded as
// the background or shown as a thumbnail, and a picture another program
// offers on the clipboard, pasted in each layer. A picture on the clipboard
// that cannot be read is refused with its type and its cause, as a dropped
// file is, within the helper's budget. Offscreen the clipboard's other
// program is a content of the test's own; under an X server (when the
// machine has one) it is another process.
#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

#include <zlib.h>

#include "app/commands/file_label_ids.h"
#include "app/frame/command_ids.h"
#include "app/frame/main_frame.h"
#include "app/tests/app_test_support.h"
#include "app/tests/x_server_support.h"
#include "document/label_sheet_model.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/vector/fstroke_bitmap.h"
#include "files/file_select_dialogs.h"
#include "files/shell_thumbnail_ctrl.h"
#include "files/testing/file_select_clicks.h"
#include "platform/host_clipboard.h"
#include "platform/image_codec.h"
#include "platform/picture_guard.h"
#include "platform/picture_process.h"

#ifndef APP_TEST_OUTPUT_DIR
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace outside_pictures_test {

using namespace app_testing;
namespace fs = std::filesystem;

// A photo-like picture: smooth gradients, a soft disc and grain.
QImage Photo(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 noise(98);
    std::uniform_int_distribution<int> grain(-12, 12);
    for (int y = 0; y < height; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width, v = double(y) / height;
            const double disc = std::max(0.0, 1.0 - std::hypot(u - 0.6, v - 0.4) * 3.0);
            const int g = grain(noise);
            row[x] = qRgb(std::clamp(int(40 + 180 * u + 60 * disc) + g, 0, 255),
                          std::clamp(int(70 + 120 * v + 40 * disc) + g, 0, 255),
                          std::clamp(int(200 - 150 * u * v) + g, 0, 255));
        }
    }
    return image;
}

QByteArray Encoded(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format, quality)) << format;
    return bytes;
}

// A hostile fixture's bytes, unpacked when kept gzipped.
QByteArray Fixture(const char* name) {
    const fs::path file = fs::path("testdata/hostile") / name;
    QByteArray out;
    if (file.extension() != ".gz") {
        const std::vector<std::uint8_t> bytes = ReadBytes(file);
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    }
    gzFile in = gzopen(file.c_str(), "rb");
    if (!in) return out;
    char chunk[65536];
    for (int got; (got = gzread(in, chunk, sizeof chunk)) > 0;) out.append(chunk, got);
    gzclose(in);
    return out;
}

// The picture fixtures of the clipboard: three hostile ones, each with the
// type it is offered under and the pixels it declares.
struct Hostile {
    const char* fixture;
    const char* mime;
    std::int64_t pixels;
};
const Hostile kHostile[] = {
    {"picture_tiff_248_bytes_libtiff_asks_4gb.tif", "image/tiff", std::int64_t{1} << 40},
    {"picture_png_1x1_10_ztxt_of_7900kb_77kb.png.gz", "image/png", 1},
    {"picture_jpeg_progressive_4000x3000_1000_empty_scans_10kb.jpg", "image/jpeg", std::int64_t{4000} * 3000},
};

class OutsidePictures : public ShellTest {
protected:
    void Open() {
        ASSERT_TRUE(StartOnPlatform(platform));
        ASSERT_TRUE(Frame().RunCommand(cmd::kFileNewLastSheet));
        Frame().resize(900, 700);
        Frame().show();
        label = Frame().CurrentLabelRecord();
        ASSERT_TRUE(label && label->tree);
        Render();
    }
    int Steps() const { return label->undo.UndoCount(); }
    // Edit > Paste in the layer of the mode; whether it added a step, the
    // boxes it showed (UTF-8) and its seconds.
    struct Paste {
        bool taken = false;
        std::vector<std::string> boxes;
        double seconds = 0;
    };
    Paste PasteIn(int mode) {
        Frame().SetEditMode(mode);
        Render();
        platform.boxes.clear();
        const int before = Steps();
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(MenuItem(cmd::kEditPaste)) << "Edit > Paste disabled in mode " << mode;
        Paste p;
        p.seconds = clock.nsecsElapsed() / 1e9;
        p.taken = Steps() > before;
        for (const std::string& b : platform.boxes) p.boxes.push_back(Utf8(b));
        return p;
    }
    // A hostile picture's paste: taken without a word or refused with its
    // type and cause, as the same file dropped, within two budgets of the
    // pixels it declares (the size, then the read) and a restart.
    void ExpectAnswered(const Paste& p, const Hostile& h, bool taken, const char* where) {
        const double budget = 2 * std::chrono::duration<double>(platform::PictureDeadline(h.pixels)).count() + 5.0;
        EXPECT_LT(p.seconds, budget) << h.fixture << " " << where;
        std::printf("%s as %s %s: %s in %.3f s\n", h.fixture, h.mime, where, p.taken ? "taken" : "refused", p.seconds);
        EXPECT_EQ(p.taken, taken) << h.fixture << " " << where;
        if (taken) {
            EXPECT_TRUE(p.boxes.empty()) << p.boxes.front();
            return;
        }
        ASSERT_EQ(p.boxes.size(), 1u) << h.fixture << " " << where;
        const std::string head = std::string("クリップボードの画像 (") + h.mime + ")\nこの画像は貼り付けることができません\n";
        EXPECT_EQ(p.boxes.front().rfind(head, 0), 0u) << where << ": " << p.boxes.front();
        EXPECT_GT(p.boxes.front().size(), head.size()) << "no cause: " << p.boxes.front();
        std::printf("  %s\n", p.boxes.front().c_str());
    }
    void Save(const QImage& image, const std::string& name) {
        EXPECT_TRUE(image.save(QString(APP_TEST_OUTPUT_DIR) + "/" + QString::fromStdString(name) + ".png"));
    }
    // The picture's pixels differ from the photo's by at most tolerance on
    // average, at a grid of points.
    void ExpectPhoto(VQ::FBitmap* picture, const QImage& photo, int tolerance) {
        ASSERT_NE(picture, nullptr);
        ASSERT_EQ(picture->width, photo.width());
        ASSERT_EQ(picture->height, photo.height());
        std::int64_t off = 0, n = 0;
        for (int y = 0; y < photo.height(); y += 37)
            for (int x = 0; x < photo.width(); x += 41) {
                VQ::ChannelValues v;
                picture->GetPixel({x, y}, v);
                const QRgb want = photo.pixel(x, y);
                off += std::abs(int(v.values[0] >> 8) - qRed(want)) + std::abs(int(v.values[1] >> 8) - qGreen(want)) +
                       std::abs(int(v.values[2] >> 8) - qBlue(want));
                n += 3;
            }
        EXPECT_LE(off, std::int64_t{tolerance} * n) << "mean difference " << double(off) / double(n);
    }

    QuietPlatformHost platform;
    CLabelBitmap* label = nullptr;
};

// Offered by "another program": a content that is not the program's own.
void Offer(const QByteArray& bytes, const char* mime) {
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(mime), bytes);
    QGuiApplication::clipboard()->setMimeData(data);
}

// The text layer takes no pictures: Edit > Paste is off there.
const int kLayers[] = {mode::kBackground, mode::kFrame, mode::kShape};

TEST_F(OutsidePictures, EveryRoadDecodesThroughTheHelperAndNoneInTheProgram) {
    Open();
    // The program said so at its start.
    ASSERT_TRUE(platform::PictureDecodingKeptOut());
    const QImage photo = Photo(640, 480);
    const QByteArray png = Encoded(photo, "PNG"), jpeg = Encoded(photo, "JPEG", 92);
    const fs::path jpegFile = DocsDir() / "photo.jpg", pngFile = DocsDir() / "photo.png";
    std::ofstream(jpegFile, std::ios::binary).write(jpeg.data(), jpeg.size());
    std::ofstream(pngFile, std::ios::binary).write(png.data(), png.size());
    const std::int64_t stopped = platform::PictureDecodesStoppedHere();

    // Dropped and inserted.
    DropOnWindow(jpegFile);
    ASSERT_EQ(LabelPictures().size(), 1u) << "dropped";
    ASSERT_TRUE(InsertPictureFile(pngFile));
    ASSERT_EQ(LabelPictures().size(), 2u) << "inserted";
    ExpectPhoto(LabelPictures().back()->Picture(), photo, 0);

    // Loaded as the background, chosen among thumbnails.
    const fs::path folder = Root() / "Back" / "Photo" / "Own";
    fs::create_directories(folder);
    fs::copy_file(jpegFile, folder / "photo.jpg");
    app->BackFolder = Sys(Root() / "Back") + "\\";
    Frame().backgroundFolder.clear();
    bool thumbnail = false;
    Frame().runFileLabelDialog = [&](QWidget& w) {
        auto& dialog = dynamic_cast<file_select::CFileSelectDlg1&>(w);
        dialog.show();
        file_select::FShellThumbnailCtrl* list = dialog.Frame().List();
        EXPECT_TRUE(list->WaitForThumbnails());
        thumbnail = list->count() == 1 && list->ItemThumbState(0) == file_select::ThumbState::Shown;
        // The refusal line names files: plain text, as the boxes.
        auto* refusal = dialog.findChild<QLabel*>(QStringLiteral("refusal"));
        EXPECT_TRUE(refusal && refusal->textFormat() == Qt::PlainText);
        Save(dialog.grab().toImage(), "outside_pictures_thumbnail");
        files_testing::ClickItem(dialog.Frame(), 0);
        files_testing::Click<QPushButton>(dialog, file_select::kNextPage);
        files_testing::Click<QPushButton>(dialog, 1);
        return dialog.result() == QDialog::Accepted;
    };
    int before = Steps();
    EXPECT_TRUE(Frame().RunCommand(cmd::kLoadBackground));
    Frame().runFileLabelDialog = nullptr;
    EXPECT_TRUE(thumbnail) << "the thumbnail was not made";
    EXPECT_GT(Steps(), before) << "background";
    EXPECT_TRUE(prompts.messages.empty()) << prompts.messages.front();

    // Each hostile picture dropped: the answer its paste must give.
    std::vector<bool> droppedTaken;
    for (const Hostile& h : kHostile) {
        fs::path name = h.fixture;
        if (name.extension() == ".gz") name.replace_extension();
        const fs::path file = DocsDir() / name;
        const QByteArray bytes = Fixture(h.fixture);
        std::ofstream(file, std::ios::binary).write(bytes.data(), bytes.size());
        const std::size_t pictures = LabelPictures().size();
        prompts.messages.clear();
        DropOnWindow(file);
        droppedTaken.push_back(LabelPictures().size() > pictures);
        EXPECT_EQ(prompts.messages.size(), droppedTaken.back() ? 0u : 1u) << h.fixture;
        std::printf("%s dropped: %s\n", h.fixture, droppedTaken.back() ? "taken" : prompts.messages.front().c_str());
    }

    // Pasted from the clipboard in every layer that takes pictures: the
    // photo as PNG and as JPEG taken, each hostile picture answered as
    // when dropped.
    for (int layer : kLayers) {
        const std::string where = "layer " + std::to_string(layer);
        const std::size_t pictures = LabelPictures().size();
        Offer(png, "image/png");
        const Paste p = PasteIn(layer);
        EXPECT_TRUE(p.taken) << where;
        EXPECT_TRUE(p.boxes.empty()) << where << ": " << p.boxes.front();
        if (layer == mode::kShape) {
            ASSERT_EQ(LabelPictures().size(), pictures + 1);
            ExpectPhoto(LabelPictures().back()->Picture(), photo, 0);
        }
        Offer(jpeg, "image/jpeg");
        EXPECT_TRUE(PasteIn(layer).taken) << where << " jpeg";
        if (layer == mode::kShape) ExpectPhoto(LabelPictures().back()->Picture(), photo, 6);
        for (std::size_t i = 0; i < std::size(kHostile); ++i) {
            Offer(Fixture(kHostile[i].fixture), kHostile[i].mime);
            ExpectAnswered(PasteIn(layer), kHostile[i], droppedTaken[i], where.c_str());
        }
    }
    Render();
    Save(GrabView(), "outside_pictures_pasted");

    EXPECT_EQ(platform::PictureDecodesStoppedHere(), stopped) << "a road decoded a picture in the program";
    // The guard answers: a decode here is refused and counted.
    platform::PictureRefusal why = platform::PictureRefusal::None;
    EXPECT_FALSE(platform::DecodeImageFileInProcess(pngFile.string(), 0, 0, nullptr, nullptr, &why));
    EXPECT_EQ(why, platform::PictureRefusal::DecoderFailed);
    EXPECT_EQ(platform::PictureDecodesStoppedHere(), stopped + 1);
}

// The program's own copy comes back; a picture of another program that
// cannot be read, or is too large for the clipboard, is refused, and the
// program's earlier copy is not pasted in its place.
TEST_F(OutsidePictures, OwnCopiesComeBackAndRefusedOffersPasteNothing) {
    Open();
    Frame().SetEditMode(mode::kBackground);
    ASSERT_TRUE(MenuItem(cmd::kEditSelectAll));
    ASSERT_TRUE(MenuItem(cmd::kEditCopy));
    const Paste own = PasteIn(mode::kBackground);
    EXPECT_TRUE(own.taken);
    EXPECT_TRUE(own.boxes.empty());
    Offer(QByteArray(int(platform::kClipboardPictureBytes) + 1, 'x'), "image/png");
    const Paste big = PasteIn(mode::kShape);
    EXPECT_FALSE(big.taken);
    ASSERT_EQ(big.boxes.size(), 1u);
    EXPECT_NE(big.boxes.front().find("(image/png)\nこの画像は貼り付けることができません\n画像が大きすぎるため"),
              std::string::npos)
        << big.boxes.front();
    // Bytes of no picture format under a picture type, with a text beside:
    // refused in each layer, and neither the earlier copy nor the text comes.
    for (int layer : {mode::kBackground, mode::kShape}) {
        auto* data = new QMimeData;
        data->setData(QStringLiteral("image/gif"), QByteArray("not a picture at all"));
        data->setText(QStringLiteral("beside the picture"));
        QGuiApplication::clipboard()->setMimeData(data);
        const Paste none = PasteIn(layer);
        EXPECT_FALSE(none.taken) << layer;
        ASSERT_EQ(none.boxes.size(), 1u) << layer;
        EXPECT_NE(none.boxes.front().find("(image/gif)"), std::string::npos) << none.boxes.front();
    }
}

// A file whose name is markup naming a picture ("<img src=...>") is refused
// when dropped, and its name in the refusal's box is shown as it is: no
// picture it names (here the data: bytes it carries) is loaded.
TEST_F(OutsidePictures, APictureNamedInAFileNameIsNeverLoaded) {
    Open();
    // A 1 x 1 GIF, its base64 free of slashes (a file name holds none).
    const std::string gif = "data:image/gif;base64,R0lGODlhAQABAIAAAP8AAAAAACwAAAAAAQABAAACAkQBADs=";
    const std::string name = "<img src=\"" + gif + "\">.png";
    std::ofstream(DocsDir() / name, std::ios::binary) << "no picture";
    // The program's own boxes.
    app->SetPrompts(nullptr);
    QString shown;
    Qt::TextFormat format = Qt::AutoText;
    WhenModal<QMessageBox>([&](QMessageBox& box) {
        shown = box.text();
        format = box.textFormat();
        QApplication::processEvents();
        Save(box.grab().toImage(), "outside_pictures_markup_name");
        box.accept();
    });
    DropOnWindow(DocsDir() / name);
    app->SetPrompts(&prompts);
    ASSERT_TRUE(shown.contains(QString::fromStdString(name))) << shown.toStdString();
    ASSERT_TRUE(Qt::mightBeRichText(shown));
    EXPECT_EQ(format, Qt::PlainText);
}

// ---- under an X server, the picture offered by another process ---------------------

const char* kChildVariable = "MARROWBY_CLIPBOARD_X11_CHILD";

// Run by the test below in a child process on its X server.
TEST_F(OutsidePictures, PastedFromAnotherProcessUnderXChild) {
    if (!std::getenv(kChildVariable)) GTEST_SKIP() << "run under an X server by ClipboardPicturesUnderX";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    Open();
    const QImage photo = Photo(2400, 1600);
    struct Case {
        fs::path file;
        const char* mime;
        const Hostile* hostile;  // null: the photo, taken
        int tolerance;
    };
    std::vector<Case> cases;
    for (const Hostile& h : kHostile) {
        fs::path name = h.fixture;
        if (name.extension() == ".gz") name.replace_extension();
        const QByteArray bytes = Fixture(h.fixture);
        std::ofstream(DocsDir() / name, std::ios::binary).write(bytes.data(), bytes.size());
        cases.push_back({DocsDir() / name, h.mime, &h, 0});
    }
    for (const auto& [format, mime, tolerance] :
         {std::tuple{"JPEG", "image/jpeg", 6}, std::tuple{"PNG", "image/png", 0}}) {
        const QByteArray bytes = Encoded(photo, format, format == std::string("JPEG") ? 90 : -1);
        const fs::path file = DocsDir() / (std::string("photo.") + format);
        std::ofstream(file, std::ios::binary).write(bytes.data(), bytes.size());
        cases.push_back({file, mime, nullptr, tolerance});
    }
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        QProcess offer;
        offer.start(QString::fromLatin1(APP_TEST_CLIPBOARD_OFFER),
                    {QString::fromStdString(c.file.string()), QString::fromLatin1(c.mime)});
        ASSERT_TRUE(offer.waitForStarted(10000));
        QByteArray said;
        QDeadlineTimer deadline(30000);
        while (!said.contains("offered\n") && offer.state() == QProcess::Running && !deadline.hasExpired()) {
            offer.waitForReadyRead(100);
            said += offer.readAllStandardOutput();
        }
        ASSERT_TRUE(said.contains("offered\n")) << said.toStdString() << offer.readAllStandardError().toStdString();
        // The window sees the other process's offer.
        QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::clipboard()->mimeData() &&
                                     QGuiApplication::clipboard()->mimeData()->hasFormat(QString::fromLatin1(c.mime)),
                                 20000);
        const int layer = round % 2 ? mode::kShape : mode::kBackground;
        // A hostile file dropped first: the answer its paste must give.
        bool dropTaken = false;
        if (c.hostile) {
            const std::size_t before = LabelPictures().size();
            DropOnWindow(c.file);
            dropTaken = LabelPictures().size() > before;
        }
        const std::size_t pictures = LabelPictures().size();
        const Paste p = PasteIn(layer);
        // The window takes events again as soon as the paste returns.
        QElapsedTimer answer;
        answer.start();
        bool answered = false;
        QTimer::singleShot(0, &Frame(), [&answered] { answered = true; });
        QTRY_VERIFY_WITH_TIMEOUT(answered, 5000);
        std::printf("%s as %s: %s in %.3f s, the next event %lld ms after\n", c.file.filename().c_str(), c.mime,
                    p.taken ? "pasted" : "refused", p.seconds, static_cast<long long>(answer.elapsed()));
        if (c.hostile) {
            ExpectAnswered(p, *c.hostile, dropTaken, "from another process");
        } else {
            EXPECT_TRUE(p.taken);
            EXPECT_TRUE(p.boxes.empty()) << p.boxes.front();
            EXPECT_LT(p.seconds, 60.0);
            if (layer == mode::kShape) {
                ASSERT_EQ(LabelPictures().size(), pictures + 1);
                ExpectPhoto(LabelPictures().back()->Picture(), photo, c.tolerance);
            }
        }
        Render();
        Save(Frame().grab().toImage(), "outside_pictures_x11_" + std::to_string(round) + "_" +
                                           c.file.filename().replace_extension().string() + "_" +
                                           (std::string(c.mime).substr(6)));
        EndProcess(offer);
        ++round;
    }
    EXPECT_EQ(platform::PictureDecodesStoppedHere(), 0);
}

TEST(ClipboardPicturesUnderX, AnotherProcessOffersPicturesToPaste) {
    if (std::getenv(kChildVariable)) GTEST_SKIP() << "the child pastes";
    const XServerRound round =
        RunTestOnOwnXServer(kChildVariable, "OutsidePictures.PastedFromAnotherProcessUnderXChild", 600000);
    if (!round.skipped.empty()) GTEST_SKIP() << round.skipped;
    ASSERT_TRUE(round.child.finished) << round.child.output.toStdString();
    EXPECT_TRUE(round.child.Passed()) << round.child.output.toStdString();
}

}  // namespace outside_pictures_test
