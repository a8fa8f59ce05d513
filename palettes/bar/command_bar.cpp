/*
 * Owns every tool record, the raster and vector colour records, the soft brush and line records,
 * and the bar's panes. SetTool maps a tool id to a registry slot, picks the brush and colour that
 * go with that kind of tool, hands the record to the option, palette and arrange panes, then calls
 * ToolChanged. All settings persist as one blob in the dialog position store, restored in the
 * constructor and saved in the destructor. BeginPenSwap and EndPenSwap put the eraser in place of
 * the current raster tool and bring the saved tool back.
 */
#include "palettes/bar/command_bar.h"

#include <QPainter>
#include <new>

#include "document/dialog_pos_store.h"
#include "engine/core/archive.h"
#include "engine/core/err.h"
#include "palettes/bar/arrange_wnd.h"
#include "palettes/bar/cmd_option_wnd.h"
#include "palettes/bar/cmd_select_wnd.h"
#include "palettes/bar/palette_wnd.h"
#include "palettes/palette_texts.h"
#include "platform/cp932.h"
#include "ui/controls/cmd_buttons.h"

CCommandBar::CCommandBar(DialogPosStore* store, QWidget* parent)
    : QWidget(parent), store_(store), rasterColour_(DataColorParaBase::TypeColour),
      vectorColour_(DataColorParaBase::TypeColour) {
    setFixedWidth(kWidth);
    // The registry's order fixes the slot numbers RecordOfTool returns and the order of the blocks
    // in the stored blob: the eight raster records first, then nine vector ones, so reordering
    // feeds stored blocks to the wrong records.
    registry_ = {&selRect_,  &selOval_,  &brush_,        &magic_,        &crayon_,       &waterColor_,
                 &paint_,    &eraser_,   &pathEdit_,     &pathLine_,     &pathRect_,     &pathOval_,
                 &pathFillRect_, &pathFillOval_, &pathFillStar_, &pathFan_, &textPath_};
    // Defaults come before the restore, so records a short or missing blob does not reach keep
    // them.
    for (DataCmdParaBase* r : registry_) r->ResetDefaults();

    selectPane_ = new CCmdSelectWnd();
    selectPane_->CreateInRect(this, 0, kToolPaneTop, kWidth, kToolPaneTop + kToolPaneHeight);
    selectPane_->onTool = [this](int tool) { SetTool(tool); };
    // The fill switch reruns SetTool with the same remembered tool so its filled flag is read
    // again.
    selectPane_->onFillChanged = [this] { SetTool(selectPane_->LastTool()); };
    BuildOptionPane();
    palette_ = new CPaletteWnd(this);
    palette_->CreateInRect(this, 0, kPaletteTop, kWidth, kPaletteTop + kPaletteHeight);
    arrangePane_ = new CArrangeWnd();
    arrangePane_->CreateInRect(this, 0, kArrangeTop, kWidth, kArrangeTop + kArrangeHeight);
    arrangePane_->onUpdateTool = [this] { ToolChanged(); };

    const std::uint8_t* data = nullptr;
    std::int32_t length = 0;
    // The restore changes only record contents; whatever was stored, the bar starts on the
    // selection rectangle with the soft brush and raster colour.
    if (store_ && store_->GetPosRecordData(kBlobId, &data, &length)) RestoreBlob(data, length);
    currentRecord_ = &selRect_;
    currentBrush_ = &softBrush_;
    currentColour_ = &rasterColour_;
    palette_->SetTool(mode_, currentRecord_);
}

CCommandBar::~CCommandBar() { SaveSettings(); }

DataCmdParaBase* CCommandBar::Record(int slot) const {
    // Any slot outside 0 to kRecordSlots - 1 gives null.
    return slot >= 0 && slot < kRecordSlots ? registry_[static_cast<std::size_t>(slot)] : nullptr;
}

