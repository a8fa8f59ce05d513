/*
 * Implements the engine's host environment on Qt and Linux: message boxes, which workers hand to
 * the user-interface thread, a millisecond clock, Caps Lock state, key translation, a file
 * chooser, the clipboard, and fonts with glyph bitmaps and cached outlines. Clipboard calls open a
 * ClipboardSession for their scope and call RegisterInstanceFormat first, so a marker format
 * naming this process tells its own data from another program's. A copy may only announce the
 * raster or stroke format, whose bytes RenderBitmapFormat or RenderStrokeFormat supply later.
 * Pastes read the program's own formats, then a DIB, then another program's picture through the
 * picture helper. The constructor masks floating-point exceptions, and the destructor restores the
 * saved state.
 */
#include "platform/w_global_env.h"

#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QtGui/qguiapplication_platform.h>
#include <QFileDialog>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <optional>
#include <sstream>
#include <vector>

#include <xcb/xcb.h>

#include "engine/core/archive.h"
#include "engine/core/core_texts.h"
#include "engine/core/err.h"
#include "engine/core/global_memory.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/records/vqf_stream_codec.h"
#include "engine/pixels/pix_blk.h"
#include "engine/vector/fstroke_stream_codec.h"
#include "platform/cp932.h"
#include "platform/dib_conversion.h"
#include "platform/glyph_outline.h"
#include "platform/host_clipboard.h"
#include "platform/picture_bytes.h"
#include "platform/platform_texts.h"
#include "platform/win_path.h"

namespace VQ {

namespace {

// The face of a SelectFont without one.
constexpr const char* kDefaultFace = Texts::FontMsPMincho;
// Stands for the screen's default font in extents and text masks.
constexpr const char* kScreenFace = Texts::FontMsPGothic;
// The height of the default font, and of the font CurrentFont selects when none was ever selected.
constexpr std::int32_t kScreenFontHeight = 16;
// Block size of the chain archives that clipboard payloads are encoded into.
constexpr std::int32_t kChainBlockBytes = 65536;
// The same version and mark are given to the codec on save and on load, so clipboard data written
// here reads back here.
constexpr std::int32_t kClipboardVersion = 99999;
constexpr std::int32_t kClipboardMark = -1;
// The capacity of AskFileName's destination, terminating NUL included.
constexpr std::size_t kFileNameBytes = 1000;

// Every clipboard call in this file goes through this one shared instance.
platform::HostClipboard& Clipboard() { return platform::HostClipboard::Instance(); }

// Closes the clipboard on every way out of a scope.
class ClipboardSession {
public:
    // open_ records whether Open succeeded, and only then does the destructor Close, so a failed
    // open is never paired with a close.
    explicit ClipboardSession(WindowHandle window) : open_(Clipboard().Open(window)) {}
    ~ClipboardSession() {
        if (open_) Clipboard().Close();
    }
    ClipboardSession(const ClipboardSession&) = delete;
    ClipboardSession& operator=(const ClipboardSession&) = delete;
    bool IsOpen() const { return open_; }

private:
    bool open_;
};

// Flattens a chain archive into one contiguous vector of Total() bytes; CopyTo is skipped for an
// empty chain so it never gets an empty vector's data pointer.
std::vector<std::uint8_t> ChainBytes(const ChainArc& chain) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(chain.Total()));
    if (!bytes.empty()) chain.CopyTo(bytes.data());
    return bytes;
}

// The lock holds the block only while its bytes are copied and is released on return.
std::vector<std::uint8_t> BlockBytes(GlobalMemory& block) {
    GlobalMemoryLock lock(block);
    return std::vector<std::uint8_t>(lock.Bytes().begin(), lock.Bytes().end());
}

// Renders the layer as a DIB over white; an empty vector stands for a failed render, and callers
// then place nothing.
std::vector<std::uint8_t> RenderDib(FBitmap& layer) {
    const PixBlk16Triple white(0xFFFF);
    std::unique_ptr<GlobalMemory> block = BitmapToDib(layer, white);
    return block ? BlockBytes(*block) : std::vector<std::uint8_t>{};
}

// MemArc takes an int size, so any size above INT_MAX maps to -1, which callers turn into
// ErrBadData; for example, 3,000,000,000 bytes gives -1.
int ArchiveSize(std::size_t n) { return n > 0x7FFFFFFF ? -1 : static_cast<int>(n); }

// A QPointer becomes null when its widget is destroyed, so a deleted frame is never handed out as
// a box owner.
QPointer<QWidget>& BoxOwner() {
    static QPointer<QWidget> owner;
    return owner;
}

// A window a box may belong to: never a splash, a tooltip or a popup menu,
// which go on their own and would take the box with them.
bool MayOwnBoxes(const QWidget* w) {
    // Hidden windows and child widgets never own a box.
    if (!w || !w->isWindow() || !w->isVisible()) return false;
    const Qt::WindowType type = w->windowType();
    return type != Qt::SplashScreen && type != Qt::ToolTip && type != Qt::Popup && type != Qt::Desktop;
}

// The window a box belongs to: the active one (a dialog over the frame),
// else the main frame, else the first window that may own one.
QWidget* MainWindow() {
    // Without a QApplication there are no widgets, so a box gets no parent.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) return nullptr;
    if (QWidget* w = QApplication::activeWindow(); MayOwnBoxes(w)) return w;
    if (QWidget* frame = BoxOwner()) return frame;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (MayOwnBoxes(w)) return w;
    return nullptr;
}

