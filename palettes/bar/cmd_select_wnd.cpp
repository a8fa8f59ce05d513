/*
 * Implements the pane base and the tool row built on it. CCmdWndBase places a pane in a rectangle,
 * maps control ids to CP932 tooltip texts converted to UTF-8, and resolves F1 help from the
 * numeric object name of the control under the cursor. CCmdSelectWnd creates every button once in
 * its constructor. ShowMode then switches which group is visible, while three remembered tools
 * (raster, shape, text) decide the one selected button in each group. OnToolButton updates the
 * clicked group's remembered tool and reports LastTool through onTool; the fill toggle swaps three
 * shape images and calls onFillChanged.
 */
#include "palettes/bar/cmd_select_wnd.h"

#include <QFrame>
#include <QPainter>

#include "palettes/palette_texts.h"
#include "platform/cp932.h"
#include "ui/controls/cmd_buttons.h"
#include "ui/controls/tool_button.h"

CCmdWndBase::CCmdWndBase(int dialogId, QWidget* parent) : QWidget(parent), dialogId_(dialogId) {}

// Converts the corners to a size, e.g. (0, 30, 187, 90) gives a 187 by 60 pane at (0, 30).
int CCmdWndBase::CreateInRect(QWidget* parent, int left, int top, int right, int bottom) {
    if (!parent) return 0;
    setParent(parent);
    setGeometry(left, top, right - left, bottom - top);
    show();
    return 1;
}

void CCmdWndBase::UpdateTool() {
    // Does nothing while the pane has no parent, so a pane not yet placed by CreateInRect never
    // asks for an engine rebuild.
    if (parentWidget() && onUpdateTool) onUpdateTool();
}

QString CCmdWndBase::ToolTipText(int controlId) {
    namespace T = VQ::Texts;
    // Each table is indexed by the id minus its range start, e.g. 1007 picks kRaster[3].
    static const char* const kRaster[8] = {T::Tool1004, T::Tool1005, T::Tool1006, T::Tool1007,
                                           T::Tool1008, T::Tool1009, T::Tool1010, T::Tool1011};
    static const char* const kVector[11] = {T::Tool1061, T::Tool1062, T::Tool1063, T::Tool1064,
                                            T::Tool1065, T::Tool1066, T::Tool1067, T::Tool1068,
                                            T::Tool1069, T::Tool1070, T::Tool1071};
    const char* text = nullptr;
    if (controlId >= 1004 && controlId <= 1011) text = kRaster[controlId - 1004];
    if (controlId >= 1061 && controlId <= 1071) text = kVector[controlId - 1061];
    if (controlId == 1036) text = T::Tool1036;
    if (controlId == 1037) text = T::Tool1037;
    // The layer-mode and arrangement panes (the grid list shares 1129's tip).
    static const char* const kModes[4] = {T::Tool1590, T::Tool1591, T::Tool1592, T::Tool1593};
    if (controlId >= 1590 && controlId <= 1593) text = kModes[controlId - 1590];
    if (controlId == 1128) text = T::Tool1128;
    if (controlId == 1129 || controlId == 1152) text = T::Tool1129;
    if (controlId == 1130) text = T::Tool1130;
    return text ? QString::fromStdString(platform::Cp932ToUtf8(text)) : QString();
}

std::uint32_t CCmdWndBase::HelpHitTest(const QPoint& local) const {
    // Walks up from the deepest child under the point toward the pane, so a sub-widget without a
    // numeric name defers to its nearest ancestor that has one; hidden controls are passed over.
    for (const QWidget* child = childAt(local); child && child != this; child = child->parentWidget()) {
        bool number = false;
        const int id = child->objectName().toInt(&number);
        if (number && child->isVisible()) return help_route::kCommandHelpBase + static_cast<std::uint32_t>(id);
    }
    // No numbered control was found, so the pane's own dialog id decides, e.g. 131 for the tool
    // row.
    return help_route::kWindowHelpBase + static_cast<std::uint32_t>(dialogId_);
}

void CCmdWndBase::SetControlToolTip(QWidget* control, int controlId) {
    // Id 0 leaves the tooltip untouched; an id without text sets an empty tooltip.
    if (control && controlId != 0) control->setToolTip(ToolTipText(controlId));
}

