/*
 * Declares the raster tool records, each keeping its settings in public int32 fields that the
 * generic virtual setters of DataCmdParaBase map onto its own meanings. MakeCommand turns these
 * fields into an engine command, and Store and Restore move them through a block of the record's
 * kBlockSize. The accessors expose the engine pieces, which stay null until the first MakeCommand
 * or a setter that needs them creates them. The rectangle and ellipse selections differ only in
 * the form a template supplies; the brush kinds differ through OpacityFactor, AfterRestore and the
 * setters they silence.
 */
#pragma once
// The records of the raster tools: rectangle and ellipse selection, the
// brush and its felt pen, crayon and watercolour, the paint can and the
// eraser. Each builds a CmdStd of a composition, an input style and a form.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/tools/area_forms.h"
#include "engine/tools/commands.h"
#include "engine/tools/compositions.h"
#include "engine/tools/input_styles.h"
#include "engine/tools/pen_form.h"
#include "engine/tools/pen_input.h"
#include "palettes/records/cmd_para_base.h"

class DataBrushParaSoft;

// The engine's blend type of a blend mode index (1 for an unknown index).
std::int32_t BlendTypeOfIndex(std::int32_t index);
// The opacity, and its single-value layer unless opaque, of a painting
// composition.
void ApplyToolOpacity(VQ::Pinsel::Compose& composition, std::int32_t opacity);

// Common part of the two selection records: MakeCommand fills a selection composition and a drag
// input from the fields and pairs them with the form the subclass returns from Form().
class DataCmdParaSelection : public DataCmdParaBase {
public:
    // Ten int32s: size, Id and eight fields; a block reporting fewer than 40 bytes has no
    // antiAlias value.
    static constexpr std::int32_t kBlockSize = 40;
    explicit DataCmdParaSelection(std::int32_t id);
    ~DataCmdParaSelection() override;
    void ResetDefaults() override;
    VQ::Pinsel::Cmd* MakeCommand(VQ::Pinsel*, DataBrushParaBase*, DataColorParaBase*, DataColorParaBase*) override;
    bool Restore(const std::uint8_t* block, std::int32_t size) override;
    std::int32_t Store(std::uint8_t* block) override;
    void ShowOptions(CCmdOptionWnd* pane) override;
    // The generic setters are routed to this record's fields, so SetStrokeMode sets fromCentre
    // here.
    void SetStrokeMode(std::int32_t v) override { fromCentre = v; }
    void SetCondition(std::int32_t v) override { condition = v; }
    void SetFeather(std::int32_t v) override { feather = v; }
    void SetSelectionMode(std::int32_t v) override { selectionMode = v; }
    void SetWidth(std::int32_t v) override { width = v; }
    void SetHeight(std::int32_t v) override { height = v; }
    void SetAntiAlias(std::int32_t v) override { antiAlias = v; }

    // corner is read by whichever form the subclass uses: a corner radius for the rectangle, a
    // point count for the ellipse.
    std::int32_t fromCentre = 0, condition = 0, feather = 0, selectionMode = 0, corner = 0;
    std::int32_t width = 100, height = 100, antiAlias = 1;

    // Null until the first MakeCommand.
    VQ::Pinsel::ComposeSelection* Composition() const { return composition_.get(); }
    VQ::Pinsel::UIDrag* Input() const { return input_.get(); }

protected:
    // Called on every MakeCommand; it has to return the same object each time because the command
    // is bound to a form only once.
    virtual VQ::Pinsel::FormBase* Form() = 0;

private:
    std::unique_ptr<VQ::Pinsel::ComposeSelection> composition_;
    std::unique_ptr<VQ::Pinsel::UIDrag> input_;
    std::unique_ptr<VQ::Pinsel::CmdStd> command_;
};