// Caps Lock as the key events told it, where the window system cannot be
// asked: -1 not known yet, 0 off, 1 on.
std::atomic<int> gNotedCapsLock{-1};

// The Lock modifier: the core X protocol's LockMask; XKB keymaps give
// "Lock" the same bit, which is what Wayland's native modifiers carry.
constexpr std::uint32_t kLockModifier = 0x2;

// False without a QGuiApplication; the name is matched by prefix.
bool OnPlatform(const char* name) {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
           QGuiApplication::platformName().startsWith(QLatin1String(name));
}

// The X server's own answer (the keyboard state of a pointer query);
// nothing on other window systems or when the server does not answer.
std::optional<bool> ServerCapsLock() {
    // Only the xcb platform has an X connection to ask.
    if (!OnPlatform("xcb")) return std::nullopt;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || xcb_connection_has_error(connection)) return std::nullopt;
    // The first screen's root window serves as the window for the pointer query.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen) return std::nullopt;
    // A blocking round trip to the server; the reply's mask holds the modifier state, the Lock bit
    // included.
    xcb_query_pointer_reply_t* reply =
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, screen->root), nullptr);
    if (!reply) return std::nullopt;
    const bool locked = (reply->mask & XCB_MOD_MASK_LOCK) != 0;
    // xcb allocates the reply with malloc, so the caller frees it.
    std::free(reply);
    return locked;
}

}  // namespace

// feholdexcept saves the current floating-point environment, clears its flags and switches to
// non-stop mode; the destructor brings the saved state back.
WGlobalEnv::WGlobalEnv() {
    // Every floating-point exception masked for the whole run.
    std::feholdexcept(&savedFloatEnv_);
    // Registered once per environment; later calls compare requested formats against these ids.
    rasterFormat_ = platform::RegisterClipboardFormat("Velquor::VQF");
    inspectedFormat_ = platform::RegisterClipboardFormat("Velquor::flgVQF");
    strokeFormat_ = platform::RegisterClipboardFormat("Velquor::FStroke");
}

// Restores the floating-point state saved by the constructor.
WGlobalEnv::~WGlobalEnv() { std::fesetenv(&savedFloatEnv_); }

// ---- boxes, clock, keys ----------------------------------------------------

namespace {
std::atomic<bool> gBoxesToStandardError{false};
}

// While on, every box is printed to standard error instead of shown.
void WGlobalEnv::SetBoxesToStandardError(bool on) { gBoxesToStandardError = on; }

void WGlobalEnv::SetBoxOwner(QWidget* mainWindow) { BoxOwner() = mainWindow; }

QWidget* WGlobalEnv::BoxParent() { return MainWindow(); }

// Converts the text from CP932 to UTF-8 and shows it as a modal box, or prints it; answers true
// for Yes, and for every box that has no Yes/No choice.
bool WGlobalEnv::PresentBox(BoxKind kind, const char* textCp932, const char* captionCp932) {
    const std::string text = platform::Cp932ToUtf8(textCp932 ? textCp932 : "");
    // With no widgets to show, or boxes sent to standard error, the text is printed: a Yes/No
    // question then counts as No, and any other box as acknowledged.
    if (gBoxesToStandardError || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::fprintf(stderr, "%s\n", text.c_str());
        return kind != BoxKind::YesNo;
    }
    // A box without a caption of its own is the program's: its name, not
    // the toolkit's application name.
    const char* named = captionCp932 && *captionCp932 ? captionCp932 : Texts::AppCaption;
    const QString caption = QString::fromStdString(platform::Cp932ToUtf8(named));
    // Plain text: a name from outside that looks like markup would load the
    // picture it names ("<img src=...>").
    const bool yesNo = kind == BoxKind::YesNo;
    const QMessageBox::Icon icon = yesNo                     ? QMessageBox::Question
                                   : kind == BoxKind::Error  ? QMessageBox::Critical
                                   : kind == BoxKind::Plain  ? QMessageBox::NoIcon
                                                             : QMessageBox::Information;
    // On the heap and watched: a window that goes while the box waits (its
    // owner deleted later by a timer that ran inside the box's loop) takes
    // the box along, which must not be deleted again here.
    QPointer<QMessageBox> box = new QMessageBox(icon, caption, QString::fromStdString(text),
                                                yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                                                MainWindow());
    box->setTextFormat(Qt::PlainText);
    // exec runs a nested event loop until the box is answered.
    const int answer = box->exec();
    // If the box went with its owner, data() is null and the delete does nothing.
    delete box.data();
    return answer == QMessageBox::Yes || !yesNo;
}

// Shows a box from whichever thread asks and returns its answer.
bool WGlobalEnv::PresentBoxFromAnyThread(BoxKind kind, const char* textCp932, const char* captionCp932) {
    // Boxes are widgets: one asked for by a worker (a filter's refusal) is
    // shown by the user-interface thread while the worker waits for it.
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application, or already on its thread, the box is shown directly.
    if (!app || QThread::currentThread() == app->thread()) return PresentBox(kind, textCp932, captionCp932);
    bool answer = false;
    // BlockingQueuedConnection holds the worker until the lambda has run on the application's
    // thread, so the references it captures (answer and the texts) stay valid.
    QMetaObject::invokeMethod(
        app, [&] { answer = PresentBox(kind, textCp932, captionCp932); }, Qt::BlockingQueuedConnection);
    return answer;
}

