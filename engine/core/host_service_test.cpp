/*
 * Tests the host interface defaults, the memory-warning texts and the static forwarders, both with
 * no host installed and with a recording host that logs each call's name, numbers and text. Tests
 * that install a host reset the global state before the host goes out of scope.
 */
#include "engine/core/host_service.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/core_texts.h"
#include "engine/testing/recording_host.h"

namespace {

using VQ::VQGlobal;
using VQ::Testing::HostCall;
using VQ::Testing::RecordingHost;

// A bare Env stands for a host that overrides nothing; every answer must be neutral and every
// output left as the caller set it.
TEST(HostService, BaseDefaultsAreHarmless) {
    VQGlobal::Env env;
    std::int32_t w = 7, h = 8, r = 9;
    VQ::TextMetrics m;
    char name[8] = "x";
    EXPECT_EQ(env.InfoBox("t"), 0);
    EXPECT_TRUE(env.YesNoBox("t"));
    EXPECT_EQ(env.ReleaseMemory(100), 0);
    EXPECT_EQ(env.RenderTextMask("t", 1, 2), nullptr);
    EXPECT_EQ(env.GetTickCount(), 0u);
    EXPECT_FALSE(env.IsCapsLock());
    EXPECT_EQ(env.TranslateKey(65), 0);
    EXPECT_FALSE(env.IsClipboardDIB());
    EXPECT_EQ(env.PasteBitmap(nullptr, true), nullptr);
    EXPECT_FALSE(env.GetClipboardDIBSize(nullptr, &w, &h, &r));
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 8);
    EXPECT_EQ(r, 9);
    EXPECT_EQ(env.PasteStroke(nullptr, false), nullptr);
    EXPECT_FALSE(env.IsClipboardStroke());
    EXPECT_EQ(env.GetClipboardText(nullptr), nullptr);
    EXPECT_FALSE(env.IsClipboardText());
    EXPECT_FALSE(env.IsOwnClipboard());
    EXPECT_FALSE(env.IsJapaneseFont("t"));
    EXPECT_FALSE(env.GetGlyphBitmap('A', nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr));
    EXPECT_FALSE(env.GetTextMetrics(&m));
    // A refused file dialog must not touch the destination buffer.
    EXPECT_FALSE(env.AskFileName(name, 0, 0, 0, 0));
    EXPECT_STREQ(name, "x");
}

TEST(HostService, MemoryWarningTexts) {
    RecordingHost host;
    host.MemoryWarning(0, 0, 0);
    host.MemoryWarning(1, 2, 3);
    host.MemoryWarning(2, 0, 0);
    // Types 3 and -1 are unknown and must show no box, hence three boxes below.
    host.MemoryWarning(3, 0, 0);
    host.MemoryWarning(-1, 0, 0);
    const auto boxes = host.CallsOf("ErrorBox");
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, VQ::Texts::MemoryShort);
    // "メモリ不足です。...警告レベル=2 / 3" and a final line feed.
    const std::string level = boxes[1].text;
    // The level text is checked by a fixed byte prefix and by its formatted tail.
    EXPECT_EQ(level.rfind("\x83\x81\x83\x82\x83\x8A", 0), 0u);
    EXPECT_EQ(level.substr(level.size() - 7), "=2 / 3\n");
    // Its length is the template's less 4 for the two conversions, plus 2 for the one-digit
    // numbers.
    EXPECT_EQ(level.size(), std::strlen(VQ::Texts::MemoryLevel) - 4 + 2);
    EXPECT_EQ(boxes[2].text, VQ::Texts::MemoryCritical);
}

TEST(HostService, LevelTextHoldsAnyNumbers) {
    // The widest int values, 11 characters each, must still fit the buffer untruncated.
    const std::string text = VQGlobal::Env::FormatMemoryWarning(1, INT_MIN, INT_MIN);
    EXPECT_EQ(text.substr(text.size() - 27), "=-2147483648 / -2147483648\n");
}