DataCmdParaBase* CCommandBar::RecordOfTool(int tool) const {
    // Raster tools map by offset, e.g. 1006 gives slot 2.
    if (tool >= CCmdSelectWnd::kFirstRaster && tool < CCmdSelectWnd::kFirstRaster + kRasterRecords)
        return Record(tool - CCmdSelectWnd::kFirstRaster);
    // The vector tools' slots, in the registry's order.
    switch (tool) {
    case 1061: return Record(8);
    case 1062: return Record(9);
    case 1064: return Record(10);
    case 1065: return Record(11);
    case 1066: return Record(12);
    case 1067: return Record(13);
    case 1068: return Record(14);
    // 1063 takes slot 15 out of id order, both text tools share slot 16, and the re-edit command
    // 1071 falls to the default null.
    case 1063: return Record(15);
    case 1069:
    case 1070: return Record(16);
    default: return nullptr;
    }
}

// ---- stored settings ----------------------------------------------------------------

void CCommandBar::RestoreBlob(const std::uint8_t* data, std::int32_t length) {
    // Layout: two colour definitions, the soft brush, the line record, then per slot an int32
    // length followed by that many bytes.
    if (!data || length <= 0) return;
    VQ::MemArc archive(data, length);
    try {
        for (DataColorParaBase* colour : {&rasterColour_, &vectorColour_}) {
            auto definition = ReadColorDefinition(archive);
            // Any part that fails ends the restore; parts already read keep their restored values,
            // later ones their defaults.
            if (!definition) return;
            colour->SetFrom(*definition);
            colour->Rebuild();
        }
        DataBrushParaSoft::cmdPara soft;
        if (!soft.Load(archive)) return;
        softBrush_.SetPara(soft);
        DataBrushParaLine::cmdPara line;
        if (!line.Load(archive)) return;
        lineRecord_.SetPara(line);
        for (int slot = 0; slot < kRecordSlots; ++slot) {
            std::int32_t n = 0;
            archive.ReadInt(n);
            // A length the bytes left cannot hold ends the restore.
            if (n < 0 || n > archive.Remaining()) return;
            if (n == 0) continue;
            std::vector<std::uint8_t> block(static_cast<std::size_t>(n));
            archive.Read(block.data(), n);
            registry_[static_cast<std::size_t>(slot)]->Restore(block.data(), n);
        }
    } catch (VQ::Err) {
    } catch (const std::bad_alloc&) {
    }
}

std::vector<std::uint8_t> CCommandBar::SaveBlob() const {
    try {
        VQ::BuffArc archive(64 * 1024, 64 * 1024);
        for (const DataColorParaBase* colour : {&rasterColour_, &vectorColour_}) {
            DataColorParaBase::ColorParaBase definition;
            colour->CopyTo(definition);
            if (!WriteColorDefinition(definition, archive)) return {};
        }
        DataBrushParaSoft::cmdPara soft;
        softBrush_.GetPara(&soft);
        DataBrushParaLine::cmdPara line;
        lineRecord_.GetPara(&line);
        if (!soft.Save(archive) || !line.Save(archive)) return {};
        for (DataCmdParaBase* record : registry_) {
            // Store(nullptr) gives the size and a second call fills the block; a length of 0 or
            // less is written alone, and on restore 0 skips the slot while a negative length stops
            // the restore.
            const std::int32_t n = record->Store(nullptr);
            archive.WriteInt(n);
            if (n <= 0) continue;
            std::vector<std::uint8_t> block(static_cast<std::size_t>(n));
            record->Store(block.data());
            archive.Write(block.data(), n);
        }
        return std::vector<std::uint8_t>(archive.Data(), archive.Data() + archive.Size());
    } catch (VQ::Err) {
    } catch (const std::bad_alloc&) {
    }
    // An empty result means failure, which SaveSettings takes as nothing to store.
    return {};
}

void CCommandBar::SaveSettings() {
    if (!store_) return;
    // Settings that could not be gathered leave the block stored before.
    const std::vector<std::uint8_t> blob = SaveBlob();
    if (blob.empty()) return;
    store_->SetPosRecordData(kBlobId, blob.data(), static_cast<std::int32_t>(blob.size()));
}

// ---- tools and modes -----------------------------------------------------------------

