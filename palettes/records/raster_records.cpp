/*
 * Builds the engine commands of the raster tool records and moves their settings to and from
 * fixed-size blocks of int32 values. Each MakeCommand creates its compositions, inputs and forms
 * on first use, copies the record's fields and the colour record's source and opacity into them,
 * and returns a CmdStd cached per combination, so later calls only refresh those shared pieces.
 * Store writes the block size and the record's Id at offsets 0 and 4, then the fields; with a null
 * block it only reports the size. Restore reads the same offsets back once AcceptBlock has passed
 * the block.
 */
#include "palettes/records/raster_records.h"

#include <algorithm>
#include <cstring>

#include "document/shell_helpers.h"
#include "document/user_folders.h"
#include "engine/core/err.h"
#include "engine/tools/pen_form.h"
#include "palettes/records/brush_data.h"
#include "palettes/records/colour_data.h"

// Maps a blend mode index through a fixed table of 16 engine codes: index 7 gives 1032, while -1
// or 16 falls back to 1, the same code as index 0.
std::int32_t BlendTypeOfIndex(std::int32_t index) {
    static constexpr std::int32_t kCodes[16] = {1, 2, 3, 7, 8, 4, 9, 1032, 1031, 1029, 6, 5, 1025, 1026, 1027, 1028};
    return index >= 0 && index < 16 ? kCodes[index] : 1;
}

// The engine's SetOpacity receives only the low 16 bits, while the composition's opacity field
// keeps the whole value; 65535 reaches both unchanged.
void ApplyToolOpacity(VQ::Pinsel::Compose& composition, std::int32_t opacity) {
    composition.SetOpacity(static_cast<std::uint16_t>(opacity & 0xFFFF));
    composition.opacity = opacity;
}

namespace {

// A colour-record source painted through a composition: no source object,
// the colour's source, opacity and blend.
void PaintFromColour(VQ::Pinsel::ComposeBitmap& composition, VQ::FBitmap* source, DataColorParaBase* colour,
                     double factor, std::int32_t blendIndex) {
    // Clears the reserved pointer and installs the given source, which is null when there is no
    // colour record.
    composition.reserved = nullptr;
    composition.colourSource = source;
    // Scales the colour's opacity by the factor and truncates: 65535 × 0.8 gives 52428 and 65535 ×
    // 0.2 gives 13107. With no colour record the result is 65535 and the factor is not applied.
    const std::int32_t v = colour ? static_cast<std::int32_t>(colour->GetOpacity() * factor) : 65535;
    ApplyToolOpacity(composition, v);
    composition.blendType = BlendTypeOfIndex(blendIndex);
}

// A tip of an engine bitmap file; null for an empty name or any error.
std::unique_ptr<VQ::FBitmap> LoadBrushTip(const std::string& path) {
    // An empty name means no tip and is never passed to the loader.
    if (path.empty()) return nullptr;
    // Only VQ::Err is caught; the returned bitmap becomes owned by the unique_ptr.
    try {
        return std::unique_ptr<VQ::FBitmap>(LoadEngineBitmapFile(path, 0));
    } catch (VQ::Err) {
        return nullptr;
    }
}

}  // namespace

// ---- selection ------------------------------------------------------------------

DataCmdParaSelection::DataCmdParaSelection(std::int32_t id) : DataCmdParaBase(id) {}

DataCmdParaSelection::~DataCmdParaSelection() = default;

// Resets through the virtual setters, so any subclass override of a setter also sees the reset
// values; corner has no setter in this class and is zeroed directly.
void DataCmdParaSelection::ResetDefaults() {
    SetStrokeMode(0);
    SetCondition(0);
    SetSelectionMode(0);
    SetFeather(0);
    corner = 0;
    SetWidth(100);
    SetHeight(100);
    SetAntiAlias(1);
}

