/*
 * Reads and writes the brush objects, their transfer records and the brush lists through an
 * archive; each step is wrapped so an archive error comes back as false. A transfer record carries
 * a kind, a byte size and up to five int32 values, and SetPara and GetPara move it in and out of
 * an object through the subclass's TakeValues and GiveValues. The soft brush builds its pen form
 * on first use and rebuilds the dab only when a shape value changed since the last build. A list
 * stores its value, current index and count, then each entry's kind before the entry's own data.
 * Reading creates each entry by its kind, and insert and remove keep the current index pointing at
 * the same entry.
 */
#include "palettes/records/brush_data.h"

#include "engine/core/archive.h"
#include "engine/core/err.h"
#include "palettes/records/archive_step.h"

bool DataBrushParaBase::BrushParaBase::Save(VQ::ARCBase& archive) const {
    return ArchiveStepSucceeds([&] {
        archive.WriteInt(kind);
        archive.WriteInt(size);
        // Writes only as many values as the size announces, capped at the five slots. The trailing
        // 0 is the empty skip block.
        for (int i = 0; i < ValueCount() && i < static_cast<int>(values.size()); ++i) archive.WriteInt(values[i]);
        archive.WriteInt(0);
    });
}

bool DataBrushParaBase::BrushParaBase::Load(VQ::ARCBase& archive) {
    return ArchiveStepSucceeds([&] {
        archive.ReadInt(kind);
        archive.ReadInt(size);
        // A record carries at most the five values of the largest kind.
        if (size < 12 || size > 12 + 4 * static_cast<std::int32_t>(values.size())) VQ::VQGlobal::Throw(VQ::ErrBadData);
        for (int i = 0; i < ValueCount(); ++i) archive.ReadInt(values[i]);
        archive.SkipBlock();
    });
}

bool DataBrushParaBase::SetPara(const BrushParaBase& record) {
    // A record of another kind, or one too short for this kind's values, leaves the object
    // unchanged. A longer record is accepted and its extra values are ignored.
    if (record.kind != kind_ || record.size < TransferSize()) return false;
    TakeValues(record.values.data());
    return true;
}

std::int32_t DataBrushParaBase::GetPara(BrushParaBase* record) const {
    if (record) {
        record->size = TransferSize();
        record->kind = kind_;
        // Zeroing first makes the slots a kind does not use read as 0; a line record, for example,
        // sets only values[0].
        record->values.fill(0);
        GiveValues(record->values.data());
    }
    // With a null record this answers only the size: 32 for soft, 16 for line, 20 for flood.
    return TransferSize();
}

// ---- soft brush ---------------------------------------------------------------

bool DataBrushParaSoft::Save(VQ::ARCBase& archive) const {
    return ArchiveStepSucceeds([&] {
        // Five int32 values in fixed order with no kind or size; a list writes the kind before
        // them.
        for (std::int32_t v : {size_, flatness_, angle_, formValue_, hardness_}) archive.WriteInt(v);
    });
}

bool DataBrushParaSoft::Load(VQ::ARCBase& archive) {
    return ArchiveStepSucceeds([&] {
        for (std::int32_t* v : {&size_, &flatness_, &angle_, &formValue_, &hardness_}) archive.ReadInt(*v);
    });
}

void DataBrushParaSoft::TakeValues(const std::int32_t* v) {
    size_ = v[0];
    flatness_ = v[1];
    angle_ = v[2];
    formValue_ = v[3];
    hardness_ = v[4];
}

void DataBrushParaSoft::GiveValues(std::int32_t* v) const {
    v[0] = size_;
    v[1] = flatness_;
    v[2] = angle_;
    v[3] = formValue_;
    v[4] = hardness_;
}

VQ::CWFormPen* DataBrushParaSoft::GetForm() { return form_ ? form_.get() : BuildForm(); }

VQ::CWFormPen* DataBrushParaSoft::BuildForm() {
    // The first call creates the pen form with fixed arguments; later calls reuse it.
    if (!form_) form_ = std::make_unique<VQ::CWFormPen>(8.0f, 25);
    // The built copies start at -1, so the first call builds the dab unless size, flatness, angle
    // and hardness are all -1. A change to the form value alone never rebuilds the dab.
    if (size_ != builtSize_ || flatness_ != builtFlatness_ || angle_ != builtAngle_ || hardness_ != builtHardness_) {
        // The radius is half the size: a size of 16 gives 8.0.
        form_->BuildDab(static_cast<float>(size_) * 0.5f, static_cast<float>(hardness_), static_cast<float>(flatness_),
                        static_cast<float>(angle_));
        ++dabBuilds_;
        builtSize_ = size_;
        builtFlatness_ = flatness_;
        builtAngle_ = angle_;
        builtHardness_ = hardness_;
    }
    // The form value is the first integer setting of the form's block: the
    // dab spacing in percent of the diameter.
    if (formValue_ != builtFormValue_) {
        form_->params.spacing = formValue_;
        // Only the spacing is updated here, so dabBuilds stays unchanged.
        builtFormValue_ = formValue_;
    }
    return form_.get();
}

// ---- line and fill entry --------------------------------------------------------

bool DataBrushParaLine::Save(VQ::ARCBase& archive) const {
    return ArchiveStepSucceeds([&] { archive.WriteInt(width_); });
}

bool DataBrushParaLine::Load(VQ::ARCBase& archive) {
    return ArchiveStepSucceeds([&] { archive.ReadInt(width_); });
}

