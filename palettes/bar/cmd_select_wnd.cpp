#include "palettes/bar/cmd_select_wnd.h"

#include <QPainter>

#include "palettes/palette_texts.h"
#include "platform/cp932.h"
#include "ui/controls/cmd_buttons.h"

CCmdWndBase::CCmdWndBase(int dialogId, QWidget* parent) : QWidget(parent), dialogId_(dialogId) {}

int CCmdWndBase::CreateInRect(QWidget* parent, int left, int top, int right, int bottom) {
    if (!parent) return 0;
    setParent(parent);
    setGeometry(left, top, right - left, bottom - top);
    show();
    return 1;
}

QString CCmdWndBase::ToolTipText(int controlId) {
    namespace T = VQ::Texts;
    static const char* const kRaster[8] = {T::Tool1004, T::Tool1005, T::Tool1006, T::Tool1007,
                                           T::Tool1008, T::Tool1009, T::Tool1010, T::Tool1011};
    if (controlId >= 1004 && controlId <= 1011)
        return QString::fromStdString(platform::Cp932ToUtf8(kRaster[controlId - 1004]));
    return {};
}

void CCmdWndBase::SetControlToolTip(QWidget* control, int controlId) {
    if (control && controlId != 0) control->setToolTip(ToolTipText(controlId));
}

CCmdSelectWnd::CCmdSelectWnd(QWidget* parent) : CCmdWndBase(131, parent) {
    for (int i = 0; i < kRasterCount; ++i) {
        const int id = kFirstRaster + i;
        auto* button = new CCmdButton(this);
        button->setGeometry(1 + 23 * i, 4, 21, 19);
        button->SetBitmapId(id);
        button->setObjectName(QString::number(id));
        SetControlToolTip(button, id);
        connect(button, &CCmdButton::clicked, this, [this, id] { OnToolButton(id); });
        raster_[static_cast<std::size_t>(i)] = button;
    }
    ResetPane();
}

CCmdButton* CCmdSelectWnd::Button(int id) const {
    return id >= kFirstRaster && id < kFirstRaster + kRasterCount ? raster_[static_cast<std::size_t>(id - kFirstRaster)]
                                                                  : nullptr;
}

bool CCmdSelectWnd::ShowMode(int mode) {
    if (mode == mode_) return false;
    mode_ = mode;
    const bool raster = mode == 1590 || mode == 1591;
    for (CCmdButton* b : raster_) b->setVisible(raster);
    return true;
}

int CCmdSelectWnd::LastTool() const {
    switch (mode_) {
    case 1590:
    case 1591: return rasterTool_;
    case 1592: return shapeTool_;
    case 1593: return textTool_;
    default: return 0;
    }
}

void CCmdSelectWnd::ResetPane() {
    mode_ = 1590;
    rasterTool_ = 1004;
    shapeTool_ = 1061;
    textTool_ = 1069;
    for (CCmdButton* b : raster_) b->setVisible(true);
    SyncButtons();
}

void CCmdSelectWnd::SyncButtons() {
    for (int i = 0; i < kRasterCount; ++i) raster_[static_cast<std::size_t>(i)]->SetSelected(kFirstRaster + i == rasterTool_);
}

void CCmdSelectWnd::OnToolButton(int id) {
    // The button selects itself on the click; the group follows.
    if (id == rasterTool_) {
        SyncButtons();
        return;
    }
    rasterTool_ = id;
    SyncButtons();
    if (onTool) onTool(rasterTool_);
}

void CCmdSelectWnd::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), QColor(193, 211, 225)); }
