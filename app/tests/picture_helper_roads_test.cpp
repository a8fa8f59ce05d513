// The picture helper seen from the window: a helper program that is
// missing is named with the way out, on the drop as on Insert > picture;
// a picture whose header alone is hostile costs a drop one short refusal,
// not one per question the drop asks; and a real picture is taken however
// many pictures were refused before it.
#include <QImage>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/frame/main_frame.h"
#include "app/tests/app_test_support.h"
#include "platform/picture_process.h"

#ifndef APP_TEST_OUTPUT_DIR
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace picture_helper_roads_test {

using namespace app_testing;
namespace fs = std::filesystem;

class PictureHelperRoads : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(StartOnLastSheet());
        good = DocsDir() / "good.png";
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(qRgb(20, 120, 220));
        ASSERT_TRUE(picture.save(QString::fromStdString(good.string()), "PNG"));
    }
    void TearDown() override {
        platform::SetPictureHelperPath({});
        ShellTest::TearDown();
    }
    struct Answer {
        std::vector<std::string> messages;
        bool taken = false;
        double seconds = 0;
    };
    Answer Through(const fs::path& file, bool dropped) {
        prompts.messages.clear();
        const std::size_t before = LabelPictures().size();
        const auto start = std::chrono::steady_clock::now();
        if (dropped)
            DropOnWindow(file);
        else
            EXPECT_TRUE(InsertPictureFile(file));
        Answer a;
        a.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        a.messages = prompts.messages;
        a.taken = LabelPictures().size() > before;
        return a;
    }
    fs::path good;
};

TEST_F(PictureHelperRoads, AMissingHelperProgramIsNamedWithTheWayOut) {
    platform::SetPictureHelperPath((DocsDir() / "gone" / "marrowby3-picture").string());
    for (bool dropped : {true, false}) {
        const char* road = dropped ? "dropped" : "inserted";
        const Answer a = Through(good, dropped);
        EXPECT_FALSE(a.taken) << road;
        ASSERT_EQ(a.messages.size(), 1u) << road;
        const std::string& told = a.messages.front();
        EXPECT_NE(told.find("good.png"), std::string::npos) << road << ": " << told;
        EXPECT_NE(told.find("このファイルは読み込むことができません\n"
                            "画像の読み込みに必要なﾌﾟﾛｸﾞﾗﾑﾌｧｲﾙ marrowby3-picture がないか、実行できません。"
                            "ﾏﾛｳﾋﾞｰをｲﾝｽﾄｰﾙし直してください。"),
                  std::string::npos)
            << road << ": " << told;
        EXPECT_LT(a.seconds, 5.0) << road;
    }
    // Put back, the helper is found again at the next picture.
    platform::SetPictureHelperPath({});
    const Answer back = Through(good, true);
    EXPECT_TRUE(back.taken);
    EXPECT_TRUE(back.messages.empty());
    GrabView().save(QString(APP_TEST_OUTPUT_DIR) + "/picture_helper_back.png");
}

// The 202-byte sPLT PNG and the APP3 JPEG of 3000 scans: a drop asks the
// size and reads, and the refusal's message tells the cause; each header is
// read once, and the window answers within a second or two.
TEST_F(PictureHelperRoads, AHostileHeaderCostsADropOneShortRefusal) {
    struct Case {
        const char* fixture;
        const char* cause;
    } cases[] = {
        {"picture_png_1x1_splt_1200mb_length_202_bytes.png", "ﾌｧｲﾙのﾃﾞｰﾀが壊れています。"},
        {"picture_jpeg_4000x3000_app3_len0_then_3000_scans.jpg",
         "画像の読み込みに時間かﾒﾓﾘがかかりすぎるため中止しました。"},
    };
    for (const Case& c : cases) {
        const fs::path file = DocsDir() / c.fixture;
        fs::copy_file(fs::path("../platform/testdata") / c.fixture, file, fs::copy_options::overwrite_existing);
        for (bool dropped : {true, false}) {
            const char* road = dropped ? "dropped" : "inserted";
            const Answer a = Through(file, dropped);
            EXPECT_FALSE(a.taken) << c.fixture << " " << road;
            EXPECT_LT(a.seconds, 3.0) << c.fixture << " " << road;
            ASSERT_EQ(a.messages.size(), 1u) << c.fixture << " " << road;
            EXPECT_NE(a.messages.front().find(c.cause), std::string::npos) << road << ": " << a.messages.front();
        }
    }
    const Answer next = Through(good, true);
    EXPECT_TRUE(next.taken);
    EXPECT_TRUE(next.messages.empty());
}

}  // namespace picture_helper_roads_test
