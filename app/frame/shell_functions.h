#pragma once
// Functions the whole shell shares: the main frame's owned objects, the
// folder and path helpers, the engine start with the colour-management file,
// the default image-document information, the spin step, and the drawing of
// a label outline.
#include <QPainter>
#include <cstdint>
#include <string>

#include "ui/controls/spin_step.h"
#include "document/label_form.h"
#include "document/user_folders.h"

class CCommandBar;
class CLabelMakerApp;
class CMainFrame;
class MyPinsel;
struct ImageDocDefaults;
#include "engine/core/vq_global.h"
namespace VQ {
class CCacheView;
}

CMainFrame* GetMainFrame();
CLabelMakerApp* GetApp();
VQ::CCacheView* GetMainCacheView();
MyPinsel* GetMainPinselHost();
// The command bar of the tool palettes; null until the palettes exist.
CCommandBar* GetCommandBar();
CMainFrame* FocusMainFrame();
void EnableMenuBar(bool enable);

// The path's long display form; Linux names have no short form, so the path
// comes back as given (null: false).
bool ToLongPath(char* out, std::size_t size, const char* path);
// Appends a backslash to a CP932 path in a buffer of `size` bytes unless it
// ends with one (a trail byte 0x5C does not count) or there is no room.
void AppendBackslash(char* path, std::size_t size);
// True when the folder exists and lists anything (a search for "*.*").
bool FolderHasEntries(const std::string& folder);

// Points the engine at the installed colour-management file, starts it with
// the application's host environment and shows pictures without correction.
void InitColorManagement(VQ::VQGlobal::Env* host = nullptr);
// 640 x 480 at 72, A4 paper (21000 x 29700 in 1/100 mm) unless a default
// printer gives its physical page, and the fixed values that follow.
void InitImageDocDefaults(ImageDocDefaults& defaults);

// Draws the outline picture of a label area at (x, y) in width x height,
// filled or as an outline with the grey value.
void DrawLabelOutline(QPainter& painter, const LabelRect& area, int x, int y, int width, int height, bool fill,
                      std::uint16_t grey);

// The engine's getter of the main tool engine (for progress while loading).
void InstallMainPinselGetter();