void WGlobalEnv::CaptionedBox(const char* textCp932, const char* captionCp932, bool stopIcon) {
    // Only a host of this class can show a captioned box; any other host gets a plain error box
    // without the caption.
    if (auto* host = dynamic_cast<WGlobalEnv*>(VQGlobal::GetHost())) {
        host->PresentBoxFromAnyThread(stopIcon ? BoxKind::Error : BoxKind::Plain, textCp932, captionCp932);
        return;
    }
    VQGlobal::ErrorBox(textCp932);
}

// The answer is always 0.
int WGlobalEnv::InfoBox(const char* text) {
    PresentBoxFromAnyThread(BoxKind::Info, text, "");
    return 0;
}

bool WGlobalEnv::YesNoBox(const char* text) { return PresentBoxFromAnyThread(BoxKind::YesNo, text, ""); }

void WGlobalEnv::ErrorBox(const char* text) { PresentBoxFromAnyThread(BoxKind::Error, text, Texts::ErrorCaption); }

// Steady-clock milliseconds truncated to 32 bits: the value wraps after 2^32 ms, about 49.7 days,
// and the clock's starting point is unspecified, so only differences mean anything.
std::uint32_t WGlobalEnv::GetTickCount() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// The X server's answer wins; otherwise the noted state, where unknown (-1) counts as off.
bool WGlobalEnv::IsCapsLock() {
    if (const std::optional<bool> server = ServerCapsLock()) return *server;
    return gNotedCapsLock.load() == 1;
}

void WGlobalEnv::NoteKey(int qtKey, bool press, bool autoRepeat, std::uint32_t nativeModifiers,
                         bool nativeModifiersKnown) {
    if (qtKey == Qt::Key_CapsLock) {
        // The lock turns over with the press; the modifiers a press carries
        // are those from before it.
        if (!press || autoRepeat) return;
        // Example: a press carrying the Lock bit means the lock was on, so it is now off (0).
        // Without known modifiers the noted value is flipped, with unknown counting as off, so a
        // first press gives 1.
        const bool before = nativeModifiersKnown ? (nativeModifiers & kLockModifier) != 0 : gNotedCapsLock.load() == 1;
        gNotedCapsLock = before ? 0 : 1;
        return;
    }
    // Any other key with known modifiers brings the noted state back in line with the Lock bit; a
    // Caps Lock release changes nothing.
    if (nativeModifiersKnown) gNotedCapsLock = (nativeModifiers & kLockModifier) != 0 ? 1 : 0;
}

void WGlobalEnv::NoteKeyEvent(const QKeyEvent& event) {
    // X11 and Wayland put the keyboard's modifier state, the Lock bit
    // included, in every key event; other platforms leave it 0.
    const bool known = OnPlatform("xcb") || OnPlatform("wayland");
    NoteKey(event.key(), event.type() == QEvent::KeyPress, event.isAutoRepeat(), event.nativeModifiers(), known);
}

// Back to unknown: IsCapsLock then reports off until a key event or the server says otherwise.
void WGlobalEnv::ForgetNotedKeys() { gNotedCapsLock = -1; }

// Accepts either the listed small numbers or the matching Qt keys and answers the engine's code
// for each; every other key answers 0.
int WGlobalEnv::TranslateKey(int key) {
    switch (key) {
        case 9:
        case Qt::Key_Tab: return 9;
        case 16:
        case Qt::Key_Shift: return 2000;
        case 17:
        case Qt::Key_Control: return 2001;
        case 33:
        case Qt::Key_PageUp: return 2007;
        case 34:
        case Qt::Key_PageDown: return 2008;
        case 37:
        case Qt::Key_Left: return 2003;
        case 38:
        case Qt::Key_Up: return 2005;
        case 39:
        case Qt::Key_Right: return 2004;
        case 40:
        case Qt::Key_Down: return 2006;
        default: return 0;
    }
}