VQ::Pinsel::Cmd* DataCmdParaSelection::MakeCommand(VQ::Pinsel*, DataBrushParaBase*, DataColorParaBase*,
                                                   DataColorParaBase*) {
    // The composition and the input are made once and reused; every call rewrites their settings,
    // so the cached command always sees the current fields.
    if (!composition_) composition_ = std::make_unique<VQ::Pinsel::ComposeSelection>();
    if (!input_) input_ = std::make_unique<VQ::Pinsel::UIDrag>();
    // Form() returns the subclass's shape, created on its first call and given the current corner
    // value.
    VQ::Pinsel::FormBase* form = Form();
    // Selection modes 1 and 2 pass through and any other value, such as 3 or -1, becomes 0; the
    // constraint mode below likewise keeps only 1 to 4.
    composition_->toolMode = selectionMode == 1 || selectionMode == 2 ? selectionMode : 0;
    input_->fromCentre = fromCentre != 0 ? 1 : 0;
    input_->constraintMode = condition >= 1 && condition <= 4 ? condition : 0;
    input_->fixedWidth = static_cast<float>(width);
    input_->fixedHeight = static_cast<float>(height);
    composition_->softEdgeRadius = feather;
    // A non-zero antiAlias gives a 16-bit mask depth, zero gives a 1-bit one.
    composition_->maskDepth = antiAlias ? 16 : 1;
    // The command is bound to the form from the first call; the subclass keeps returning that same
    // form object, so it never needs rebinding.
    if (!command_) command_ = std::make_unique<VQ::Pinsel::CmdStd>(composition_.get(), input_.get(), form);
    return command_.get();
}

bool DataCmdParaSelection::Restore(const std::uint8_t* block, std::int32_t size) {
    // AcceptBlock is given 36, where the height field ends, rather than kBlockSize.
    if (!AcceptBlock(block, size, 36)) return false;
    fromCentre = BlockInt(block, 8);
    condition = BlockInt(block, 12);
    feather = BlockInt(block, 16);
    selectionMode = BlockInt(block, 20);
    corner = BlockInt(block, 24);
    width = BlockInt(block, 28);
    height = BlockInt(block, 32);
    // A block whose size field at offset 0 is below 40 has no antiAlias value and gets 1: a
    // 36-byte block restores antiAlias 1, a 40-byte one reads offset 36.
    antiAlias = BlockInt(block, 0) < kBlockSize ? 1 : BlockInt(block, 36);
    return true;
}

std::int32_t DataCmdParaSelection::Store(std::uint8_t* block) {
    // A null block only asks for the size.
    if (block) {
        // Ten int32 values at offsets 0 to 36: size, Id, then the fields in the order Restore
        // reads them.
        const std::int32_t values[10] = {kBlockSize, Id(),  fromCentre, condition, feather,
                                         selectionMode, corner, width,  height,    antiAlias};
        for (int i = 0; i < 10; ++i) PutBlockInt(block, 4 * i, values[i]);
    }
    return kBlockSize;
}

// ---- brushes ----------------------------------------------------------------------

DataCmdParaBrush::~DataCmdParaBrush() {
    // The shared pen form must not keep pointing at tips that go now.
    if (tipForm_) {
        // Each tip is detached only if the form still holds this record's bitmap; a tip another
        // record has since given the form is left in place.
        if (tipForm_->texture == tip_.get()) tipForm_->SetTexture(nullptr);
        if (tipForm_->randomTexture == tip2_.get()) tipForm_->SetRandomTexture(nullptr);
    }
}

// Resets through the virtual setters, so a kind's override applies: DataCmdParaMagic's
// SetStrokeFlag and DataCmdParaCrayon's SetTipFile2 ignore these calls, and each kind's own
// ResetDefaults then sets that field directly.
void DataCmdParaBrush::ResetDefaults() {
    SetStrokeMode(0);
    SetToolOpacity(65535);
    SetBlendMode(0);
    SetStrokeFlag(0);
    SetDabFlag(0);
    SetTipFile("");
    SetTipFile2("");
    // A negative interval reaches the pen input as spacing 0, since MakeCommand keeps only values
    // of 1 or more.
    SetStrokeInterval(-500);
    SetPressureTransparent(1);
    SetPressureShrink(1);
}

// A null path is stored as empty. The result counts the terminator: an empty path returns 1, and a
// 300-character path is cut to 259 characters and returns 260.
std::int32_t DataCmdParaBrush::CopyPath(std::string& field, const char* path) {
    field.assign(path ? path : "");
    // A field holds 259 bytes and its terminator.
    if (field.size() > kPathBytes - 1) field.resize(kPathBytes - 1);
    return static_cast<std::int32_t>(field.size()) + 1;
}

// Creates the pen input on demand, so the pressure setters work before the first MakeCommand and
// write into the object the command later uses.
VQ::Pinsel::UIPen& DataCmdParaBrush::EnsureInput() {
    if (!input_) input_ = std::make_unique<VQ::Pinsel::UIPen>();
    return *input_;
}

