/*
 * Command bar column and its tool state. CommandBarState keeps the mode and, for each of the two
 * raster modes (1590 and 1591), the index of that mode's last tool. The two tool records are
 * shared between those modes. Each DataCmdParaBase builds a fresh engine command on every
 * MakeCommand, after making the engine drop the command it is about to delete. CCommandBar shows
 * the rectangle, ellipse and colour buttons, mirrors the state through Refresh, and calls
 * onToolChanged after a tool or colour change.
 */
#include "palettes/command_bar.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

#include "engine/layers/tree/fbitmap_group.h"
#include "engine/tools/area_forms.h"
#include "engine/tools/commands.h"
#include "engine/tools/compositions.h"
#include "engine/tools/input_styles.h"
#include "palettes/palette_texts.h"
#include "platform/cp932.h"

// paint refers to source inside the same struct, so a Parts object must stay where it is. It lives
// only behind a unique_ptr.
struct DataCmdParaBase::Parts {
    explicit Parts(const VQ::WRGBColor& colour) : source(colour) { paint.colourSource = &source; }
    VQ::FBitmapSimpleColor source;
    VQ::Pinsel::ComposeBitmap paint;
    VQ::Pinsel::UIDrag drag;
    VQ::Pinsel::FormRect rect;
    VQ::Pinsel::FormOval oval;
    std::unique_ptr<VQ::Pinsel::CmdStd> command;
};

DataCmdParaBase::DataCmdParaBase(Shape shape) : shape_(shape) {}

DataCmdParaBase::~DataCmdParaBase() = default;

VQ::Pinsel::Cmd* DataCmdParaBase::MakeCommand(VQ::Pinsel& engine, const VQ::WRGBColor& colour) {
    // The engine may still hold the old command: it lets go first.
    if (parts_ && engine.command == parts_->command.get()) engine.SetCommand(nullptr, 0);
    // Replacing parts_ deletes the old command, which is why the engine is released above first.
    parts_ = std::make_unique<Parts>(colour);
    // The shape picks which of the two forms the command draws with.
    VQ::Pinsel::FormBase* form = shape_ == Shape::Rectangle ? static_cast<VQ::Pinsel::FormBase*>(&parts_->rect)
                                                            : static_cast<VQ::Pinsel::FormBase*>(&parts_->oval);
    parts_->command = std::make_unique<VQ::Pinsel::CmdStd>(&parts_->paint, &parts_->drag, form);
    return parts_->command.get();
}

CommandBarState::CommandBarState() {
    tools_[0] = std::make_unique<DataCmdParaBase>(DataCmdParaBase::Shape::Rectangle);
    tools_[1] = std::make_unique<DataCmdParaBase>(DataCmdParaBase::Shape::Oval);
}

void CommandBarState::SetMode(int mode) { mode_ = mode; }

DataCmdParaBase* CommandBarState::CurrentTool() const {
    // Mode 1590 uses slot 0 and 1591 slot 1 of lastTool_, and the stored index then picks the
    // rectangle or the ellipse record.
    return RasterMode() ? tools_[static_cast<std::size_t>(lastTool_[mode_ - 1590])].get() : nullptr;
}

bool CommandBarState::SelectTool(int index) {
    // Only indexes 0 and 1 in a raster mode are accepted, and other calls leave the state
    // untouched.
    if (!RasterMode() || index < 0 || index > 1) return false;
    lastTool_[mode_ - 1590] = index;
    return true;
}

CCommandBar::CCommandBar(QWidget* parent) : QWidget(parent) {
    namespace T = VQ::Texts;
    // The tool column: every pane spans its width at its fixed place; the
    // tools stand where the tool selection pane goes.
    setFixedWidth(kWidth);
    // The minimum height of 191 + 220 = 411 reaches the foot of the label-sheet pane.
    setMinimumHeight(kLabelSheetTop + kLabelSheetHeight);
    auto* toolPane = new QWidget(this);
    toolPane->setGeometry(0, kToolPaneTop, kWidth, kToolPaneHeight);
    auto* row = new QHBoxLayout(toolPane);
    row->setContentsMargins(2, 0, 2, 0);
    row->setSpacing(2);
    const char* names[2] = {T::ToolRectangle, T::ToolOval};
    for (int i = 0; i < 2; ++i) {
        auto* button = new QToolButton(toolPane);
        // Button texts are kept as CP932 and converted to UTF-8 for Qt.
        button->setText(QString::fromStdString(platform::Cp932ToUtf8(names[i])));
        button->setCheckable(true);
        connect(button, &QToolButton::clicked, this, [this, i] {
            state_.SelectTool(i);
            // Refresh sets each button's checked state from the state, overriding the toggle the
            // click itself made.
            Refresh();
            if (onToolChanged) onToolChanged();
        });
        row->addWidget(button);
        tools_[static_cast<std::size_t>(i)] = button;
    }
    colourButton_ = new QToolButton(toolPane);
    colourButton_->setText(QString::fromStdString(platform::Cp932ToUtf8(T::ToolColour)));
    connect(colourButton_, &QToolButton::clicked, this, [this] { ChooseColour(); });
    row->addWidget(colourButton_);
    row->addStretch(1);
    // The start mode is 1595, so the tool and colour buttons begin disabled.
    Refresh();
}

void CCommandBar::SetLabelSheetPane(QWidget* pane) {
    labelSheetPane_ = pane;
    if (!pane) return;
    // The pane is taken into the column and placed at its fixed slot at the foot.
    pane->setParent(this);
    pane->setGeometry(0, kLabelSheetTop, kWidth, kLabelSheetHeight);
    pane->show();
}

void CCommandBar::SetMode(int mode) {
    state_.SetMode(mode);
    Refresh();
}

void CCommandBar::ResetForDocument() {
    // Reset sets mode 1590, and then the frame's callback updates the layer buttons and the label
    // miniature.
    SetMode(1590);
    if (onResetForDocument) onResetForDocument();
}

void CCommandBar::Refresh() {
    for (int i = 0; i < 2; ++i) {
        QToolButton* button = tools_[static_cast<std::size_t>(i)];
        button->setEnabled(state_.RasterMode());
        button->setChecked(state_.SelectedIndex() == i);
    }
    colourButton_->setEnabled(state_.RasterMode());
    QPixmap swatch(14, 14);
    // QColor::fromRgba64 takes the 16-bit channels directly, with alpha left at full.
    swatch.fill(QColor::fromRgba64(state_.colour.red, state_.colour.green, state_.colour.blue));
    colourButton_->setIcon(swatch);
}

void CCommandBar::ChooseColour() {
    const QColor chosen = QColorDialog::getColor(
        QColor::fromRgba64(state_.colour.red, state_.colour.green, state_.colour.blue), this);
    // A cancelled dialog answers an invalid colour, and the state is left unchanged.
    if (!chosen.isValid()) return;
    const QRgba64 c = chosen.rgba64();
    // The chosen colour is always stored as opaque.
    state_.colour = VQ::WRGBColor(c.red(), c.green(), c.blue(), 0xFFFF);
    Refresh();
    if (onToolChanged) onToolChanged();
}