// A selection of one form, made when first asked for; the shared corner
// value reaches it as that form reads it.
template <class FormKind, std::int32_t RecordId>
class DataCmdParaSelForm : public DataCmdParaSelection {
public:
    DataCmdParaSelForm() : DataCmdParaSelection(RecordId) {}

protected:
    // Creates the form once and copies corner into it on every call, so a corner changed since the
    // last command still reaches it.
    VQ::Pinsel::FormBase* Form() override {
        if (!form_) form_ = std::make_unique<FormKind>();
        TakeCorner(*form_, corner);
        return form_.get();
    }
    FormKind* MadeForm() const { return form_.get(); }

private:
    // Overload resolution on FormKind picks the field corner goes to; a FormKind with no matching
    // overload does not compile.
    static void TakeCorner(VQ::Pinsel::FormRect& form, std::int32_t v) { form.cornerRadius = static_cast<float>(v); }
    static void TakeCorner(VQ::Pinsel::FormOval& form, std::int32_t v) { form.pointCount = v; }

    std::unique_ptr<FormKind> form_;
};

class DataCmdParaSelRect : public DataCmdParaSelForm<VQ::Pinsel::FormRect, 2587> {
public:
    // Only stores the value; the rectangle receives it at the next MakeCommand through Form().
    void SetCornerRadius(std::int32_t v) override { corner = v; }
    VQ::Pinsel::FormRect* RectForm() const { return MadeForm(); }
};

class DataCmdParaSelOval : public DataCmdParaSelForm<VQ::Pinsel::FormOval, 2588> {
public:
    // Only stores the value; the ellipse's point count changes at the next MakeCommand.
    void SetCornerCount(std::int32_t v) override { corner = v; }
    VQ::Pinsel::FormOval* OvalForm() const { return MadeForm(); }
};

// Soft-brush painting record and base of the three brush kinds below; its command pairs a bitmap
// composition and pen input with the soft brush's pen form and the record's tip bitmaps.
class DataCmdParaBrush : public DataCmdParaBase {
public:
    // Seven int32s (28 bytes), two kPathBytes path fields at 28 and 288, then three int32s from
    // 548: 28 + 520 + 12 = 560.
    static constexpr std::int32_t kBlockSize = 560;
    static constexpr int kPathBytes = 260;
    DataCmdParaBrush() : DataCmdParaBrush(2600) {}
    ~DataCmdParaBrush() override;
    void ResetDefaults() override;
    VQ::Pinsel::Cmd* MakeCommand(VQ::Pinsel*, DataBrushParaBase* brush, DataColorParaBase* colour,
                                 DataColorParaBase* extra) override;
    bool Restore(const std::uint8_t* block, std::int32_t size) override;
    std::int32_t Store(std::uint8_t* block) override;
    void ShowOptions(CCmdOptionWnd* pane) override;
    void SetStrokeMode(std::int32_t v) override { strokeMode = v; }
    void SetToolOpacity(std::int32_t v) override { toolOpacity = v; }
    void SetBlendMode(std::int32_t v) override { blendMode = v; }
    void SetStrokeFlag(std::int32_t v) override { strokeFlag = v; }
    void SetDabFlag(std::int32_t v) override { dabFlag = v; }
    // Returns the stored length plus the terminator.
    std::int32_t SetTipFile(const char* path) override { return CopyPath(tipFile, path); }
    std::int32_t SetTipFile2(const char* path) override { return CopyPath(tipFile2, path); }
    void SetStrokeInterval(std::int32_t v) override { strokeInterval = v; }
    void SetPressureTransparent(std::int32_t v) override { pressureTransparent = v; }
    void SetPressureShrink(std::int32_t v) override { pressureShrink = v; }
    void SetPressureSize(std::int32_t v) override;
    void SetPressureFlags(std::int32_t a, std::int32_t b) override;

    std::int32_t strokeMode = 0, toolOpacity = 65535, blendMode = 0, strokeFlag = 0, dabFlag = 0;
    std::string tipFile, tipFile2;
    // A strokeInterval below 1, such as the default -500, gives the pen input spacing 0.
    std::int32_t strokeInterval = -500, pressureTransparent = 1, pressureShrink = 1;

