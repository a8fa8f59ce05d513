/*
 * Implements FColors, a colour space made of a one-byte mode code, a palette shared only in
 * indexed mode and a list of channel colours. It also implements FColorsView, an observer holding
 * a 256-bit set of changed entries. Views register in their constructor and leave in their
 * destructor, and a dying space clears each view's back pointer. Archives from version 3 get a
 * marker-tagged form that can hold a palette reference. Older archives get a list of primary
 * records whose count alone gives the mode. Read tells the two forms apart by the second byte of
 * the first word.
 */
#include "engine/core/fcolors.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/core/color_stream.h"
#include "engine/core/palette.h"

namespace VQ {

using namespace color_stream;

// ---- observer --------------------------------------------------------------

FColorsView::FColorsView(FColors* space) : space_(space) {
    // Every entry starts out marked, so a new view treats the whole space as changed.
    if (space_) space_->AddView(this);
    std::memset(changed_, 0xFF, sizeof changed_);
}

FColorsView::~FColorsView() {
    if (space_) space_->RemoveView(this);
}

void FColorsView::EntryChanged(int i) {
    // Entry 0 is the top bit of byte 0 and entry 9 is bit 0x40 of byte 1; indices outside 0 to 255
    // are ignored.
    if (i >= 0 && i < 256) changed_[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
}

void FColorsView::AllChanged() { std::memset(changed_, 0xFF, sizeof changed_); }

void FColorsView::ClearEntryChanged(int i) {
    if (i >= 0 && i < 256) changed_[i / 8] &= static_cast<std::uint8_t>(~(0x80 >> (i % 8)));
}

void FColorsView::ClearAllChanged() { std::memset(changed_, 0, sizeof changed_); }

bool FColorsView::IsEntryChanged(int i) const {
    return i >= 0 && i < 256 && (changed_[i / 8] & (0x80 >> (i % 8))) != 0;
}

// Copies the set only when some bit is set or when asked to. The set itself is left as it is.
bool FColorsView::TakeChanged(std::uint8_t dst[kSetBytes], bool copyWhenEmpty) const {
    bool any = std::any_of(std::begin(changed_), std::end(changed_), [](std::uint8_t b) { return b != 0; });
    if (any || copyWhenEmpty) std::memcpy(dst, changed_, kSetBytes);
    return any;
}

// ---- colour space ----------------------------------------------------------

FColors::FColors(int mode, Palette* palette) { SetMode(mode, palette, true); }

// Takes the mode and shares the palette, but SetMode clears the channels, so no channels are
// copied; Clone does copy them.
FColors::FColors(const FColors& o) { SetMode(o.Mode(), o.palette_, true); }

FColors& FColors::operator=(const FColors& o) {
    if (this != &o) SetMode(o.Mode(), o.palette_, true);
    return *this;
}

FColors::~FColors() {
    LeavePalette();
    // Views that outlive the space lose their back pointer, so their destructors do not call back
    // into a freed space.
    for (FColorsView* v : views_) v->space_ = nullptr;
    views_.clear();
}

void FColors::LeavePalette() {
    Palette* p = palette_;
    palette_ = nullptr;
    // The pointer is cleared before the palette may be deleted. Deletion happens only when
    // RemoveUser returns true.
    if (p && p->RemoveUser(this)) delete p;
}

void FColors::SetMode(int mode, Palette* palette, bool notify) {
    channels_.clear();
    // Only the low byte is kept, as a signed code; 0x10B is stored as 11.
    std::int8_t code = static_cast<std::int8_t>(mode & 0xFF);
    bool changed = notify && code != mode_;
    mode_ = code;
    // A different palette always releases the old one, but only an indexed mode takes the new one.
    // Passing the same pointer changes nothing.
    if (palette != palette_) {
        LeavePalette();
        if (mode_ == ColorModeIndexed && palette) {
            palette_ = palette;
            palette->AddUser(this);
        }
    }
    // Views learn of a mode change as a change to every entry; a palette change alone notifies no
    // one.
    if (changed) NotifyAllChanged();
}

bool FColors::operator==(const FColors& o) const {
    if (mode_ != o.mode_) return false;
    if (mode_ != ColorModeIndexed) return true;
    if (palette_ == o.palette_) return true;
    if (!palette_ || !o.palette_) return false;
    return *palette_ == *o.palette_;
}

void FColors::AddView(FColorsView* view) {
    if (view && std::find(views_.begin(), views_.end(), view) == views_.end()) views_.push_back(view);
}

void FColors::RemoveView(FColorsView* view) {
    auto it = std::find(views_.begin(), views_.end(), view);
    if (it != views_.end()) views_.erase(it);
}

void FColors::NotifyAllChanged() {
    // Observers may leave while being told; walk a snapshot.
    std::vector<FColorsView*> snapshot = views_;
    for (FColorsView* v : snapshot) v->AllChanged();
}

void FColors::NotifyEntryChanged(int i) {
    std::vector<FColorsView*> snapshot = views_;
    for (FColorsView* v : snapshot) v->EntryChanged(i);
}

FColors* FColors::Clone() const {
    // The copy has no palette, even for an indexed space, and this function keeps no pointer to
    // it.
    auto* copy = new FColors(Mode(), nullptr);
    copy->channels_ = channels_;
    for (FColor& c : copy->channels_) {  // the record form carries no names
        c.firstName.Clear();
        c.secondName.Clear();
    }
    return copy;
}

// ---- archive form ----------------------------------------------------------

namespace {

constexpr std::int32_t kMarker = 0x100;  // bytes 00 01 00 00
constexpr std::int32_t kChannelGrowth = 16;

FColor InkRecord(std::uint16_t c, std::uint16_t m, std::uint16_t y, std::uint16_t k) {
    FColor ink(WRGBColor(0, 0, 0));
    ink.mode = ColorModeCMYK;
    ink.cmyk = WCMYKColor(c, m, y, k);
    WRGBColor back(ink.cmyk);
    ink.rgb = WRGBColor(back.red, back.green, back.blue);
    return ink;
}

}  // namespace

void FColors::Write(ARCBase& ar, bool withPalette, PaletteWriteRegistry* writer) const {
    if (ar.Version() < 3) {
        WriteOlderForm(ar);
        return;
    }
    WriteI32(ar, kMarker);
    WriteI32(ar, Mode());
    WriteI32(ar, 0);  // no inline palette

    const bool palettePart = withPalette && writer;
    // The 8 bytes cover the palette flag and the closing zero; the palette reference's size is
    // added when one is written.
    std::int32_t extension = 4 + 4;
    if (palettePart) extension += writer->ReferenceSize(palette_);
    WriteI32(ar, extension);
    WriteI32(ar, palettePart ? 1 : 0);
    if (palettePart) writer->Put(ar, palette_);
    WriteI32(ar, 0);

    WriteI32(ar, static_cast<std::int32_t>(channels_.size()));
    WriteI32(ar, kChannelGrowth);
    for (const FColor& c : channels_) c.WriteRecord(ar);
    WriteI32(ar, 0);
}

void FColors::WriteOlderForm(ARCBase& ar) const {
    std::vector<FColor> records;
    // ReadOlderForm reads and discards these three words. Modes without a case write zero records.
    std::int32_t tail[3] = {-1, 0, 0};
    switch (Mode()) {
    case ColorModeGray: {
        FColor white(static_cast<std::uint16_t>(0xFFFF));
        white.rgb.opacity = 0xFFFF;
        records.push_back(white);
        tail[0] = 0, tail[1] = -1, tail[2] = 0;
        break;
    }
    case ColorModeRGB:
        records.push_back(FColor(WRGBColor(65535, 0, 0)));
        records.push_back(FColor(WRGBColor(0, 65535, 0)));
        records.push_back(FColor(WRGBColor(0, 0, 65535)));
        tail[0] = 0, tail[1] = -1, tail[2] = 1;
        break;
    case ColorModeCMYK:
        records.push_back(InkRecord(65535, 0, 0, 0));
        records.push_back(InkRecord(0, 65535, 0, 0));
        records.push_back(InkRecord(0, 0, 65535, 0));
        records.push_back(InkRecord(0, 0, 0, 65535));
        tail[0] = 0, tail[1] = -1, tail[2] = 0;
        break;
    default:
        break;
    }
    WriteI32(ar, static_cast<std::int32_t>(records.size()));
    for (const FColor& c : records) c.WriteRecord(ar);
    for (std::int32_t v : tail) WriteI32(ar, v);
}

void FColors::Read(ARCBase& ar, PaletteReadRegistry* reader) {
    std::uint8_t head[4];
    ar.Read(head, 4);
    // The marker's second byte is 1. The older form opens with a record count of at most 4, whose
    // second byte is 0.
    if (head[1] == 0) ReadOlderForm(ar, static_cast<std::int8_t>(head[0]));
    else ReadCurrentForm(ar, reader);
}

void FColors::ReadOlderForm(ARCBase& ar, int count) {
    // Only the channel count tells the mode.
    FColor discard;
    for (int i = 0; i < count; ++i) discard.ReadRecord(ar);
    for (int i = 0; i < 3; ++i) ReadI32(ar);
    // Counts of 0, 2 or above 4 read back as None, so an indexed or Multi space written in this
    // form returns as None.
    const int mode = count == 1 ? ColorModeGray : count == 3 ? ColorModeRGB : count == 4 ? ColorModeCMYK : ColorModeNone;
    SetMode(mode, nullptr, true);
}

void FColors::ReadCurrentForm(ARCBase& ar, PaletteReadRegistry* reader) {
    const std::int32_t mode = ReadI32(ar);
    // A palette read here that no colour space takes is freed on the way out.
    struct Unadopted {
        Palette* p = nullptr;
        ~Unadopted() {
            // The guard also runs when a later read throws. A palette that SetMode registered with
            // this space has a user and is kept.
            if (p && p->Users().empty()) delete p;
        }
    } inlinePalette;
    if (ReadI32(ar) != 0) {
        inlinePalette.p = new Palette();
        inlinePalette.p->Read(ar);
    }
    Palette* palette = inlinePalette.p;
    // The writer's extension size is never zero, so this word tells whether an extension follows.
    if (ReadI32(ar) != 0) {
        if (ReadI32(ar) != 0) {
            if (!reader) VQGlobal::Throw(ErrBadData);
            // A palette from the registry replaces the inline one, which the guard then frees.
            palette = reader->Get(ar);
        }
        SkipBlockChecked(ar);
    }
    SetMode(mode, palette, true);
    ReadChannelList(ar);
}

void FColors::ReadChannelList(ARCBase& ar) {
    channels_.clear();
    const std::int32_t count = ReadI32(ar);
    ReadI32(ar);  // growth step of the writer's list; ours is its own
    // The count is checked before the resize, so a negative or oversized count never sizes the
    // list.
    if (count < 0 || count > kMaxChannels) VQGlobal::Throw(ErrBadData);
    channels_.resize(static_cast<std::size_t>(count));
    for (FColor& c : channels_) c.ReadRecord(ar);
    SkipBlockChecked(ar);
}

}  // namespace VQ