void CCommandBar::SetTool(int tool) {
    DataCmdParaBase* record = RecordOfTool(tool);
    // Shape tools 1061-1068 draw with the line record and the vector colour; for 1066-1068 the
    // record is treated as a path shape whose filled flag copies the row's switch.
    if (record && tool >= 1061 && tool <= 1068) {
        // The outline-or-filled tools follow the row's 1038 button.
        if (tool >= 1066) static_cast<DataCmdParaPathShape*>(record)->filled = selectPane_->Filled() ? 1 : 0;
        currentRecord_ = record;
        currentBrush_ = &lineRecord_;
        currentColour_ = &vectorColour_;
    } else if (record && (tool == 1069 || tool == 1070)) {
        // One shared text record: 1069 switches it to selecting texts, 1070 to a new text; neither
        // has a brush or colour.
        record->SetTextCommand(tool == 1069 ? DataCmdParaTextPath2::kSelectTexts : DataCmdParaTextPath2::kNewText);
        currentRecord_ = record;
        currentBrush_ = nullptr;
        currentColour_ = nullptr;
    } else if (record) {
        currentRecord_ = record;
        currentBrush_ = &softBrush_;
        currentColour_ = &rasterColour_;
    } else {
        // A tool without a record (0, 1071 or an unknown id) leaves nothing current; the option
        // pane still gets the tool and keeps its groups when the tool is outside its table.
        currentRecord_ = nullptr;
        currentBrush_ = nullptr;
        currentColour_ = nullptr;
    }
    tool_ = tool;
    // Every pane gets the new record before ToolChanged rebuilds the engine command.
    optionPane_->SetTool(tool, record);
    palette_->SetTool(mode_, currentRecord_);
    arrangePane_->SetTool(mode_, currentRecord_);
    ToolChanged();
}

void CCommandBar::SetMode(int mode) {
    // ShowMode's result is ignored, so SetTool runs even for an unchanged mode and reapplies the
    // remembered tool.
    selectPane_->ShowMode(mode);
    mode_ = mode;
    SetTool(selectPane_->LastTool());
}

void CCommandBar::ResetAll() {
    for (DataCmdParaBase* r : registry_) r->ResetDefaults();
    currentRecord_ = &selRect_;
    currentBrush_ = &softBrush_;
    currentColour_ = &rasterColour_;
    for (DataColorParaBase* colour : {&rasterColour_, &vectorColour_}) {
        // Channels are 16-bit, so 65535 is full white for the second colour.
        colour->SetDrawColor(StoredColour::Rgb(0, 0, 0));
        colour->SetSecondColor(StoredColour::Rgb(65535, 65535, 65535));
        colour->Rebuild();
    }
    softBrush_.SetSize(16);
    softBrush_.SetHardness(50);
    lineRecord_.SetSize(1);
    selectPane_->ResetPane();
    // Rebinds the option pane to its current tool and record so the reset values show.
    optionPane_->SetTool(optionPane_->Tool(), optionPane_->Record());
    arrangePane_->ResetAll(&pathEdit_);
    palette_->Reset();
    palette_->SetTool(mode_, currentRecord_);
}

void CCommandBar::ResetForDocument() {
    SetMode(1590);
    if (onResetForDocument) onResetForDocument();
}

void CCommandBar::SelectLabel(int index) {
    if (onSelectLabel) onSelectLabel(index);
}

void CCommandBar::SetFrameLayerMode(int mode) {
    if (onSetFrameLayerMode) onSetFrameLayerMode(mode);
}

void CCommandBar::BeginPenSwap() {
    // Only in the raster modes and only once: a second call while swapped would otherwise save the
    // eraser over the real tool.
    if (swapped_ || (mode_ != 1590 && mode_ != 1591)) return;
    savedRecord_ = currentRecord_;
    savedBrush_ = currentBrush_;
    savedColour_ = currentColour_;
    swapped_ = true;
    currentRecord_ = &eraser_;
    currentBrush_ = &softBrush_;
    currentColour_ = &rasterColour_;
    ToolChanged();
}

void CCommandBar::EndPenSwap() {
    // Without a matching BeginPenSwap this does nothing.
    if (!swapped_) return;
    currentRecord_ = savedRecord_;
    currentBrush_ = savedBrush_;
    currentColour_ = savedColour_;
    savedRecord_ = nullptr;
    savedBrush_ = nullptr;
    savedColour_ = nullptr;
    swapped_ = false;
    ToolChanged();
}

// ---- colour --------------------------------------------------------------------------