// The four position arguments are ignored; the chosen path is written in system form,
// NUL-terminated.
bool WGlobalEnv::AskFileName(char* destination, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {
    if (!destination || !qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    const QString chosen = QFileDialog::getOpenFileName(MainWindow());
    if (chosen.isEmpty()) return false;
    const std::string path = platform::ToSystemPath(chosen.toStdString());
    // The destination holds kFileNameBytes; a longer path is refused, not cut.
    if (path.size() + 1 > kFileNameBytes) return false;
    // Copies the terminating NUL with the path.
    std::memcpy(destination, path.c_str(), path.size() + 1);
    return true;
}

// Draws the text in the default font, not the selected one, into a new 8-bit layer sized by
// MeasureText; the caller owns the layer. Empty text, no font or a zero size answers null.
FBitmap* WGlobalEnv::RenderTextMask(const char* text, std::int32_t, std::int32_t) {
    platform::FontFace* font = DefaultFont();
    if (!text || !*text || !font) return nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    font->MeasureText(text, width, height);
    if (width < 1 || height < 1) return nullptr;
    auto* layer = new FBitmap8Bit(width, height, 0);
    try {
        const std::int32_t ascent = font->Metrics().ascent;
        std::int32_t pen = 0;
        platform::GlyphImage glyph;
        for (std::uint32_t code : platform::Cp932Codes(text)) {
            if (!font->GetGlyphImage(code, glyph)) continue;
            for (std::int32_t y = 0; y < glyph.height; ++y) {
                for (std::int32_t x = 0; x < glyph.width; ++x) {
                    // Glyph bits are one bit per pixel, most significant bit first, stride bytes
                    // per row: x = 10 reads byte 1 of the row with mask 0x80 >> 2 = 0x20.
                    if (!(glyph.bits[static_cast<std::size_t>(y) * glyph.stride + (x >> 3)] & (0x80 >> (x & 7)))) continue;
                    const std::int32_t px = pen + glyph.originX + x;
                    // Glyph row 0 lands originY above the baseline, which sits ascent rows below
                    // the layer's top.
                    const std::int32_t py = ascent - glyph.originY + y;
                    // Pixels outside the measured box are dropped.
                    if (px >= 0 && px < width && py >= 0 && py < height) layer->SetValue({px, py}, 0xFFFF, true);
                }
            }
            // Only glyphs that were made move the pen; a missing glyph adds no width.
            pen += glyph.advance;
        }
    } catch (...) {
        // The layer is not yet handed out, so it is freed before the exception goes on.
        delete layer;
        throw;
    }
    return layer;
}

// ---- clipboard ---------------------------------------------------------------

std::uint64_t WGlobalEnv::ProcessStartTime() {
    // Computed on the first call and cached for the life of the process.
    static const std::uint64_t start = [] {
        // Field 22 of /proc/self/stat, counted after the command name, which
        // is in parentheses and may itself hold spaces and parentheses.
        std::ifstream in("/proc/self/stat");
        const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The last ')' ends the command name, so a name holding ')' does not shift the fields.
        const std::size_t close = stat.rfind(')');
        if (close != std::string::npos) {
            std::istringstream fields(stat.substr(close + 1));
            std::string field;
            // The text after ')' begins with field 3, so counting starts at 3 and stops at 22.
            for (int i = 3; i <= 22 && fields >> field; ++i) {
                if (i < 22) continue;
                std::uint64_t ticks = 0;
                const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), ticks);
                // Only a field that parses whole as a number is taken; anything else falls through
                // to the clock.
                if (ec == std::errc() && end == field.data() + field.size()) return ticks;
            }
        }
        // No process table: the first moment this process asked.
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        // Fallback: wall-clock microseconds at the first call.
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
    }();
    return start;
}

// Every instance in the process reports the same value.
std::uint64_t WGlobalEnv::InstanceStartTime() const { return ProcessStartTime(); }

// Pid and start time together tell a later process that reuses the pid apart from this one; pid
// 1234 started at 5678 gives "Velquor::ThereadID1234.5678".
std::string WGlobalEnv::InstanceMarkerName(std::int64_t processId, std::uint64_t startTime) {
    return "Velquor::ThereadID" + std::to_string(processId) + "." + std::to_string(startTime);
}

// Registered lazily, once; zero means not yet registered.
void WGlobalEnv::RegisterInstanceFormat() {
    if (instanceFormat_) return;
    instanceFormat_ = platform::RegisterClipboardFormat(InstanceMarkerName(getpid(), InstanceStartTime()));
}

void WGlobalEnv::SetRenderRequestHandler(std::function<void(std::uint32_t format)> handler) {
    Clipboard().SetRenderHandler(std::move(handler));
}

// The clipboard is emptied only when it could be opened.
void WGlobalEnv::EmptyClipboard(WindowHandle window) {
    ClipboardSession session(window);
    if (session.IsOpen()) Clipboard().Empty();
}

bool WGlobalEnv::IsClipboardDIB() { return Clipboard().IsAvailable(platform::kClipboardDib); }

// Sizes the layer as a 24-bit DIB, negative dimensions counted as 0; at or above kClipboardLimit
// it shows a box and refuses.
bool WGlobalEnv::CheckClipboardSize(FBitmap* layer) {
    if (!layer) return false;
    const std::int64_t size = DibImageBytes24(std::max(0, layer->width), std::max(0, layer->height));
    if (size < kClipboardLimit) return true;
    PresentBox(BoxKind::Info, Texts::ClipboardTooLarge, "");
    return false;
}

// Empties the clipboard and, with no layer, only announces a DIB; with a layer, renders the DIB
// now if it fits the limit. The raster format is announced for later when asked, and four zero
// bytes under the instance format mark the data as this process's.
void WGlobalEnv::CopyBitmap(FBitmap* layer, WindowHandle window, bool withOwnFormat) {
    RegisterInstanceFormat();
    {
        ClipboardSession session(window);
        if (session.IsOpen()) {
            Clipboard().Empty();
            if (!layer) {
                Clipboard().SetDelayed(platform::kClipboardDib);
            } else if (CheckClipboardSize(layer)) {
                std::vector<std::uint8_t> dib = RenderDib(*layer);
                if (!dib.empty()) Clipboard().SetData(platform::kClipboardDib, std::move(dib));
            }
            if (withOwnFormat) Clipboard().SetDelayed(rasterFormat_);
            Clipboard().SetData(instanceFormat_, std::vector<std::uint8_t>(4, 0));
        }
    }
    // Recorded even when the clipboard could not be opened; SetClipboardText opens the clipboard
    // with this window.
    clipboardOwner_ = window;
}

