#pragma once
// The system clipboard as the engine's host uses it: numbered formats (two
// standard ones, others registered by name), a clipboard opened around each
// use, emptied to take ownership, and formats announced now and rendered
// only when somebody asks for their data. Built on QClipboard with a
// QMimeData subclass that renders on request; registered formats travel
// under their own names, the bitmap as "image/bmp", the text as "text/plain"
// in UTF-8 for other programs and, for this program's exact round trip,
// also as its CP932 bytes under kCp932TextMime, which a paste reads first.
// Under X another program's content is asked on the clipboard's own
// connection (x_selection.h): its types once per change of owner, each
// type's data once, and an owner silent for kOwnerSilence is given up on
// until the clipboard changes. Only a paste waits; the checks never do.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr std::uint32_t kClipboardText = 1;  // NUL-terminated CP932 text
inline constexpr std::uint32_t kClipboardDib = 8;   // packed device-independent bitmap
// The private type of the text's CP932 bytes (no NUL).
inline constexpr char kCp932TextMime[] = "application/x-velquor-text-cp932";

// Ids from 0xC000 up, the same id for the same name (case-insensitive); 0 for an empty name.
std::uint32_t RegisterClipboardFormat(std::string_view name);
// The registered name, or empty for an unknown id.
std::string ClipboardFormatName(std::uint32_t format);

// The picture types taken from other programs, in the order preferred.
inline constexpr const char* kPictureMimes[] = {"image/png", "image/jpeg", "image/tiff", "image/gif", "image/bmp"};
// The most bytes of a picture taken from another program (its transfer
// ends before they are read; a larger one is refused as too large).
inline constexpr std::size_t kClipboardPictureBytes = std::size_t{256} << 20;

// A picture another program offers, as the bytes of its file: never decoded
// here, but by the picture helper (picture_bytes.h).
struct OfferedPicture {
    std::string mime;
    std::vector<std::uint8_t> bytes;  // empty when tooLarge
    bool tooLarge = false;
};

// How long another program that holds the clipboard may stay silent on a
// question before it counts as not answering.
inline constexpr std::chrono::milliseconds kOwnerSilence{2000};

class DelayedMimeData;
class XSelection;

class HostClipboard {
public:
    using RenderHandler = std::function<void(std::uint32_t format)>;

    static HostClipboard& Instance();
    ~HostClipboard();

    // False without a GUI application, or while the clipboard is open already.
    bool Open(void* window);
    // Publishes what was put since Open.
    void Close();
    bool IsOpen() const { return open_; }
    // Starts a new, empty content owned by this program.
    void Empty();
    // Puts a format's data (while open, or while rendering a delayed format).
    // Without Empty the data joins the present content.
    void SetData(std::uint32_t format, std::vector<std::uint8_t> bytes);
    // Announces a format whose data is rendered on request.
    void SetDelayed(std::uint32_t format);

    // Works whether open or not, and never waits on another program. The
    // DIB is available while this program's content holds one or another
    // program offers a picture of kPictureMimes; while another program's
    // types are not known (being asked, or it does not answer) the DIB and
    // the text count as available, so that a paste can tell what it finds.
    bool IsAvailable(std::uint32_t format);
    // Before a paste: waits for another program's types, at most until it
    // has been silent for kOwnerSilence, once per content.
    void Settle();
    // True when another program holds the clipboard and did not answer its
    // types or, with picture, the bytes of its first picture (asked here
    // within the same bound, once per content).
    bool OwnerSilent(bool picture);
    // True once after a wait on the present content was ended by the
    // thread's picture waiter (Esc in the window); its owner then counts as
    // silent until the clipboard changes.
    bool TakeStopped();
    // The data of a format; requests a delayed one from the render handler.
    // The DIB only from this program's own content: another program's
    // picture comes through OfferedPicture.
    std::optional<std::vector<std::uint8_t>> GetData(std::uint32_t format);
    // The picture another program offers (the first of kPictureMimes it
    // has); none for this program's own content or without a picture.
    std::optional<OfferedPicture> GetOfferedPicture(std::size_t maxBytes = kClipboardPictureBytes);

    // Called when a delayed format's data is asked for; it answers with SetData.
    void SetRenderHandler(RenderHandler handler) { render_ = std::move(handler); }

    // Internal: the mime data asks for a delayed format.
    void Render(DelayedMimeData* target, std::uint32_t format);

private:
    // Another program's content as asked under X.
    struct Fetched;
    struct Other;
    // What an overlay and a content are told apart by.
    struct Mark {
        std::uint64_t serial = 0;
        const void* content = nullptr;
        std::uint64_t other = ~std::uint64_t{0};
        bool operator==(const Mark&) const = default;
    };

    HostClipboard();
    DelayedMimeData* Writable();
    bool OwnsCurrent() const;
    void Track();
    Mark CurrentMark();
    XSelection* X();
    // True when the content is another program's and is asked under X;
    // notes a change of content and starts asking its types (no waiting).
    bool OnOther();
    void Advance(bool wait);
    // The bytes of a type another program offers, asked once (a paste
    // waits here); null when not offered or its types are not known.
    const Fetched* Fetch(const std::string& type, std::size_t maxBytes);
    std::optional<std::vector<std::uint8_t>> OtherText();

    bool open_ = false;
    DelayedMimeData* building_ = nullptr;  // owned until Close publishes it
    DelayedMimeData* rendering_ = nullptr;
    RenderHandler render_;
    // Data put on a content that belongs to another program: kept here,
    // beside that content, until the content changes.
    std::uint64_t serial_ = 0;
    Mark overlayMark_{~std::uint64_t{0}, nullptr, ~std::uint64_t{0}};
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> overlay_;
    const void* trackedClipboard_ = nullptr;
    bool xTried_ = false;
    std::unique_ptr<XSelection> x_;
    std::unique_ptr<Other> other_;
};

}  // namespace platform
