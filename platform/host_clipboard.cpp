/*
 * Implements the host clipboard on top of QClipboard. This program's own content is built in a
 * DelayedMimeData between Empty and Close, and Close publishes it; formats announced with
 * SetDelayed are produced by the render handler only when a reader asks for them. Registered
 * format names live in one process-wide table whose index plus 0xC000 is the id. When another
 * program holds the clipboard under X, OnOther spots each new content by its generation, and
 * Advance drives one XSelection question at a time: the type list first, then one type's data. The
 * answers are kept in Other so each is asked once per content. Data put while another program owns
 * the clipboard is kept in an overlay tied to a Mark and dropped once the content changes.
 */
#include "platform/host_clipboard.h"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/cp932.h"
#include "platform/picture_process.h"
#include "platform/x_selection.h"

namespace platform {

namespace {

constexpr char kBmpMime[] = "image/bmp";
constexpr char kTextMime[] = "text/plain";
// "BM", the 4-byte file size, two reserved 16-bit words and the 4-byte pixel offset: 2 + 4 + 4 + 4
// bytes.
constexpr int kBmpFileHeaderBytes = 14;

// Index i in names stands for id 0xC000 + i, so entries are only ever appended; the mutex guards
// lookups and registrations from any thread.
struct FormatTable {
    std::mutex lock;
    std::vector<std::string> names;  // id 0xC000 + index
};

// A function-local static, built once on first use from whichever thread gets there first.
FormatTable& Formats() {
    static FormatTable table;
    return table;
}

// The two standard formats map to fixed MIME types, and a registered one to its CP932 name
// converted to UTF-8.
QString MimeOf(std::uint32_t format) {
    if (format == kClipboardDib) return QString::fromLatin1(kBmpMime);
    if (format == kClipboardText) return QString::fromLatin1(kTextMime);
    return QString::fromStdString(Cp932ToUtf8(ClipboardFormatName(format)));
}

// The inverse of MimeOf. Both the plain text type and the private CP932 type give kClipboardText.
// Any other name is matched exactly after conversion back to CP932, not case-insensitively as in
// RegisterClipboardFormat, and 0 means unregistered, which Render then ignores.
std::uint32_t FormatOf(const QString& mime) {
    if (mime == QLatin1String(kBmpMime)) return kClipboardDib;
    if (mime == QLatin1String(kTextMime) || mime == QLatin1String(kCp932TextMime)) return kClipboardText;
    const std::string name = Utf8ToCp932(mime.toStdString());
    std::lock_guard guard(Formats().lock);
    const auto& names = Formats().names;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<std::uint32_t>(0xC000 + i);
    return 0;
}

// Little-endian: v = 0x12345678 with bytes = 4 appends 78 56 34 12.
void PutLe(QByteArray& b, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.append(static_cast<char>(v >> (8 * i)));
}

// A packed DIB as a BMP file: the 14-byte file header in front.
QByteArray DibToBmpFile(const std::vector<std::uint8_t>& dib) {
    QByteArray out;
    // The pixel offset counts the file header, the DIB header, the color table and any bit masks;
    // a blob shorter than 40 bytes gets only the 14.
    std::uint32_t offset = kBmpFileHeaderBytes;
    if (dib.size() >= 40) {
        const std::uint32_t headerSize = dib[0] | (dib[1] << 8) | (dib[2] << 16) | (std::uint32_t{dib[3]} << 24);
        const std::uint32_t bits = dib[14] | (dib[15] << 8);
        std::uint32_t colors = dib[32] | (dib[33] << 8) | (dib[34] << 16) | (std::uint32_t{dib[35]} << 24);
        // With no color count given, a palette image has 1 << bits entries: 8 bits gives 256
        // entries of 4 bytes, so a 40-byte header yields an offset of 14 + 40 + 1024 = 1078.
        if (colors == 0 && bits <= 8) colors = 1u << bits;
        const std::uint32_t compression = dib[16];
        // Compression 3 with a 40-byte header has three 4-byte masks after the header; larger
        // headers hold the masks inside themselves. A count above 256 adds no table.
        offset += headerSize + (colors <= 256 ? colors * 4 : 0) + (compression == 3 && headerSize == 40 ? 12 : 0);
    }
    out.append("BM", 2);
    // The file size field covers the file header and the whole DIB.
    PutLe(out, static_cast<std::uint32_t>(kBmpFileHeaderBytes + dib.size()), 4);
    PutLe(out, 0, 4);
    PutLe(out, offset, 4);
    out.append(reinterpret_cast<const char*>(dib.data()), static_cast<qsizetype>(dib.size()));
    return out;
}

// The clipboard can only be used under a QGuiApplication; every caller reads null as no clipboard
// at all.
QClipboard* SystemClipboard() {
    return QGuiApplication::instance() ? QGuiApplication::clipboard() : nullptr;
}

// Another program's list of types: its first names only, in few bytes.
constexpr std::size_t kMostTypes = 1024;
// The cap on the reply to the type-list question; AtomNames then keeps at most kMostTypes names.
constexpr std::size_t kTypeListBytes = std::size_t{64} << 10;
constexpr char kTypesQuestion[] = "TARGETS";
// The text types X programs offer, the best first: UTF-8 under its X name,
// its MIME names, then Latin-1.
constexpr const char* kUtf8TextTypes[] = {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain"};
constexpr char kLatin1TextType[] = "STRING";

// Copies up to the first NUL and appends exactly one terminating NUL, giving the NUL-terminated
// form kClipboardText promises.
std::vector<std::uint8_t> Cp932TextBlock(std::string_view cp932) {
    std::vector<std::uint8_t> out(cp932.begin(), std::find(cp932.begin(), cp932.end(), '\0'));
    out.push_back(0);
    return out;
}

}  // namespace

// The content this program puts on the clipboard: data given now, and
// formats announced for later whose data the host renders when asked.
class DelayedMimeData : public QMimeData {
public:
    // Stores the data at once, so retrieveData answers without rendering.
    void Put(std::uint32_t format, QByteArray bytes) { PutMime(MimeOf(format), std::move(bytes)); }
    // The text in both of its forms. The CP932 bytes go beside the UTF-8
    // because several CP932 codes share one Unicode character and bytes that
    // do not decode do not survive UTF-8: only they come back exactly.
    void PutText(QByteArray utf8, QByteArray cp932) {
        PutMime(QString::fromLatin1(kTextMime), std::move(utf8));
        PutMime(QString::fromLatin1(kCp932TextMime), std::move(cp932));
    }
    // Only lists the type. Announcing text also lists the private CP932 type, so a reader asking
    // for either one triggers the render.
    void Announce(std::uint32_t format) {
        AnnounceMime(MimeOf(format));
        if (format == kClipboardText) AnnounceMime(QString::fromLatin1(kCp932TextMime));
    }
    bool Holds(std::uint32_t format) const { return order_.contains(MimeOf(format)); }
    QStringList formats() const override { return order_; }
    bool hasFormat(const QString& mime) const override { return order_.contains(mime); }

protected:
    // Data already put is answered directly. A type that is announced but has no data calls
    // Render, which runs the handler with this object as the render target so its SetData calls
    // land here, and then looks again. A type neither put nor announced gives an empty QVariant.
    // The const_cast is needed because Qt declares this override const.
    QVariant retrieveData(const QString& mime, QMetaType) const override {
        auto it = rendered_.find(mime);
        if (it == rendered_.end() && order_.contains(mime)) {
            HostClipboard::Instance().Render(const_cast<DelayedMimeData*>(this), FormatOf(mime));
            it = rendered_.find(mime);
        }
        return it == rendered_.end() ? QVariant() : QVariant(it->second);
    }

private:
    // A second put of the same type replaces its bytes but keeps the type's first place in the
    // order.
    void PutMime(const QString& mime, QByteArray bytes) {
        rendered_[mime] = std::move(bytes);
        AnnounceMime(mime);
    }
    void AnnounceMime(const QString& mime) {
        if (!order_.contains(mime)) order_.append(mime);
    }