bool DataBrushParaFlood::Save(VQ::ARCBase& archive) const {
    return ArchiveStepSucceeds([&] {
        archive.WriteByte(flag_);
        archive.WriteInt(value_);
    });
}

bool DataBrushParaFlood::Load(VQ::ARCBase& archive) {
    return ArchiveStepSucceeds([&] {
        archive.ReadByte(flag_);
        archive.ReadInt(value_);
    });
}

// ---- lists ----------------------------------------------------------------------

bool ArrayBrushParaBase::Save(VQ::ARCBase& archive) const {
    return ArchiveStepSucceeds([&] {
        // The order is list value, current index, count, then kind and data for each entry; Load
        // and AppendFrom read the same order.
        archive.WriteInt(listValue_);
        archive.WriteInt(current_);
        archive.WriteInt(static_cast<std::int32_t>(entries_.size()));
        for (const auto& e : entries_) {
            archive.WriteInt(e->Kind());
            // One entry that fails to save ends the whole list save with false.
            if (!e->Save(archive)) VQ::VQGlobal::Throw(VQ::ErrBadData);
        }
    });
}

bool ArrayBrushParaBase::ReadEntries(VQ::ARCBase& archive) {
    return ArchiveStepSucceeds([&] {
        std::int32_t count = 0;
        archive.ReadInt(count);
        // A negative remaining count skips the bound check. Example: with 100 bytes left, 11
        // entries pass (99 bytes) and 12 are refused (108 bytes).
        const std::int64_t left = archive.Remaining();
        // Every entry takes at least its kind and five bytes.
        if (count < 0 || (left >= 0 && std::int64_t{count} * 9 > left)) VQ::VQGlobal::Throw(VQ::ErrBadData);
        for (std::int32_t i = 0; i < count; ++i) {
            std::int32_t kind = 0;
            archive.ReadInt(kind);
            std::unique_ptr<DataBrushParaBase> entry;
            // Only soft and flood kinds can be read; a line kind or any other kind ends the read
            // with false, and the entries read so far stay.
            if (kind == DataBrushParaBase::KindSoft)
                entry = std::make_unique<DataBrushParaSoft>();
            else if (kind == DataBrushParaBase::KindFlood)
                entry = std::make_unique<DataBrushParaFlood>();
            else
                VQ::VQGlobal::Throw(VQ::ErrBadData);
            if (!entry->Load(archive)) VQ::VQGlobal::Throw(VQ::ErrBadData);
            // A soft-only list refuses a flood entry after it has been read.
            if (GetListKind() != 0 && entry->Kind() != GetListKind()) VQ::VQGlobal::Throw(VQ::ErrBadData);
            entries_.push_back(std::move(entry));
        }
    });
}

bool ArrayBrushParaBase::Load(VQ::ARCBase& archive) {
    // Clearing comes before the head is read, so a failed head leaves an empty list with current
    // -1 while the list value keeps its old value.
    RemoveAll();
    std::int32_t value = 0, current = -1;
    const bool head = ArchiveStepSucceeds([&] {
        archive.ReadInt(value);
        archive.ReadInt(current);
    });
    if (!head) return false;
    listValue_ = value;
    current_ = current;
    return ReadEntries(archive);
}

bool ArrayBrushParaBase::AppendFrom(VQ::ARCBase& archive) {
    // The stored list value and current index are read and dropped.
    std::int32_t ignored[2];
    if (!ArchiveStepSucceeds([&] {
            archive.ReadInt(ignored[0]);
            archive.ReadInt(ignored[1]);
        }))
        return false;
    return ReadEntries(archive);
}

DataBrushParaBase* ArrayBrushParaBase::At(int index) const {
    // Any index out of range answers null.
    return index >= 0 && index < GetCount() ? entries_[static_cast<std::size_t>(index)].get() : nullptr;
}

bool ArrayBrushParaBase::Insert(std::unique_ptr<DataBrushParaBase> entry, int index) {
    if (!entry || (GetListKind() != 0 && entry->Kind() != GetListKind())) return false;
    if (index >= 0 && index < GetCount()) {
        entries_.insert(entries_.begin() + index, std::move(entry));
        // Inserting at or before the current entry shifts current, so it still names the same
        // entry.
        if (current_ >= index) ++current_;
    } else {
        entries_.push_back(std::move(entry));
        // Appending to a list with no current entry makes the first entry current.
        if (current_ == -1) current_ = 0;
    }
    return true;
}

bool ArrayBrushParaBase::Remove(int index) {
    if (entries_.empty()) return false;
    // An out-of-range index removes the last entry; Remove(-1) on three entries removes index 2.
    if (index < 0 || index >= GetCount()) index = GetCount() - 1;
    entries_.erase(entries_.begin() + index);
    if (current_ == index) current_ = -1;
    else if (current_ > index) --current_;
    return true;
}

void ArrayBrushParaBase::RemoveAll() {
    entries_.clear();
    current_ = -1;
}

bool ArrayBrushParaSoft::Remove(int index) {
    if (entries_.empty()) return false;
    if (index < 0 || index >= GetCount()) index = GetCount() - 1;
    if (index == current_) {
        DataBrushParaSoft::cmdPara para;
        // The current entry's values are copied and current is cleared before OnCurrentRemoved
        // runs. At that point the entry is still in the list, and it is erased afterwards.
        entries_[static_cast<std::size_t>(index)]->GetPara(&para);
        current_ = -1;
        OnCurrentRemoved(para);
    } else if (current_ > index) {
        --current_;
    }
    entries_.erase(entries_.begin() + index);
    return true;
}
