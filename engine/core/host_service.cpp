#include "engine/core/host_service.h"

#include <cstdio>

namespace VQ {

// "作業用メモリが不足しています。"
const char kMemoryShortText[] =
    "\x8D\xEC\x8B\xC6\x97\x70\x83\x81\x83\x82\x83\x8A\x82\xAA\x95\x73\x91\xAB\x82\xB5\x82\xC4"
    "\x82\xA2\x82\xDC\x82\xB7\x81\x42";
// "メモリ不足です。必要なデータを保護し終了して下さい。警告レベル=%d / %d\n"
const char kMemoryLevelText[] =
    "\x83\x81\x83\x82\x83\x8A\x95\x73\x91\xAB\x82\xC5\x82\xB7\x81\x42\x95\x4B\x97\x76\x82\xC8"
    "\x83\x66\x81\x5B\x83\x5E\x82\xF0\x95\xDB\x8C\xEC\x82\xB5\x8F\x49\x97\xB9\x82\xB5\x82\xC4"
    "\x89\xBA\x82\xB3\x82\xA2\x81\x42\x8C\x78\x8D\x90\x83\x8C\x83\x78\x83\x8B=%d / %d\n";
// "メモリが極端に不足しています。ただちに終了して下さい。"
const char kMemoryCriticalText[] =
    "\x83\x81\x83\x82\x83\x8A\x82\xAA\x8B\xC9\x92\x5B\x82\xC9\x95\x73\x91\xAB\x82\xB5\x82\xC4"
    "\x82\xA2\x82\xDC\x82\xB7\x81\x42\x82\xBD\x82\xBE\x82\xBF\x82\xC9\x8F\x49\x97\xB9\x82\xB5"
    "\x82\xC4\x89\xBA\x82\xB3\x82\xA2\x81\x42";

const char* VQGlobal::Env::FormatMemoryWarning(std::int32_t type, std::int32_t level,
                                               std::int32_t max) {
    // Room for the level text with two full-width numbers, even if the
    // text ever travels in a wider encoding; snprintf truncates beyond it.
    thread_local char text[256];
    switch (type) {
    case 0:
        return kMemoryShortText;
    case 1:
        std::snprintf(text, sizeof text, kMemoryLevelText, static_cast<int>(level),
                      static_cast<int>(max));
        return text;
    case 2:
        return kMemoryCriticalText;
    default:
        return nullptr;
    }
}

VQGlobal::Env::~Env() = default;

int VQGlobal::Env::InfoBox(const char*) { return 0; }
bool VQGlobal::Env::YesNoBox(const char*) { return true; }

void VQGlobal::Env::MemoryWarning(std::int32_t type, std::int32_t level, std::int32_t max) {
    const char* text = FormatMemoryWarning(type, level, max);
    if (text && *text) ErrorBox(text);
}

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
