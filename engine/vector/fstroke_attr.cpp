/*
 * Reads and writes the archive form of attributes and paint sources, and implements the colour
 * attribute. Each attribute record starts with an extension marker and a length-prefixed block
 * holding opaque extension bytes. A paint source is written as type, a reserved word, a
 * length-prefixed payload built in a memory archive, and an empty extension; Cat::Read copies that
 * payload into an archive of its own, so each kind reads only its own bytes. AttrColor owns its
 * line and fill sources and deletes them when they are replaced, when it is destroyed, or when a
 * read fails. Its change mask drives CopyMasked and IntersectMask, which apply an edit to many
 * attributes and narrow the edit down to what they share.
 */
#include "engine/vector/fstroke_attr.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/vector/fstroke_basis.h"
#include "engine/vector/paint_comparison.h"
#include "engine/vector/path_render.h"
#include "engine/vector/vector_geometry.h"

namespace VQ::FStroke {

namespace {

// Payloads are copied in pieces of at most this many bytes, so the staging buffer stays small
// whatever length is stored.
constexpr std::int32_t kCopyPiece = 65536;

// Checks a stored byte count through RequireStoredCount with an item size of 1, before the count
// is used to skip or allocate.
void RequireStored(ARCBase& archive, std::int32_t n) { RequireStoredCount(archive, n, 1); }

// An extension block: its length, then that many bytes nobody reads.
void SkipExtension(ARCBase& archive) {
    std::int32_t n = 0;
    archive.ReadInt(n);
    // The length is checked before Skip, so a corrupt value is refused rather than skipped over.
    RequireStored(archive, n);
    archive.Skip(n);
}

// The next length bytes in an archive of their own, so that a payload can be
// read by its kind without running past its end.
std::unique_ptr<BuffArc> ReadPayload(ARCBase& archive, std::int32_t length) {
    // The stored length is checked against the archive before any buffer is sized from it.
    RequireStoredCount(archive, length, 1, INT32_MAX);
    // Initial capacity is at least 1 and at most one piece. A length of 0 gives capacity 1 and the
    // loop never runs; a length of 200000 gives 65536 and four passes, the last copying 3392
    // bytes.
    auto payload = std::make_unique<BuffArc>(std::max(1, std::min(length, kCopyPiece)), kCopyPiece);
    // The payload archive takes the outer archive's settings, so a kind reading from it sees the
    // same format.
    payload->CopySettingsFrom(archive);
    std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::min(length, kCopyPiece)));
    for (std::int32_t done = 0; done < length;) {
        const std::int32_t n = std::min(length - done, kCopyPiece);
        archive.Read(piece.data(), n);
        payload->Write(piece.data(), n);
        done += n;
    }
    // Rewound so the kind reads from the payload's first byte.
    payload->SetPos(0);
    return payload;
}

// A length-prefixed block: its size as an int, then its bytes, which the reader takes back with
// ReadInt and a read of that size.
void WriteBuffer(ARCBase& archive, const BuffArc& block) {
    archive.WriteInt(block.Size());
    archive.Write(block.Data(), block.Size());
}

bool IsGradation(const Cat* c) { return c && c->GetType() == CatTypeGradation; }

void RotateIfGradation(Cat* c, float radians) {
    if (IsGradation(c)) static_cast<CatGradation*>(c)->Rotate(radians);
}

Cat* CloneOf(const Cat* c) { return c ? c->Clone() : nullptr; }

}  // namespace

// ---- attribute base ---------------------------------------------------------

Attr::Attr(ARCBase& archive, Basis* owner) : Base(archive, owner) { ReadBlock(archive); }

// Mirrors Attr::Write: the marker, the block length, and then, inside the block, the extension
// size, its bytes and an empty nested extension. A block length of 0 or less means there is no
// content, and the current extension is kept.
void Attr::ReadBlock(ARCBase& archive) {
    std::int32_t marker = 0;
    archive.ReadInt(marker);
    // Any other marker means the stream is not at an attribute block.
    if (marker != kMarkerExtension) VQGlobal::Throw(ErrBadData);
    std::int32_t length = 0;
    archive.ReadInt(length);
    if (length <= 0) return;
    std::int32_t size = 0;
    archive.ReadInt(size);
    RequireStored(archive, size);
    // Reallocates only when the size differs, so a buffer of the same size is reused.
    if (size != extension_.Count()) extension_.Allocate(size);
    if (size > 0) archive.Read(extension_.Data(), size);
    // The nested extension that Write leaves empty.
    SkipExtension(archive);
}

