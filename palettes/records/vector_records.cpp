/*
 * Builds the tool commands for the vector drawing, selection and text tools from stored tool
 * records. Every record hands out one edit command, made once by EnsureEdit and refreshed at each
 * MakeCommand with the shared arrangement values and the document centre. Drawing records first
 * rebuild their colour attribute from the line brush and colour, then make their shape command
 * once, push their options into it and make it the edit command's creation command. Store and
 * Restore share one block layout: the total size at offset 0, the record id at offset 4, then each
 * option value as a 4-byte integer from offset 8, in the order Value gives.
 */
#include "palettes/records/vector_records.h"

#include "engine/layers/tree/fbitmap_root.h"
#include "engine/tools/fan_command.h"
#include "palettes/records/brush_data.h"
#include "palettes/records/colour_data.h"

VQ::FStroke::CmdEdit2Param VectorEditSettings(VQ::Pinsel* engine) {
    const ArrangementValues& shared = SharedArrangementValues();
    VQ::FStroke::CmdEdit2Param param;
    // All vector records read these values from the same shared store, so a setter called on one
    // record changes the edit settings of every other record at its next MakeCommand.
    param.concentric = shared.concentricSnap;
    param.turnConcentric = shared.objectRotation;
    param.angleStep = shared.gridAngle;
    // Half the label's size, each by whole division, as the label's centre.
    const VQ::FBitmapRoot* root = engine ? engine->GetDocumentRoot() : nullptr;
    // Without an engine or a document root, the centre keeps whatever CmdEdit2Param holds by
    // default.
    if (root) {
        // The halving is done in integers before the cast, so a width of 1001 gives a centre of
        // 500.0, not 500.5.
        param.centreX = static_cast<float>(root->width / 2);
        param.centreY = static_cast<float>(root->height / 2);
    }
    return param;
}

// ---- common ---------------------------------------------------------------------------

DataCmdParaVector::~DataCmdParaVector() = default;

void DataCmdParaVector::SetConcentricSnap(std::int32_t v) {
    // The cast keeps only the low 8 bits, so 256 is stored as 0 and 257 as 1.
    SharedArrangementValues().concentricSnap = static_cast<std::uint8_t>(v);
}

void DataCmdParaVector::SetObjectRotation(std::int32_t v) {
    SharedArrangementValues().objectRotation = static_cast<std::uint8_t>(v);
}

void DataCmdParaVector::SetGridAngle(float v) { SharedArrangementValues().gridAngle = v; }

VQ::FStroke::CmdEdit2* DataCmdParaVector::InnerEdit() const {
    // Null until the first MakeCommand has made the edit command.
    return edit_ ? static_cast<VQ::FStroke::CmdEdit2*>(edit_->GetPathCmd()) : nullptr;
}

VQ::CmdPathEdit2* DataCmdParaVector::EnsureEdit(std::unique_ptr<VQ::CmdPathEdit2>& slot,
                                                        VQ::Pinsel* engine, VQ::FStroke::Cmd* creation) {
    // The edit command is made only once per slot, so the pointer handed out stays the same across
    // MakeCommand calls.
    if (!slot) slot = std::make_unique<VQ::CmdPathEdit2>(new VQ::FStroke::CmdEdit2(nullptr, creation));
    auto* inner = static_cast<VQ::FStroke::CmdEdit2*>(slot->GetPathCmd());
    // Both the creation command and the settings are set again at every call, so a later call can
    // swap the creation command and picks up changed arrangement values or a resized document.
    inner->creation = creation;
    inner->param = VectorEditSettings(engine);
    return slot.get();
}

bool DataCmdParaVector::AcceptExact(const std::uint8_t* block, std::int32_t size, std::int32_t own) const {
    // The size must equal own exactly, so a block that is longer or shorter is rejected even if
    // its header is valid.
    return size == own && AcceptBlock(block, size, own) && BlockInt(block, 0) == own;
}

// ---- select ---------------------------------------------------------------------------

VQ::Pinsel::Cmd* DataCmdParaPathEdit2::MakeCommand(VQ::Pinsel* engine, DataBrushParaBase*, DataColorParaBase*,
                                                   DataColorParaBase*) {
    // The select tool has no creation command, so a press on empty ground creates nothing.
    return Edit(engine, nullptr);
}

bool DataCmdParaPathEdit2::Restore(const std::uint8_t* block, std::int32_t size) {
    // The block carries only the header, so a valid block restores nothing beyond being accepted.
    return AcceptExact(block, size, kBlockSize);
}

std::int32_t DataCmdParaPathEdit2::Store(std::uint8_t* block) {
    // With a null block only the size is returned, so a caller can ask for the size first and
    // write in a second call.
    if (block) {
        PutBlockInt(block, 0, kBlockSize);
        PutBlockInt(block, 4, Id());
    }
    return kBlockSize;
}

