#pragma once
// The brush objects of the tools: the soft brush of the raster tools with
// the pen form it builds, the line width of the vector tools and the fill
// entry of the brush lists; their transfer records, which carry the values
// between objects and into stored settings; and the owned brush lists.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/tools/pen_form.h"

namespace VQ {
class ARCBase;
}

class DataBrushParaBase {
public:
    enum Kind : std::int32_t { KindSoft = 1, KindLine = 5, KindFlood = 7 };

    // A plain copy of a brush object's values. Stored as kind, size, the
    // values and an empty skip block.
    struct BrushParaBase {
        BrushParaBase() = default;
        BrushParaBase(std::int32_t kind, std::int32_t size) : size(size), kind(kind) {}
        virtual ~BrushParaBase() = default;
        bool Save(VQ::ARCBase& archive) const;
        bool Load(VQ::ARCBase& archive);
        // The number of int32 values a record of this size carries (its
        // size counts the kind, the size and the skip block's length too).
        int ValueCount() const { return size > 12 ? (size - 12) / 4 : 0; }
        std::int32_t size = 12;
        std::int32_t kind = 0;
        std::array<std::int32_t, 5> values{};
    };

    explicit DataBrushParaBase(std::int32_t kind) : kind_(kind) {}
    virtual ~DataBrushParaBase() = default;
    DataBrushParaBase(const DataBrushParaBase&) = delete;
    DataBrushParaBase& operator=(const DataBrushParaBase&) = delete;

    std::int32_t Kind() const { return kind_; }
    // The object's own stored form (no kind before it).
    virtual bool Save(VQ::ARCBase& archive) const = 0;
    virtual bool Load(VQ::ARCBase& archive) = 0;
    // Takes a transfer record of this kind and at least this kind's size.
    bool SetPara(const BrushParaBase& record);
    // The transfer size; with a record, fills it too.
    std::int32_t GetPara(BrushParaBase* record) const;
    // The pen form of a soft brush (built when missing); null otherwise.
    virtual VQ::CWFormPen* GetForm() { return nullptr; }

protected:
    virtual std::int32_t TransferSize() const = 0;
    virtual void TakeValues(const std::int32_t* values) = 0;
    virtual void GiveValues(std::int32_t* values) const = 0;

private:
    std::int32_t kind_;
};

class DataBrushParaSoft : public DataBrushParaBase {
public:
    struct cmdPara : BrushParaBase {
        cmdPara() : BrushParaBase(KindSoft, 32) { values = {16, 100, 0, 25, 50}; }
    };

    DataBrushParaSoft() : DataBrushParaBase(KindSoft) {}
    bool Save(VQ::ARCBase& archive) const override;
    bool Load(VQ::ARCBase& archive) override;
    VQ::CWFormPen* GetForm() override;
    // Builds the pen form or brings it up to date with the values.
    VQ::CWFormPen* BuildForm();

    void SetSize(std::int32_t v) { size_ = v; }
    std::int32_t GetSize() const { return size_; }
    void SetFlatness(std::int32_t v) { flatness_ = v; }
    std::int32_t GetFlatness() const { return flatness_; }
    void SetAngle(std::int32_t v) { angle_ = v; }
    std::int32_t GetAngle() const { return angle_; }
    void SetFormValue(std::int32_t v) { formValue_ = v; }
    std::int32_t GetFormValue() const { return formValue_; }
    void SetHardness(std::int32_t v) { hardness_ = v; }
    std::int32_t GetHardness() const { return hardness_; }
    // How often the dab was rebuilt (the benchmark and tests read it).
    int DabBuilds() const { return dabBuilds_; }

protected:
    std::int32_t TransferSize() const override { return 32; }
    void TakeValues(const std::int32_t* values) override;
    void GiveValues(std::int32_t* values) const override;

private:
    std::int32_t size_ = 16, flatness_ = 100, angle_ = 0, formValue_ = 25, hardness_ = 50;
    std::unique_ptr<VQ::CWFormPen> form_;
    std::int32_t builtSize_ = -1, builtFlatness_ = -1, builtAngle_ = -1, builtFormValue_ = -1, builtHardness_ = -1;
    int dabBuilds_ = 0;
};

