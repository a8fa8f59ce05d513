#pragma once
// The host services of the engine on this platform: clipboard with delayed
// rendering and DIB conversion, message boxes, clock and keys, fonts and
// glyph outlines with a process-wide outline cache, the file-open dialog.

#include <cfenv>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/host_service.h"
#include "platform/font_face.h"
#include "platform/glyph_cache.h"
#include "platform/image_codec.h"

class QKeyEvent;
class QWidget;

namespace VQ {

class WGlobalEnv : public VQGlobal::Env {
public:
    // Largest 24-bit DIB the clipboard takes, in bytes (exclusive).
    static constexpr std::int64_t kClipboardLimit = 0xFF0000;

    WGlobalEnv();
    ~WGlobalEnv() override;

    // A run that shows no window (printing from the command line) writes
    // the boxes' texts on stderr instead of waiting for a click.
    static void SetBoxesToStandardError(bool on);
    // The main frame: the boxes belong to it (or to the dialog that is
    // active), never to a splash or another window that may go first.
    static void SetBoxOwner(QWidget* mainWindow);
    // The window a new box belongs to now (null without one).
    static QWidget* BoxParent();
    // A message box with a caption of its own (CP932 texts), OK only, with
    // the stop icon or none. A host that is not this platform's (tests)
    // gets the text as its error box.
    static void CaptionedBox(const char* textCp932, const char* captionCp932, bool stopIcon);

    // ---- boxes, clock, keys ----
    int InfoBox(const char* text) override;
    bool YesNoBox(const char* text) override;
    void ErrorBox(const char* text) override;
    FBitmap* RenderTextMask(const char* text, std::int32_t arg1, std::int32_t arg2) override;
    std::uint32_t GetTickCount() override;
    // Caps Lock as the window system holds it: the X server's keyboard state
    // under X11; elsewhere (Wayland, no window system) what the key events
    // the view received told.
    bool IsCapsLock() override;
    // A key event the view received: its modifier state where the window
    // system fills it in (X11, Wayland), and Caps Lock's own presses, which
    // turn the lock over.
    static void NoteKeyEvent(const QKeyEvent& event);
    // The same from its parts; nativeModifiersKnown says the modifiers are
    // the window system's (the Lock bit 0x2 included).
    static void NoteKey(int qtKey, bool press, bool autoRepeat, std::uint32_t nativeModifiers,
                        bool nativeModifiersKnown);
    // Back to "no key seen yet" (off).
    static void ForgetNotedKeys();
    // Windows virtual keys and the toolkit's key codes alike.
    int TranslateKey(int key) override;
    bool AskFileName(char* destination, std::int32_t arg1, std::int32_t arg2, std::int32_t arg3,
                     std::int32_t arg4) override;

    // ---- clipboard ----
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

    // The picture another program offers, read by the picture helper into
    // a new RGB layer whose mask is the picture's alpha. Null when none is
    // offered, or, after the refusal box, when it cannot be read.
    FBitmap* PasteOfferedPicture();
    // The refusal told for an offered picture of that type (CP932): what,
    // then the cause on a line of its own.
    static std::string OfferedPictureRefusal(const std::string& mime, platform::PictureRefusal why);

    // True when the layer's 24-bit DIB stays below kClipboardLimit; else the
    // refusal box and false.
    bool CheckClipboardSize(FBitmap* layer);
    // The marker that tells this program instance's clipboard content from
    // any other's, named by process id and start time so that a later process
    // with a reused id is another instance. It only chooses between the
    // instance's own copy and the clipboard's data; it is never a trust
    // decision, as any program can put it.
    void RegisterInstanceFormat();
    static std::string InstanceMarkerName(std::int64_t processId, std::uint64_t startTime);
    // This process's start time (clock ticks since boot), read once.
    static std::uint64_t ProcessStartTime();
    std::uint32_t RasterFormat() const { return rasterFormat_; }
    std::uint32_t StrokeFormat() const { return strokeFormat_; }
    std::uint32_t InspectedFormat() const { return inspectedFormat_; }
    std::uint32_t InstanceFormat() const { return instanceFormat_; }
    // Called when the clipboard asks for an announced format; the application
    // answers with RenderBitmapFormat or RenderStrokeFormat for the layer it
    // keeps for the clipboard.
    void SetRenderRequestHandler(std::function<void(std::uint32_t format)> handler);

    // ---- fonts and glyphs ----
    bool IsJapaneseFont(const char* face) override;
    void SelectFont(const char* face, std::int32_t height, bool italic, std::int32_t step, bool bold) override;
    bool GetGlyphBitmap(std::uint32_t code, AlignedBuffer<char>* buffer, std::int32_t* width,
                        std::int32_t* stride, std::int32_t* height, std::int32_t* originX,
                        std::int32_t* originY, std::int32_t* advance) override;
    void GetGlyphOutline(std::uint32_t code, TmpPolyPolygon<float>* contours, float* advance,
                         bool bezier) override;
    void GetTextExtent(std::int32_t* width, std::int32_t* height, const char* text,
                       std::int32_t ignored) override;
    bool GetTextMetrics(TextMetrics* metrics) override;

    // The process-wide outline cache.
    static platform::GlyphCache& GlyphOutlineCache();
    const platform::GlyphKey& OutlineKey(bool bezier) const { return bezier ? bezierKey_ : flatKey_; }
    // The face the selected font was made from (the at sign dropped when no
    // vertical font of that name exists).
    const std::string& SelectedFace() const { return selectedFace_; }

protected:
    enum class BoxKind { Info, YesNo, Error, Plain };
    // The start time in this host's instance marker: the process's; a test
    // gives two hosts of one process different ones to stand for two instances.
    virtual std::uint64_t InstanceStartTime() const;
    // Shows a box: a message box when a widget application runs, else the
    // text on stderr. True when the user chose Yes (or OK).
    virtual bool PresentBox(BoxKind kind, const char* textCp932, const char* captionCp932);
    // PresentBox on the user-interface thread, whichever thread asks.
    bool PresentBoxFromAnyThread(BoxKind kind, const char* textCp932, const char* captionCp932);
    // The font of extents and text masks when no font is involved.
    platform::FontFace* DefaultFont();
    // The selected font, or the default face when none was selected.
    platform::FontFace* CurrentFont();

private:
    void GetOutline(std::uint32_t code, TmpPolyPolygon<float>* contours, float* advance, bool bezier, int depth);

    std::uint32_t rasterFormat_ = 0;
    std::uint32_t inspectedFormat_ = 0;
    std::uint32_t strokeFormat_ = 0;
    std::uint32_t instanceFormat_ = 0;
    std::fenv_t savedFloatEnv_{};
    WindowHandle clipboardOwner_ = nullptr;
    struct DibInfoCache {
        bool valid = false;
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::int32_t resolution = 0;
    } dibInfo_;

    std::unique_ptr<platform::FontFace> font_;
    std::unique_ptr<platform::FontFace> defaultFont_;
    std::string selectedFace_;
    bool bold_ = false;
    std::int32_t step_ = 3;
    platform::GlyphKey flatKey_;
    platform::GlyphKey bezierKey_;
};

}  // namespace VQ