// ---- drawing tools --------------------------------------------------------------------

DataCmdParaPathShape::~DataCmdParaPathShape() = default;

void DataCmdParaPathShape::ApplyAttribute(DataBrushParaBase* line, DataColorParaBase* colour) {
    using A = VQ::FStroke::AttrColor;
    // The attribute is made only once, so the pointer that MakeCommand gives the shape command
    // stays valid for as long as the record lives.
    if (!attribute_) attribute_ = std::make_unique<A>();
    A& a = *attribute_;
    // The paint is made anew each time; a figure drawn before holds a copy.
    VQ::FStroke::Cat* paint = new VQ::FStroke::CatColor(
        VQ::FColor(colour ? colour->GetDrawRGB() : VQ::WRGBColor(0, 0, 0)));
    const std::int32_t width =
        line && line->Kind() == DataBrushParaBase::KindLine ? static_cast<DataBrushParaLine*>(line)->GetSize() : 1;
    // Without a colour record, the paint is black (set just above) at full opacity.
    const std::int32_t opacity = colour ? colour->GetOpacity() : 65535;
    a.firstStroke = a.secondStroke = 0;
    // The 16-bit opacity scaled to 0.0-1.0.
    a.opacity = static_cast<float>(static_cast<double>(opacity) * 65537.0 / 4294967296.0);
    // A filled figure has only a fill and no outline width, and an outline has only a line, with
    // half the brush width on each side; changeMask tells which of these fields take effect.
    if (filled) {
        a.SetLine(nullptr);
        a.SetFill(paint);
        a.firstHalfWidth = a.secondHalfWidth = 0.0f;
        a.changeMask = A::MaskFill;
    } else {
        a.SetFill(nullptr);
        a.SetLine(paint);
        // For example, a line width of 5 gives a half width of 2.5 on each side.
        a.firstHalfWidth = a.secondHalfWidth = static_cast<float>(width) * 0.5f;
        a.changeMask = A::MaskLine | A::MaskFirstWidth | A::MaskSecondWidth;
    }
}

VQ::Pinsel::Cmd* DataCmdParaPathShape::MakeCommand(VQ::Pinsel* engine, DataBrushParaBase* line,
                                                   DataColorParaBase* colour, DataColorParaBase*) {
    // The attribute has to be rebuilt before the shape reads it, so each new command draws with
    // the current brush and colour.
    ApplyAttribute(line, colour);
    if (!shape_) shape_ = NewShape();
    VQ::FStroke::Cmd* shape = shape_->GetPathCmd();
    // The shape command holds a plain pointer to attribute_. Members are destroyed in reverse
    // order of declaration, so shape_ goes before attribute_.
    shape->templateAttribute = attribute_.get();
    ApplyShape(*shape);
    return Edit(engine, shape);
}

bool DataCmdParaPathShape::Restore(const std::uint8_t* block, std::int32_t size) {
    // For example, a rectangle has 4 values, so its block is 8 + 16 = 24 bytes; the arc has none,
    // so its block is 8 bytes.
    const std::int32_t own = 8 + 4 * ValueCount();
    if (!AcceptExact(block, size, own)) return false;
    // The values are copied only after the whole block has been accepted, so a rejected block
    // leaves every option unchanged.
    for (int i = 0; i < ValueCount(); ++i) *Value(i) = BlockInt(block, 8 + 4 * i);
    return true;
}

std::int32_t DataCmdParaPathShape::Store(std::uint8_t* block) {
    const std::int32_t own = 8 + 4 * ValueCount();
    if (block) {
        PutBlockInt(block, 0, own);
        PutBlockInt(block, 4, Id());
        for (int i = 0; i < ValueCount(); ++i) PutBlockInt(block, 8 + 4 * i, *Value(i));
    }
    return own;
}

std::unique_ptr<VQ::Pinsel::CmdPath> DataCmdParaPathFan2::NewShape() {
    return std::make_unique<VQ::CmdPathFan2>(new VQ::FStroke::CmdFan2());
}

void DataCmdParaPathSized::ResetDefaults() {
    // These match the member defaults: condition 0 and a size of 100 × 100.
    SetCondition(0);
    SetWidth(100);
    SetHeight(100);
}

void DataCmdParaPathSized::ApplyShape(VQ::FStroke::Cmd& shape) {
    auto& rect = static_cast<VQ::FStroke::CmdRect&>(shape);
    rect.width = static_cast<float>(width);
    rect.height = static_cast<float>(height);
    // A condition outside 0 to 4 leaves the command's size mode as it was.
    if (condition >= 0 && condition <= 4) rect.sizeMode = condition;
}

std::unique_ptr<VQ::Pinsel::CmdPath> DataCmdParaPathLine2::NewShape() {
    return std::make_unique<VQ::CmdPathLine>(new VQ::FStroke::CmdLine());
}