    VQ::Pinsel::ComposeBitmap* Composition() const { return composition_.get(); }
    VQ::Pinsel::UIPen* Input() const { return input_.get(); }
    // Null until MakeCommand loads a tip, and still null for an empty name or a failed load.
    VQ::FBitmap* Tip() const { return tip_.get(); }
    VQ::FBitmap* Tip2() const { return tip2_.get(); }
    // How many times the tips were read from their files.
    int TipLoads() const { return tipLoads_; }

protected:
    // Lets each kind pass its own record id.
    explicit DataCmdParaBrush(std::int32_t id) : DataCmdParaBase(id) {}
    // The factor of the colour's opacity (felt pen 0.8, watercolour 0.2).
    virtual double OpacityFactor() const { return 1.0; }
    // What a restore leaves fixed in a kind (the crayon's tip, the felt pen's flag).
    virtual void AfterRestore() {}
    static std::int32_t CopyPath(std::string& field, const char* path);
    VQ::Pinsel::UIPen& EnsureInput();

private:
    std::unique_ptr<VQ::Pinsel::ComposeBitmap> composition_;
    std::unique_ptr<VQ::Pinsel::UIPen> input_;
    std::unique_ptr<VQ::Pinsel::CmdStd> command_;
    std::unique_ptr<VQ::FBitmap> tip_, tip2_;
    VQ::CWFormPen* tipForm_ = nullptr;  // the form the tips were given to
    int tipLoads_ = 0;
};

// Brush kind with strokeFlag fixed at 1: its setter ignores calls, and both reset and restore
// write 1 directly.
class DataCmdParaMagic : public DataCmdParaBrush {
public:
    DataCmdParaMagic();
    void ResetDefaults() override;
    void SetStrokeFlag(std::int32_t) override {}

protected:
    // A colour opacity of 65535 becomes 52428.
    double OpacityFactor() const override { return 0.8; }
    void AfterRestore() override { strokeFlag = 1; }
};

class DataCmdParaCrayon : public DataCmdParaBrush {
public:
    DataCmdParaCrayon();
    void ResetDefaults() override;
    // Ignores the path and reports 0 bytes, so tipFile2 stays at SecondTipPath().
    std::int32_t SetTipFile2(const char*) override { return 0; }
    // The program folder's "env\BrushDef.INI".
    static std::string SecondTipPath();

protected:
    void AfterRestore() override { tipFile2 = SecondTipPath(); }
};

class DataCmdParaWaterColor : public DataCmdParaBrush {
public:
    DataCmdParaWaterColor();
    void ResetDefaults() override;

protected:
    // A colour opacity of 65535 becomes 13107.
    double OpacityFactor() const override { return 0.2; }
};

// Paint can record: inputMode chooses click or lasso input, fillCondition chooses the composition,
// and one shared flood form does the fill.
class DataCmdParaPaint : public DataCmdParaBase {
public:
    // Eleven int32s: size, Id and nine fields.
    static constexpr std::int32_t kBlockSize = 44;
    DataCmdParaPaint() : DataCmdParaBase(2602) {}
    ~DataCmdParaPaint() override;
    void ResetDefaults() override;
    VQ::Pinsel::Cmd* MakeCommand(VQ::Pinsel*, DataBrushParaBase*, DataColorParaBase* colour,
                                 DataColorParaBase* extra) override;
    bool Restore(const std::uint8_t* block, std::int32_t size) override;
    std::int32_t Store(std::uint8_t* block) override;
    void ShowOptions(CCmdOptionWnd* pane) override;
    // inputMode 1 selects the lasso; any other value selects a single click.
    void SetStrokeMode(std::int32_t v) override { inputMode = v; }
    void SetCondition(std::int32_t v) override { fillCondition = v; }
    void SetToolOpacity(std::int32_t v) override { toolOpacity = v; }
    void SetBlendMode(std::int32_t v) override { blendMode = v; }
    void SetTolerance(std::int32_t v) override { tolerance = v; }
    void SetAntiAlias(std::int32_t v) override { antiAlias = v; }
    void SetFloodOption(std::int32_t v) override { floodOption = v; }
    void SetReferenceLayer(VQ::FBitmap* layer) override;