void DataCmdParaBrush::SetPressureSize(std::int32_t v) {
    // Only the low byte of v is kept.
    EnsureInput().params.curveWidthByPressure = static_cast<std::uint8_t>(v);
}

void DataCmdParaBrush::SetPressureFlags(std::int32_t a, std::int32_t b) {
    EnsureInput().params.fadeOut = static_cast<std::uint8_t>(a);
    EnsureInput().params.outlineWhilePainting = static_cast<std::uint8_t>(b);
}

VQ::Pinsel::Cmd* DataCmdParaBrush::MakeCommand(VQ::Pinsel*, DataBrushParaBase* brush, DataColorParaBase* colour,
                                               DataColorParaBase*) {
    // Only a soft brush has a pen form to paint with; any other brush, or none, returns null
    // before any piece is touched.
    if (!brush || brush->Kind() != DataBrushParaBase::KindSoft) return nullptr;
    auto* soft = static_cast<DataBrushParaSoft*>(brush);
    if (!composition_) composition_ = std::make_unique<VQ::Pinsel::ComposeBitmap>();
    VQ::Pinsel::UIPen& input = EnsureInput();
    // The colour record's source is painted with its opacity scaled by the kind's OpacityFactor
    // and with the record's blend mode.
    PaintFromColour(*composition_, colour ? colour->GetColorSource() : nullptr, colour, OpacityFactor(), blendMode);
    // Axis lock takes strokeMode 1 or 2 and any other value becomes 0; spacing takes
    // strokeInterval only from 1 upward, so the default -500 gives 0.
    input.params.axisLock = strokeMode == 1 || strokeMode == 2 ? strokeMode : 0;
    input.params.smooth = static_cast<std::uint8_t>(strokeFlag);
    input.params.spacing = strokeInterval >= 1 ? static_cast<float>(strokeInterval) : 0.0f;

    // The form is fetched from the soft brush on each call, and the record's dab and pressure
    // fields are written into it.
    VQ::CWFormPen* form = soft->BuildForm();
    form->params.reserved = 0xFFFF;
    form->grain = static_cast<std::uint8_t>(dabFlag);
    form->opacityByPressure = static_cast<std::uint8_t>(pressureTransparent);
    form->sizeByPressure = static_cast<std::uint8_t>(pressureShrink);

    // The tips are read again at every tool change, so a changed file counts.
    form->SetTexture(nullptr);
    form->SetRandomTexture(nullptr);
    // Reassigning tip_ and tip2_ frees the earlier bitmaps, which is why the form's pointers were
    // cleared just before; an empty name or a failed load leaves the form without that texture.
    tip_ = LoadBrushTip(tipFile);
    tip2_ = LoadBrushTip(tipFile2);
    // Counts each non-empty name as a load, whether or not the file was read, so a missing file
    // still adds 1.
    tipLoads_ += (tipFile.empty() ? 0 : 1) + (tipFile2.empty() ? 0 : 1);
    form->SetTexture(tip_.get());
    form->SetRandomTexture(tip2_.get());
    // Remembered so the destructor can take these tips off the form.
    tipForm_ = form;

    if (!command_) command_ = std::make_unique<VQ::Pinsel::CmdStd>(composition_.get(), input_.get(), form);
    // The cached command was bound to the first form, so on every call it is pointed at the form
    // just fetched.
    command_->form = form;
    return command_.get();
}

bool DataCmdParaBrush::Restore(const std::uint8_t* block, std::int32_t size) {
    // Layout: seven int32s from offset 0, the two 260-byte paths at 28 and 288, then three int32s
    // at 548, 552 and 556.
    const bool ok = AcceptBlock(block, size, kBlockSize);
    if (ok) {
        strokeMode = BlockInt(block, 8);
        toolOpacity = BlockInt(block, 12);
        blendMode = BlockInt(block, 16);
        strokeFlag = BlockInt(block, 20);
        dabFlag = BlockInt(block, 24);
        // strnlen stops at 259 bytes, so a path field without a terminator still yields at most
        // 259 characters.
        const auto text = [&](int offset) {
            const char* p = reinterpret_cast<const char*>(block + offset);
            return std::string(p, strnlen(p, kPathBytes - 1));
        };
        tipFile = text(28);
        tipFile2 = text(288);
        strokeInterval = BlockInt(block, 548);
        pressureTransparent = BlockInt(block, 552);
        pressureShrink = BlockInt(block, 556);
    }
    // Runs whether or not the block was accepted, so a kind's fixed values hold even after a
    // rejected block.
    AfterRestore();
    return ok;
}