TEST(HostForwarders, FixedAnswersWithoutHost) {
    // Resetting leaves no host installed, so every forwarder takes its fixed answer.
    VQGlobal::ResetAllocatorForTesting();
    ASSERT_EQ(VQGlobal::GetHost(), nullptr);
    std::int32_t w = 5, h = 6, r = 7;
    float advance = 1.5f;
    VQ::TextMetrics m;
    EXPECT_EQ(VQGlobal::InfoBox("t"), 0);
    VQGlobal::ErrorBox("t");
    EXPECT_EQ(VQGlobal::GetTickCount(), 0u);
    EXPECT_FALSE(VQGlobal::IsCapsLock());
    EXPECT_EQ(VQGlobal::TranslateKey(13), 0);
    EXPECT_FALSE(VQGlobal::IsClipboardDIB());
    EXPECT_EQ(VQGlobal::PasteBitmap(nullptr, false), nullptr);
    VQGlobal::CopyBitmap(nullptr, nullptr, true);
    VQGlobal::RenderBitmapFormat(nullptr, 1);
    EXPECT_FALSE(VQGlobal::GetClipboardDIBSize(nullptr, &w, &h, &r));
    EXPECT_EQ(w + h + r, 18);
    VQGlobal::CopyStroke(nullptr, nullptr, false);
    EXPECT_EQ(VQGlobal::PasteStroke(nullptr, true), nullptr);
    VQGlobal::RenderStrokeFormat(nullptr, 2);
    EXPECT_FALSE(VQGlobal::IsClipboardStroke());
    VQGlobal::SetClipboardText("t");
    EXPECT_EQ(VQGlobal::GetClipboardText(nullptr), nullptr);
    EXPECT_FALSE(VQGlobal::IsClipboardText());
    EXPECT_FALSE(VQGlobal::IsOwnClipboard());
    EXPECT_FALSE(VQGlobal::IsJapaneseFont("t"));
    // Step 0 is replaced by 3 even without a host; a non-zero step comes back unchanged.
    EXPECT_EQ(VQGlobal::SelectFont(nullptr, 12, false, 0, false), 3);
    EXPECT_EQ(VQGlobal::SelectFont(nullptr, 12, false, 5, false), 5);
    EXPECT_FALSE(VQGlobal::GetGlyphBitmap('A', nullptr, &w, nullptr, nullptr, nullptr, nullptr,
                                          nullptr));
    VQGlobal::GetGlyphOutline('A', nullptr, &advance, true);
    // Without a host the advance keeps the caller's value.
    EXPECT_EQ(advance, 1.5f);
    VQGlobal::GetTextExtent(&w, &h, "t");
    // GetTextExtent zeroes its outputs even without a host.
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_FALSE(VQGlobal::GetTextMetrics(&m));
}

TEST(HostForwarders, PassArgumentsAndAnswersThrough) {
    RecordingHost host;
    host.infoBoxAnswer = 1;
    host.tickCount = 1234;
    host.translatedKey = 0x25;
    host.dibSizeAnswer = true;
    host.dibWidth = 640;
    host.extentWidth = 40;
    host.extentHeight = 12;
    // Installs the recording host so every forwarder below reaches it; its canned answers were set
    // first.
    VQGlobal::Init(&host, 0);
    std::int32_t w = 0, h = 0;
    EXPECT_EQ(VQGlobal::InfoBox("hello"), 1);
    EXPECT_EQ(VQGlobal::GetTickCount(), 1234u);
    EXPECT_EQ(VQGlobal::TranslateKey(37), 0x25);
    EXPECT_TRUE(VQGlobal::GetClipboardDIBSize(nullptr, &w, nullptr, nullptr));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(VQGlobal::SelectFont("face", 24, true, 0, false), 3);
    VQGlobal::GetTextExtent(&w, &h, "abc");
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 12);
    // Uninstalls the host before it, a local, is destroyed, leaving no dangling pointer for later
    // tests.
    VQGlobal::ResetAllocatorForTesting();
    // The log shows the forwarded arguments, among them step 3 for SelectFont, where the caller
    // passed 0.
    EXPECT_EQ(host.calls, (std::vector<HostCall>{
                              {"InfoBox", {}, "hello"},
                              {"GetTickCount", {}, ""},
                              {"TranslateKey", {37}, ""},
                              {"GetClipboardDIBSize", {0}, ""},
                              {"SelectFont", {24, 1, 3, 0}, "face"},
                              {"GetTextExtent", {0}, "abc"},
                          }));
}

}  // namespace
