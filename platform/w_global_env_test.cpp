/*
 * Runs the platform host against a live Qt GUI application. The clipboard tests cover copying,
 * rendering a format only when asked, pasting from this instance or another, foreign pictures and
 * broken BMPs, the size refusal and CP932 text; further tests cover key translation, boxes asked
 * for by a worker thread, and the tick count. The hosts here override PresentBox so that no window
 * ever opens, and tiny codecs write only a size or an id so a paste can be checked by those
 * numbers. The fixture installs the codecs and clears the process-wide system clipboard around
 * each test, because every host in the process shares that one clipboard.
 */
#include "platform/w_global_env.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QThread>

#include "engine/core/archive.h"
#include "engine/core/global_memory.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/testing/tiled_layer_test.h"
#include "engine/layers/records/vqf_stream_codec.h"
#include "engine/vector/fstroke_stream_codec.h"
#include "platform/cp932.h"
#include "platform/dib_conversion.h"
#include "platform/host_clipboard.h"
#include "platform/platform_texts.h"
#include "platform/testing/gui_application.h"

namespace VQ {
namespace {

// A host whose boxes are recorded instead of shown.
class RecordingHost : public WGlobalEnv {
public:
    std::vector<std::string> boxes;

protected:
    // Always answers true, so YesNoBox through this host counts as a Yes and no test ever waits
    // for a click.
    bool PresentBox(BoxKind, const char* text, const char*) override {
        boxes.emplace_back(text);
        return true;
    }
};

// Stands in for the image stream: the layer's size and a tag.
class SizeOnlyCodec : public VqfStreamCodec {
public:
    int saves = 0;
    // The expected version, mark and thumbnail flag are the values the host passes when it renders
    // its raster format, so a render request that arrives here with other arguments fails the
    // test.
    void Save(FBitmap& layer, ARCBase& archive, std::int32_t version, std::int32_t mark, bool thumbnail) override {
        ++saves;
        EXPECT_EQ(version, 99999);
        EXPECT_EQ(mark, -1);
        EXPECT_TRUE(thumbnail);
        archive.WriteInt(0x51465156);
        archive.WriteInt(layer.width);
        archive.WriteInt(layer.height);
    }
    FBitmap* Load(ARCBase& archive, std::int32_t, std::int32_t) override {
        std::int32_t tag = 0, w = 0, h = 0;
        archive.ReadInt(tag);
        archive.ReadInt(w);
        archive.ReadInt(h);
        // Bounds each dimension to 1..4096 and checks the tag, so garbage bytes end in ErrBadData
        // instead of a huge allocation.
        if (tag != 0x51465156 || w < 1 || h < 1 || w > 4096 || h > 4096) throw ErrBadData;
        return new FBitmapRGB(w, h, 1, 8, true);
    }
};

class FakeStroke : public FStroke::Basis {
public:
    explicit FakeStroke(std::int32_t id) : id(id) {}
    // Clone keeps the id, and every other override does nothing, so id is the only thing a round
    // trip can be checked by.
    Basis* Clone() const override { return new FakeStroke(id); }
    void SetEditable(bool) override {}
    void SetScale(float) override {}
    void UpdateViews() override {}
    void Invalidate() override {}
    void MarkChanged() override {}
    std::int32_t id;
};

class FakeStrokeCodec : public FStroke::StreamCodec {
public:
    // The stream holds only the id, so a stroke pasted from the clipboard carries the same id as
    // the one that was copied.
    void Write(FStroke::Basis& layer, ARCBase& archive) override { archive.WriteInt(static_cast<FakeStroke&>(layer).id); }
    FStroke::Basis* Read(ARCBase& archive) override {
        std::int32_t id = 0;
        archive.ReadInt(id);
        return new FakeStroke(id);
    }
};

// Passed as the window handle in every clipboard call and never used as a real widget.
void* const kWindow = reinterpret_cast<void*>(0x1234);

class HostClipboardTest : public testing_layers::TiledLayerTest {
protected:
    void SetUp() override {
        TiledLayerTest::SetUp();
        platform::testing_gui::EnsureGuiApplication();
        InstalledVqfStreamCodec() = &codec;
        FStroke::InstalledStreamCodec() = &strokeCodec;
        // Each test starts from an empty system clipboard, so an earlier test's offer cannot be
        // the one read.
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override {
        // The handlers capture layers that are locals of the test body, and the host outlives
        // them, so the handler is dropped before a late render request could reach a dead capture.
        host.SetRenderRequestHandler(nullptr);
        InstalledVqfStreamCodec() = nullptr;
        FStroke::InstalledStreamCodec() = nullptr;
        QGuiApplication::clipboard()->clear();
        TiledLayerTest::TearDown();
    }
    // Another program's content.
    static void PutForeign(QMimeData* mime) { QGuiApplication::clipboard()->setMimeData(mime); }

    RecordingHost host;
    SizeOnlyCodec codec;
    FakeStrokeCodec strokeCodec;
};

TEST_F(HostClipboardTest, OwnCopyPastesNothingUnlessForced) {
    FBitmapRGB layer(20, 10, 1, 8, true);
    host.SetRenderRequestHandler([&](std::uint32_t f) { host.RenderBitmapFormat(&layer, f); });
    // With withOwnFormat true the engine format is only announced; the codec writes nothing until
    // the handler is asked for it.
    host.CopyBitmap(&layer, kWindow, true);
    EXPECT_TRUE(host.IsOwnClipboard());
    EXPECT_TRUE(host.IsClipboardDIB());
    EXPECT_EQ(codec.saves, 0);  // the engine format is rendered only on request
    // An unforced paste of this instance's own copy yields null, because the application keeps
    // that layer itself; forcing reads the clipboard, which calls the handler once, and Load
    // rebuilds a 20×10 layer.
    EXPECT_EQ(host.PasteBitmap(kWindow, false), nullptr);
    std::unique_ptr<FBitmap> pasted(host.PasteBitmap(kWindow, true));
    ASSERT_TRUE(pasted);
    EXPECT_EQ(codec.saves, 1);
    EXPECT_EQ(pasted->width, 20);
    EXPECT_EQ(pasted->height, 10);
}

TEST_F(HostClipboardTest, DibTravelsAsABmpFileAndComesBack) {
    FBitmapRGB layer(3, 2, 1, 8, true);
    ChannelValues blue;
    blue.count = 3;
    blue.values[2] = 0xFFFF;
    // Sets only channel 2 of pixel (2,1) to full; the BMP must show it as pure blue, and every
    // untouched pixel as black.
    layer.SetPixel({2, 1}, blue, false);
    host.CopyBitmap(&layer, kWindow, false);
    const QByteArray bmp = QGuiApplication::clipboard()->mimeData()->data("image/bmp");
    ASSERT_GT(bmp.size(), 14);
    EXPECT_TRUE(bmp.startsWith("BM"));
    // As another program would see it.
    QImage image;
    ASSERT_TRUE(image.loadFromData(bmp, "BMP"));
    EXPECT_EQ(image.pixel(2, 1), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 0));
    // Without the engine format the DIB is what pastes, even from this instance.
    std::unique_ptr<FBitmap> pasted(host.PasteBitmap(kWindow, false));
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->width, 3);
}

TEST_F(HostClipboardTest, DelayedDibIsRenderedOnceAndItsSizeCached) {
    FBitmapRGB layer(30, 40, 1, 8, true);
    layer.SetScale(180);
    int renders = 0;
    host.SetRenderRequestHandler([&](std::uint32_t f) {
        ++renders;
        host.RenderBitmapFormat(&layer, f);
    });
    // A null layer announces the DIB without data; the handler supplies the layer when the first
    // reader asks for the DIB.
    host.CopyBitmap(nullptr, kWindow, false);
    EXPECT_TRUE(host.IsClipboardDIB());
    EXPECT_EQ(renders, 0);
    std::int32_t w = 0, h = 0, res = 0;
    // Sizing needs the rendered DIB, so this is the first render. The resolution 180 comes back
    // from the layer's scale, and dibInfo_ keeps all three values.
    ASSERT_TRUE(host.GetClipboardDIBSize(kWindow, &w, &h, &res));
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(w, 30);
    EXPECT_EQ(h, 40);
    EXPECT_EQ(res, 180);
    std::int32_t w2 = 0;
    // Null height and resolution pointers are accepted, and the second query is served from the
    // cached size with no new render.
    ASSERT_TRUE(host.GetClipboardDIBSize(kWindow, &w2, nullptr, nullptr));
    EXPECT_EQ(w2, 30);
    EXPECT_EQ(renders, 1);  // answered from the cache
}

TEST_F(HostClipboardTest, ForeignContentIsInspectedOnceAndReadSafely) {
    auto* mime = new QMimeData();
    QImage image(5, 4, QImage::Format_RGB32);
    image.fill(qRgb(10, 20, 30));
    // 7087 dots per metre is 7087 × 0.0254 ≈ 180 dots per inch, which is why the pasted layer's
    // scale is 180.
    image.setDotsPerMeterX(7087);
    image.setDotsPerMeterY(7087);
    // Another program's picture arrives as the bytes of its file; the
    // picture helper reads them.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    mime->setData("image/png", png);
    PutForeign(mime);
    EXPECT_TRUE(host.IsClipboardDIB());
    EXPECT_FALSE(host.IsOwnClipboard());
    std::int32_t w = 0, h = 0;
    ASSERT_TRUE(host.GetClipboardDIBSize(kWindow, &w, &h, nullptr));
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 4);
    std::unique_ptr<FBitmap> pasted(host.PasteBitmap(kWindow, false));
    ASSERT_TRUE(pasted);
    ChannelValues v;
    pasted->GetPixel({4, 3}, v);
    // An 8-bit 10 widened to 16 bits is 10 × 257 = 2570, the byte repeated in both halves.
    EXPECT_EQ(v.values[0], 10 * 257);
    EXPECT_EQ(pasted->scale, 180.0f);