std::int32_t DataCmdParaBrush::Store(std::uint8_t* block) {
    if (block) {
        // Zeroing first gives each path field its terminator and zero padding, since at most 259
        // bytes are copied into each 260-byte field.
        std::memset(block, 0, kBlockSize);
        const std::int32_t head[7] = {kBlockSize, Id(), strokeMode, toolOpacity, blendMode, strokeFlag, dabFlag};
        for (int i = 0; i < 7; ++i) PutBlockInt(block, 4 * i, head[i]);
        std::memcpy(block + 28, tipFile.data(), std::min<std::size_t>(tipFile.size(), kPathBytes - 1));
        std::memcpy(block + 288, tipFile2.data(), std::min<std::size_t>(tipFile2.size(), kPathBytes - 1));
        PutBlockInt(block, 548, strokeInterval);
        PutBlockInt(block, 552, pressureTransparent);
        PutBlockInt(block, 556, pressureShrink);
    }
    return kBlockSize;
}

// ResetDefaults is called from this constructor with this class's overrides in place, so
// strokeFlag ends at 1 and toolOpacity at 52428.
DataCmdParaMagic::DataCmdParaMagic() : DataCmdParaBrush(2611) { ResetDefaults(); }

void DataCmdParaMagic::ResetDefaults() {
    DataCmdParaBrush::ResetDefaults();
    toolOpacity = 52428;
    strokeFlag = 1;
}

DataCmdParaCrayon::DataCmdParaCrayon() : DataCmdParaBrush(2609) { ResetDefaults(); }

// Plain concatenation: the program folder string is used as given, with no separator added.
std::string DataCmdParaCrayon::SecondTipPath() { return GetProgramFolder() + "env\\BrushDef.INI"; }

void DataCmdParaCrayon::ResetDefaults() {
    DataCmdParaBrush::ResetDefaults();
    pressureShrink = 0;
    // Set directly, since this kind's SetTipFile2 ignores every call, including the base reset's.
    tipFile2 = SecondTipPath();
}

DataCmdParaWaterColor::DataCmdParaWaterColor() : DataCmdParaBrush(2610) { ResetDefaults(); }

void DataCmdParaWaterColor::ResetDefaults() {
    DataCmdParaBrush::ResetDefaults();
    toolOpacity = 13107;
}

// ---- paint can --------------------------------------------------------------------

DataCmdParaPaint::~DataCmdParaPaint() = default;

// Sets the fields directly; no setter takes part.
void DataCmdParaPaint::ResetDefaults() {
    inputMode = 0;
    fillCondition = 0;
    toolOpacity = 65535;
    blendMode = 0;
    tolerance = 4096;
    antiAlias = 1;
    floodOption = 0;
    useReference = 0;
    floodOption2 = 0;
}

// Creates each missing piece; both SetReferenceLayer and MakeCommand call it, so either may run
// first.
void DataCmdParaPaint::CreatePieces() {
    if (!colour_) colour_ = std::make_unique<VQ::Pinsel::ComposeBitmap>();
    if (!back_) back_ = std::make_unique<VQ::Pinsel::ComposeBitmap>();
    if (!erase_) erase_ = std::make_unique<VQ::Pinsel::ComposeErase>();
    if (!click_) click_ = std::make_unique<VQ::Pinsel::UISingle>();
    if (!lasso_) lasso_ = std::make_unique<VQ::Pinsel::UILasso>();
    if (!flood_) flood_ = std::make_unique<VQ::Pinsel::FormFlood>();
}

void DataCmdParaPaint::SetReferenceLayer(VQ::FBitmap* layer) {
    referenceLayer = layer;
    CreatePieces();
    // The layer is bound only while useReference is non-zero; referenceLayer keeps it either way.
    flood_->referenceLayer.Bind(useReference ? layer : nullptr);
}