// Supplies the bytes of a format announced earlier: a DIB, or the raster encoding through the
// installed codec; any other format is ignored.
void WGlobalEnv::RenderBitmapFormat(FBitmap* layer, std::uint32_t format) {
    if (!layer) return;
    if (format == platform::kClipboardDib) {
        if (!CheckClipboardSize(layer)) return;
        std::vector<std::uint8_t> dib = RenderDib(*layer);
        if (!dib.empty()) Clipboard().SetData(format, std::move(dib));
    } else if (format == rasterFormat_) {
        VqfStreamCodec* codec = InstalledVqfStreamCodec();
        if (!codec) return;
        ChainArc chain(kChainBlockBytes);
        codec->Save(*layer, chain, kClipboardVersion, kClipboardMark, true);
        Clipboard().SetData(format, ChainBytes(chain));
    }
}

FBitmap* WGlobalEnv::PasteBitmap(WindowHandle window, bool force) {
    RegisterInstanceFormat();
    {
        ClipboardSession session(window);
        if (!session.IsOpen()) return nullptr;
        platform::HostClipboard& cb = Clipboard();
        // Another program's types, the one wait on it (bounded, ended by Esc).
        cb.Settle();
        const bool own = cb.IsAvailable(instanceFormat_);
        if (cb.IsAvailable(rasterFormat_)) {
            // This process's own raster data is read only when forced; otherwise the paste answers
            // null without trying the DIB.
            if (!force && own) return nullptr;
            VqfStreamCodec* codec = InstalledVqfStreamCodec();
            if (codec) {
                if (auto bytes = cb.GetData(rasterFormat_); bytes && !bytes->empty()) {
                    // A payload over INT_MAX bytes cannot go into a MemArc and throws ErrBadData.
                    const int size = ArchiveSize(bytes->size());
                    if (size < 0) VQGlobal::Throw(ErrBadData);
                    MemArc archive(static_cast<const void*>(bytes->data()), size);
                    return codec->Load(archive, kClipboardVersion, kClipboardMark);
                }
            }
        }
        // This program's own DIB through its own checked reader.
        if (auto dib = cb.GetData(platform::kClipboardDib); dib && !dib->empty()) {
            // The DIB is read from a copy wrapped as a global memory block.
            GlobalMemory block(dib->data(), dib->size());
            return DibToBitmap(&block);
        }
    }
    // A program that holds the clipboard and does not answer is told of
    // at once, not waited on again until the clipboard changes.
    if (Clipboard().OwnerSilent(true)) {
        // Stopped at Esc: the status line says so, no box.
        if (!Clipboard().TakeStopped()) InfoBox(Texts::ClipboardOwnerSilent);
        return nullptr;
    }
    // Another program's picture through the picture helper, its refusal
    // told with the clipboard closed again.
    return PasteOfferedPicture();
}

// Builds the refusal text: a heading with the MIME type in parentheses, the refused line, then a
// cause line for the known refusals; any other value adds no cause line.
std::string WGlobalEnv::OfferedPictureRefusal(const std::string& mime, platform::PictureRefusal why) {
    using platform::PictureRefusal;
    const char* cause = why == PictureRefusal::Damaged         ? Texts::ClipboardPictureDamaged
                        : why == PictureRefusal::NotAPicture   ? Texts::ClipboardPictureNotRead
                        : why == PictureRefusal::TooLarge      ? Texts::ClipboardPictureTooLarge
                        : why == PictureRefusal::TooCostly     ? Texts::ClipboardPictureTooCostly
                        : why == PictureRefusal::DecoderFailed ? Texts::ClipboardPictureFailed
                        : why == PictureRefusal::HelperMissing ? Texts::ClipboardPictureHelperMissing
                        : why == PictureRefusal::HelperNotStarted ? Texts::ClipboardPictureHelperNotStarted
                                                                  : nullptr;
    std::string told = std::string(Texts::ClipboardPicture) + " (" + mime + ")\n" + Texts::ClipboardPictureRefused;
    if (cause) told += std::string("\n") + cause;
    return told;
}