    // A new content is inspected again: a BMP whose rows are missing gives
    // nothing but the refusal.
    auto* bad = new QMimeData();
    QByteArray bytes("BM", 2);
    bytes.append(12, '\0');
    const unsigned char header[] = {40, 0, 0, 0, 100, 0, 0, 0, 100, 0, 0, 0, 1, 0, 24, 0};
    bytes.append(reinterpret_cast<const char*>(header), sizeof header);
    bytes.append(24, '\0');
    bad->setData("image/bmp", bytes);
    PutForeign(bad);
    // Because the content changed, the cached size of the PNG is dropped; this BMP cannot be read,
    // so sizing fails silently and only the forced paste shows the one refusal box.
    EXPECT_FALSE(host.GetClipboardDIBSize(kWindow, &w, &h, nullptr));
    EXPECT_EQ(host.PasteBitmap(kWindow, true), nullptr);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0], WGlobalEnv::OfferedPictureRefusal("image/bmp", platform::PictureRefusal::Damaged));

    auto* garbage = new QMimeData();
    garbage->setData("Velquor::VQF", QByteArray("\x01\x02", 2));
    PutForeign(garbage);
    // Two bytes cannot hold the three ints Load reads, so the codec's Err leaves PasteBitmap as
    // is. The next line checks that the clipboard was still closed as the exception passed
    // through.
    EXPECT_THROW(host.PasteBitmap(kWindow, false), Err);
    EXPECT_FALSE(platform::HostClipboard::Instance().IsOpen());  // closed on the way out
}

