#pragma once
// Everything the engine needs from its host (boxes, memory-pressure reports,
// clock, keys, clipboard, fonts and glyphs, a file dialog, loading the
// colour-management file) goes through this one interface. Every operation
// has a harmless default, so a host overrides only what it offers.

#include <cstddef>
#include <cstdint>

#include "engine/core/vq_global.h"

namespace VQ {

struct TextMetrics {
    std::int32_t height = 0;
    std::int32_t ascent = 0;
    std::int32_t descent = 0;
};

// Texts are NUL-terminated CP932 bytes. Layers, vector layers and texts the
// host creates belong to the caller.
class VQGlobal::Env {
public:
    virtual ~Env();
    virtual int InfoBox(const char* text);
    virtual bool YesNoBox(const char* text);
    // type 0: working memory short; 1: warning level of max; 2: critical.
    // Must return so that the allocator can retry or throw.
    virtual void MemoryWarning(std::int32_t type, std::int32_t level, std::int32_t max);
    // Non-zero when memory was freed and the allocation should be retried.
    virtual std::int32_t ReleaseMemory(std::size_t size);
    virtual void ErrorBox(const char* text);
    virtual FBitmap* RenderTextMask(const char* text, std::int32_t arg1, std::int32_t arg2);
    virtual std::uint32_t GetTickCount();
    virtual bool IsCapsLock();
    virtual int TranslateKey(int key);
    virtual void EmptyClipboard(WindowHandle window);
    virtual bool IsClipboardDIB();
    virtual FBitmap* PasteBitmap(WindowHandle window, bool force);
    virtual void CopyBitmap(FBitmap* layer, WindowHandle window, bool withOwnFormat);
    virtual void RenderBitmapFormat(FBitmap* layer, std::uint32_t format);
    // Each output may be null; the default leaves them untouched.
    virtual bool GetClipboardDIBSize(WindowHandle window, std::int32_t* width,
                                     std::int32_t* height, std::int32_t* resolution);
    virtual void CopyStroke(FStroke::Basis* layer, WindowHandle window, bool delayed);
    virtual FStroke::Basis* PasteStroke(WindowHandle window, bool force);
    virtual void RenderStrokeFormat(FStroke::Basis* layer, std::uint32_t format);
    virtual bool IsClipboardStroke();
    virtual void SetClipboardText(const char* text);
    // Allocated with operator new[]; the caller frees it.
    virtual char* GetClipboardText(WindowHandle window);
    virtual bool IsClipboardText();
    virtual bool IsOwnClipboard();
    virtual bool IsJapaneseFont(const char* face);
    virtual void SelectFont(const char* face, std::int32_t height, bool italic,
                            std::int32_t step, bool bold);
    // The glyph's 1-bit rows and metrics; false, with every metric 0 and the
    // buffer untouched, when the glyph cannot be made.
    virtual bool GetGlyphBitmap(std::uint32_t code, AlignedBuffer<char>* buffer,
                                std::int32_t* width, std::int32_t* stride,
                                std::int32_t* height, std::int32_t* originX,
                                std::int32_t* originY, std::int32_t* advance);
    virtual void GetGlyphOutline(std::uint32_t code, TmpPolyPolygon<float>* contours,
                                 float* advance, bool bezier);
    virtual void GetTextExtent(std::int32_t* width, std::int32_t* height, const char* text,
                               std::int32_t ignored);
    virtual bool GetTextMetrics(TextMetrics* metrics);
    virtual bool AskFileName(char* destination, std::int32_t arg1, std::int32_t arg2,
                             std::int32_t arg3, std::int32_t arg4);
    // Fills the contents from the file named by the global object's
    // colour-management path. Defined beside the colour-table loader.
    virtual void LoadCMM(const VQGlobal& global, CMMData& contents);

    // The text of a memory warning in a per-thread buffer, or null for an
    // unknown type (the texts are in engine/core/core_texts.def). Needs no
    // allocation, so it is safe while memory is short.
    static const char* FormatMemoryWarning(std::int32_t type, std::int32_t level,
                                           std::int32_t max);
};

}  // namespace VQ