void Attr::Write(ARCBase& archive) {
    archive.WriteInt(kMarkerExtension);
    // The block is built in memory so that its size can be written in front of it.
    BuffArc block(kSubRecordBytes, kSubRecordBytes);
    block.WriteInt(extension_.Count());
    if (extension_.Count() > 0) block.Write(extension_.Data(), extension_.Count());
    // The empty nested extension, which ReadBlock skips.
    block.WriteInt(0);
    WriteBuffer(archive, block);
}

void Attr::SetExtensionData(const void* bytes, std::int32_t length) {
    // The old data is replaced only once the new copy has been made.
    if (!bytes || length <= 0) {
        extension_.Free();
        return;
    }
    AlignedBuffer<char> fresh(length);
    std::memcpy(fresh.Data(), bytes, static_cast<std::size_t>(length));
    extension_ = std::move(fresh);
}

TmpRect<float> Attr::BoundsOver(const OutlinePolygons& outline) const {
    TmpRect<float> bounds;
    outline.GetBounds(bounds);
    return bounds;
}

// ---- paint sources ------------------------------------------------------------

bool SameCat(const Cat* a, const Cat* b) {
    // Two nulls are the same; exactly one null is not.
    if (!a || !b) return !a && !b;
    return a->Equals(b);
}

void Cat::Write(ARCBase& archive) const {
    archive.WriteInt(GetType());
    // The reserved word: always 0 on write and ignored by Read.
    archive.WriteInt(0);
    BuffArc payload(kSubRecordBytes, kSubRecordBytes);
    // The payload takes the outer archive's settings, matching the payload archive that Read
    // builds.
    payload.CopySettingsFrom(archive);
    WriteBody(payload);
    WriteBuffer(archive, payload);
    // An empty extension, which Read skips with SkipExtension.
    archive.WriteInt(0);
}

Cat* Cat::Read(ARCBase& archive) {
    std::int32_t type = 0;
    std::int32_t reserved = 0;
    std::int32_t length = 0;
    archive.ReadInt(type);
    archive.ReadInt(reserved);
    archive.ReadInt(length);
    // The payload is read in full even for an unknown type, so the archive is positioned past it
    // in every case.
    std::unique_ptr<BuffArc> payload = ReadPayload(archive, length);
    std::unique_ptr<Cat> source;
    // Only the low four bits choose the kind. For any other value the source stays null, the
    // payload is dropped, and Read returns null.
    switch (type & 0xF) {
    case CatTypeColor: {
        auto color = std::make_unique<CatColor>();
        color->ReadBody(*payload);
        source = std::move(color);
        break;
    }
    case CatTypeGradation: {
        auto gradation = std::make_unique<CatGradation>();
        gradation->ReadBody(*payload);
        source = std::move(gradation);
        break;
    }
    default:
        break;
    }
    SkipExtension(archive);
    return source.release();
}

// The default colour source has all RGB components at 0xFFFF, gray mode at full value, and the
// CMYK fields shown.
CatColor::CatColor() : FColor(WRGBColor(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF)) {
    mode = ColorModeGray;
    value = 0xFFFF;
    cmyk = WCMYKColor(0, 0, 0, 0, 0xFFFF);
}

bool CatColor::Equals(const Cat* other) const {
    if (!other || other->GetType() != CatTypeColor) return false;
    // The type is checked first; the dynamic_cast also refuses a class of another kind that
    // reports the same type.
    const auto* color = dynamic_cast<const CatColor*>(other);
    return color && static_cast<const FColor&>(*this) == static_cast<const FColor&>(*color);
}

void CatColor::WriteBody(ARCBase& archive) const {
    WriteRecord(archive);
    archive.WriteInt(0);
}

void CatColor::ReadBody(ARCBase& archive) {
    ReadRecord(archive);
    SkipExtension(archive);
}

Cat* CatGradation::Clone() const {
    // If copying the paint throws, the half-made copy is deleted and the exception passes on.
    auto* copy = new CatGradation;
    if (paint) {
        try {
            copy->paint = new PaintValue(*paint);
        } catch (...) {
            delete copy;
            throw;
        }
    }
    return copy;
}

bool CatGradation::Equals(const Cat* other) const {
    if (!other || other->GetType() != CatTypeGradation) return false;
    const auto* gradation = dynamic_cast<const CatGradation*>(other);
    return gradation && SamePaint(paint, gradation->paint);
}

void CatGradation::WriteBody(ARCBase& archive) const {
    // An empty extension comes first; ReadBody skips it before reading the presence byte.
    archive.WriteInt(0);
    archive.WriteByte(paint ? 1 : 0);
    if (paint) paint->Write(archive, nullptr);
}