VQ::Pinsel::Cmd* DataCmdParaPaint::MakeCommand(VQ::Pinsel*, DataBrushParaBase*, DataColorParaBase* colour,
                                               DataColorParaBase*) {
    CreatePieces();
    // Each call clears useReference and floodOption2 and unbinds the reference layer below, so a
    // layer bound by SetReferenceLayer holds only until the next MakeCommand.
    useReference = 0;
    floodOption2 = 0;
    // Both the colour and the background compositions are refreshed with factor 1.0 and the
    // record's blend mode, whichever one the chosen command uses.
    PaintFromColour(*colour_, colour ? colour->GetColorSource() : nullptr, colour, 1.0, blendMode);
    PaintFromColour(*back_, colour ? colour->GetBackgroundSource() : nullptr, colour, 1.0, blendMode);
    // Only the low 16 bits of tolerance reach the flood form; the default 4096 passes unchanged.
    flood_->tolerance = tolerance & 0xFFFF;
    flood_->smoothingPasses = antiAlias;
    flood_->seedMode = floodOption;
    flood_->referenceLayer.Bind(nullptr);
    flood_->rayFill = 0;
    // A fill condition outside 0 to 2 returns null, after the shared pieces have already been
    // updated.
    if (fillCondition < 0 || fillCondition > 2) return nullptr;
    const bool lasso = inputMode == 1;
    // Six cached commands, two inputs times three compositions: a lasso (inputMode 1) with
    // fillCondition 2 uses slot 5; any other inputMode with condition 0 uses slot 0.
    auto& command = commands_[static_cast<std::size_t>((lasso ? 3 : 0) + fillCondition)];
    if (!command) {
        // Condition 0 paints the colour source, 1 paints the background source and 2 erases.
        VQ::Pinsel::Compose* composition = fillCondition == 0   ? static_cast<VQ::Pinsel::Compose*>(colour_.get())
                                           : fillCondition == 1 ? static_cast<VQ::Pinsel::Compose*>(back_.get())
                                                                : static_cast<VQ::Pinsel::Compose*>(erase_.get());
        VQ::Pinsel::UI* input = lasso ? static_cast<VQ::Pinsel::UI*>(lasso_.get()) : click_.get();
        command = std::make_unique<VQ::Pinsel::CmdStd>(composition, input, flood_.get());
    }
    return command.get();
}

bool DataCmdParaPaint::Restore(const std::uint8_t* block, std::int32_t size) {
    // Nine fields in the order Store writes them, from offset 8 in steps of 4, so the last sits at
    // 40 and the block ends at 44.
    if (!AcceptBlock(block, size, kBlockSize)) return false;
    std::int32_t* fields[9] = {&inputMode, &fillCondition, &toolOpacity, &blendMode,   &tolerance,
                               &antiAlias, &floodOption,   &useReference, &floodOption2};
    for (int i = 0; i < 9; ++i) *fields[i] = BlockInt(block, 8 + 4 * i);
    return true;
}

std::int32_t DataCmdParaPaint::Store(std::uint8_t* block) {
    if (block) {
        // Eleven int32s: size and Id, then the nine fields.
        const std::int32_t values[11] = {kBlockSize, Id(),       inputMode,   fillCondition, toolOpacity, blendMode,
                                         tolerance,  antiAlias, floodOption, useReference,  floodOption2};
        for (int i = 0; i < 11; ++i) PutBlockInt(block, 4 * i, values[i]);
    }
    return kBlockSize;
}

// ---- eraser -----------------------------------------------------------------------

DataCmdParaEraser::~DataCmdParaEraser() = default;

// Defaults to the pen shape with eraseMode 1, which selects the erase composition.
void DataCmdParaEraser::ResetDefaults() {
    tipShape = 0;
    eraseMode = 1;
    toolOpacity = 65535;
}

// Creates each missing piece; the pressure setters call it too, so they can run before
// MakeCommand.
void DataCmdParaEraser::CreatePieces() {
    if (!erase_) erase_ = std::make_unique<VQ::Pinsel::ComposeErase>();
    if (!back_) back_ = std::make_unique<VQ::Pinsel::ComposeBitmap>();
    if (!pen_) pen_ = std::make_unique<VQ::Pinsel::UIPen>();
    if (!drag_) drag_ = std::make_unique<VQ::Pinsel::UIDrag>();
    if (!lasso_) lasso_ = std::make_unique<VQ::Pinsel::UILasso>();
    if (!rect_) rect_ = std::make_unique<VQ::Pinsel::FormRect>();
    if (!oval_) oval_ = std::make_unique<VQ::Pinsel::FormOval>();
    if (!polygon_) polygon_ = std::make_unique<VQ::Pinsel::FormPolygon>();
}