    std::int32_t inputMode = 0, fillCondition = 0, toolOpacity = 65535, blendMode = 0, tolerance = 4096;
    std::int32_t antiAlias = 1, floodOption = 0, useReference = 0, floodOption2 = 0;
    // Kept as last given, even while useReference is zero and nothing is bound.
    VQ::FBitmap* referenceLayer = nullptr;

    VQ::Pinsel::FormFlood* Flood() const { return flood_.get(); }
    VQ::Pinsel::ComposeBitmap* ColourComposition() const { return colour_.get(); }
    VQ::Pinsel::ComposeBitmap* BackComposition() const { return back_.get(); }
    VQ::Pinsel::ComposeErase* EraseComposition() const { return erase_.get(); }

private:
    void CreatePieces();
    std::unique_ptr<VQ::Pinsel::ComposeBitmap> colour_, back_;
    std::unique_ptr<VQ::Pinsel::ComposeErase> erase_;
    std::unique_ptr<VQ::Pinsel::UISingle> click_;
    std::unique_ptr<VQ::Pinsel::UILasso> lasso_;
    std::unique_ptr<VQ::Pinsel::FormFlood> flood_;
    // Indexed by (lasso ? 3 : 0) + fillCondition, so each combination keeps one command.
    std::array<std::unique_ptr<VQ::Pinsel::CmdStd>, 6> commands_;
};

// Eraser record: tipShape picks the form and the input, and eraseMode picks between erasing and
// painting the background source.
class DataCmdParaEraser : public DataCmdParaBase {
public:
    // Five int32s: size, Id, tipShape, eraseMode and toolOpacity.
    static constexpr std::int32_t kBlockSize = 20;
    DataCmdParaEraser() : DataCmdParaBase(2603) {}
    ~DataCmdParaEraser() override;
    void ResetDefaults() override;
    VQ::Pinsel::Cmd* MakeCommand(VQ::Pinsel*, DataBrushParaBase* brush, DataColorParaBase* colour,
                                 DataColorParaBase* extra) override;
    bool Restore(const std::uint8_t* block, std::int32_t size) override;
    std::int32_t Store(std::uint8_t* block) override;
    void ShowOptions(CCmdOptionWnd* pane) override;
    // tipShape 0 uses the soft brush's pen form, 1 a rectangle, 2 an ellipse and 3 a polygon.
    void SetStrokeMode(std::int32_t v) override { tipShape = v; }
    // eraseMode 1 erases; any other value paints the colour record's background source.
    void SetCondition(std::int32_t v) override { eraseMode = v; }
    void SetToolOpacity(std::int32_t v) override { toolOpacity = v; }
    void SetPressureSize(std::int32_t v) override;
    void SetPressureFlags(std::int32_t a, std::int32_t b) override;

    std::int32_t tipShape = 0, eraseMode = 1, toolOpacity = 65535;

    VQ::Pinsel::ComposeErase* EraseComposition() const { return erase_.get(); }

private:
    void CreatePieces();
    std::unique_ptr<VQ::Pinsel::ComposeErase> erase_;
    std::unique_ptr<VQ::Pinsel::ComposeBitmap> back_;
    std::unique_ptr<VQ::Pinsel::UIPen> pen_;
    std::unique_ptr<VQ::Pinsel::UIDrag> drag_;
    std::unique_ptr<VQ::Pinsel::UILasso> lasso_;
    std::unique_ptr<VQ::Pinsel::FormRect> rect_;
    std::unique_ptr<VQ::Pinsel::FormOval> oval_;
    std::unique_ptr<VQ::Pinsel::FormPolygon> polygon_;
    // Indexed by (eraseMode == 1 ? 0 : 4) + tipShape.
    std::array<std::unique_ptr<VQ::Pinsel::CmdStd>, 8> commands_;
};
