// One forwarder per host operation; each answers a fixed value while no
// host is installed, so engine code runs without a user interface.

#include "engine/core/host_service.h"
#include "engine/core/vq_global.h"

namespace VQ {

// Each forwarder asks the installed host; with none it answers 0, false or null, or does nothing,
// matching the defaults of the host interface.
int VQGlobal::InfoBox(const char* text) { return host_ ? host_->InfoBox(text) : 0; }

void VQGlobal::ErrorBox(const char* text) {
    if (host_) host_->ErrorBox(text);
}

std::uint32_t VQGlobal::GetTickCount() { return host_ ? host_->GetTickCount() : 0; }

// The && short-circuit gives false without calling through a null host.
bool VQGlobal::IsCapsLock() { return host_ && host_->IsCapsLock(); }

int VQGlobal::TranslateKey(int key) { return host_ ? host_->TranslateKey(key) : 0; }

bool VQGlobal::IsClipboardDIB() { return host_ && host_->IsClipboardDIB(); }

// A returned layer belongs to the caller, as the interface states; null without a host.
FBitmap* VQGlobal::PasteBitmap(WindowHandle window, bool force) {
    return host_ ? host_->PasteBitmap(window, force) : nullptr;
}

void VQGlobal::CopyBitmap(FBitmap* layer, WindowHandle window, bool withOwnFormat) {
    if (host_) host_->CopyBitmap(layer, window, withOwnFormat);
}

void VQGlobal::RenderBitmapFormat(FBitmap* layer, std::uint32_t format) {
    if (host_) host_->RenderBitmapFormat(layer, format);
}

// Without a host the outputs are left untouched, so callers must not read them after false.
bool VQGlobal::GetClipboardDIBSize(WindowHandle window, std::int32_t* width,
                                   std::int32_t* height, std::int32_t* resolution) {
    return host_ && host_->GetClipboardDIBSize(window, width, height, resolution);
}

void VQGlobal::CopyStroke(FStroke::Basis* layer, WindowHandle window, bool delayed) {
    if (host_) host_->CopyStroke(layer, window, delayed);
}

FStroke::Basis* VQGlobal::PasteStroke(WindowHandle window, bool force) {
    return host_ ? host_->PasteStroke(window, force) : nullptr;
}

void VQGlobal::RenderStrokeFormat(FStroke::Basis* layer, std::uint32_t format) {
    if (host_) host_->RenderStrokeFormat(layer, format);
}

bool VQGlobal::IsClipboardStroke() { return host_ && host_->IsClipboardStroke(); }

void VQGlobal::SetClipboardText(const char* text) {
    if (host_) host_->SetClipboardText(text);
}

// The host allocates the text with new[] for the caller to free; null without a host.
char* VQGlobal::GetClipboardText(WindowHandle window) {
    return host_ ? host_->GetClipboardText(window) : nullptr;
}

bool VQGlobal::IsClipboardText() { return host_ && host_->IsClipboardText(); }

bool VQGlobal::IsOwnClipboard() { return host_ && host_->IsOwnClipboard(); }

bool VQGlobal::IsJapaneseFont(const char* face) { return host_ && host_->IsJapaneseFont(face); }

int VQGlobal::SelectFont(const char* face, std::int32_t height, bool italic, std::int32_t step,
                         bool bold) {
    // A step of 0 becomes 3 before the host sees it, and the resolved step is returned even when
    // no host is installed: 0 gives 3, 5 gives 5.
    if (step == 0) step = 3;
    if (host_) host_->SelectFont(face, height, italic, step, bold);
    return step;
}

bool VQGlobal::GetGlyphBitmap(std::uint32_t code, AlignedBuffer<char>* buffer,
                              std::int32_t* width, std::int32_t* stride, std::int32_t* height,
                              std::int32_t* originX, std::int32_t* originY,
                              std::int32_t* advance) {
    return host_ && host_->GetGlyphBitmap(code, buffer, width, stride, height, originX,
                                          originY, advance);
}

// Without a host the outputs, advance included, keep whatever the caller put there.
void VQGlobal::GetGlyphOutline(std::uint32_t code, TmpPolyPolygon<float>* contours,
                               float* advance, bool bezier) {
    if (host_) host_->GetGlyphOutline(code, contours, advance, bezier);
}

// The outputs are zeroed first, so without a host, or with one that writes nothing, the caller
// reads 0 by 0.
void VQGlobal::GetTextExtent(std::int32_t* width, std::int32_t* height, const char* text) {
    *width = 0;
    *height = 0;
    // The host's last argument is always passed as 0.
    if (host_) host_->GetTextExtent(width, height, text, 0);
}

bool VQGlobal::GetTextMetrics(TextMetrics* metrics) {
    return host_ && host_->GetTextMetrics(metrics);
}

}  // namespace VQ
