#pragma once
// A tool's parameter record: the options the user gave the tool, their
// stored block {size, id, values} and the engine command built from them.
// The record makes each engine piece once, keeps it, and writes its values
// into it at every MakeCommand; the commands it hands out stay its own.
#include <cstdint>

#include "engine/tools/pinsel.h"

class DataBrushParaBase;
class DataColorParaBase;
class CCmdOptionWnd;

class DataCmdParaBase {
public:
    explicit DataCmdParaBase(std::int32_t id) : id_(id) {}
    virtual ~DataCmdParaBase() = default;
    DataCmdParaBase(const DataCmdParaBase&) = delete;
    DataCmdParaBase& operator=(const DataCmdParaBase&) = delete;

    // The engine command id; the first check of every stored block.
    std::int32_t Id() const { return id_; }

    virtual void ResetDefaults() {}
    // The command to make current, or null; owned by the record.
    virtual VQ::Pinsel::Cmd* MakeCommand(VQ::Pinsel* /*engine*/, DataBrushParaBase* /*brush*/,
                                         DataColorParaBase* /*colour*/, DataColorParaBase* /*extra*/) {
        return nullptr;
    }
    virtual void ShowOptions(CCmdOptionWnd* /*pane*/) {}
    // Takes the options from a block of size bytes; false changes nothing.
    virtual bool Restore(const std::uint8_t* /*block*/, std::int32_t /*size*/) { return false; }
    // With null the size; otherwise writes the block and answers its size.
    virtual std::int32_t Store(std::uint8_t* /*block*/) { return 0; }

    virtual void SetStrokeMode(std::int32_t) {}
    virtual void SetCondition(std::int32_t) {}
    virtual void SetBlendMode(std::int32_t) {}
    virtual void SetSelectionMode(std::int32_t) {}
    virtual void SetToolOpacity(std::int32_t) {}
    virtual void SetFeather(std::int32_t) {}
    virtual void SetCornerRadius(std::int32_t) {}
    virtual void SetCornerCount(std::int32_t) {}
    virtual void SetTolerance(std::int32_t) {}
    virtual void SetAntiAlias(std::int32_t) {}
    virtual void SetWidth(std::int32_t) {}
    virtual void SetHeight(std::int32_t) {}
    virtual void SetStrokeFlag(std::int32_t) {}
    virtual void SetDabFlag(std::int32_t) {}
    // The length copied, terminator included.
    virtual std::int32_t SetTipFile(const char*) { return 0; }
    virtual std::int32_t SetTipFile2(const char*) { return 0; }
    virtual void SetStrokeInterval(std::int32_t) {}
    virtual void SetPressureTransparent(std::int32_t) {}
    virtual void SetPressureShrink(std::int32_t) {}
    virtual void SetTextCommand(std::int32_t) {}
    virtual void SetFloodOption(std::int32_t) {}
    virtual void SetVertexRatio(std::int32_t) {}
    virtual void SetReferenceLayer(VQ::FBitmap*) {}
    virtual void SetPressureSize(std::int32_t) {}
    virtual void SetPressureFlags(std::int32_t, std::int32_t) {}
    virtual void SetConcentricSnap(std::int32_t) {}
    virtual void SetObjectRotation(std::int32_t) {}
    virtual void SetGridAngle(float) {}

protected:
    // The block's header: its size and this record's id.
    bool AcceptBlock(const std::uint8_t* block, std::int32_t size, std::int32_t least) const;
    static std::int32_t BlockInt(const std::uint8_t* block, int offset);
    static void PutBlockInt(std::uint8_t* block, int offset, std::int32_t value);

private:
    std::int32_t id_;
};

// The arrangement values every vector record shares.
struct ArrangementValues {
    std::uint8_t concentricSnap = 0;
    std::uint8_t objectRotation = 0;
    float gridAngle = 45.0f;
};
ArrangementValues& SharedArrangementValues();