// Reads another program's picture through the picture helper into a new RGB layer with an alpha
// mask, which the caller then owns; any failure shows a box, except a stop with Esc.
FBitmap* WGlobalEnv::PasteOfferedPicture() {
    std::optional<platform::OfferedPicture> offered = Clipboard().GetOfferedPicture();
    // Nothing offered: null, and no box.
    if (!offered) return nullptr;
    using platform::PictureRefusal;
    PictureRefusal why = offered->tooLarge ? PictureRefusal::TooLarge : PictureRefusal::None;
    std::unique_ptr<FBitmapRGB> layer;
    std::vector<std::uint16_t> samples;
    if (!offered->tooLarge) {
        // Whole 64 x 64 tiles within the decoder's own limit, as a file.
        constexpr std::int64_t kLimitPixels = std::int64_t{platform::kImageAllocationLimitMb} * 1024 * 1024 / 4;
        // Rounds up to whole 64-pixel tiles, negatives counted as 0: 100 gives 128, 64 stays 64.
        const auto tiled = [](int n) { return (std::int64_t{std::max(n, 0)} + 63) / 64 * 64; };
        bool beyond = false, spent = false;
        const bool read = platform::ReadPictureBytes(
            offered->bytes, 0, 0,
            [&](const platform::ImageFileInfo& info) {
                // Example: 100 x 100 is checked as 128 x 128 = 16,384 pixels.
                beyond = info.width < 1 || info.height < 1 || tiled(info.width) * tiled(info.height) > kLimitPixels;
                if (beyond) return false;
                layer = std::make_unique<FBitmapRGB>(info.width, info.height, 1, 8, true);
                layer->ResetMask(0xFFFF, 8);
                // The resolution is clamped into 0 to 32767 before it becomes the layer's scale.
                layer->SetScale(std::clamp(info.dotsPerInchX, 0, 32767));
                // One scratch row holding four planes of width samples each: red, green, blue,
                // alpha.
                samples.assign(std::size_t(info.width) * 4, 0);
                return true;
            },
            [&](int y, const std::uint8_t* bgra, int width) {
                // Rows outside the declared size or of another width are skipped, and so is every
                // row after a failed one, since the layer is then gone.
                if (!layer || y < 0 || y >= layer->height || width != layer->width) return;
                std::uint16_t* r = samples.data();
                std::uint16_t* g = r + width;
                std::uint16_t* b = g + width;
                std::uint16_t* a = b + width;
                for (int x = 0; x < width; ++x) {
                    // Multiplying by 257 widens 8 bits to 16: 255 gives 65535, 128 gives 32896.
                    b[x] = static_cast<std::uint16_t>(bgra[4 * x] * 257);
                    g[x] = static_cast<std::uint16_t>(bgra[4 * x + 1] * 257);
                    r[x] = static_cast<std::uint16_t>(bgra[4 * x + 2] * 257);
                    a[x] = static_cast<std::uint16_t>(bgra[4 * x + 3] * 257);
                }
                Array<const std::uint16_t*> colour;
                colour.Add(r);
                colour.Add(g);
                colour.Add(b);
                Array<const std::uint16_t*> alpha;
                alpha.Add(a);
                try {
                    // Colour goes into the layer and alpha into its mask, row y from column 0.
                    layer->PutRow({0, y}, width, colour, true);
                    layer->mask->PutRow({0, y}, width, alpha, true);
                } catch (...) {
                    // No storage for the rest: the read runs out, the layer is dropped.
                    spent = true;
                    layer.reset();
                }
            },
            &why);
        // These outcomes override whatever refusal the reader wrote into why.
        if (beyond) why = PictureRefusal::TooLarge;
        if (spent) why = PictureRefusal::TooCostly;
        if (!read || spent) layer.reset();
    }
    // A read stopped with Esc places nothing (it answered false) and shows
    // no box: whoever waited for it (the window) says it was stopped.
    if (!layer) {
        // A missing layer with no recorded refusal is reported as damaged.
        if (why != PictureRefusal::Stopped)
            InfoBox(OfferedPictureRefusal(offered->mime, why == PictureRefusal::None ? PictureRefusal::Damaged : why)
                        .c_str());
        return nullptr;
    }
    // The tree is optimised before ownership passes to the caller.
    layer->OptimizeTree();
    return layer.release();
}

// Reports the size of the picture a paste would take, caching it in dibInfo_. The one-byte
// inspected format works as a marker: the first call after the clipboard changes computes the size
// and places it, and later calls find it and reuse the cached values.
bool WGlobalEnv::GetClipboardDIBSize(WindowHandle window, std::int32_t* width, std::int32_t* height,
                                     std::int32_t* resolution) {
    {
        RegisterInstanceFormat();
        ClipboardSession session(window);
        platform::HostClipboard& cb = Clipboard();
        // If the clipboard cannot be opened, the values cached from the last look are answered.
        if (session.IsOpen()) cb.Settle();
        if (session.IsOpen() && !cb.IsAvailable(inspectedFormat_)) {
            dibInfo_.valid = false;
            cb.SetData(inspectedFormat_, std::vector<std::uint8_t>(1, 0));
            // A DIB is sized only when no raster data is offered, or when the data is this
            // process's own.
            const bool ownOrNoVqf = !cb.IsAvailable(rasterFormat_) || cb.IsAvailable(instanceFormat_);
            if (ownOrNoVqf && cb.IsAvailable(platform::kClipboardDib)) {
                if (auto dib = cb.GetData(platform::kClipboardDib)) {
                    GlobalMemory block(dib->data(), dib->size());
                    dibInfo_.valid = DibGetInfo(&block, &dibInfo_.width, &dibInfo_.height, &dibInfo_.resolution, nullptr);
                } else if (auto offered = cb.GetOfferedPicture(); offered && !offered->tooLarge) {
                    // Another program's picture: its size from the picture
                    // helper's probe, nothing decoded here.
                    platform::ImageFileInfo info;
                    // The fields are copied even when the probe fails; valid being false keeps
                    // them from being answered.
                    dibInfo_.valid = platform::ProbePictureBytes(offered->bytes, &info);
                    dibInfo_.width = info.width;
                    dibInfo_.height = info.height;
                    dibInfo_.resolution = info.dotsPerInchX;
                }
            }
        }
    }
    if (!dibInfo_.valid) return false;
    if (width) *width = dibInfo_.width;
    if (height) *height = dibInfo_.height;
    if (resolution) *resolution = dibInfo_.resolution;
    return true;
}

// The layer argument is unused: only the stroke format (when delayed) and the instance marker are
// placed, and the bytes come later from RenderStrokeFormat.
void WGlobalEnv::CopyStroke(FStroke::Basis*, WindowHandle window, bool delayed) {
    RegisterInstanceFormat();
    {
        ClipboardSession session(window);
        if (session.IsOpen()) {
            Clipboard().Empty();
            if (delayed) Clipboard().SetDelayed(strokeFormat_);
            Clipboard().SetData(instanceFormat_, std::vector<std::uint8_t>(4, 0));
        }
    }
    clipboardOwner_ = window;
}