    // order_ is every announced type in order, and it is what formats() reports to Qt; rendered_
    // holds only the types that have data.
    QStringList order_;
    std::map<QString, QByteArray> rendered_;
};

// A case-insensitive match returns the existing id; otherwise the name is appended. The first name
// gets 0xC000 and a second distinct one 0xC001; the first name again in other letter case gets
// 0xC000 once more.
std::uint32_t RegisterClipboardFormat(std::string_view name) {
    if (name.empty()) return 0;
    std::lock_guard guard(Formats().lock);
    auto& names = Formats().names;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (EqualNoCase(names[i], name)) return static_cast<std::uint32_t>(0xC000 + i);
    names.emplace_back(name);
    return static_cast<std::uint32_t>(0xC000 + names.size() - 1);
}

std::string ClipboardFormatName(std::uint32_t format) {
    std::lock_guard guard(Formats().lock);
    const auto& names = Formats().names;
    // The unsigned subtraction runs only after format >= 0xC000 is checked, so it cannot wrap.
    if (format < 0xC000 || format - 0xC000 >= names.size()) return {};
    return names[format - 0xC000];
}

// The outcome of one data question, with its bytes only when the answer was Given.
struct HostClipboard::Fetched {
    XSelection::Answer answer = XSelection::Answer::None;
    std::vector<std::uint8_t> bytes;
};

// The state of one content of another program. generation comes from XSelection::Sync and
// identifies the content. owned is false when nobody holds the selection. types follows the
// type-list question, and asking is non-empty while a question is outstanding; one runs at a time.
struct HostClipboard::Other {
    std::uint64_t generation = 0;
    bool owned = false;
    enum class Types { Asking, Known, Silent } types = Types::Asking;
    // A wait on this content was ended at Esc, not yet told.
    bool stopped = false;
    std::vector<std::string> names;
    std::string asking;  // the running question's type
    // Keyed by type, it keeps every answer, failures and silence included, so Fetch never asks the
    // same type twice for one content.
    std::map<std::string, Fetched> fetched;

