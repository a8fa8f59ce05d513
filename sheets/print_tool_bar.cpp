#include "sheets/print_tool_bar.h"

#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "platform/cp932.h"
#include "sheets/print_texts.h"

namespace {

QString BarText(const char* cp932) { return QString::fromStdString(platform::Cp932ToUtf8(cp932)); }

struct BarButton {
    int command;
    const char* text;
    QRect rect;
};

}  // namespace

CPrintToolBar::CPrintToolBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(kPreviewBarId));
    setFixedHeight(42);
    const BarButton buttons[] = {
        {kCommandPreviewPrint, VQ::Texts::PreviewPrint, QRect(10, 4, 48, 33)},
        {kCommandPreviewBack, VQ::Texts::PreviewBack, QRect(77, 4, 48, 33)},
        {kCommandPreviewNext, VQ::Texts::PreviewNext, QRect(136, 4, 48, 33)},
        {kCommandPrintAdjust, VQ::Texts::PreviewAdjust, QRect(355, 4, 48, 33)},
        {kCommandPreviewClose, VQ::Texts::PreviewClose, QRect(420, 4, 48, 33)},
    };
    for (const BarButton& b : buttons) {
        auto* button = new QPushButton(BarText(b.text), this);
        button->setObjectName(QString::number(b.command));
        button->setGeometry(b.rect);
        button->setFocusPolicy(Qt::StrongFocus);
    }
    Button(kCommandPreviewClose)->hide();
    zoom_ = new QComboBox(this);
    zoom_->setObjectName(QString::number(kPreviewZoomList));
    zoom_->setGeometry(208, 4, 123, 20);
    const char* const zooms[] = {VQ::Texts::Zoom200, VQ::Texts::Zoom150, VQ::Texts::Zoom100, VQ::Texts::Zoom75,
                                 VQ::Texts::Zoom50,  VQ::Texts::Zoom25,  VQ::Texts::Zoom10,
                                 VQ::Texts::ZoomPageWidth, VQ::Texts::ZoomPageHeight, VQ::Texts::ZoomWholePage};
    for (const char* z : zooms) zoom_->addItem(BarText(z));
    zoom_->setCurrentIndex(9);
    caption_ = new QLabel(this);
    caption_->setObjectName(QString::number(1597));
    caption_->setGeometry(246, 26, 47, 11);
}

QPushButton* CPrintToolBar::Button(int command) const {
    return findChild<QPushButton*>(QString::number(command), Qt::FindDirectChildrenOnly);
}

void CPrintToolBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0xE4, 0xE4, 0xE4));
    painter.fillRect(0, 0, width(), 1, Qt::white);
    painter.fillRect(0, height() - 1, width(), 1, Qt::white);
    for (int x : {66, 192, 345, 411}) painter.fillRect(x, 1, 2, 40, QColor(0xA0, 0xA0, 0xA0));
}
