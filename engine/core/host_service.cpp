/*
 * Default implementations of the host interface: the operations defined here do nothing and answer
 * 0, false or null, except YesNoBox, which answers yes, and MemoryWarning, which turns the warning
 * into text and shows it through ErrorBox. A host that overrides only ErrorBox therefore still
 * sees memory warnings. FormatMemoryWarning picks the text without allocating.
 */
#include "engine/core/host_service.h"

#include <cstdio>

#include "engine/core/core_texts.h"

namespace VQ {

// Types 0 and 2 return fixed texts; only type 1 formats the level and maximum into the per-thread
// buffer, which stays valid until the same thread formats another level text. Any other type gives
// null.
const char* VQGlobal::Env::FormatMemoryWarning(std::int32_t type, std::int32_t level,
                                               std::int32_t max) {
    // Room for the level text with two full-width numbers, even if the
    // text ever travels in a wider encoding; snprintf truncates beyond it.
    thread_local char text[256];
    switch (type) {
    case 0:
        return Texts::MemoryShort;
    case 1:
        std::snprintf(text, sizeof text, Texts::MemoryLevel, static_cast<int>(level),
                      static_cast<int>(max));
        return text;
    case 2:
        return Texts::MemoryCritical;
    default:
        return nullptr;
    }
}

VQGlobal::Env::~Env() = default;

int VQGlobal::Env::InfoBox(const char*) { return 0; }
// Answers yes, so a host that does not ask confirms everything.
bool VQGlobal::Env::YesNoBox(const char*) { return true; }

void VQGlobal::Env::MemoryWarning(std::int32_t type, std::int32_t level, std::int32_t max) {
    const char* text = FormatMemoryWarning(type, level, max);
    // Null or empty text shows no box, so unknown types pass silently.
    if (text && *text) ErrorBox(text);
}

// Zero tells the allocator nothing was freed, so it does not retry.
std::int32_t VQGlobal::Env::ReleaseMemory(std::size_t) { return 0; }
void VQGlobal::Env::ErrorBox(const char*) {}
FBitmap* VQGlobal::Env::RenderTextMask(const char*, std::int32_t, std::int32_t) { return nullptr; }
std::uint32_t VQGlobal::Env::GetTickCount() { return 0; }
bool VQGlobal::Env::IsCapsLock() { return false; }
int VQGlobal::Env::TranslateKey(int) { return 0; }
void VQGlobal::Env::EmptyClipboard(WindowHandle) {}
bool VQGlobal::Env::IsClipboardDIB() { return false; }
FBitmap* VQGlobal::Env::PasteBitmap(WindowHandle, bool) { return nullptr; }
void VQGlobal::Env::CopyBitmap(FBitmap*, WindowHandle, bool) {}
void VQGlobal::Env::RenderBitmapFormat(FBitmap*, std::uint32_t) {}
bool VQGlobal::Env::GetClipboardDIBSize(WindowHandle, std::int32_t*, std::int32_t*,
                                        std::int32_t*) {
    return false;
}
void VQGlobal::Env::CopyStroke(FStroke::Basis*, WindowHandle, bool) {}
FStroke::Basis* VQGlobal::Env::PasteStroke(WindowHandle, bool) { return nullptr; }
void VQGlobal::Env::RenderStrokeFormat(FStroke::Basis*, std::uint32_t) {}
bool VQGlobal::Env::IsClipboardStroke() { return false; }
void VQGlobal::Env::SetClipboardText(const char*) {}
char* VQGlobal::Env::GetClipboardText(WindowHandle) { return nullptr; }
bool VQGlobal::Env::IsClipboardText() { return false; }
bool VQGlobal::Env::IsOwnClipboard() { return false; }
bool VQGlobal::Env::IsJapaneseFont(const char*) { return false; }
void VQGlobal::Env::SelectFont(const char*, std::int32_t, bool, std::int32_t, bool) {}
bool VQGlobal::Env::GetGlyphBitmap(std::uint32_t, AlignedBuffer<char>*, std::int32_t*,
                                   std::int32_t*, std::int32_t*, std::int32_t*,
                                   std::int32_t*, std::int32_t*) {
    return false;
}
void VQGlobal::Env::GetGlyphOutline(std::uint32_t, TmpPolyPolygon<float>*, float*, bool) {}
void VQGlobal::Env::GetTextExtent(std::int32_t*, std::int32_t*, const char*, std::int32_t) {}
bool VQGlobal::Env::GetTextMetrics(TextMetrics*) { return false; }
bool VQGlobal::Env::AskFileName(char*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {
    return false;
}

}  // namespace VQ