CCmdSelectWnd::CCmdSelectWnd(QWidget* parent) : CCmdWndBase(131, parent) {
    for (int i = 0; i < kRasterCount; ++i)
        raster_[static_cast<std::size_t>(i)] = AddButton(kFirstRaster + i, 1 + 23 * i, 21, false);
    static constexpr int kShapeX[8] = {1, 23, 45, 70, 93, 117, 140, 163};
    for (int i = 0; i < 8; ++i) shape_[static_cast<std::size_t>(i)] = AddButton(1061 + i, kShapeX[i], 21, false);
    text_[0] = AddButton(1069, 1, 21, false);
    text_[1] = AddButton(1070, 23, 21, false);
    text_[2] = AddButton(1071, 56, 60, false);
    vertical_ = AddButton(1036, 128, 22, true);
    circular_ = AddButton(1037, 162, 22, true);
    // The fill switch is a CToolButton, not a CCmdButton, and gets no tooltip; its object name
    // still carries 1038 so help hit testing finds it.
    fill_ = new CToolButton(this);
    // Its x of 71 and width of 44 cover the slots at 70 and 93 of the shape buttons 1064 and 1065,
    // which ShowMode hides in the shape mode.
    fill_->setObjectName(QStringLiteral("1038"));
    fill_->setGeometry(71, 4, 44, 19);
    fill_->SetBitmap(1038);
    fill_->SetToggle(true);
    connect(fill_, &CToolButton::clicked, this, [this] { OnFillButton(); });
    static constexpr int kSeparatorX[3] = {49, 121, 155};
    for (int i = 0; i < 3; ++i) {
        auto* line = new QFrame(this);
        line->setObjectName(QString::number(1141 + i));
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        line->setGeometry(kSeparatorX[i], 4, 2, 19);
        separators_[static_cast<std::size_t>(i)] = line;
    }
    // Gives the last three shape buttons the images for the switch's current state before
    // ResetPane sets visibility and selection.
    SyncFillImages();
    ResetPane();
}

CCmdButton* CCmdSelectWnd::AddButton(int id, int x, int width, bool toggles) {
    // Only 1036 and 1037 toggle; their click handlers read GetSelected, the state the click asks
    // for.
    CCmdButton* button = toggles ? new CCmdButton2(this) : new CCmdButton(this);
    button->setGeometry(x, 4, width, 19);
    button->SetBitmapId(id);
    // ShowMode and HelpHitTest parse this decimal name back into the id.
    button->setObjectName(QString::number(id));
    SetControlToolTip(button, id);
    if (id == 1036)
        connect(button, &CCmdButton::clicked, this, [this] {
            if (onVertical) onVertical(vertical_->GetSelected());
        });
    else if (id == 1037)
        connect(button, &CCmdButton::clicked, this, [this] {
            if (onCircular) onCircular(circular_->GetSelected());
        });
    else if (id == 1071)
        connect(button, &CCmdButton::clicked, this, [this] {
            // A command, not a tool: the text group shows its tool again.
            SyncButtons();
            if (onReEdit) onReEdit();
        });
    else
        connect(button, &CCmdButton::clicked, this, [this, id] { OnToolButton(id); });
    return button;
}

CCmdButton* CCmdSelectWnd::Button(int id) const {
    // Each range maps to its array by subtracting its first id, e.g. 1070 gives text_[1].
    if (id >= kFirstRaster && id < kFirstRaster + kRasterCount) return raster_[static_cast<std::size_t>(id - kFirstRaster)];
    if (id >= 1061 && id <= 1068) return shape_[static_cast<std::size_t>(id - 1061)];
    if (id >= 1069 && id <= 1071) return text_[static_cast<std::size_t>(id - 1069)];
    if (id == 1036) return vertical_;
    if (id == 1037) return circular_;
    return nullptr;
}

bool CCmdSelectWnd::Filled() const { return fill_->GetCheck(); }

void CCmdSelectWnd::SetVertical(bool on) { vertical_->SetSelected(on); }

void CCmdSelectWnd::SetCircular(bool on) { circular_->SetSelected(on); }