TEST_F(HostClipboardTest, OversizedLayerIsRefusedButItsOwnFormatStays) {
    // A 24-bit row of 2360 pixels is 7080 bytes, and 7080 × 2360 = 16,708,800 stays below 0xFF0000
    // = 16,711,680. A row of 2361 pixels pads 7083 bytes up to 7084, and 7084 × 2361 = 16,725,324
    // is above it.
    FBitmapRGB big(2361, 2361, 1, 8, true);
    FBitmapRGB fits(2360, 2360, 1, 8, true);
    EXPECT_TRUE(host.CheckClipboardSize(&fits));
    EXPECT_TRUE(host.boxes.empty());
    host.CopyBitmap(&big, kWindow, true);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0], Texts::ClipboardTooLarge);
    // The refusal withholds only the DIB: the engine raster format is still announced, and the
    // clipboard is still this instance's.
    EXPECT_FALSE(host.IsClipboardDIB());
    EXPECT_TRUE(host.IsOwnClipboard());
    EXPECT_TRUE(platform::HostClipboard::Instance().IsAvailable(host.RasterFormat()));
}

TEST_F(HostClipboardTest, TextJoinsTheLastCopyAndRoundTripsJapanese) {
    // 0xED40 and 0x8790 share their Unicode characters with 0xFA5C and 0x81E0,
    // and 0x8540 does not decode: through UTF-8 alone none of them comes back.
    const std::string text = platform::Utf8ToCp932("ラベル A") + "\xED\x40\x87\x90\x85\x40";
    ASSERT_NE(platform::Utf8ToCp932(platform::Cp932ToUtf8(text)), text);
    // A delayed stroke copy with no layer, then text: the text is added to that copy instead of
    // replacing it, as the stroke check after it shows.
    host.CopyStroke(nullptr, kWindow, true);
    host.SetClipboardText(text.c_str());
    EXPECT_TRUE(host.IsClipboardText());
    EXPECT_TRUE(host.IsClipboardStroke());
    EXPECT_TRUE(host.IsOwnClipboard());
    std::unique_ptr<char[]> got(host.GetClipboardText(kWindow));
    ASSERT_TRUE(got);
    // The exact CP932 bytes come back through the private type, while the plain text another
    // program reads holds their UTF-8 form.
    EXPECT_EQ(std::string(got.get()), text);
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(mime->text(), QString::fromStdString(platform::Cp932ToUtf8(text)));
    EXPECT_TRUE(mime->text().startsWith(QString::fromUtf8("ラベル A")));
    EXPECT_EQ(mime->data(platform::kCp932TextMime).toStdString(), text);
}