class DataBrushParaLine : public DataBrushParaBase {
public:
    struct cmdPara : BrushParaBase {
        cmdPara() : BrushParaBase(KindLine, 16) { values[0] = 1; }
    };

    DataBrushParaLine() : DataBrushParaBase(KindLine) {}
    bool Save(VQ::ARCBase& archive) const override;
    bool Load(VQ::ARCBase& archive) override;
    void SetSize(std::int32_t v) { width_ = v; }
    std::int32_t GetSize() const { return width_; }

protected:
    std::int32_t TransferSize() const override { return 16; }
    void TakeValues(const std::int32_t* values) override { width_ = values[0]; }
    void GiveValues(std::int32_t* values) const override { values[0] = width_; }

private:
    std::int32_t width_ = 1;
};

class DataBrushParaFlood : public DataBrushParaBase {
public:
    DataBrushParaFlood() : DataBrushParaBase(KindFlood) {}
    bool Save(VQ::ARCBase& archive) const override;
    bool Load(VQ::ARCBase& archive) override;
    void SetFlag(std::uint8_t v) { flag_ = v; }
    std::uint8_t GetFlag() const { return flag_; }
    void SetValue(std::int32_t v) { value_ = v; }
    std::int32_t GetValue() const { return value_; }

protected:
    std::int32_t TransferSize() const override { return 20; }
    void TakeValues(const std::int32_t* values) override {
        flag_ = static_cast<std::uint8_t>(values[0]);
        value_ = values[1];
    }
    void GiveValues(std::int32_t* values) const override {
        values[0] = flag_;
        values[1] = value_;
    }

private:
    std::uint8_t flag_ = 0;
    std::int32_t value_ = 0;
};

// An owned list of brush objects with a list value and a current entry.
class ArrayBrushParaBase {
public:
    virtual ~ArrayBrushParaBase() = default;
    // 0 takes any kind, 1 soft brushes only.
    virtual int GetListKind() const { return 0; }
    bool Save(VQ::ARCBase& archive) const;
    // Replaces the list; entries read before an error stay.
    bool Load(VQ::ARCBase& archive);
    // Appends the stored list's entries; value and current index stay.
    bool AppendFrom(VQ::ARCBase& archive);
    int GetCount() const { return static_cast<int>(entries_.size()); }
    void SetListValue(std::int32_t v) { listValue_ = v; }
    std::int32_t GetListValue() const { return listValue_; }
    void SetCurrent(std::int32_t index) { current_ = index; }
    std::int32_t GetCurrent() const { return current_; }
    DataBrushParaBase* At(int index) const;
    bool Append(std::unique_ptr<DataBrushParaBase> entry) { return Insert(std::move(entry), -1); }
    bool Insert(std::unique_ptr<DataBrushParaBase> entry, int index);
    virtual bool Remove(int index);
    void RemoveAll();

protected:
    bool ReadEntries(VQ::ARCBase& archive);
    std::vector<std::unique_ptr<DataBrushParaBase>> entries_;
    std::int32_t listValue_ = 0;
    std::int32_t current_ = -1;
};

class ArrayBrushParaSoft : public ArrayBrushParaBase {
public:
    int GetListKind() const override { return 1; }
    // Removes an entry; the current one is first handed to OnCurrentRemoved.
    bool Remove(int index) override;
    // The palette pane's own brush, outside the list.
    DataBrushParaSoft& Own() { return own_; }

protected:
    virtual void OnCurrentRemoved(const DataBrushParaSoft::cmdPara&) {}

private:
    DataBrushParaSoft own_;
};

class ArrayBrushParaLine : public ArrayBrushParaBase {};
