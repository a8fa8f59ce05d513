// Vector objects copied in one host and pasted in a second host instance,
// through the real clipboard on the offscreen platform.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "document/testing/document_test_env.h"
#include "engine/core/vq_global.h"
#include "engine/vector/fstroke_attr_string.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_drafter.h"
#include "engine/vector/fstroke_pt.h"
#include "engine/vector/fstroke_unit_bez.h"
#include "engine/vector/fstroke_unit_mesh.h"
#include "platform/cp932.h"
#include "platform/host_clipboard.h"
#include "platform/w_global_env.h"

namespace VQ::FStroke {
namespace vector_clipboard_hosts_test {

// The application object the clipboard needs, made by whichever test of
// this program comes first and released at the end of the run.
class ApplicationEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        delete app;
        app = nullptr;
    }
    static QApplication* app;
};
QApplication* ApplicationEnvironment::app = nullptr;
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

void EnsureApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "document_tests";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ApplicationEnvironment::app = new QApplication(argc, argv);
}

void* const kWindowA = reinterpret_cast<void*>(0xA1);
void* const kWindowB = reinterpret_cast<void*>(0xB2);

// The host of a second program instance: another start time gives it
// another instance marker, as another process would have.
class OtherInstanceHost : public WGlobalEnv {
protected:
    std::uint64_t InstanceStartTime() const override { return ProcessStartTime() + 1; }
};

class RecordingDrafter : public Drafter {
public:
    void PushUndo(Owner, UndoAry* undo) override { groups.emplace_back(undo); }
    std::vector<std::unique_ptr<UndoAry>> groups;
};

class TwoHostClipboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        document_testing::InstallCodecs();
        QGuiApplication::clipboard()->clear();
        first.layer = &source;
        second.layer = &target;
        // The first instance renders its delayed vector format from its copy list.
        hostA.SetRenderRequestHandler([this](std::uint32_t format) { first.RenderClipboardFormat(format, kWindowA); });
    }
    void TearDown() override {
        hostA.SetRenderRequestHandler(nullptr);
        QGuiApplication::clipboard()->clear();
        VQGlobal::Init(nullptr, 0);
    }
    Pt* NewPt(Basis& layer, TmpPoint<float> at) {
        auto* p = new Pt(&layer, at);
        layer.Insert(p);
        return p;
    }
    static int Count(const Basis& layer, std::int32_t kind) {
        int n = 0;
        for (Base* b = layer.First(); b; b = layer.After(b)) n += b->Kind() == kind;
        return n;
    }

    WGlobalEnv hostA;
    OtherInstanceHost hostB;
    Basis source{nullptr, -1};
    Basis target{nullptr, -1};
    RecordingDrafter first;
    RecordingDrafter second;
};

TEST_F(TwoHostClipboardTest, ObjectsAndPlainTextTravelToTheOtherInstance) {
    VQGlobal::Init(&hostA, 0);
    // A text with characters whose UTF-8 form differs from CP932, one of them
    // (0xED40) sharing its Unicode character with 0xFA5C, and a line.
    const std::string textCp932 = platform::Utf8ToCp932("ラベル漢字①") + "\xED\x40" + "ABC";
    ASSERT_NE(platform::Utf8ToCp932(platform::Cp932ToUtf8(textCp932)), textCp932);
    delete source.InsertString({100, 100}, textCp932.c_str(), nullptr, nullptr, true, false);
    auto* line = new UnitBez(NewPt(source, {0, 0}), NewPt(source, {10, 0}), NewPt(source, {20, 0}),
                             NewPt(source, {30, 0}), &source);
    source.Insert(line);
    delete source.SetActive(line, false, false);
    first.Copy(kWindowA);
    ASSERT_TRUE(hostA.IsOwnClipboard());
    // Other programs read the text as UTF-8; the program's own type holds its CP932 bytes.
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "ラベル漢字①纊ABC");
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(platform::kCp932TextMime).toStdString(), textCp932);

    VQGlobal::Init(&hostB, 0);
    ASSERT_FALSE(hostB.IsOwnClipboard());
    ASSERT_TRUE(second.CanPaste());
    second.Paste(nullptr, nullptr, kWindowB, nullptr, true);
    ASSERT_EQ(second.groups.size(), 1u);
    EXPECT_EQ(Count(target, KindUnitMesh), 1);
    EXPECT_EQ(Count(target, KindUnitBez), 1);
    UnitMesh* mesh = nullptr;
    for (Base* b = target.First(); b; b = target.After(b))
        if (b->Kind() == KindUnitMesh) mesh = static_cast<UnitMesh*>(b);
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(mesh->GetAttribute(0), nullptr);
    String pasted;
    static_cast<AttrString*>(mesh->GetAttribute(0))->GetText(pasted);
    EXPECT_EQ(std::string(pasted.Data()), textCp932);
    EXPECT_EQ(target.ActiveObjects().Count(), 2);

    // The program itself reads the plain text back as the same CP932 bytes,
    // which UTF-8 alone would not give.
    std::unique_ptr<char[]> plain(hostB.GetClipboardText(kWindowB));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(std::string(plain.get()), textCp932);

    // Undone, the paste leaves the layer as it was.
    second.groups[0]->Flip();
    EXPECT_EQ(target.ObjectCount(), 0);
}

TEST_F(TwoHostClipboardTest, ForeignBytesUnderTheVectorFormatAreNothing) {
    VQGlobal::Init(&hostB, 0);
    // Another program puts bytes under the vector format's name.
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1("Velquor::FStroke"), QByteArray("\x05\x00\x00\x00garbage", 11));
    QGuiApplication::clipboard()->setMimeData(mime);
    ASSERT_TRUE(hostB.IsClipboardStroke());
    ASSERT_TRUE(second.CanPaste());
    second.Paste(nullptr, nullptr, kWindowB, nullptr, true);
    EXPECT_TRUE(second.groups.empty()) << "no undo group for nothing";
    EXPECT_EQ(target.ObjectCount(), 0);
}

}  // namespace vector_clipboard_hosts_test
}  // namespace VQ::FStroke