void DataCmdParaEraser::SetPressureSize(std::int32_t v) {
    CreatePieces();
    pen_->params.curveWidthByPressure = static_cast<std::uint8_t>(v);
}

void DataCmdParaEraser::SetPressureFlags(std::int32_t a, std::int32_t b) {
    CreatePieces();
    pen_->params.fadeOut = static_cast<std::uint8_t>(a);
    pen_->params.outlineWhilePainting = static_cast<std::uint8_t>(b);
}

VQ::Pinsel::Cmd* DataCmdParaEraser::MakeCommand(VQ::Pinsel*, DataBrushParaBase* brush, DataColorParaBase* colour,
                                                DataColorParaBase*) {
    CreatePieces();
    // Erasing and painting the background both use the colour record's background source; with no
    // colour record both get a null source and opacity 65535.
    erase_->eraseSource = colour ? colour->GetBackgroundSource() : nullptr;
    ApplyToolOpacity(*erase_, colour ? colour->GetOpacity() : 65535);
    PaintFromColour(*back_, colour ? colour->GetBackgroundSource() : nullptr, colour, 1.0, 0);
    back_->blendType = 1;
    auto* soft = brush && brush->Kind() == DataBrushParaBase::KindSoft ? static_cast<DataBrushParaSoft*>(brush)
                                                                        : nullptr;
    VQ::CWFormPen* penForm = soft ? soft->GetForm() : nullptr;
    // If the soft brush already has a pen form, any grain and tip textures left on it are removed
    // before a shape is chosen.
    if (penForm) {
        penForm->params.reserved = 0xFFFF;
        penForm->grain = 0;
        penForm->SetTexture(nullptr);
        penForm->SetRandomTexture(nullptr);
    }
    // A tip shape outside 0 to 3 returns null after the compositions were updated.
    if (tipShape < 0 || tipShape > 3) return nullptr;
    if (tipShape == 0) {
        // The pen shape needs a soft brush to build its form; without one there is no command.
        if (!soft) return nullptr;
        penForm = soft->BuildForm();
        penForm->params.reserved = 0xFFFF;
    }
    // Slots 0 to 3 erase (eraseMode 1) and slots 4 to 7 paint the background for any other mode:
    // eraseMode 0 with tipShape 2 gives slot 6, an ellipse form with drag input.
    auto& command = commands_[static_cast<std::size_t>((eraseMode == 1 ? 0 : 4) + tipShape)];
    VQ::Pinsel::FormBase* form = tipShape == 0   ? static_cast<VQ::Pinsel::FormBase*>(penForm)
                                 : tipShape == 1 ? static_cast<VQ::Pinsel::FormBase*>(rect_.get())
                                 : tipShape == 2 ? static_cast<VQ::Pinsel::FormBase*>(oval_.get())
                                                 : static_cast<VQ::Pinsel::FormBase*>(polygon_.get());
    if (!command) {
        VQ::Pinsel::Compose* composition =
            eraseMode == 1 ? static_cast<VQ::Pinsel::Compose*>(erase_.get()) : back_.get();
        // Shape 0 takes pen input, shape 3 the lasso, and shapes 1 and 2 a drag.
        VQ::Pinsel::UI* input = tipShape == 0   ? static_cast<VQ::Pinsel::UI*>(pen_.get())
                                : tipShape == 3 ? static_cast<VQ::Pinsel::UI*>(lasso_.get())
                                                : drag_.get();
        command = std::make_unique<VQ::Pinsel::CmdStd>(composition, input, form);
    }
    // Reassigned on each call because the pen shape's form is fetched from the brush again; for
    // shapes 1 to 3 it is the same object each time.
    command->form = form;
    return command.get();
}

bool DataCmdParaEraser::Restore(const std::uint8_t* block, std::int32_t size) {
    // Three fields at offsets 8, 12 and 16, matching Store.
    if (!AcceptBlock(block, size, kBlockSize)) return false;
    tipShape = BlockInt(block, 8);
    eraseMode = BlockInt(block, 12);
    toolOpacity = BlockInt(block, 16);
    return true;
}

std::int32_t DataCmdParaEraser::Store(std::uint8_t* block) {
    if (block) {
        const std::int32_t values[5] = {kBlockSize, Id(), tipShape, eraseMode, toolOpacity};
        for (int i = 0; i < 5; ++i) PutBlockInt(block, 4 * i, values[i]);
    }
    return kBlockSize;
}
