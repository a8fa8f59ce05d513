#pragma once
// The records of the shape and text layers' tools: select, line, arc,
// rectangle, ellipse, the outline-or-filled rectangle, ellipse and star,
// and text. Each hands out a CmdPathEdit2 whose vector edit command picks,
// moves, resizes and turns units and passes a press on empty ground to the
// tool's creation command. The engine's CmdPath owns exactly one vector
// command, so a drawing record keeps two of them: the shape's own
// (CmdPathRect and its kin, owning the FStroke shape command) and the edit
// command around a CmdEdit2 whose creation is that shape command.
#include <cstdint>
#include <memory>

#include "engine/tools/commands.h"
#include "engine/vector/edit_command.h"
#include "engine/vector/fstroke_attr.h"
#include "engine/vector/vector_commands.h"
#include "palettes/records/cmd_para_base.h"

namespace VQ::FStroke {
class CmdFan2;
}

// The edit settings every vector record gives its edit command: the shared
// arrangement values and the current label's centre ((0, 0) without one).
VQ::FStroke::CmdEdit2Param VectorEditSettings(VQ::Pinsel* engine);

// What the vector records have in common: the arrangement setters and one
// edit command, with or without a creation command.
class DataCmdParaVector : public DataCmdParaBase {
public:
    using DataCmdParaBase::DataCmdParaBase;
    ~DataCmdParaVector() override;
    void SetConcentricSnap(std::int32_t v) override;
    void SetObjectRotation(std::int32_t v) override;
    void SetGridAngle(float v) override;

    // The edit command handed out (null before the first MakeCommand).
    VQ::CmdPathEdit2* EditCommand() const { return edit_.get(); }
    VQ::FStroke::CmdEdit2* InnerEdit() const;

protected:
    // The edit command around creation, made once, with the edit settings.
    VQ::CmdPathEdit2* Edit(VQ::Pinsel* engine, VQ::FStroke::Cmd* creation) {
        return EnsureEdit(edit_, engine, creation);
    }
    static VQ::CmdPathEdit2* EnsureEdit(std::unique_ptr<VQ::CmdPathEdit2>& slot,
                                                VQ::Pinsel* engine, VQ::FStroke::Cmd* creation);
    // Blocks of exactly the record's size and id.
    bool AcceptExact(const std::uint8_t* block, std::int32_t size, std::int32_t own) const;

private:
    std::unique_ptr<VQ::CmdPathEdit2> edit_;
};

// The select tool: the edit command alone.
class DataCmdParaPathEdit2 : public DataCmdParaVector {
public:
    static constexpr std::int32_t kBlockSize = 8;
    DataCmdParaPathEdit2() : DataCmdParaVector(2781) {}
    VQ::Pinsel::Cmd* MakeCommand(VQ::Pinsel* engine, DataBrushParaBase*, DataColorParaBase*,
                                 DataColorParaBase*) override;
    bool Restore(const std::uint8_t* block, std::int32_t size) override;
    std::int32_t Store(std::uint8_t* block) override;
};

// A drawing tool: its colour attribute, built from the line width and the
// vector colour at every MakeCommand, and its shape command.
class DataCmdParaPathShape : public DataCmdParaVector {
public:
    ~DataCmdParaPathShape() override;
    VQ::Pinsel::Cmd* MakeCommand(VQ::Pinsel* engine, DataBrushParaBase* line, DataColorParaBase* colour,
                                 DataColorParaBase*) override;
    bool Restore(const std::uint8_t* block, std::int32_t size) override;
    std::int32_t Store(std::uint8_t* block) override;

    // A filled figure (1) or an outline (0); the outline records keep 0.
    std::uint8_t filled = 0;

    VQ::FStroke::AttrColor* Attribute() const { return attribute_.get(); }
    // The shape's tool-engine command and its vector command.
    VQ::Pinsel::CmdPath* ShapeCommand() const { return shape_.get(); }
    VQ::FStroke::Cmd* ShapePathCmd() const { return shape_ ? shape_->GetPathCmd() : nullptr; }

protected:
    explicit DataCmdParaPathShape(std::int32_t id) : DataCmdParaVector(id) {}
    virtual std::unique_ptr<VQ::Pinsel::CmdPath> NewShape() = 0;
    // The record's options into its shape command.
    virtual void ApplyShape(VQ::FStroke::Cmd& shape) = 0;
    // The stored option values after the header, in block order.
    virtual int ValueCount() const = 0;
    virtual std::int32_t* Value(int index) = 0;

private:
    void ApplyAttribute(DataBrushParaBase* line, DataColorParaBase* colour);
    std::unique_ptr<VQ::FStroke::AttrColor> attribute_;
    std::unique_ptr<VQ::Pinsel::CmdPath> shape_;
};

// The arc: the attribute only, nothing stored.
class DataCmdParaPathFan2 : public DataCmdParaPathShape {
public:
    DataCmdParaPathFan2() : DataCmdParaPathShape(2794) {}

protected:
    std::unique_ptr<VQ::Pinsel::CmdPath> NewShape() override;
    void ApplyShape(VQ::FStroke::Cmd&) override {}
    int ValueCount() const override { return 0; }
    std::int32_t* Value(int) override { return nullptr; }
};

