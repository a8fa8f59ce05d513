#pragma once
// A host for engine tests: records every call with its arguments and gives
// answers that the test sets beforehand.

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/host_service.h"

namespace VQ::Testing {

struct HostCall {
    std::string op;                  // operation name, e.g. "MemoryWarning"
    std::vector<std::int64_t> args;  // integer and flag arguments in order
    std::string text;                // the text argument, if any

    bool operator==(const HostCall&) const = default;
};

class RecordingHost : public VQGlobal::Env {
public:
    // Answers.
    int infoBoxAnswer = 0;
    bool yesNoAnswer = true;
    // Answers of ReleaseMemory, one per call; 0 once used up.
    std::deque<std::int32_t> releaseMemoryAnswers;
    std::uint32_t tickCount = 0;
    bool capsLock = false;
    int translatedKey = 0;
    bool clipboardDIB = false;
    bool clipboardStroke = false;
    bool clipboardText = false;
    bool ownClipboard = false;
    bool japaneseFont = false;
    // Answer of GetClipboardDIBSize and the values it writes when true.
    bool dibSizeAnswer = false;
    std::int32_t dibWidth = 0, dibHeight = 0, dibResolution = 0;
    // Answer of GetTextMetrics and the metrics it writes when true.
    bool textMetricsAnswer = false;
    TextMetrics textMetrics;
    std::int32_t extentWidth = 0, extentHeight = 0;
    // MemoryWarning also runs the base behaviour (format and ErrorBox).
    bool memoryWarningShowsText = true;

    std::vector<HostCall> calls;

    // The calls of one operation, in order.
    std::vector<HostCall> CallsOf(const std::string& op) const;

    int InfoBox(const char* text) override;
    bool YesNoBox(const char* text) override;
    void MemoryWarning(std::int32_t type, std::int32_t level, std::int32_t max) override;
    std::int32_t ReleaseMemory(std::size_t size) override;
    void ErrorBox(const char* text) override;
    FBitmap* RenderTextMask(const char* text, std::int32_t arg1, std::int32_t arg2) override;
    std::uint32_t GetTickCount() override;
    bool IsCapsLock() override;
    int TranslateKey(int key) override;
    void EmptyClipboard(WindowHandle window) override;
    bool IsClipboardDIB() override;
    FBitmap* PasteBitmap(WindowHandle window, bool force) override;
    void CopyBitmap(FBitmap* layer, WindowHandle window, bool withOwnFormat) override;
    void RenderBitmapFormat(FBitmap* layer, std::uint32_t format) override;
    bool GetClipboardDIBSize(WindowHandle window, std::int32_t* width, std::int32_t* height,
                             std::int32_t* resolution) override;
    void CopyStroke(FStroke::Basis* layer, WindowHandle window, bool delayed) override;
    FStroke::Basis* PasteStroke(WindowHandle window, bool force) override;
    void RenderStrokeFormat(FStroke::Basis* layer, std::uint32_t format) override;
    bool IsClipboardStroke() override;
    void SetClipboardText(const char* text) override;
    char* GetClipboardText(WindowHandle window) override;
    bool IsClipboardText() override;
    bool IsOwnClipboard() override;
    bool IsJapaneseFont(const char* face) override;
    void SelectFont(const char* face, std::int32_t height, bool italic, std::int32_t step,
                    bool bold) override;
    bool GetGlyphBitmap(std::uint32_t code, AlignedBuffer<char>* buffer, std::int32_t* width,
                        std::int32_t* stride, std::int32_t* height, std::int32_t* originX,
                        std::int32_t* originY, std::int32_t* advance) override;
    void GetGlyphOutline(std::uint32_t code, TmpPolyPolygon<float>* contours, float* advance,
                         bool bezier) override;
    void GetTextExtent(std::int32_t* width, std::int32_t* height, const char* text,
                       std::int32_t ignored) override;
    bool GetTextMetrics(TextMetrics* metrics) override;
    bool AskFileName(char* destination, std::int32_t arg1, std::int32_t arg2, std::int32_t arg3,
                     std::int32_t arg4) override;
    void LoadCMM(const VQGlobal& global, CMMData& contents) override;

private:
    void Record(const char* op, std::vector<std::int64_t> args, const char* text = nullptr);
    // Filter threads ask the host too (the tick count of block stamps).
    std::mutex recording_;
};

}  // namespace VQ::Testing