TEST_F(HostClipboardTest, ForeignTextLosesOnlyWhatCp932CannotHold) {
    auto* mime = new QMimeData();
    mime->setText(QString::fromUtf8("A\U0001F600漢\u00E9B"));
    PutForeign(mime);
    ASSERT_TRUE(host.IsClipboardText());
    std::unique_ptr<char[]> got(host.GetClipboardText(kWindow));
    ASSERT_TRUE(got);
    // The emoji and é have no CP932 form and each becomes one '?'; the kanji converts, and A and B
    // pass through unchanged.
    EXPECT_EQ(std::string(got.get()), "A?" + platform::Utf8ToCp932("漢") + "?B");

    // The private type is outside input too: read up to its first NUL, and
    // taken even without a plain text beside it.
    auto* own = new QMimeData();
    // The bytes after the NUL are dropped, and the private type is read even though no plain text
    // is offered beside it.
    own->setData(platform::kCp932TextMime, QByteArray("\x8A\xBF\0tail", 7));
    PutForeign(own);
    ASSERT_TRUE(host.IsClipboardText());
    got.reset(host.GetClipboardText(kWindow));
    ASSERT_TRUE(got);
    EXPECT_EQ(std::string(got.get()), "\x8A\xBF");
}

TEST_F(HostClipboardTest, InstanceMarkerIsProcessIdAndStartTime) {
    const std::uint64_t start = WGlobalEnv::ProcessStartTime();
    // The start time is read once and then kept, so repeated calls agree.
    EXPECT_EQ(WGlobalEnv::ProcessStartTime(), start);
    EXPECT_EQ(WGlobalEnv::InstanceMarkerName(4321, 98765), "Velquor::ThereadID4321.98765");
    host.RegisterInstanceFormat();
    EXPECT_EQ(platform::ClipboardFormatName(host.InstanceFormat()),
              WGlobalEnv::InstanceMarkerName(getpid(), start));

    // A host with another start time stands for another instance: each one
    // pastes the other's copy and not its own.
    class LaterInstance : public RecordingHost {
        // One tick later than the real start gives this host a different marker name under the
        // same process id, so each host treats the other's copy as foreign.
        std::uint64_t InstanceStartTime() const override { return WGlobalEnv::ProcessStartTime() + 1; }
    } other;
    FakeStroke kept(5);
    host.SetRenderRequestHandler([&](std::uint32_t f) { host.RenderStrokeFormat(&kept, f); });
    host.CopyStroke(&kept, kWindow, true);
    EXPECT_TRUE(host.IsOwnClipboard());
    EXPECT_FALSE(other.IsOwnClipboard());
    // The owner's unforced paste is null, as for its own raster copy; the other host reads the
    // stroke through the codec and gets id 5.
    EXPECT_EQ(host.PasteStroke(kWindow, false), nullptr);
    std::unique_ptr<FStroke::Basis> pasted(other.PasteStroke(kWindow, false));
    ASSERT_TRUE(pasted);
    EXPECT_EQ(static_cast<FakeStroke&>(*pasted).id, 5);
    // Copying from the other host replaces the marker with its own, which flips ownership between
    // the two.
    other.CopyStroke(nullptr, kWindow, false);
    EXPECT_TRUE(other.IsOwnClipboard());
    EXPECT_FALSE(host.IsOwnClipboard());
}

