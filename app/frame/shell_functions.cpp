/*
 * Implements the helpers the whole shell shares. The accessors reach the main frame's owned
 * objects and answer null while no main frame exists. The path helpers work in place on caller
 * buffers of a given size. InitColorManagement resolves the colour-management file's real path
 * before it starts the engine, and uses one process-wide host environment when the caller passes
 * none. DrawLabelOutline asks the label form for a bitmap, draws it through a WDC over the painter
 * and then frees it.
 */
#include "app/frame/shell_functions.h"

#include <QApplication>
#include <QMenuBar>
#include <QPrinterInfo>
#include <cstring>

#include "app/frame/engine_host.h"
#include "app/frame/label_maker_app.h"
#include "app/frame/main_frame.h"
#include "app/frame/qhx_global_env.h"
#include "engine/core/vq_global.h"
#include "engine/display/display_conversion.h"
#include "engine/layers/records/engine_image_file.h"
#include "platform/cp932.h"
#include "platform/win_path.h"
#include "resources/app_texts.h"
#include "ui/wdc.h"

namespace {

// Made on the first InitColorManagement call that has no host, then reused by every later call; it
// is never deleted.
QHXGlobalEnv* gHost = nullptr;

}  // namespace

VQ::CCacheView* GetMainCacheView() { return GetMainFrame() ? &GetMainFrame()->CacheView() : nullptr; }

MyPinsel* GetMainPinselHost() { return GetMainEngineHost(); }

CCommandBar* GetCommandBar() { return GetMainFrame() ? GetMainFrame()->CommandBar() : nullptr; }

CMainFrame* FocusMainFrame() {
    CMainFrame* frame = GetMainFrame();
    if (frame) frame->setFocus();
    return frame;
}

void EnableMenuBar(bool enable) {
    if (CMainFrame* frame = GetMainFrame()) frame->EnableMenuBar(enable);
}

// Copies at most size - 1 bytes and always terminates, so a path longer than the buffer comes back
// cut short and the call still returns true; with size 8, a 12-byte path keeps its first 7 bytes.
bool ToLongPath(char* out, std::size_t size, const char* path) {
    if (!out || !path || size == 0) return false;
    std::strncpy(out, path, size - 1);
    out[size - 1] = '\0';
    return true;
}

void AppendBackslash(char* path, std::size_t size) {
    if (!path) return;
    const std::size_t length = std::strlen(path);
    if (platform::EndsWithSeparator(std::string_view(path, length))) return;
    // There must be room for the backslash and the terminator: with size 10, a path of length 8
    // gets the backslash at 8 and the terminator at 9, while a path of length 9 is left as it is.
    if (length + 2 > size) return;
    path[length] = '\\';
    path[length + 1] = '\0';
}

bool FolderHasEntries(const std::string& folder) {
    return platform::IsFolder(folder) && !platform::ListFolder(folder, "*.*").empty();
}

void InitColorManagement(VQ::VQGlobal::Env* host) {
    const std::string cmm = GetProgramFolder() + "Env\\defaultCMM.vcm";
    // The Windows-style path is resolved first; if that fails, the program folder alone is
    // resolved and the file's relative path is joined to it with forward slashes.
    const std::string real = platform::ToRealPath(cmm).value_or(platform::ToRealPath(GetProgramFolder()).value_or("") +
                                                                 "Env/defaultCMM.vcm");
    VQ::VQGlobal::SetCmmPath(real.c_str());
    if (!host) {
        if (!gHost) gHost = new QHXGlobalEnv();  // lives for the process: the engine keeps it
        host = gHost;
    }
    VQ::VQGlobal::Init(host, VQ::VQGlobal::kInitAll);
    VQ::SetDisplayColorMode(0);
}

void InitImageDocDefaults(ImageDocDefaults& d) {
    d.width = 640;
    d.height = 480;
    d.resolution = 72;
    d.paperWidth = 21000;
    d.paperHeight = 29700;
    const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
    if (!printer.isNull()) {
        const QPageSize page = printer.defaultPageSize();
        if (page.isValid()) {
            const QSizeF mm = page.size(QPageSize::Millimeter);
            // Millimetres become 1/100 mm, rounded to the nearest unit: 215.9 mm gives 21590.
            d.paperWidth = static_cast<std::int32_t>(mm.width() * 100.0 + 0.5);
            d.paperHeight = static_cast<std::int32_t>(mm.height() * 100.0 + 0.5);
        }
        // Without a page size the A4 values stay (never 29701).
    }
    const std::int32_t values1[10] = {0, 0, 0, 6, 0, 0, 0, 1, 1, 1};
    std::memcpy(d.values1, values1, sizeof values1);
    d.colour[0] = d.colour[1] = d.colour[2] = 0xFFFF;
    d.zero16 = 0;
    const std::int32_t values2[12] = {300, 10, 0, 0, 0, 2000, 2000, 700, 250, 318, 10, 350};
    std::memcpy(d.values2, values2, sizeof values2);
    d.text1.clear();
    d.text2.clear();
    d.fontFace = VQ::Texts::DefaultFontFace;
    d.values3[0] = 100;
    d.values3[1] = 1;
    d.values3[2] = 9;
}

void DrawLabelOutline(QPainter& painter, const LabelRect& area, int x, int y, int width, int height, bool fill,
                      std::uint16_t grey) {
    CLabelForm::OutlineRequest request;
    request.rect = &area;
    request.outWidth = width;
    request.outHeight = height;
    request.filled = fill;
    request.value = grey;
    VQ::FBitmap* outline = GetLabelOutline(request);
    // The bitmap from GetLabelOutline is deleted here after drawing; a null bitmap means nothing
    // is drawn.
    if (!outline) return;
    VQ::WDC dc(painter);
    dc.DrawBitmap({x, y}, outline, VQ::DCBackground{}, false, 0, false, 0, nullptr);
    delete outline;
}

void InstallMainPinselGetter() { SetMainPinselGetter(&MainEngineHostProgress); }