void CatGradation::ReadBody(ARCBase& archive) {
    SkipExtension(archive);
    std::uint8_t present = 0;
    archive.ReadByte(present);
    delete paint;
    // Nulled so that, if the PaintValue read throws, the gradation holds no freed pointer.
    paint = nullptr;
    if (present) paint = new PaintValue(archive, nullptr);
}

void CatGradation::Rotate(float radians) {
    if (!paint) return;
    // The turn is converted to degrees and added to the stored angle. For example, 350 degrees
    // turned by π/2 gives 440, which the loop below brings to 80.
    float a = static_cast<float>(paint->param + radians * 180.0 / 3.141592653589);
    // Whole turns are taken off one at a time for ordinary angles; a stored
    // angle far out of range or not finite would make that loop endless.
    if (!std::isfinite(a)) return;
    // fmod keeps the loops below short for large values: 1e7 becomes less than 360 in magnitude,
    // leaving at most one step.
    if (std::fabs(a) > 360.0f * 1024.0f) a = std::fmod(a, 360.0f);
    while (a < 0.0f) a += 360.0f;
    while (a >= 360.0f) a -= 360.0f;
    paint->param = a;
}

// ---- colour attribute ------------------------------------------------------------

AttrColor::AttrColor(ARCBase& archive, Basis* owner) : Attr(archive, owner) {
    // A throwing constructor runs no destructor: free the sources read so far.
    try {
        // The fields are read in the order AttrColor::Write writes them.
        archive.ReadFloat(firstHalfWidth);
        archive.ReadFloat(secondHalfWidth);
        archive.ReadByte(firstStroke);
        archive.ReadByte(secondStroke);
        archive.ReadFloat(opacity);
        std::int32_t reserved = 0;
        archive.ReadInt(reserved);
        std::int32_t present = 0;
        archive.ReadInt(present);
        // A presence word comes before each source. Cat::Read returns null for an unknown type,
        // which leaves that source absent.
        if (present) line = Cat::Read(archive);
        archive.ReadInt(present);
        if (present) fill = Cat::Read(archive);
        SkipExtension(archive);
    } catch (...) {
        // line and fill start as null, so deleting one that was never read does nothing.
        delete line;
        delete fill;
        line = fill = nullptr;
        throw;
    }
}

AttrColor::~AttrColor() {
    delete line;
    delete fill;
}

void AttrColor::Write(ARCBase& archive) {
    // The attribute block comes first, then this kind's fields.
    Attr::Write(archive);
    archive.WriteFloat(firstHalfWidth);
    archive.WriteFloat(secondHalfWidth);
    archive.WriteByte(firstStroke);
    archive.WriteByte(secondStroke);
    archive.WriteFloat(opacity);
    archive.WriteInt(0);
    archive.WriteInt(line ? 1 : 0);
    if (line) line->Write(archive);
    archive.WriteInt(fill ? 1 : 0);
    if (fill) fill->Write(archive);
    archive.WriteInt(0);
}

TmpRect<float> AttrColor::BoundsOver(const OutlinePolygons& outline) const {
    TmpRect<float> bounds = Attr::BoundsOver(outline);
    if (line && bounds.IsValid()) {
        // The margin is twice the sum of both half widths, plus 1. For example, half widths of 2
        // and 3 give 11 on each side.
        const float grow = 2.0f * (firstHalfWidth + secondHalfWidth) + 1.0f;
        InflateRect(bounds, grow, grow, false);
        // Long miter tips of sharp corners reach beyond that margin.
        TmpRect<float> bands = StrokeBandBounds(outline, *this);
        if (bands.IsValid()) {
            InflateRect(bands, 1.0f, 1.0f, true);
            // The bounds are normalised before the band bounds are joined to them.
            bounds = bounds.Normalized();
            bounds.Union(bands);
        }
    }
    return bounds;
}

AttrColor* AttrColor::Clone() const {
    // The unique_ptr holds the copy until it is complete, so a throwing source clone frees it, and
    // its destructor deletes any source already set.
    auto copy = std::make_unique<AttrColor>();
    copy->line = CloneOf(line);
    copy->fill = CloneOf(fill);
    copy->firstHalfWidth = firstHalfWidth;
    copy->secondHalfWidth = secondHalfWidth;
    copy->firstStroke = firstStroke;
    copy->secondStroke = secondStroke;
    copy->opacity = opacity;
    // The copy selects every field, whatever the source's mask.
    copy->changeMask = MaskAll;
    CopyExtensionTo(*copy);
    return copy.release();
}

