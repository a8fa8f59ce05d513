/*
 * Reads, writes and copies the picture records of a vector layer: the picture object that owns an
 * FBitmap, the attribute that points at one, and the picture frame that adds placement settings to
 * that attribute. Every body carries two reserved ints and an extension length. The readers check
 * and skip these, and the writers emit zeros for them. An attribute read from an archive holds
 * only a stored id until ResolveIds turns it into a picture object. The picture object also keeps
 * one resized drawing copy, guarded by a mutex and rebuilt when the size, resize type or picture
 * changes.
 */
#include "engine/vector/fstroke_bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "engine/core/err.h"
#include "engine/vector/fstroke_basis.h"

namespace VQ::FStroke {

namespace {

// An extension block: its length, then that many bytes nobody reads. A
// length beyond the bytes left is damage.
void SkipBitmapExtension(ARCBase& archive) {
    // The length is only checked and skipped. Every writer in this file writes a zero length here,
    // so a read extension is dropped on the next write.
    std::int32_t n = 0;
    archive.ReadInt(n);
    const std::int64_t left = archive.Remaining();
    // When Remaining reports a negative count, only the sign of n is checked. Otherwise n = 8 with
    // 4 bytes left throws ErrBadData.
    if (n < 0 || (left >= 0 && n > left)) VQGlobal::Throw(ErrBadData);
    archive.Skip(n);
}

// Both reserved ints are read into the same variable and discarded; the writers put zeros there.
void SkipReserved(ARCBase& archive) {
    std::int32_t reserved = 0;
    archive.ReadInt(reserved);
    archive.ReadInt(reserved);
}

// max(1, value truncated), kept within an int: a far-off resolution from a
// file must not make the conversion undefined.
float TruncatedSide(float value) {
    // The cap is half of INT32_MAX, so a capped side still converts to int.
    constexpr float kMaxSide = static_cast<float>(std::numeric_limits<std::int32_t>::max() / 2);
    // The comparison is negated so that NaN lands here too and gives 1, while values at or above
    // the cap, +infinity included, give the cap.
    if (!(value < kMaxSide)) return value > 0.0f ? kMaxSide : 1.0f;
    // Truncates toward zero, then raises the result to at least 1: 0.5 gives 1 and 50.9 gives 50.
    return static_cast<float>(std::max(1, static_cast<int>(value)));
}

// Brings degrees into [0, 360) a turn at a time; angles far out of range
// or not finite would never get there that way.
float NormalisedDegrees(float a) {
    // NaN and infinities come back unchanged, since neither fmod nor the loops could bring them
    // into range.
    if (!std::isfinite(a)) return a;
    // fmod keeps the sign but leaves |a| under 360, so each loop below then takes at most one
    // step; 1e30 goes this way.
    if (std::fabs(a) > 360.0f * 1024.0f) a = std::fmod(a, 360.0f);
    while (a < 0.0f) a += 360.0f;
    while (a >= 360.0f) a -= 360.0f;
    return a;
}

}  // namespace

// ---- picture object -----------------------------------------------------------

Bitmap::Bitmap(ARCBase& archive, Basis* owner) : Base(archive, owner) {
    std::int32_t has = 0;
    archive.ReadInt(has);
    std::unique_ptr<FBitmap> picture;
    // Only bit 0 of the flag says a picture record follows. The guard frees that record if the
    // reserved words or the extension then throw.
    if (has & 1) picture.reset(FBitmap::ReadNode(archive, nullptr, nullptr));
    SkipReserved(archive);
    SkipBitmapExtension(archive);
    // The object takes ownership only once the whole body has been read.
    picture_ = picture.release();
}

Bitmap::~Bitmap() { delete picture_; }

Bitmap* Bitmap::Clone() const {
    std::unique_ptr<FBitmap> copy;
    // Without a picture the clone has none either. The new object gets no owner and, as the tests
    // show, no name.
    if (picture_) copy.reset(picture_->DeepCopy(FBitmap::CopyOptions{}, nullptr));
    auto* clone = new Bitmap(copy.get(), nullptr);
    // The new Bitmap owns the copy now, so the guard lets go without freeing it.
    copy.release();
    return clone;
}

void Bitmap::Write(ARCBase& archive) {
    archive.WriteInt(picture_ ? 1 : 0);
    if (picture_) picture_->WriteRecord(archive, nullptr, nullptr, nullptr);
    // Writes two reserved zeros and a zero extension length, matching what the reader skips.
    archive.WriteInt(0);
    archive.WriteInt(0);
    archive.WriteInt(0);
}

FBitmap* Bitmap::TakePicture() {
    FBitmap* picture = picture_;
    picture_ = nullptr;
    // Drops this object's share of the cached resize of the released picture; callers already
    // holding that copy keep theirs.
    const std::lock_guard<std::mutex> lock(drawingMutex_);
    drawingCopy_.reset();
    drawingSource_ = nullptr;
    return picture;
}

std::shared_ptr<FBitmap> Bitmap::DrawingCopy(int width, int height, int resizeType) {
    if (!picture_ || width < 1 || height < 1) return nullptr;
    // The picture's own pixels, not owned by the answer.
    if (width == picture_->width && height == picture_->height) return std::shared_ptr<FBitmap>(picture_, [](FBitmap*) {});
    const std::lock_guard<std::mutex> lock(drawingMutex_);
    // A cached copy is reused only when it was made from this same picture at this size and type,
    // so asking for 50x25 of type 1 twice resizes once.
    if (drawingCopy_ && drawingSource_ == picture_ && drawingWidth_ == width && drawingHeight_ == height &&
        drawingType_ == resizeType)
        return drawingCopy_;
    drawingCopy_.reset(picture_->Resize(width, height, true, resizeType, nullptr, 0.0f, 0.0f));
    // With no copy the source is cleared too, so a failed resize is tried again on the next call.
    drawingSource_ = drawingCopy_ ? picture_ : nullptr;
    drawingWidth_ = width;
    drawingHeight_ = height;
    drawingType_ = resizeType;
    return drawingCopy_;
}

// ---- picture attribute ----------------------------------------------------------

AttrBitmap::AttrBitmap(Base* picture) : picture_(picture) {
    // Registering here is what puts every clone among the picture's referrers as well.
    if (picture_) picture_->AddReferrer(this);
}

AttrBitmap::AttrBitmap(ARCBase& archive, Basis* owner) : Attr(archive, owner) {
    // Only the id is read; picture_ stays null until ResolveIds runs with the layer's id table.
    archive.ReadInt(storedPictureId_);
    SkipReserved(archive);
    SkipBitmapExtension(archive);
}

void AttrBitmap::Write(ARCBase& archive) {
    Attr::Write(archive);
    // The picture goes out as a reference, and the reader takes that back in as storedPictureId_.
    ArcWriteRef(archive, picture_);
    archive.WriteInt(0);
    archive.WriteInt(0);
    archive.WriteInt(0);
}

void AttrBitmap::CollectReferences(BaseList& list) {
    if (picture_) list.Add(picture_);
}

void AttrBitmap::ResolveIds(const IdTable& table) {
    // A stored id naming anything but a picture object names nothing.
    Base* b = table(storedPictureId_);
    picture_ = b && b->IsBitmap() ? b : nullptr;
    // Once resolved, the stored id returns to -1, its unset value.
    storedPictureId_ = -1;
}

AttrBitmap* AttrBitmap::Clone() const {
    auto* clone = new AttrBitmap(picture_);
    // The clone shares the same picture object, registered as one more referrer, and gets the
    // extension data.
    CopyExtensionTo(*clone);
    return clone;
}

Attr* AttrBitmap::CloneOverPicture(Base* picture) const {
    // The result is always a plain AttrBitmap; AttrBitmapFrame overrides this to keep its
    // settings.
    auto* clone = new AttrBitmap(picture);
    CopyExtensionTo(*clone);
    return clone;
}

bool AttrBitmap::UpdateSize() {
    // Only a picture object with a bounded layer has a size. A null, non-Bitmap or unbounded
    // picture leaves the extents alone and returns false.
    const auto* object = dynamic_cast<const Bitmap*>(picture_);
    const FBitmap* layer = object ? object->Picture() : nullptr;
    if (!layer || layer->IsUnbounded()) return false;
    float r = 1.0f;
    // Uses the ratio of owner to picture resolution only when both are non-zero: a 100x50 picture
    // at 360 in a layer at 180 gives r = 0.5 and extents of 50 x 25.
    if (owner && owner->resolution != 0.0f && layer->scale != 0.0f) r = owner->resolution / layer->scale;
    extentWidth = TruncatedSide(static_cast<float>(layer->width) * r);
    extentHeight = TruncatedSide(static_cast<float>(layer->height) * r);
    return true;
}

// ---- picture frame ----------------------------------------------------------------

AttrBitmapFrame::AttrBitmapFrame(Base* picture, std::int32_t turn, float width, float height, float thirdSize,
                                 float gap, float fifthValue, float angle)
    : AttrBitmap(picture),
      turn(turn),
      pictureWidth(width),
      pictureHeight(height),
      thirdSize(thirdSize),
      gap(gap),
      fifthValue(fifthValue),
      angle(angle) {}

AttrBitmapFrame::AttrBitmapFrame(ARCBase& archive, Basis* owner) : AttrBitmap(archive, owner) {
    // The frame fields follow the whole AttrBitmap body in this order, then come four ints and the
    // frame's own extension length; Write mirrors this order.
    archive.ReadInt(turn);
    archive.ReadFloat(pictureWidth);
    archive.ReadFloat(pictureHeight);
    archive.ReadFloat(thirdSize);
    archive.ReadFloat(gap);
    archive.ReadFloat(fifthValue);
    archive.ReadFloat(angle);
    for (std::int32_t& v : further) archive.ReadInt(v);
    SkipBitmapExtension(archive);
}

void AttrBitmapFrame::Write(ARCBase& archive) {
    AttrBitmap::Write(archive);
    archive.WriteInt(turn);
    archive.WriteFloat(pictureWidth);
    archive.WriteFloat(pictureHeight);
    archive.WriteFloat(thirdSize);
    archive.WriteFloat(gap);
    archive.WriteFloat(fifthValue);
    archive.WriteFloat(angle);
    for (std::int32_t v : further) archive.WriteInt(v);
    // Writes the frame's extension length as zero. changeMask is never written, so a frame read
    // back starts at MaskAll.
    archive.WriteInt(0);
}

AttrBitmapFrame* AttrBitmapFrame::CopyOver(Base* picture) const {
    // changeMask is not passed on, so every frame made here starts at MaskAll.
    auto* clone = new AttrBitmapFrame(picture, turn, pictureWidth, pictureHeight, thirdSize, gap, fifthValue, angle);
    std::copy(std::begin(further), std::end(further), clone->further);
    CopyExtensionTo(*clone);
    return clone;
}

AttrBitmapFrame* AttrBitmapFrame::Clone() const { return CopyOver(picture_); }

Attr* AttrBitmapFrame::CloneOverPicture(Base* picture) const { return CopyOver(picture); }

AttrBitmapFrame* AttrBitmapFrame::CloneSettings() const { return CopyOver(nullptr); }

Attr* AttrBitmapFrame::CloneTransformed(const AttrTransform& transform) const {
    const float sx = std::fabs(transform.scaleX);
    const float sy = std::fabs(transform.scaleY);
    // Returns null when there is no rotation and either both scale magnitudes are 1 or sizes are
    // not scaled.
    if (transform.angle == 0.0f && ((sx == 1.0f && sy == 1.0f) || !transform.scaleSizes)) return nullptr;
    AttrBitmapFrame* clone = Clone();
    // transform.angle is in radians and is converted to degrees before it is added: 350 plus pi/2
    // gives 440, normalised to 80.
    clone->angle = NormalisedDegrees(static_cast<float>(angle + transform.angle * 180.0 / 3.141592653589));
    if (transform.scaleSizes) {
        // All four sizes scale by the smaller magnitude: scaleX -2 with scaleY 3 scales by 2, so a
        // width of 30 becomes 60. fifthValue is not scaled.
        const float s = std::min(sx, sy);
        clone->pictureWidth *= s;
        clone->pictureHeight *= s;
        clone->thirdSize *= s;
        clone->gap *= s;
    }
    return clone;
}

TmpRect<float> AttrBitmapFrame::BoundsOver(const OutlinePolygons& outline) const {
    TmpRect<float> r = Attr::BoundsOver(outline);
    // An invalid rectangle, such as one from an empty outline, comes back unchanged.
    if (!r.IsValid()) return r;
    float dx = 0.0f;
    float dy = 0.0f;
    // The margin depends on turn. 0 adds the width and height, 1 adds 1.5 times the larger side
    // (30 by 40 gives 60), and any other value adds thirdSize plus 2.
    if (turn == 0) {
        dx = pictureWidth;
        dy = pictureHeight;
    } else if (turn == 1) {
        dx = dy = 1.5f * std::max(pictureWidth, pictureHeight);
    } else {
        dx = dy = thirdSize + 2.0f;
    }
    r.Set(r.x1 - dx, r.y1 - dy, r.x2 + dx, r.y2 + dy);
    return r;
}

void AttrBitmapFrame::CopyMasked(const AttrBitmapFrame& source) {
    // The source's mask chooses the fields. angle and further have no mask bit, so they are never
    // copied here.
    const std::int32_t m = source.changeMask;
    if (m & MaskTurn) turn = source.turn;
    if (m & MaskWidth) pictureWidth = source.pictureWidth;
    if (m & MaskHeight) pictureHeight = source.pictureHeight;
    if (m & MaskThirdSize) thirdSize = source.thirdSize;
    if (m & MaskGap) gap = source.gap;
    if (m & MaskFifthValue) fifthValue = source.fifthValue;
    if (m & MaskExtension) SetExtensionData(source.ExtensionData(), source.ExtensionSize());
}

void AttrBitmapFrame::IntersectMask(const AttrBitmapFrame& other) {
    // Starts from the bits both masks share, then clears each field that differs. Run over several
    // frames in turn, it leaves set only the fields that are equal in all of them.
    std::int32_t m = changeMask & other.changeMask;
    if (turn != other.turn) m &= ~MaskTurn;
    if (pictureWidth != other.pictureWidth) m &= ~MaskWidth;
    if (pictureHeight != other.pictureHeight) m &= ~MaskHeight;
    if (thirdSize != other.thirdSize) m &= ~MaskThirdSize;
    if (gap != other.gap) m &= ~MaskGap;
    if (fifthValue != other.fifthValue) m &= ~MaskFifthValue;
    const std::int32_t n = ExtensionSize();
    // Two empty extensions count as equal without comparing any bytes.
    const bool sameExtension =
        n == other.ExtensionSize() &&
        (n < 1 || std::memcmp(ExtensionData(), other.ExtensionData(), static_cast<std::size_t>(n)) == 0);
    if (!sameExtension) m &= ~MaskExtension;
    changeMask = m;
}

// One reader entry point per record kind; each returns a new object.
Base* ReadBitmap(ARCBase& archive, Basis* owner) { return new Bitmap(archive, owner); }
Base* ReadAttrBitmap(ARCBase& archive, Basis* owner) { return new AttrBitmap(archive, owner); }
Base* ReadAttrBitmapFrame(ARCBase& archive, Basis* owner) { return new AttrBitmapFrame(archive, owner); }

}  // namespace VQ::FStroke
