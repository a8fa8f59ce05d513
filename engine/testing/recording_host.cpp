/*
 * Each host operation appends a HostCall holding its name, its integer and flag arguments as
 * numbers, and any text. It then answers from the public fields the test set beforehand. Output
 * pointers are written only where an answer field allows it. MemoryWarning and LoadCMM also run
 * the base Env behaviour.
 */
#include "engine/testing/recording_host.h"

#include <algorithm>

namespace VQ::Testing {

namespace {
// A window is recorded by its pointer value widened to 64 bits, so a null window records 0.
std::int64_t Handle(WindowHandle window) {
    return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(window));
}
}  // namespace

void RecordingHost::Record(const char* op, std::vector<std::int64_t> args, const char* text) {
    // Record is the only writer of calls and holds recording_, so pushes from several threads are
    // serialized.
    const std::lock_guard<std::mutex> hold(recording_);
    // A null text is stored as an empty string, so it compares equal to a call made with "".
    calls.push_back(HostCall{op, std::move(args), text ? text : ""});
}

std::vector<HostCall> RecordingHost::CallsOf(const std::string& op) const {
    std::vector<HostCall> out;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(out),
                 [&](const HostCall& c) { return c.op == op; });
    return out;
}

int RecordingHost::InfoBox(const char* text) {
    Record("InfoBox", {}, text);
    return infoBoxAnswer;
}

bool RecordingHost::YesNoBox(const char* text) {
    Record("YesNoBox", {}, text);
    return yesNoAnswer;
}

void RecordingHost::MemoryWarning(std::int32_t type, std::int32_t level, std::int32_t max) {
    Record("MemoryWarning", {type, level, max});
    // The call is recorded before the base call, so this entry comes before anything the base
    // behaviour records.
    if (memoryWarningShowsText) Env::MemoryWarning(type, level, max);
}

std::int32_t RecordingHost::ReleaseMemory(std::size_t size) {
    Record("ReleaseMemory", {static_cast<std::int64_t>(size)});
    // With {5, 0} queued, the first two calls return 5 and 0, and so does every later call.
    if (releaseMemoryAnswers.empty()) return 0;
    const std::int32_t answer = releaseMemoryAnswers.front();
    releaseMemoryAnswers.pop_front();
    return answer;
}

void RecordingHost::ErrorBox(const char* text) { Record("ErrorBox", {}, text); }

FBitmap* RecordingHost::RenderTextMask(const char* text, std::int32_t arg1, std::int32_t arg2) {
    Record("RenderTextMask", {arg1, arg2}, text);
    return nullptr;
}

std::uint32_t RecordingHost::GetTickCount() {
    Record("GetTickCount", {});
    return tickCount;
}

bool RecordingHost::IsCapsLock() {
    Record("IsCapsLock", {});
    return capsLock;
}

int RecordingHost::TranslateKey(int key) {
    Record("TranslateKey", {key});
    return translatedKey;
}

void RecordingHost::EmptyClipboard(WindowHandle window) {
    Record("EmptyClipboard", {Handle(window)});
}

bool RecordingHost::IsClipboardDIB() {
    Record("IsClipboardDIB", {});
    return clipboardDIB;
}

FBitmap* RecordingHost::PasteBitmap(WindowHandle window, bool force) {
    Record("PasteBitmap", {Handle(window), force});
    return nullptr;
}

void RecordingHost::CopyBitmap(FBitmap* layer, WindowHandle window, bool withOwnFormat) {
    // Only whether a layer was passed is kept, as 1 or 0.
    Record("CopyBitmap", {layer != nullptr, Handle(window), withOwnFormat});
}

void RecordingHost::RenderBitmapFormat(FBitmap* layer, std::uint32_t format) {
    Record("RenderBitmapFormat", {layer != nullptr, format});
}

bool RecordingHost::GetClipboardDIBSize(WindowHandle window, std::int32_t* width,
                                        std::int32_t* height, std::int32_t* resolution) {
    Record("GetClipboardDIBSize", {Handle(window)});
    // On false no output is written. On true each non-null pointer gets its field, so callers may
    // pass null for values they don't need.
    if (!dibSizeAnswer) return false;
    if (width) *width = dibWidth;
    if (height) *height = dibHeight;
    if (resolution) *resolution = dibResolution;
    return true;
}

void RecordingHost::CopyStroke(FStroke::Basis* layer, WindowHandle window, bool delayed) {
    Record("CopyStroke", {layer != nullptr, Handle(window), delayed});
}

FStroke::Basis* RecordingHost::PasteStroke(WindowHandle window, bool force) {
    Record("PasteStroke", {Handle(window), force});
    return nullptr;
}

void RecordingHost::RenderStrokeFormat(FStroke::Basis* layer, std::uint32_t format) {
    Record("RenderStrokeFormat", {layer != nullptr, format});
}

bool RecordingHost::IsClipboardStroke() {
    Record("IsClipboardStroke", {});
    return clipboardStroke;
}

void RecordingHost::SetClipboardText(const char* text) { Record("SetClipboardText", {}, text); }

// Like the paste methods and RenderTextMask, this returns nullptr whatever the answer fields hold.
char* RecordingHost::GetClipboardText(WindowHandle window) {
    Record("GetClipboardText", {Handle(window)});
    return nullptr;
}

bool RecordingHost::IsClipboardText() {
    Record("IsClipboardText", {});
    return clipboardText;
}

bool RecordingHost::IsOwnClipboard() {
    Record("IsOwnClipboard", {});
    return ownClipboard;
}

bool RecordingHost::IsJapaneseFont(const char* face) {
    Record("IsJapaneseFont", {}, face);
    return japaneseFont;
}

void RecordingHost::SelectFont(const char* face, std::int32_t height, bool italic,
                               std::int32_t step, bool bold) {
    Record("SelectFont", {height, italic, step, bold}, face);
}

bool RecordingHost::GetGlyphBitmap(std::uint32_t code, AlignedBuffer<char>*, std::int32_t*,
                                   std::int32_t*, std::int32_t*, std::int32_t*, std::int32_t*,
                                   std::int32_t*) {
    Record("GetGlyphBitmap", {code});
    return false;
}

void RecordingHost::GetGlyphOutline(std::uint32_t code, TmpPolyPolygon<float>*, float*,
                                    bool bezier) {
    Record("GetGlyphOutline", {code, bezier});
}

void RecordingHost::GetTextExtent(std::int32_t* width, std::int32_t* height, const char* text,
                                  std::int32_t ignored) {
    // Both output pointers are written with no null check, so callers must pass both.
    Record("GetTextExtent", {ignored}, text);
    *width = extentWidth;
    *height = extentHeight;
}

bool RecordingHost::GetTextMetrics(TextMetrics* metrics) {
    Record("GetTextMetrics", {});
    // metrics keeps its old value when the answer is false.
    if (!textMetricsAnswer) return false;
    *metrics = textMetrics;
    return true;
}

bool RecordingHost::AskFileName(char*, std::int32_t arg1, std::int32_t arg2, std::int32_t arg3,
                                std::int32_t arg4) {
    Record("AskFileName", {arg1, arg2, arg3, arg4});
    return false;
}

void RecordingHost::LoadCMM(const VQGlobal& global, CMMData& contents) {
    Record("LoadCMM", {}, global.GetCmmPath());
    // The CMM path is recorded as the text, then the base Env load fills contents.
    Env::LoadCMM(global, contents);
}

}  // namespace VQ::Testing