    bool Offers(std::string_view type) const { return std::find(names.begin(), names.end(), type) != names.end(); }
    bool OffersPicture() const {
        return std::any_of(std::begin(kPictureMimes), std::end(kPictureMimes), [&](const char* t) { return Offers(t); });
    }
    bool OffersText() const {
        return Offers(kCp932TextMime) || Offers(kLatin1TextType) ||
               std::any_of(std::begin(kUtf8TextTypes), std::end(kUtf8TextTypes), [&](const char* t) { return Offers(t); });
    }
};

// One instance per process; DelayedMimeData reaches it from retrieveData through this.
HostClipboard& HostClipboard::Instance() {
    static HostClipboard clipboard;
    return clipboard;
}

HostClipboard::HostClipboard() = default;

HostClipboard::~HostClipboard() = default;

// Connects once per QClipboard object and again only if Qt replaces it. Each dataChanged bumps
// serial_, which is part of Mark, so an overlay set on the old content stops matching.
void HostClipboard::Track() {
    QClipboard* cb = SystemClipboard();
    if (!cb || trackedClipboard_ == cb) return;
    trackedClipboard_ = cb;
    QObject::connect(cb, &QClipboard::dataChanged, cb, [this] {
        ++serial_;
        // Another program's types are asked as soon as it takes the
        // clipboard, so that a paste finds them known.
        if (!building_ && !OwnsCurrent()) OnOther();
    });
    // Losing the clipboard object also drops the X connection and the per-content state, and
    // clears xTried_ so the next X() connects anew.
    QObject::connect(cb, &QObject::destroyed, [this] {
        trackedClipboard_ = nullptr;
        other_.reset();
        x_.reset();
        xTried_ = false;
    });
}

// The connection is tried once, only under the xcb platform with a GUI application; a null result
// sends every caller down the plain Qt path.
XSelection* HostClipboard::X() {
    if (!xTried_ && qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
        QGuiApplication::platformName() == QLatin1String("xcb")) {
        xTried_ = true;
        x_ = XSelection::Connect();
    }
    return x_.get();
}

// False while this program builds or owns the content, or without X. Sync reports the generation
// and whether anybody owns the selection. A new generation drops any outstanding question and
// starts a fresh Other: with an owner, the type list is asked without waiting; without one, the
// types count as known with no names, so nothing is offered. Advance(false) then polls once.
bool HostClipboard::OnOther() {
    if (building_ || !SystemClipboard() || OwnsCurrent()) return false;
    XSelection* x = X();
    if (!x) return false;
    std::uint64_t generation = 0;
    const bool owned = x->Sync(generation);
    if (!other_ || other_->generation != generation) {
        // A new content: what was asked of the last one is forgotten.
        x->Drop();
        other_ = std::make_unique<Other>();
        other_->generation = generation;
        other_->owned = owned;
        if (owned) {
            other_->asking = kTypesQuestion;
            x->Ask(kTypesQuestion, kTypeListBytes, kOwnerSilence);
        } else {
            other_->types = Other::Types::Known;
        }
    }
    Advance(false);
    return true;
}

// Only an outstanding question is driven. Poll never blocks; only with wait does Wait block, until
// an answer arrives, silence passes kOwnerSilence, or the waiter stops it.
void HostClipboard::Advance(bool wait) {
    if (!other_ || other_->asking.empty() || !x_) return;
    XSelection::Answer answer = x_->Poll();
    if (answer == XSelection::Answer::Waiting && wait) {
        // The wait shows, however short it stays, and ends at the thread's
        // waiter (the window's Esc) as a picture's read does.
        if (PictureWaiter* waiter = ThreadPictureWaiter()) {
            waiter->Begin();
            answer = x_->Wait([waiter] { return waiter->Stop(); });
            waiter->End();
        } else {
            const bool shown = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
            if (shown) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            answer = x_->Wait();
            if (shown) QGuiApplication::restoreOverrideCursor();
        }
    }
    // Still waiting after a poll: asking is kept, so a later call carries on the same question.
    if (answer == XSelection::Answer::Waiting) return;
    // A stopped owner is not asked again until the clipboard changes, as a
    // silent one; the paste that stopped it says nothing more.
    if (answer == XSelection::Answer::Stopped) {
        other_->stopped = true;
        answer = XSelection::Answer::Silent;
    }
    // Clearing asking here lets the next Ask start; it also decides below which question this
    // answer belongs to.
    const std::string type = std::exchange(other_->asking, std::string());
    if (type == kTypesQuestion) {
        // The type list is read only as 32-bit atoms. Any other item size, or an answer such as
        // Lost or TooLarge, leaves names empty, yet the types still count as Known.
        if (answer == XSelection::Answer::Given && x_->ItemBits() == 32) other_->names = x_->AtomNames(x_->TakeBytes(), kMostTypes);
        // An owner that refuses the question offers nothing it can name.
        other_->types = answer == XSelection::Answer::Silent ? Other::Types::Silent : Other::Types::Known;
    } else {
        // Any answer is cached, even a failure, so the type is not asked again for this content.
        Fetched& fetched = other_->fetched[type];
        fetched.answer = answer;
        if (answer == XSelection::Answer::Given) fetched.bytes = x_->TakeBytes();
    }
    // Releases the finished question in XSelection before another can be asked.
    x_->Drop();
}

// Waits only while the type list is still being asked; once it is Known or Silent this returns at
// once, which makes the wait happen once per content.
void HostClipboard::Settle() {
    if (!OnOther()) return;
    if (other_->types == Other::Types::Asking) Advance(true);
}

// Reports a stop once and clears it; the Silent state it caused stays until the clipboard changes.
bool HostClipboard::TakeStopped() { return other_ && std::exchange(other_->stopped, false); }

// With picture, the first offered type of kPictureMimes is fetched, waiting if needed. The result
// is then true for a Silent answer cached for any type, not only the picture.
bool HostClipboard::OwnerSilent(bool picture) {
    if (!OnOther()) return false;
    Settle();
    if (other_->types == Other::Types::Silent) return true;
    if (!picture) return false;
    const auto first = std::find_if(std::begin(kPictureMimes), std::end(kPictureMimes),
                                    [&](const char* type) { return other_->Offers(type); });
    if (first != std::end(kPictureMimes)) Fetch(*first, kClipboardPictureBytes);
    return std::any_of(other_->fetched.begin(), other_->fetched.end(),
                       [](const auto& f) { return f.second.answer == XSelection::Answer::Silent; });
}

// Settle runs first, so the types are known before the offer is checked. A cached answer is
// returned without asking again. Otherwise one question is asked and waited on; null if it left no
// entry.
const HostClipboard::Fetched* HostClipboard::Fetch(const std::string& type, std::size_t maxBytes) {
    Settle();
    if (!other_ || other_->types != Other::Types::Known || !other_->Offers(type)) return nullptr;
    if (auto it = other_->fetched.find(type); it != other_->fetched.end()) return &it->second;
    x_->Ask(type, maxBytes, kOwnerSilence);
    other_->asking = type;
    Advance(true);
    auto it = other_->fetched.find(type);
    return it == other_->fetched.end() ? nullptr : &it->second;
}

// Tries the private CP932 type, then each UTF-8 type, then Latin-1, returning the first usable
// one.
std::optional<std::vector<std::uint8_t>> HostClipboard::OtherText() {
    Settle();
    if (!other_ || other_->types != Other::Types::Known) return std::nullopt;
    // An owner silent on one type is not asked for the next.
    bool silent = false;
    const auto given = [&](const char* type) -> const std::vector<std::uint8_t>* {
        // Once any type draws a Silent answer, later types are skipped instead of waiting
        // kOwnerSilence each.
        const Fetched* fetched = silent ? nullptr : Fetch(type, kClipboardPictureBytes);
        silent = silent || (fetched && fetched->answer == XSelection::Answer::Silent);
        return fetched && fetched->answer == XSelection::Answer::Given ? &fetched->bytes : nullptr;
    };
    const auto view = [](const std::vector<std::uint8_t>& b) {
        return std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
    };
    // The exact bytes when this program put them (from another instance).
    if (const auto* own = given(kCp932TextMime); own && !own->empty()) return Cp932TextBlock(view(*own));
    for (const char* type : kUtf8TextTypes)
        if (const auto* utf8 = given(type)) return Cp932TextBlock(Utf8ToCp932(view(*utf8)));
    if (const auto* latin1 = given(kLatin1TextType)) {
        // Latin-1 is decoded to Unicode, then taken through UTF-8 to CP932, where characters CP932
        // lacks are lost.
        const QString text = QString::fromLatin1(reinterpret_cast<const char*>(latin1->data()), qsizetype(latin1->size()));
        return Cp932TextBlock(Utf8ToCp932(text.toStdString()));
    }
    return std::nullopt;
}

// Serial, content pointer and X generation. The generation stays all-ones when the content is not
// asked under X. overlayMark_ starts with an all-ones serial, so it matches no mark until SetData
// sets it.
HostClipboard::Mark HostClipboard::CurrentMark() {
    QClipboard* cb = SystemClipboard();
    Mark mark{serial_, cb ? cb->mimeData() : nullptr, ~std::uint64_t{0}};
    if (OnOther()) mark.other = other_->generation;
    return mark;
}

// The window argument is unused. Track is called here so changes are noticed from the first use
// on.
bool HostClipboard::Open(void*) {
    if (open_ || !SystemClipboard()) return false;
    Track();
    open_ = true;
    return true;
}

// setMimeData hands the content to Qt; without a clipboard it is deleted instead. The overlay goes
// too, as the own content replaces the other program's. Close without Empty publishes nothing new.
void HostClipboard::Close() {
    if (!open_) return;
    open_ = false;
    if (building_) {
        DelayedMimeData* content = building_;
        building_ = nullptr;
        if (QClipboard* cb = SystemClipboard()) {
            cb->setMimeData(content);
        } else {
            delete content;
        }
        overlay_.clear();
    }
}

// Does nothing unless open. An earlier unpublished content is discarded.
void HostClipboard::Empty() {
    if (!open_) return;
    delete building_;
    building_ = new DelayedMimeData();
}

// Own content is recognized by its dynamic type alone.
bool HostClipboard::OwnsCurrent() const {
    QClipboard* cb = SystemClipboard();
    return cb && dynamic_cast<const DelayedMimeData*>(cb->mimeData()) != nullptr;
}

// The render target comes first, while a delayed format is being rendered, then the content being
// built, then this program's published content. Null means another program's content, and SetData
// then falls to the overlay.
DelayedMimeData* HostClipboard::Writable() {
    if (rendering_) return rendering_;
    if (building_) return building_;
    QClipboard* cb = SystemClipboard();
    if (!cb) return nullptr;
    return const_cast<DelayedMimeData*>(dynamic_cast<const DelayedMimeData*>(cb->mimeData()));
}

// Ignored unless open or rendering, and for format 0.
void HostClipboard::SetData(std::uint32_t format, std::vector<std::uint8_t> bytes) {
    if (!open_ && !rendering_) return;
    if (format == 0) return;
    if (DelayedMimeData* target = Writable()) {
        if (format == kClipboardText) {
            // Text stops at its first NUL: bytes "AB\0x" give the two CP932 bytes "AB" and their
            // UTF-8 form.
            const std::size_t n = std::find(bytes.begin(), bytes.end(), std::uint8_t{0}) - bytes.begin();
            const std::string_view cp932(reinterpret_cast<const char*>(bytes.data()), n);
            const std::string utf8 = Cp932ToUtf8(cp932);
            target->PutText(QByteArray(utf8.data(), static_cast<qsizetype>(utf8.size())),
                            QByteArray(cp932.data(), static_cast<qsizetype>(cp932.size())));
        } else if (format == kClipboardDib) {
            target->Put(format, DibToBmpFile(bytes));
        } else {
            target->Put(format, QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                           static_cast<qsizetype>(bytes.size())));
        }
        return;
    }
    // Another program's content: the data stays beside it.
    const Mark mark = CurrentMark();
    if (!(overlayMark_ == mark)) overlay_.clear();
    overlayMark_ = mark;
    overlay_.emplace_back(format, std::move(bytes));
}

// Unlike SetData, this works only while open. It has no effect on another program's content, since
// there is nothing to announce into.
void HostClipboard::SetDelayed(std::uint32_t format) {
    if (!open_ || format == 0) return;
    if (DelayedMimeData* target = Writable()) target->Announce(format);
}

// Checked in order: the content being built, the overlay for the present mark, what is known of
// another program under X, then Qt's own mime data.
bool HostClipboard::IsAvailable(std::uint32_t format) {
    if (building_) return building_->Holds(format);
    QClipboard* cb = SystemClipboard();
    if (!cb) return false;
    Track();
    if (overlayMark_ == CurrentMark()) {
        for (const auto& [f, bytes] : overlay_)
            if (f == format) return true;
    }
    if (OnOther()) {
        // Answered from what is known: never a question that waits.
        const Other& other = *other_;
        // Nobody owns the selection, so nothing is available.
        if (!other.owned) return false;
        // While the types are asked or go unanswered, the DIB and the text count as available, so
        // a paste can try them and find out what is there.
        if (other.types != Other::Types::Known) return format == kClipboardDib || format == kClipboardText;
        if (format == kClipboardDib) return other.OffersPicture();
        if (format == kClipboardText) return other.OffersText();
        return other.Offers(MimeOf(format).toStdString());
    }
    const QMimeData* mime = cb->mimeData();
    if (!mime) return false;
    // Text is available as plain text or as the private CP932 type.
    if (format == kClipboardText) return mime->hasText() || mime->hasFormat(QString::fromLatin1(kCp932TextMime));
    if (format == kClipboardDib) {
        // Own content holds the DIB only as the BMP type; another program's content counts for any
        // type of kPictureMimes.
        if (OwnsCurrent()) return mime->hasFormat(QString::fromLatin1(kBmpMime));
        return std::any_of(std::begin(kPictureMimes), std::end(kPictureMimes),
                           [&](const char* type) { return mime->hasFormat(QString::fromLatin1(type)); });
    }
    return mime->hasFormat(MimeOf(format));
}

// Settle may wait on another program's types before availability is judged.
std::optional<std::vector<std::uint8_t>> HostClipboard::GetData(std::uint32_t format) {
    Settle();
    if (!IsAvailable(format)) return std::nullopt;
    QClipboard* cb = SystemClipboard();
    if (!building_ && overlayMark_ == CurrentMark()) {
        for (const auto& [f, bytes] : overlay_)
            if (f == format) return bytes;
    }
    if (OnOther()) {
        // Another program's picture comes through GetOfferedPicture.
        if (format == kClipboardDib) return std::nullopt;
        if (format == kClipboardText) return OtherText();
        // Registered formats are asked under their name, with the picture byte cap as the limit.
        const Fetched* fetched = Fetch(MimeOf(format).toStdString(), kClipboardPictureBytes);
        if (!fetched || fetched->answer != XSelection::Answer::Given) return std::nullopt;
        return fetched->bytes;
    }
    const QMimeData* mime = building_ ? building_ : cb->mimeData();
    if (format == kClipboardText) {
        // The exact bytes when this program put them, up to their first NUL
        // (any program may offer this type, so it is read as untrusted text).
        const QByteArray own = mime->data(QString::fromLatin1(kCp932TextMime));
        // Cp932TextBlock stops at the first NUL inside these bytes and adds its own.
        if (!own.isEmpty()) return Cp932TextBlock(std::string_view(own.constData(), std::size_t(own.size())));
        // Other programs' text: a character CP932 cannot hold becomes '?',
        // the rest arrives.
        return Cp932TextBlock(Utf8ToCp932(mime->text().toStdString()));
    }
    if (format == kClipboardDib) {
        // Another program's picture is never read here, nor decoded by the
        // toolkit's clipboard image: it goes to the picture helper.
        if (!building_ && !OwnsCurrent()) return std::nullopt;
        const QByteArray bmp = mime->data(QString::fromLatin1(kBmpMime));
        // Strips the 14-byte file header that DibToBmpFile added, giving back the packed DIB.
        if (bmp.size() > kBmpFileHeaderBytes && bmp.startsWith("BM"))
            return std::vector<std::uint8_t>(bmp.begin() + kBmpFileHeaderBytes, bmp.end());
        return std::nullopt;
    }
    const QByteArray data = mime->data(MimeOf(format));
    // Only a null array counts as missing; empty non-null data comes back as an empty vector.
    if (data.isNull()) return std::nullopt;
    return std::vector<std::uint8_t>(data.begin(), data.end());
}

// Only for another program's content. Under X the first offered type in kPictureMimes order
// decides the outcome: a Silent or Lost answer ends the search without trying the next type, and
// TooLarge gives an entry with tooLarge set and no bytes.
std::optional<OfferedPicture> HostClipboard::GetOfferedPicture(std::size_t maxBytes) {
    QClipboard* cb = SystemClipboard();
    if (building_ || !cb || OwnsCurrent()) return std::nullopt;
    if (OnOther()) {
        Settle();
        if (other_->types != Other::Types::Known) return std::nullopt;
        for (const char* type : kPictureMimes) {
            if (!other_->Offers(type)) continue;
            const Fetched* fetched = Fetch(type, maxBytes);
            if (!fetched || fetched->answer == XSelection::Answer::Silent || fetched->answer == XSelection::Answer::Lost)
                return std::nullopt;
            OfferedPicture picture{type, {}, fetched->answer == XSelection::Answer::TooLarge};
            if (fetched->answer == XSelection::Answer::Given) picture.bytes = fetched->bytes;
            return picture;
        }
        return std::nullopt;
    }
    const QMimeData* mime = cb->mimeData();
    if (!mime) return std::nullopt;
    for (const char* type : kPictureMimes) {
        const QString name = QString::fromLatin1(type);
        if (!mime->hasFormat(name)) continue;
        // The bytes as offered (the toolkit converts nothing for a type
        // the owner names itself).
        const QByteArray data = mime->data(name);
        // With the default cap of 256 MiB, a 300 MiB picture gives tooLarge and empty bytes,
        // though Qt has already read all of it.
        OfferedPicture picture{type, {}, std::size_t(data.size()) > maxBytes};
        if (!picture.tooLarge) picture.bytes.assign(data.begin(), data.end());
        return picture;
    }
    return std::nullopt;
}

void HostClipboard::Render(DelayedMimeData* target, std::uint32_t format) {
    // A render started while one is running, a format of 0 (an unknown MIME type) or a missing
    // handler does nothing.
    if (!render_ || rendering_ || format == 0) return;
    rendering_ = target;
    // Exceptions stop here, so none unwinds through Qt's retrieveData, and rendering_ is cleared
    // either way.
    try {
        render_(format);
    } catch (...) {
        // A failed render leaves the format without data.
    }
    rendering_ = nullptr;
}

}  // namespace platform
