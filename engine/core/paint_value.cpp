/*
 * Implements colour tables shared by reference count, the paint values that hold them, and their
 * archive forms. Each table adds itself to a mutex-guarded process-wide list once it is fully
 * built and removes itself in its destructor. PaintValue copies add a reference, and destruction
 * goes through Release. A written paint value is a length-prefixed block of flags and data, then
 * the fixed numbers, then a tag: 0 for no table, 1 for a full table, 2 for a back reference to the
 * table of the value written just before. Reading checks each length and count against the limits
 * and the remaining bytes before it allocates.
 */
#include "engine/core/paint_value.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "engine/core/color_stream.h"
#include "engine/core/fcolor.h"

namespace VQ {

using namespace color_stream;

// ---- shared colour tables --------------------------------------------------

namespace {

// Function-local statics give one lock and one list, each built on first use whatever the order of
// static initialization.
std::mutex& TablesLock() {
    static std::mutex m;
    return m;
}

std::vector<SharedColorTable*>& LiveSharedTables() {
    static std::vector<SharedColorTable*> tables;
    return tables;
}

}  // namespace

// A negative count becomes 0. When samples are given they must hold count × ChannelCount(mode)
// bytes in channel planes; without them the planes start zeroed.
SharedColorTable::SharedColorTable(int mode, int count, const std::uint8_t* samples)
    : mode_(mode), count_(count < 0 ? 0 : count), channels_(ChannelCount(mode)) {
    samples_.resize(static_cast<std::size_t>(count_) * static_cast<std::size_t>(channels_));
    if (samples && !samples_.empty()) std::memcpy(samples_.data(), samples, samples_.size());
    Register();
}

void SharedColorTable::Register() {
    std::lock_guard<std::mutex> lock(TablesLock());
    LiveSharedTables().push_back(this);
}

SharedColorTable::~SharedColorTable() {
    std::lock_guard<std::mutex> lock(TablesLock());
    auto& list = LiveSharedTables();
    auto it = std::find(list.begin(), list.end(), this);
    if (it != list.end()) list.erase(it);
}

std::vector<SharedColorTable*> SharedColorTable::LiveTables() {
    std::lock_guard<std::mutex> lock(TablesLock());
    return LiveSharedTables();
}

// A table starts with one reference, owned by whoever built it. A null pointer is ignored.
void SharedColorTable::Release(SharedColorTable* t) {
    if (t && --t->refs_ <= 0) delete t;
}

// Example: with count 256, green (c = 1) of colour 0 is byte 256.
std::uint8_t SharedColorTable::Sample(int i, int c) const {
    if (i < 0 || i >= count_ || c < 0 || c >= channels_) return 0;
    return samples_[static_cast<std::size_t>(c) * static_cast<std::size_t>(count_) + static_cast<std::size_t>(i)];
}

bool SharedColorTable::SameContent(const SharedColorTable& o) const {
    return mode_ == o.mode_ && count_ == o.count_ && channels_ == o.channels_ && flag_ == o.flag_ &&
           std::equal(std::begin(params_), std::end(params_), std::begin(o.params_)) && samples_ == o.samples_;
}

// The leading 0 is an empty extension, which Read passes over with SkipBlockChecked. The samples
// follow the flag and the three parameters without a size, since count and channels give it.
void SharedColorTable::Write(ARCBase& ar) const {
    WriteI32(ar, 0);
    WriteI32(ar, mode_);
    WriteI32(ar, count_);
    WriteI32(ar, channels_);
    WriteU8(ar, flag_);
    for (std::int32_t p : params_) WriteI32(ar, p);
    if (!samples_.empty()) ar.Write(samples_.data(), static_cast<int>(samples_.size()));
}

SharedColorTable* SharedColorTable::Read(ARCBase& ar) {
    SkipBlockChecked(ar);
    const std::int32_t mode = ReadI32(ar);
    const std::int32_t count = ReadI32(ar);
    const std::int32_t channels = ReadI32(ar);
    // A table always holds the channels of its mode; anything else would make
    // its readers walk past the samples.
    if (count < 0 || count > kMaxCount || channels != ChannelCount(mode)) VQGlobal::Throw(ErrBadData);

    // One flag byte, three 4-byte parameters and all samples must remain. The 64-bit product keeps
    // count × channels from overflowing.
    RequireBytes(ar, 1 + 12 + std::int64_t{count} * channels);

    // The unique_ptr deletes the table if a later read throws. Register runs only after every
    // read, so a failed read leaves nothing in the live list.
    std::unique_ptr<SharedColorTable> t(new SharedColorTable());
    t->mode_ = mode;
    t->count_ = count;
    t->channels_ = channels;
    t->flag_ = ReadU8(ar);
    for (std::int32_t& p : t->params_) p = ReadI32(ar);
    t->samples_.resize(static_cast<std::size_t>(count) * static_cast<std::size_t>(channels));
    if (!t->samples_.empty()) ar.Read(t->samples_.data(), static_cast<int>(t->samples_.size()));
    t->Register();
    return t.release();
}

// ---- paint values ----------------------------------------------------------

PaintValue::PaintValue() = default;

// The size counts only when data is given; a null pointer gives an empty block.
PaintValue::PaintValue(int mode, int count, const std::uint8_t* samples, float p, int k, int e,
                       const void* data, int size)
    : param(p), kind(k), extra(e), table_(new SharedColorTable(mode, count, samples)) {
    SetData(data, data ? size : 0);
}

// reserved is not copied and stays zero in the copy.
PaintValue::PaintValue(const PaintValue& o)
    : param(o.param), kind(o.kind), extra(o.extra), flags(o.flags), table_(o.table_) {
    if (table_) table_->AddRef();
    SetData(o.data_.Data(), o.data_.Count());
}

// Copy-and-swap: the temporary takes the old table and data and releases them when it ends, so the
// old table loses its reference only after the new one has gained one. reserved is zeroed, as the
// copy constructor leaves it.
PaintValue& PaintValue::operator=(const PaintValue& o) {
    if (this == &o) return *this;
    PaintValue copy(o);
    std::swap(table_, copy.table_);
    std::swap(data_, copy.data_);
    param = o.param;
    kind = o.kind;
    extra = o.extra;
    flags = o.flags;
    std::fill(std::begin(reserved), std::end(reserved), 0);
    return *this;
}

PaintValue::PaintValue(ARCBase& ar, const PaintValue* previous) { Read(ar, previous); }

PaintValue::~PaintValue() { SharedColorTable::Release(table_); }

void PaintValue::SetData(const void* data, int size) {
    data_.Allocate(size < 0 ? 0 : size);
    if (data) data_.CopyFrom(data);
}

const char* PaintValue::GetData(int* size) const {
    if (size) *size = data_.Count();
    return data_.Data();
}

int PaintValue::TableCount() const { return table_ ? table_->Count() : 0; }
const std::uint8_t* PaintValue::TableSamples() const { return table_ ? table_->Samples() : nullptr; }
int PaintValue::TableMode() const { return table_ ? table_->Mode() : 0; }
std::uint8_t PaintValue::TableFlag() const { return table_ ? table_->Flag() : 0; }

bool PaintValue::TableRGB(int i, std::uint8_t rgb[3]) const {
    if (!table_ || table_->Channels() != 3 || i < 0 || i >= table_->Count()) return false;
    for (int c = 0; c < 3; ++c) rgb[c] = table_->Sample(i, c);
    return true;
}

// Only this value's flags decide, so a == b and b == a can differ when their flags differ.
bool PaintValue::operator==(const PaintValue& o) const {
    if ((flags & CompareParam) && !(param == o.param)) return false;
    if ((flags & CompareKind) && kind != o.kind) return false;
    if ((flags & CompareTableIdentity) && table_ != o.table_) return false;
    if (flags & CompareTableContent) {
        // Both values must have a table, or neither.
        if (!table_ != !o.table_) return false;
        if (table_) {
            if (table_->Count() != o.table_->Count()) return false;
            // Only the first channel plane takes part.
            if (std::memcmp(table_->Samples(), o.table_->Samples(), static_cast<std::size_t>(table_->Count())) != 0)
                return false;
        }
    }
    if ((flags & CompareExtra) && extra != o.extra) return false;
    if (flags & CompareData) {
        if (data_.Count() != o.data_.Count()) return false;
        if (data_.Count() > 0 && std::memcmp(data_.Data(), o.data_.Data(), data_.ByteSize()) != 0) return false;
    }
    return true;
}

void PaintValue::Write(ARCBase& ar, const PaintValue* previous) const {
    const std::int32_t size = data_.Count();
    // The block length leaves out its own four bytes: flags (2), data size (4), the data, and the
    // empty extension length (4). Example: data "abc" gives 13.
    WriteI32(ar, 2 + 4 + size + 4);
    WriteU16(ar, flags);
    WriteI32(ar, size);
    if (size > 0) ar.Write(data_.Data(), size);
    WriteI32(ar, 0);

    WriteF32(ar, param);
    for (std::int32_t r : reserved) WriteI32(ar, r);
    WriteI32(ar, kind);
    WriteI32(ar, extra);

    if (!table_) {
        WriteU8(ar, 0);
        return;
    }
    // A back reference only when the reader would get these very colours:
    // equality by the flags alone may ignore the table or all but its first plane.
    const bool shareable = previous && previous->table_ &&
                           (previous->table_ == table_ || previous->table_->SameContent(*table_));
    // The equality uses previous's flags, as the reader compares nothing.
    if (shareable && *previous == *this) {
        WriteU8(ar, 2);
        return;
    }
    WriteU8(ar, 1);
    table_->Write(ar);
}

void PaintValue::ReadBlock(ARCBase& ar, std::int32_t length) {
    // flags (2), data size (4), the data, then the extension length (4).
    constexpr std::int32_t kFixed = 2 + 4 + 4;
    // The data part is bounded by kMaxDataSize before RequireBytes and before any allocation.
    if (length < kFixed || length - kFixed > kMaxDataSize) VQGlobal::Throw(ErrBadData);
    RequireBytes(ar, length);
    flags = ReadU16(ar);
    const std::int32_t size = ReadI32(ar);
    // The data must fit in the bytes the block has left after its fixed fields.
    if (size < 0 || size > length - kFixed) VQGlobal::Throw(ErrBadData);
    // The buffer is reallocated only when the size changes.
    if (size != data_.Count()) SetData(nullptr, size);
    if (size > 0) ar.Read(data_.Data(), size);
    const std::int32_t extension = ReadI32(ar);
    const std::int32_t rest = length - kFixed - size;
    if (extension < 0 || extension > rest) VQGlobal::Throw(ErrBadData);
    // rest counts the extension field's contents and any further bytes, so a longer block is
    // skipped whole and what follows stays aligned.
    SkipChecked(ar, rest);  // the extension and anything else the block holds
}

// A length of 0 or less means no block: the flags stay DefaultFlags and no data is read.
void PaintValue::Read(ARCBase& ar, const PaintValue* previous) {
    flags = DefaultFlags;
    const std::int32_t length = ReadI32(ar);
    if (length > 0) ReadBlock(ar, length);

    param = ReadF32(ar);
    for (std::int32_t& r : reserved) r = ReadI32(ar);
    kind = ReadI32(ar);
    extra = ReadI32(ar);

    switch (ReadU8(ar)) {
    case 1:
        table_ = SharedColorTable::Read(ar);
        break;
    case 2:
        // Without a previous value that holds a table, a back reference gives no table.
        if (previous && previous->table_) {
            table_ = previous->table_;
            table_->AddRef();
        }
        break;
    // Tag 0 and any unknown tag leave the value without a table.
    default:
        break;
    }
}

}  // namespace VQ