// Line, rectangles, ellipses and the star: a size condition and a fixed size.
class DataCmdParaPathSized : public DataCmdParaPathShape {
public:
    void ResetDefaults() override;
    void SetCondition(std::int32_t v) override { condition = v; }
    void SetWidth(std::int32_t v) override { width = v; }
    void SetHeight(std::int32_t v) override { height = v; }
    void ShowOptions(CCmdOptionWnd* pane) override;

    std::int32_t condition = 0, width = 100, height = 100;

protected:
    using DataCmdParaPathShape::DataCmdParaPathShape;
    void ApplyShape(VQ::FStroke::Cmd& shape) override;
};

class DataCmdParaPathLine2 : public DataCmdParaPathSized {
public:
    DataCmdParaPathLine2() : DataCmdParaPathSized(2790) {}

protected:
    std::unique_ptr<VQ::Pinsel::CmdPath> NewShape() override;
    int ValueCount() const override { return 3; }
    std::int32_t* Value(int index) override;
};

class DataCmdParaPathRect2 : public DataCmdParaPathSized {
public:
    DataCmdParaPathRect2() : DataCmdParaPathRect2(2783) {}
    void ResetDefaults() override;
    void SetCornerRadius(std::int32_t v) override { cornerRadius = v; }
    void ShowOptions(CCmdOptionWnd* pane) override;
    std::int32_t cornerRadius = 0;

protected:
    explicit DataCmdParaPathRect2(std::int32_t id) : DataCmdParaPathSized(id) {}
    std::unique_ptr<VQ::Pinsel::CmdPath> NewShape() override;
    void ApplyShape(VQ::FStroke::Cmd& shape) override;
    int ValueCount() const override { return 4; }
    std::int32_t* Value(int index) override;
};

class DataCmdParaPathFillRect2 : public DataCmdParaPathRect2 {
public:
    DataCmdParaPathFillRect2() : DataCmdParaPathRect2(2791) { filled = 1; }
};

class DataCmdParaPathOval2 : public DataCmdParaPathSized {
public:
    DataCmdParaPathOval2() : DataCmdParaPathOval2(2784) {}
    void ResetDefaults() override;
    void SetCornerCount(std::int32_t v) override { cornerCount = v; }
    void ShowOptions(CCmdOptionWnd* pane) override;
    std::int32_t cornerCount = 0;

protected:
    explicit DataCmdParaPathOval2(std::int32_t id) : DataCmdParaPathSized(id) {}
    std::unique_ptr<VQ::Pinsel::CmdPath> NewShape() override;
    void ApplyShape(VQ::FStroke::Cmd& shape) override;
    int ValueCount() const override { return 4; }
    std::int32_t* Value(int index) override;
};

class DataCmdParaPathFillOval2 : public DataCmdParaPathOval2 {
public:
    DataCmdParaPathFillOval2() : DataCmdParaPathOval2(2792) { filled = 1; }
};

class DataCmdParaPathFillStar2 : public DataCmdParaPathOval2 {
public:
    DataCmdParaPathFillStar2() : DataCmdParaPathOval2(2793) {
        filled = 1;
        ResetDefaults();
    }
    void ResetDefaults() override;
    void SetVertexRatio(std::int32_t v) override { vertexValue = v; }
    void ShowOptions(CCmdOptionWnd* pane) override;
    std::int32_t vertexValue = 50;

protected:
    void ApplyShape(VQ::FStroke::Cmd& shape) override;
    int ValueCount() const override { return 5; }
    std::int32_t* Value(int index) override;
};

// The text tool: 2771 selects and edits texts, 2773 places new ones.
class DataCmdParaTextPath2 : public DataCmdParaVector {
public:
    static constexpr std::int32_t kBlockSize = 12;
    static constexpr std::int32_t kSelectTexts = 2771;
    static constexpr std::int32_t kNewText = 2773;
    DataCmdParaTextPath2() : DataCmdParaVector(2770) {}
    ~DataCmdParaTextPath2() override;
    void ResetDefaults() override { SetTextCommand(kNewText); }
    VQ::Pinsel::Cmd* MakeCommand(VQ::Pinsel* engine, DataBrushParaBase*, DataColorParaBase*,
                                 DataColorParaBase*) override;
    bool Restore(const std::uint8_t* block, std::int32_t size) override;
    std::int32_t Store(std::uint8_t* block) override;
    void SetTextCommand(std::int32_t v) override { textCommand = v; }

    std::int32_t textCommand = kNewText;

    VQ::CmdPathString2* TextCommand() const { return text_.get(); }
    VQ::CmdPathEdit2* NewTextCommand() const { return newText_.get(); }

private:
    std::unique_ptr<VQ::CmdPathString2> text_;
    std::unique_ptr<VQ::CmdPathEdit2> newText_;
};