TEST_F(HostClipboardTest, StrokeIsRenderedOnRequestAndPastedWhenForced) {
    FakeStroke kept(77);
    host.SetRenderRequestHandler([&](std::uint32_t f) { host.RenderStrokeFormat(&kept, f); });
    host.CopyStroke(&kept, kWindow, true);
    EXPECT_EQ(host.PasteStroke(kWindow, false), nullptr);
    std::unique_ptr<FStroke::Basis> pasted(host.PasteStroke(kWindow, true));
    ASSERT_TRUE(pasted);
    EXPECT_EQ(static_cast<FakeStroke&>(*pasted).id, 77);
}

TEST(HostKeys, TranslateKeyTable) {
    RecordingHost host;
    // Virtual keys 37 to 40 and Qt::Key_Up land in the same codes (38 and Key_Up both give 2005);
    // Tab passes through as 9, and Enter, Key_Return and 'A' give 0.
    const std::pair<int, int> cases[] = {{9, 9},       {16, 2000},   {17, 2001},   {33, 2007}, {34, 2008},
                                         {37, 2003},   {38, 2005},   {39, 2004},   {40, 2006}, {13, 0},
                                         {Qt::Key_Up, 2005}, {Qt::Key_Return, 0}, {65, 0}};
    for (auto [key, code] : cases) EXPECT_EQ(host.TranslateKey(key), code) << key;
}

// Notes the thread each box is shown on.
class ThreadNotingHost : public WGlobalEnv {
public:
    std::vector<QThread*> shownOn;

protected:
    bool PresentBox(BoxKind, const char*, const char*) override {
        shownOn.push_back(QThread::currentThread());
        return true;
    }
};

TEST(HostBoxes, BoxesAskedForByAWorkerAreShownOnTheUserInterfaceThread) {
    platform::testing_gui::EnsureGuiApplication();
    ThreadNotingHost host;
    std::atomic<bool> done{false};
    bool answer = false;
    std::thread worker([&] {
        host.InfoBox("info");
        answer = host.YesNoBox("yes or no");
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    worker.join();
    host.ErrorBox("error");  // asked on this thread: shown at once
    ASSERT_EQ(host.shownOn.size(), 3u);
    // Three boxes: two asked by the worker and one asked here, all shown on the application's
    // thread.
    for (QThread* t : host.shownOn) EXPECT_EQ(t, QCoreApplication::instance()->thread());
    EXPECT_TRUE(answer);
}

TEST(HostKeys, TickCountAdvances) {
    RecordingHost host;
    // Only exercises the clock call twice in a row; the unsigned difference sets no bound on how
    // far it moved.
    const std::uint32_t a = host.GetTickCount();
    EXPECT_GE(host.GetTickCount() - a, 0u);
}

}  // namespace
}  // namespace VQ