Attr* AttrColor::CloneTransformed(const AttrTransform& t) const {
    const float sx = std::fabs(t.scaleX);
    const float sy = std::fabs(t.scaleY);
    // No copy is made when nothing changes: both scales are 1 (a mirror counts as 1 through fabs)
    // and there is either no turn or no gradation to turn.
    if (sx == 1.0f && sy == 1.0f && (t.angle == 0.0f || (!IsGradation(line) && !IsGradation(fill)))) return nullptr;
    AttrColor* copy = Clone();
    // The smaller scale is used. With scales of 2 and 0.5, both half widths are halved.
    const float scale = std::min(sx, sy);
    copy->firstHalfWidth *= scale;
    copy->secondHalfWidth *= scale;
    RotateIfGradation(copy->line, t.angle);
    RotateIfGradation(copy->fill, t.angle);
    return copy;
}

void AttrColor::SetLine(Cat* source) {
    // Passing the current source again does nothing; deleting it first would free the object being
    // kept.
    if (source == line) return;
    delete line;
    line = source;
}

void AttrColor::SetFill(Cat* source) {
    if (source == fill) return;
    delete fill;
    fill = source;
}

void AttrColor::CopyMasked(const AttrColor& source, bool recolour) {
    // Only fields that both masks select are copied.
    const std::int32_t flags = source.changeMask & changeMask;
    if (!recolour) {
        if (flags & MaskLine) SetLine(CloneOf(source.line));
        if (flags & MaskFill) SetFill(CloneOf(source.fill));
    } else if (flags & MaskLine) {
        // One colour repaints whichever of line and fill the unit already has.
        if (line) SetLine(CloneOf(source.line));
        // The fill also takes the source's line colour.
        if (fill) SetFill(CloneOf(source.line));
    }
    // The width and flag fields are copied only while this attribute's mask includes the line.
    if (changeMask & MaskLine) {
        if (flags & MaskFirstWidth) firstHalfWidth = source.firstHalfWidth;
        if (flags & MaskSecondWidth) secondHalfWidth = source.secondHalfWidth;
        if (flags & MaskFirstFlag) firstStroke = source.firstStroke;
        if (flags & MaskSecondFlag) secondStroke = source.secondStroke;
    }
    if (flags & MaskOpacity) opacity = source.opacity;
}

void AttrColor::IntersectMask(const AttrColor& other, bool recolour) {
    std::int32_t flags = 0;
    if (!recolour) {
        flags = changeMask & other.changeMask;
        if ((flags & MaskLine) && !SameCat(line, other.line)) changeMask &= ~MaskLine;
        if ((flags & MaskFill) && !SameCat(fill, other.fill)) changeMask &= ~MaskFill;
    } else {
        // With recolour, this attribute's fill moves to its line and the fill bit becomes the line
        // bit, so both sides compare as a single colour. SetLine deletes the old line, and fill is
        // nulled so the source is not owned twice.
        if ((changeMask & MaskFill) && fill) {
            SetLine(fill);
            fill = nullptr;
            changeMask = (changeMask & ~MaskFill) | MaskLine;
        }
        std::int32_t otherMask = other.changeMask;
        const Cat* colour = nullptr;
        // On the other side, a selected fill is preferred over the line as the colour to compare.
        if ((otherMask & MaskFill) && other.fill) {
            colour = other.fill;
            otherMask = (otherMask & ~MaskFill) | MaskLine;
        } else if ((otherMask & MaskLine) && other.line) {
            colour = other.line;
        }
        flags = otherMask & changeMask;
        if (colour && (flags & MaskLine) && !SameCat(line, colour)) changeMask &= ~MaskLine;
    }
    // Widths and flags are compared only while the line is selected by both sides.
    if (flags & MaskLine) {
        if (firstHalfWidth != other.firstHalfWidth) changeMask &= ~MaskFirstWidth;
        if (secondHalfWidth != other.secondHalfWidth) changeMask &= ~MaskSecondWidth;
        if (firstStroke != other.firstStroke) changeMask &= ~MaskFirstFlag;
        if (secondStroke != other.secondStroke) changeMask &= ~MaskSecondFlag;
    }
    // Opacity is compared whatever the mask.
    if (opacity != other.opacity) changeMask &= ~MaskOpacity;
}

Base* ReadAttrColor(ARCBase& archive, Basis* owner) { return new AttrColor(archive, owner); }

}  // namespace VQ::FStroke