// Answers only a request for the stroke format, and only with a layer and an installed codec.
void WGlobalEnv::RenderStrokeFormat(FStroke::Basis* layer, std::uint32_t format) {
    FStroke::StreamCodec* codec = FStroke::InstalledStreamCodec();
    if (!layer || format != strokeFormat_ || !codec) return;
    ChainArc chain(kChainBlockBytes);
    codec->Write(*layer, chain);
    Clipboard().SetData(format, ChainBytes(chain));
}

FStroke::Basis* WGlobalEnv::PasteStroke(WindowHandle window, bool force) {
    RegisterInstanceFormat();
    // The clipboard stays open until the function returns, while the bytes are decoded.
    ClipboardSession session(window);
    if (!session.IsOpen()) return nullptr;
    platform::HostClipboard& cb = Clipboard();
    cb.Settle();
    FStroke::StreamCodec* codec = FStroke::InstalledStreamCodec();
    // As with bitmaps, this process's own strokes are read only when forced.
    if (!codec || !cb.IsAvailable(strokeFormat_) || (!force && cb.IsAvailable(instanceFormat_))) return nullptr;
    auto bytes = cb.GetData(strokeFormat_);
    if (!bytes || bytes->empty()) return nullptr;
    const int size = ArchiveSize(bytes->size());
    if (size < 0) VQGlobal::Throw(ErrBadData);
    MemArc archive(static_cast<const void*>(bytes->data()), size);
    return codec->Read(archive);
}

// Neither registers the instance format nor opens the clipboard.
bool WGlobalEnv::IsClipboardStroke() { return Clipboard().IsAvailable(strokeFormat_); }

// Adds the text, NUL included, without emptying the clipboard, so it sits beside whatever was
// placed last.
void WGlobalEnv::SetClipboardText(const char* text) {
    if (!text) return;
    ClipboardSession session(clipboardOwner_);
    if (!session.IsOpen()) return;
    const std::size_t n = std::strlen(text) + 1;
    Clipboard().SetData(platform::kClipboardText, std::vector<std::uint8_t>(text, text + n));
}

char* WGlobalEnv::GetClipboardText(WindowHandle window) {
    ClipboardSession session(window);
    if (!session.IsOpen()) return nullptr;
    Clipboard().Settle();
    auto bytes = Clipboard().GetData(platform::kClipboardText);
    if (!bytes) return nullptr;
    // Up to the first NUL, whatever the block's size.
    const auto end = std::find(bytes->begin(), bytes->end(), std::uint8_t{0});
    const std::size_t n = static_cast<std::size_t>(end - bytes->begin());
    // The caller owns the copy and frees it with delete[]; a block without a NUL is copied whole.
    char* copy = new char[n + 1];
    std::memcpy(copy, bytes->data(), n);
    copy[n] = '\0';
    return copy;
}

bool WGlobalEnv::IsClipboardText() { return Clipboard().IsAvailable(platform::kClipboardText); }

// True when the instance marker is present, which means the current data was placed by this
// process.
bool WGlobalEnv::IsOwnClipboard() {
    RegisterInstanceFormat();
    return Clipboard().IsAvailable(instanceFormat_);
}

// ---- fonts and glyphs --------------------------------------------------------

platform::GlyphCache& WGlobalEnv::GlyphOutlineCache() {
    // One cache for the whole process; entries are keyed by font, height, style, form and step, so
    // different selections do not collide.
    static platform::GlyphCache cache;
    return cache;
}

platform::FontFace* WGlobalEnv::DefaultFont() {
    // Created on first use; a failed creation is tried again on the next call.
    if (!defaultFont_) defaultFont_ = platform::FontFace::Create(kScreenFace, kScreenFontHeight, false, false);
    return defaultFont_.get();
}

platform::FontFace* WGlobalEnv::CurrentFont() {
    // The default is selected only if nothing was ever selected; after a selection whose creation
    // failed, selectedFace_ is set and the font stays null.
    if (!font_ && selectedFace_.empty()) SelectFont(nullptr, kScreenFontHeight, false, 0, false);
    return font_.get();
}

bool WGlobalEnv::IsJapaneseFont(const char* face) {
    if (!face) return false;
    // A throwaway face at height 50, made only to ask whether it is Japanese.
    auto font = platform::FontFace::Create(face, 50, false, false);
    return font && font->IsJapanese();
}

void WGlobalEnv::SelectFont(const char* face, std::int32_t height, bool italic, std::int32_t step, bool bold) {
    // Reset first, so a failed creation leaves no font rather than the previous one.
    font_.reset();
    const std::string requested = face ? face : kDefaultFace;
    std::string actual = requested;
    // An at-sign face keeps its at sign: the font gives its vertical forms.
    bold_ = bold;
    font_ = platform::FontFace::Create(actual, height, italic, bold);
    selectedFace_ = actual;
    // A step of 0 means the default of 3.
    step_ = step != 0 ? step : 3;
    // The keys use the requested name; 0 marks the flat form, 1 the Bézier form.
    flatKey_ = platform::GlyphKey::Make(requested, height, italic, 0, step_);
    bezierKey_ = platform::GlyphKey::Make(requested, height, italic, 1, step_);
}