std::int32_t* DataCmdParaPathLine2::Value(int index) {
    // The block order is condition, width and height, at offsets 8, 12 and 16, which gives a
    // 20-byte block.
    std::int32_t* fields[3] = {&condition, &width, &height};
    return fields[index];
}

void DataCmdParaPathRect2::ResetDefaults() {
    DataCmdParaPathSized::ResetDefaults();
    SetCornerRadius(0);
}

std::unique_ptr<VQ::Pinsel::CmdPath> DataCmdParaPathRect2::NewShape() {
    return std::make_unique<VQ::CmdPathRect>(new VQ::FStroke::CmdRect());
}

void DataCmdParaPathRect2::ApplyShape(VQ::FStroke::Cmd& shape) {
    DataCmdParaPathSized::ApplyShape(shape);
    auto& rect = static_cast<VQ::FStroke::CmdRect&>(shape);
    // One radius value sets both corner radii, so the corners are always circular.
    rect.cornerRadiusX = rect.cornerRadiusY = static_cast<float>(cornerRadius);
}

std::int32_t* DataCmdParaPathRect2::Value(int index) {
    // Here the corner radius comes second, before the size, so the block order differs from the
    // line's: radius at offset 12, width at 16 and height at 20.
    std::int32_t* fields[4] = {&condition, &cornerRadius, &width, &height};
    return fields[index];
}

void DataCmdParaPathOval2::ResetDefaults() {
    DataCmdParaPathSized::ResetDefaults();
    SetCornerCount(0);
}

std::unique_ptr<VQ::Pinsel::CmdPath> DataCmdParaPathOval2::NewShape() {
    return std::make_unique<VQ::CmdPathOval>(new VQ::FStroke::CmdOval());
}

void DataCmdParaPathOval2::ApplyShape(VQ::FStroke::Cmd& shape) {
    DataCmdParaPathSized::ApplyShape(shape);
    static_cast<VQ::FStroke::CmdOval&>(shape).corners = cornerCount;
}

std::int32_t* DataCmdParaPathOval2::Value(int index) {
    std::int32_t* fields[4] = {&condition, &cornerCount, &width, &height};
    return fields[index];
}

void DataCmdParaPathFillStar2::ResetDefaults() {
    DataCmdParaPathOval2::ResetDefaults();
    // This replaces the oval's default corner count of 0 with five points.
    SetCornerCount(5);
    SetVertexRatio(50);
}

void DataCmdParaPathFillStar2::ApplyShape(VQ::FStroke::Cmd& shape) {
    DataCmdParaPathOval2::ApplyShape(shape);
    auto& oval = static_cast<VQ::FStroke::CmdOval&>(shape);
    oval.star = 1;
    // The ratio is a percentage: the default of 50 gives an inner radius of 0.5.
    oval.innerRadius = static_cast<float>(vertexValue) * 0.01f;
}

std::int32_t* DataCmdParaPathFillStar2::Value(int index) {
    // The vertex ratio is stored last, at offset 24, so the first four values keep the oval's
    // layout.
    std::int32_t* fields[5] = {&condition, &cornerCount, &width, &height, &vertexValue};
    return fields[index];
}

// ---- text -----------------------------------------------------------------------------

DataCmdParaTextPath2::~DataCmdParaTextPath2() {
    // The wrapping edit command points at the text command: it goes first.
    newText_.reset();
    text_.reset();
}

VQ::Pinsel::Cmd* DataCmdParaTextPath2::MakeCommand(VQ::Pinsel* engine, DataBrushParaBase*, DataColorParaBase*,
                                                   DataColorParaBase*) {
    // Selecting texts uses the shared edit slot with no creation command, while placing text uses
    // its own slot newText_, whose creation command is the string command; any other stored value
    // yields no command.
    if (textCommand == kSelectTexts) return Edit(engine, nullptr);
    if (textCommand != kNewText) return nullptr;
    if (!text_) text_ = std::make_unique<VQ::CmdPathString2>(new VQ::FStroke::CmdString2());
    return EnsureEdit(newText_, engine, text_->GetPathCmd());
}

bool DataCmdParaTextPath2::Restore(const std::uint8_t* block, std::int32_t size) {
    if (!AcceptExact(block, size, kBlockSize)) return false;
    // The stored value is taken as it is; MakeCommand deals with unknown values by returning null.
    textCommand = BlockInt(block, 8);
    return true;
}

std::int32_t DataCmdParaTextPath2::Store(std::uint8_t* block) {
    if (block) {
        PutBlockInt(block, 0, kBlockSize);
        PutBlockInt(block, 4, Id());
        PutBlockInt(block, 8, textCommand);
    }
    return kBlockSize;
}