void CCommandBar::SetDrawColour(const VQ::WRGBColor& c) {
    // Text tools and no tool have no current colour, so the draw colour then goes to the raster
    // colour record.
    DataColorParaBase* colour = currentColour_ ? currentColour_ : &rasterColour_;
    colour->SetDrawColor(StoredColour::Rgb(c.red, c.green, c.blue));
    colour->Rebuild();
    palette_->SetTool(mode_, currentRecord_);
    ToolChanged();
}

// ---- window --------------------------------------------------------------------------

void CCommandBar::SetLabelSheetPane(QWidget* pane) {
    labelSheetPane_ = pane;
    // A null pane is stored but nothing is placed or laid out.
    if (!pane) return;
    pane->setParent(this);
    pane->show();
    Layout();
}

void CCommandBar::Layout() {
    const int h = height();
    // A pane whose top lies in the last two rows is hidden; the others are
    // cut at them.
    const auto place = [h](QWidget* pane, int top, int paneHeight) {
        if (!pane) return;
        // E.g. with h 300, a pane at top 250 and height 100 fits since 250 < 298 and gets height
        // min(350, 298) - 250 = 48; a top of 298 hides it.
        const bool fits = top < h - 2;
        pane->setVisible(fits);
        if (fits) pane->setGeometry(0, top, kWidth, std::min(top + paneHeight, h - 2) - top);
    };
    place(selectPane_, kToolPaneTop, kToolPaneHeight);
    place(optionPane_, kOptionTop, kOptionHeight);
    place(palette_, kPaletteTop, kPaletteHeight);
    place(arrangePane_, kArrangeTop, kArrangeHeight);
    place(labelSheetPane_, kLabelSheetTop, kLabelSheetHeight);
}

void CCommandBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
}

void CCommandBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor edge(193, 211, 225);
    if (height() > 414) p.fillRect(0, 411, width(), height() - 414, edge);
    p.setPen(QColor(109, 148, 180));
    p.drawLine(0, 0, 185, 0);
    p.setPen(Qt::white);
    p.drawLine(0, 1, 185, 1);
    p.fillRect(186, 0, 1, 2, edge);
    const QColor shadow = palette().color(QPalette::Dark);
    const QColor dark = palette().color(QPalette::Shadow);
    const QColor light = palette().color(QPalette::Light);
    const auto etched = [&](int y, int right) {
        p.setPen(shadow);
        p.drawLine(0, y, right, y);
        p.setPen(dark);
        p.drawLine(0, y + 1, right, y + 1);
        p.setPen(light);
        p.drawLine(0, y + 2, right, y + 2);
    };
    // An etched three-line rule under each fixed pane, plus one at the bottom edge.
    for (int y : {29, 86, 158, 188}) {
        etched(y, 185);
        p.fillRect(186, y, 1, 3, edge);
    }
    etched(height() - 3, 186);
}

// ---- option pane ---------------------------------------------------------------------

void CCommandBar::BuildOptionPane() {
    optionPane_ = new CCmdOptionWnd();
    optionPane_->CreateInRect(this, 0, kOptionTop, kWidth, kOptionTop + kOptionHeight);
    optionPane_->onUpdateTool = [this] { ToolChanged(); };
    // Only the mode and the tool row's two switches are wired here; the other text host handlers
    // are left to the frame.
    TextOptionsHost& host = optionPane_->textHost;
    host.mode = [this] { return mode_; };
    host.readSwitches = [this] {
        const CCmdButton* vertical = selectPane_->Button(1036);
        const CCmdButton* circular = selectPane_->Button(1037);
        return std::pair<bool, bool>{vertical->GetSelected(), circular->GetSelected()};
    };
    host.showSwitches = [this](bool vertical, bool circular) {
        selectPane_->SetVertical(vertical);
        selectPane_->SetCircular(circular);
    };
}

void CCommandBar::IdleRefresh() {
    // The option pane's text settings are synced before the palette refreshes from the same
    // selection.
    optionPane_->SyncTextOptions();
    palette_->RefreshFromSelection();
}

bool CCommandBar::ApplyTextAttributes(VQ::FStroke::AttributeSummary* summary) {
    // A null summary gives false and the palette is left untouched; otherwise the palette adds its
    // text style to the pane's settings.
    if (!optionPane_->GetTextOptions(summary)) return false;
    palette_->FillTextStyle(*summary);
    return true;
}
