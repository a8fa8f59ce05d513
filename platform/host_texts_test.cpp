// The texts the engine and this platform hand to the host are CP932 bytes
// made at build time from UTF-8 tables. Read the way the host reads them,
// they must come out as the Japanese the user is meant to see.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/core_texts.h"
#include "engine/core/vq_global.h"
#include "engine/tools/pinsel.h"
#include "engine/tools/status_info.h"
#include "platform/cp932.h"
#include "platform/platform_texts.h"
#include "platform/w_global_env.h"

namespace VQ {
namespace {

// Without a widget application the host's boxes decode their text onto
// stderr; that is what is read here.
std::string ShownOnTerminal(const std::function<void()>& show) {
    // Capture begins before the boxes are shown and ends when it is read back, so only what `show`
    // writes to stderr is returned.
    testing::internal::CaptureStderr();
    show();
    return testing::internal::GetCapturedStderr();
}

TEST(HostTexts, ToolMessagesAndAReadoutLabelReachTheBoxesAsJapanese) {
    WGlobalEnv host;
    // The local host is handed to VQGlobal here and replaced with null at the end, so nothing set
    // up by this test still points at `host` after it goes out of scope.
    VQGlobal::Init(&host, 0);
    Pinsel engine(nullptr, nullptr);
    // Only the label is expected on the terminal; the sizes 10 and 20 do not appear in the
    // expected text.
    Pinsel::InfoSizeSrc size(10, 20);
    const std::string shown = ShownOnTerminal([&] {
        engine.MessageEmptySelection();
        engine.NoteJapaneseFont();
        VQGlobal::InfoBox(size.GetLabel());
    });
    VQGlobal::Init(nullptr, 0);
    // Each box shows one line ending in a newline, in the order the calls were made; the label
    // keeps its half-width katakana.
    EXPECT_EQ(shown,
              "選択範囲に何もありません。\n"
              "指定文字列に日本語があったので、日本語フォントに変更しました。\n"
              "元ｻｲｽﾞ\n");
}

TEST(HostTexts, EveryReadoutLabelDecodesToItsJapanese) {
    struct Case {
        std::unique_ptr<Pinsel::Info> info;
        const char* japanese;
    };
    // Each readout is held through a pointer to its base class, so one array holds all sixteen
    // types and `GetLabel` is called on each.
    const Case cases[] = {
        {std::make_unique<Pinsel::InfoRGB>(0, 0, 0), "RGB色"},
        {std::make_unique<Pinsel::InfoCMYK>(0, 0, 0, 0), "CMYK色"},
        {std::make_unique<Pinsel::InfoGray>(0), "階調"},
        {std::make_unique<Pinsel::InfoPoint>(0, 0), "座標"},
        {std::make_unique<Pinsel::InfoPoint1>(0, 0), "始点"},
        {std::make_unique<Pinsel::InfoPoint2>(0, 0), "終点"},
        {std::make_unique<Pinsel::InfoDist>(0, 0), "距離"},
        {std::make_unique<Pinsel::InfoSize>(0, 0), "ｻｲｽﾞ"},
        {std::make_unique<Pinsel::InfoSizeSrc>(0, 0), "元ｻｲｽﾞ"},
        {std::make_unique<Pinsel::InfoSizeDst>(0, 0), "現ｻｲｽﾞ"},
        {std::make_unique<Pinsel::InfoRate>(0, 0), "倍率"},
        {std::make_unique<Pinsel::InfoDegree>(0), "角度"},
        {std::make_unique<Pinsel::InfoMove>(0, 0), "移動量"},
        {std::make_unique<Pinsel::InfoLength>(0), "長さ"},
        {std::make_unique<Pinsel::InfoR>(0), "半径"},
        {std::make_unique<Pinsel::InfoIndexColor>(0, nullptr), "Index番号"},
    };
    for (const Case& c : cases) {
        // A failing case is reported under its expected Japanese.
        SCOPED_TRACE(c.japanese);
        const char* label = c.info->GetLabel();
        // A null label ends the whole test here, so it is never decoded.
        ASSERT_NE(label, nullptr);
        // An empty optional, from bytes that do not decode, compares unequal and fails the case.
        EXPECT_EQ(platform::Cp932ToUtf8Strict(label), std::optional<std::string>(c.japanese));
    }
}

TEST(HostTexts, EngineAndPlatformTextsDecodeToTheirJapanese) {
    struct Case {
        const char* cp932;
        const char* japanese;
    };
    // These texts include a `%d` format, a trailing newline, a path's backslash and full-width
    // letters; each must come back unchanged.
    const Case cases[] = {
        {Texts::MemoryShort, "作業用メモリが不足しています。"},
        {Texts::MemoryLevel, "メモリ不足です。必要なデータを保護し終了して下さい。警告レベル=%d / %d\n"},
        {Texts::MemoryCritical, "メモリが極端に不足しています。ただちに終了して下さい。"},
        {Texts::ColorTablesFallback,
         "色管理ファイル「Env\\defaultCMM.vcm」を読み込めませんでした。内蔵の色変換表を使います。"},
        {Texts::FontMsMincho, "ＭＳ 明朝"},
        {Texts::FontMsPMincho, "ＭＳ Ｐ明朝"},
        {Texts::FontMsPGothic, "ＭＳ Ｐゴシック"},
        {Texts::FontMsGothic, "ＭＳ ゴシック"},
        {Texts::ClipboardTooLarge, "画像が大きすぎるのでクリップボードに転送できません。"},
        {Texts::ErrorCaption, "エラー"},
        {Texts::AppCaption, "マロウビー"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.japanese);
        EXPECT_EQ(platform::Cp932ToUtf8Strict(c.cp932), std::optional<std::string>(c.japanese));
    }
}

}  // namespace
}  // namespace VQ