bool CCmdSelectWnd::ShowMode(int mode) {
    // A repeated mode leaves visibility alone; the caller learns this from the false result.
    if (mode == mode_) return false;
    mode_ = mode;
    // Both 1590 and 1591 show the same raster tools.
    const bool raster = mode == 1590 || mode == 1591;
    const bool shape = mode == 1592;
    const bool text = mode == 1593;
    for (CCmdButton* b : raster_) b->setVisible(raster);
    for (CCmdButton* b : shape_) {
        const int id = b->objectName().toInt();
        // The outline rectangle and ellipse are 1066 and 1067 with 1038 off.
        b->setVisible(shape && id != 1064 && id != 1065);
    }
    fill_->setVisible(shape);
    for (CCmdButton* b : text_) b->setVisible(text);
    vertical_->setVisible(text);
    circular_->setVisible(text);
    // The separators belong to the text mode only.
    for (QFrame* line : separators_) line->setVisible(text);
    return true;
}

int CCmdSelectWnd::LastTool() const {
    // The 0 for any other mode has no record in the command bar, so its tool is cleared.
    switch (mode_) {
    case 1590:
    case 1591: return rasterTool_;
    case 1592: return shapeTool_;
    case 1593: return textTool_;
    default: return 0;
    }
}

void CCmdSelectWnd::ResetPane() {
    // Restores the raster mode and each group's first tool, writing visibility directly since
    // ShowMode would skip a mode equal to mode_.
    mode_ = 1590;
    rasterTool_ = 1004;
    shapeTool_ = 1061;
    textTool_ = 1069;
    for (CCmdButton* b : raster_) b->setVisible(true);
    for (CCmdButton* b : shape_) b->setVisible(false);
    for (CCmdButton* b : text_) b->setVisible(false);
    vertical_->setVisible(false);
    circular_->setVisible(false);
    fill_->setVisible(false);
    for (QFrame* line : separators_) line->setVisible(false);
    vertical_->SetSelected(false);
    circular_->SetSelected(false);
    fill_->SetCheck(false);
    SyncButtons();
}

void CCmdSelectWnd::SyncButtons() {
    // Exactly one button per group is selected, the one equal to the remembered tool, e.g.
    // rasterTool_ 1006 selects raster_[2].
    for (int i = 0; i < kRasterCount; ++i) raster_[static_cast<std::size_t>(i)]->SetSelected(kFirstRaster + i == rasterTool_);
    for (int i = 0; i < 8; ++i) shape_[static_cast<std::size_t>(i)]->SetSelected(1061 + i == shapeTool_);
    for (int i = 0; i < 3; ++i) text_[static_cast<std::size_t>(i)]->SetSelected(1069 + i == textTool_);
}

void CCmdSelectWnd::SyncFillImages() {
    const bool filled = Filled();
    // Only the images change; the buttons keep ids 1066-1068, so the tool id is the same either
    // way and the command bar reads Filled() to tell outline from filled.
    shape_[5]->SetBitmapId(filled ? 1066 : 1064);
    shape_[6]->SetBitmapId(filled ? 1067 : 1065);
    shape_[7]->SetBitmapId(filled ? 1068 : 1039);
}

int& CCmdSelectWnd::GroupTool(int id) {
    // Returns a reference so OnToolButton can store the new tool; every id outside the shape and
    // text ranges counts as raster.
    if (id >= 1061 && id <= 1068) return shapeTool_;
    if (id >= 1069 && id <= 1071) return textTool_;
    return rasterTool_;
}

void CCmdSelectWnd::OnToolButton(int id) {
    // The button selects itself on the click; the group follows.
    int& remembered = GroupTool(id);
    // Clicking the current tool only restores the group's selection and sends no onTool.
    if (id == remembered) {
        SyncButtons();
        return;
    }
    remembered = id;
    SyncButtons();
    // Only the current mode's buttons are visible, so LastTool here is the clicked id.
    if (onTool) onTool(LastTool());
}

void CCmdSelectWnd::OnFillButton() {
    // The images follow the switch before onFillChanged lets the command bar rebuild the tool.
    SyncFillImages();
    if (onFillChanged) onFillChanged();
}

void CCmdSelectWnd::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), QColor(193, 211, 225)); }