bool WGlobalEnv::GetGlyphBitmap(std::uint32_t code, AlignedBuffer<char>* buffer, std::int32_t* width,
                                std::int32_t* stride, std::int32_t* height, std::int32_t* originX,
                                std::int32_t* originY, std::int32_t* advance) {
    platform::FontFace* font = CurrentFont();
    platform::GlyphImage glyph;
    // A glyph that cannot be made answers false with zero metrics, not the
    // previous glyph's: its caller measures it as a missing glyph.
    const bool made = font && font->GetGlyphImage(code, glyph);
    if (!made) glyph = platform::GlyphImage();
    if (made && buffer) {
        const std::size_t size = glyph.bits.size();
        // Buffer sizes are int32, so a larger glyph throws ErrNoMemory.
        if (size > 0x7FFFFFFF) VQGlobal::Throw(ErrNoMemory);
        buffer->Resize(static_cast<std::int32_t>(size));
        if (size > 0) std::memcpy(buffer->Data(), glyph.bits.data(), size);
        if (bold_) {
            // Rows are limited to what the buffer holds: height 20, stride 4 and 60 bytes give 15
            // rows.
            const std::int64_t rows = glyph.stride ? std::min<std::int64_t>(glyph.height, buffer->Count() / glyph.stride) : 0;
            platform::EmboldenRows(reinterpret_cast<std::uint8_t*>(buffer->Data()), rows, glyph.stride);
        }
    }
    // The metrics are written whether or not a buffer was given.
    if (width) *width = glyph.width;
    if (stride) *stride = glyph.stride;
    if (height) *height = glyph.height;
    if (originX) *originX = glyph.originX;
    if (originY) *originY = glyph.originY;
    if (advance) *advance = glyph.advance;
    return made;
}

// Depth 0 starts the byte-splitting recursion in GetOutline.
void WGlobalEnv::GetGlyphOutline(std::uint32_t code, TmpPolyPolygon<float>* contours, float* advance, bool bezier) {
    GetOutline(code, contours, advance, bezier, 0);
}

void WGlobalEnv::GetOutline(std::uint32_t code, TmpPolyPolygon<float>* contours, float* advance, bool bezier,
                            int depth) {
    // Selects the default font if nothing was ever selected.
    if (!font_ && selectedFace_.empty()) CurrentFont();
    const platform::GlyphKey& key = OutlineKey(bezier);
    platform::GlyphCache& cache = GlyphOutlineCache();
    platform::GlyphCache::Entry* entry = cache.Find(key, code);
    std::vector<std::uint8_t> native;
    float nativeAdvance = 0.0f;
    bool fetched = false;
    // On a cache miss the native outline is fetched, and an entry is made from its advance and
    // size; the contours follow only when asked for.
    if (!entry) {
        if (font_ && font_->GetNativeOutline(code, native, nativeAdvance)) {
            fetched = true;
            entry = cache.Insert(key, code, nativeAdvance, static_cast<std::int32_t>(native.size()));
        } else {
            // No outline: a double-byte code is drawn as its two bytes side by side.
            float total = 0.0f;
            // Example: 0x8142 without an outline is drawn as 0x81 followed by 0x42, shifted right
            // by the first half's advance. Depth below 4 bounds the recursion, and a single byte
            // without an outline adds nothing, with advance 0.
            if (code > 0xFF && depth < 4) {
                float a1 = 0.0f;
                float a2 = 0.0f;
                GetOutline(code >> 8, contours, &a1, bezier, depth + 1);
                TmpPolyPolygon<float> trail;
                GetOutline(code & 0xFF, contours ? &trail : nullptr, &a2, bezier, depth + 1);
                trail.Offset(TmpPoint<float>(a1, 0.0f));
                if (contours)
                    for (const auto& poly : trail) contours->Add(poly);
                total = a1 + a2;
            }
            if (advance) *advance = total;
            return;
        }
    }
    if (contours) {
        if (entry->contours) {
            for (const auto& poly : *entry->contours) contours->Add(poly);
        } else {
            // A cached entry without contours needs the native outline again; if that fails it
            // converts an empty outline.
            if (!fetched && !(font_ && font_->GetNativeOutline(code, native, nativeAdvance))) native.clear();
            // Only the polygons of this glyph go into the cache, whatever the list held before.
            TmpPolyPolygon<float> glyph;
            platform::ConvertNativeOutline(native, static_cast<float>(step_), bezier, glyph);
            for (const auto& poly : glyph) contours->Add(poly);
            // Stored so the next request copies the cached contours without converting again.
            cache.StoreContours(*entry, glyph);
        }
    }
    if (advance) *advance = entry->advance;
}

// Measures with the default font, not the selected one; null text counts as empty, and with no
// font both sizes are 0.
void WGlobalEnv::GetTextExtent(std::int32_t* width, std::int32_t* height, const char* text, std::int32_t) {
    std::int32_t w = 0;
    std::int32_t h = 0;
    if (platform::FontFace* font = DefaultFont()) font->MeasureText(text ? text : "", w, h);
    if (width) *width = w;
    if (height) *height = h;
}

// False when no font can be had; metrics may be null to test only that.
bool WGlobalEnv::GetTextMetrics(TextMetrics* metrics) {
    platform::FontFace* font = CurrentFont();
    if (!font) return false;
    if (metrics) {
        const platform::FontMetrics m = font->Metrics();
        metrics->height = m.height;
        metrics->ascent = m.ascent;
        metrics->descent = m.descent;
    }
    return true;
}

}  // namespace VQ
