/*
 * Builds the align and distribute dialogs from a PositionDialogKind: one picture button and label
 * per arrangement code, laid out in a two-column grid, plus a text edit paired with a spin for the
 * kinds that have a margin. The button pictures are painted here from the code alone. OnInitDialog
 * switches on the stored choice's button and shows its margin. Clicked keeps the buttons as one
 * radio group. accept writes the selected code and the edit's margin back into choice. A guard
 * flag stops the edit and the spin from rewriting each other in a loop.
 */
#include "dialogs/position_dlgs.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/dialog_support.h"
#include "dialogs/dialogs_texts.h"
#include "platform/c_number.h"
#include "ui/controls/cmd_buttons.h"
#include "ui/controls/custom_spin.h"
#include "ui/controls/furniture_hooks.h"
#include "ui/wdc.h"

namespace {

// One button picture; ArrangeButtonCells makes a strip two of these wide, and the constructor
// sizes each button to one.
constexpr int kPictureWidth = 90;
constexpr int kPictureHeight = 36;
const QColor kGuide(0xD0, 0x20, 0x20);
const QColor kObject(0x30, 0x50, 0xA0);

}  // namespace

// Drawn in 90 x 36 picture coordinates. Codes 3, 4, 6, 7 and 9 stack the three objects as bars;
// every other code stands them side by side as columns. Any code without its own guide case, 8 and
// 10 included, gets the two upright guides at x 38 and 56.
QPixmap ArrangeCodePicture(std::int32_t code) {
    QPixmap picture(kPictureWidth, kPictureHeight);
    picture.fill(Qt::white);
    QPainter p(&picture);
    // Three objects of different sizes where the code leaves them, and the
    // line they meet on (red). Objects side by side for the codes that move
    // them up and down, stacked for those that move them sideways.
    const int len[3] = {10, 16, 22};
    const bool stacked = code == 3 || code == 4 || code == 6 || code == 7 || code == 9;
    for (int i = 0; i < 3; ++i) {
        QRect r;
        if (!stacked) {
            // Side by side: columns 12 wide at x 22, 40 and 58, centred on y 18, unless code 1
            // puts their tops on 6 or code 2 their bottoms on 30 (the 22-tall one then starts at y
            // 8).
            const int x = 22 + i * 18;
            int y = 18 - len[i] / 2;
            if (code == 1) y = 6;
            if (code == 2) y = 30 - len[i];
            r = QRect(x, y, 12, len[i]);
        } else {
            const int y = 3 + i * 11;
            // Stacked: bars 8 tall at y 3, 14 and 25, twice as wide as their length and centred on
            // x 45; code 3 starts them at x 30, code 4 ends them at 60 (the widest, 44 across,
            // then starts at 16).
            int x = 45 - len[i];
            if (code == 3) x = 30;
            if (code == 4) x = 60 - 2 * len[i];
            r = QRect(x, y, 2 * len[i], 8);
        }
        p.fillRect(r, kObject);
    }
    p.setPen(QPen(kGuide, 2));
    switch (code) {
        case 1: p.drawLine(8, 5, 82, 5); break;
        case 2: p.drawLine(8, 30, 82, 30); break;
        case 3: p.drawLine(29, 2, 29, 33); break;
        case 4: p.drawLine(60, 2, 60, 33); break;
        case 5: p.drawLine(8, 18, 82, 18); break;
        case 6: p.drawLine(45, 2, 45, 33); break;
        case 7:
        case 9:
            for (int y : {11, 25}) p.drawLine(8, y, 82, y);
            break;
        default:
            for (int x : {38, 56}) p.drawLine(x, 2, x, 33);
            break;
    }
    return picture;
}

// The two cells of an arrangement button: raised with the picture, then
// sunken with it one pixel on.
static QImage ArrangeButtonCells(std::int32_t code) {
    // Each 90 x 36 cell keeps a 3-pixel border: the picture is scaled into the inner 84 x 30, from
    // offset 3 in the first cell and 4 in the second. The one-pixel edges use QRect's inclusive
    // bottom and right, so they fall on the cell's last row and column.
    QImage strip(kPictureWidth * 2, kPictureHeight, QImage::Format_RGB32);
    const QPalette pal;
    strip.fill(pal.color(QPalette::Button));
    const QPixmap picture = ArrangeCodePicture(code);
    QPainter p(&strip);
    for (int cell = 0; cell < 2; ++cell) {
        const QRect r(cell * kPictureWidth, 0, kPictureWidth, kPictureHeight);
        const QColor topLeft = pal.color(cell ? QPalette::Dark : QPalette::Light);
        const QColor bottomRight = pal.color(cell ? QPalette::Light : QPalette::Dark);
        const QSize inner(kPictureWidth - 6, kPictureHeight - 6);
        p.drawPixmap(QRect(r.topLeft() + QPoint(3 + cell, 3 + cell), inner), picture);
        p.fillRect(QRect(r.left(), r.top(), r.width(), 1), topLeft);
        p.fillRect(QRect(r.left(), r.top(), 1, r.height()), topLeft);
        p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
        p.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
    }
    return strip;
}

CPosArrangeDlg::CPosArrangeDlg(const PositionDialogKind& kind, QWidget* parent)
    : CTovDialog(kind.dialogId, parent), choice(kind) {
    setWindowTitle(dialogs::Text(kind.caption));
    setFont(VQ::UiFont());
    auto* outer = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    outer->addLayout(grid);
    for (int i = 0; i < kind.count; ++i) {
        // Button i gets code firstCode + i and control id firstButton + i; it and its label share
        // grid row i / 2, in columns 0-1 or 2-3, so six codes take three rows and four take two.
        const std::int32_t code = kind.firstCode + i;
        auto* button = new CCmdButton(this);
        button->setFixedSize(kPictureWidth, kPictureHeight);
        button->SetPicture(ArrangeButtonCells(code));
        button->setToolTip(dialogs::Text(ArrangeCodeText(code)));
        dialogs::SetControlId(button, kind.firstButton + i);
        // A click selects the button; the dialog clears the others.
        connect(button, &QAbstractButton::clicked, this, [this, i] { Clicked(i); });
        grid->addWidget(button, i / 2, (i % 2) * 2);
        grid->addWidget(new QLabel(dialogs::Text(ArrangeCodeText(code)), this), i / 2, (i % 2) * 2 + 1);
        buttons_.push_back(button);
    }
    if (kind.withMargin) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(dialogs::Text(VQ::Texts::PosMargin), this));
        marginEdit_ = new QLineEdit(this);
        marginEdit_->setFixedWidth(48);
        dialogs::SetControlId(marginEdit_, kind.marginEdit);
        marginSpin_ = new FCustomSpin(this);
        marginSpin_->setFixedSize(16, 22);
        marginSpin_->minimum = 0;
        marginSpin_->maximum = PositionChoice::kMaxMargin;
        marginSpin_->SetControlId(kind.marginSpin);
        dialogs::SetControlId(marginSpin_, kind.marginSpin);
        row->addWidget(marginEdit_);
        row->addWidget(marginSpin_);
        row->addWidget(new QLabel(QStringLiteral("mm"), this));
        row->addStretch(1);
        outer->addLayout(row);
        marginEdit_->installEventFilter(this);
        // Typing moves the spin to the text's clamped value without rewriting the text, so "150"
        // stays in the edit while the spin holds 100; guard_ is held so any notification raised
        // meanwhile does not write the text back.
        connect(marginEdit_, &QLineEdit::textChanged, this, [this] {
            if (guard_) return;
            guard_ = true;
            marginSpin_->position = MarginFromText(marginEdit_->text().toStdString());
            marginSpin_->SetPressedPart(0);
            guard_ = false;
        });
        marginSpin_->SetNotifyHandler([this](const SpinNotifyRecord& n) { SpinNotified(n.code); });
    }
    dialogs::AddOkCancel(this, outer);
}

// Exactly one button is switched on: the stored code's, or the first when the code is not this
// kind's. Both the edit and the spin get the margin's whole number.
void CPosArrangeDlg::OnInitDialog() {
    const int on = choice.OpeningButton();
    for (std::size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->SetSelected(static_cast<int>(i) == on);
    if (marginEdit_) {
        ShowMargin(choice.MarginShown());
        marginSpin_->position = choice.MarginShown();
        marginSpin_->SetPressedPart(0);
    }
}

void CPosArrangeDlg::Clicked(int index) {
    for (std::size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->SetSelected(static_cast<int>(i) == index);
}

// The previous guard is restored rather than cleared, so a call made while it is already held
// leaves it held; while held, the textChanged handler fired by setText returns at once.
void CPosArrangeDlg::ShowMargin(int value) {
    const bool was = guard_;
    guard_ = true;
    marginEdit_->setText(dialogs::IntText(value));
    guard_ = was;
}

// Only codes 1, 3, 4 and 5 copy the spin's position into the edit; any other code changes nothing.
void CPosArrangeDlg::SpinNotified(int code) {
    if (guard_) return;
    if (code == 1 || code == 3 || code == 5 || code == 4) ShowMargin(marginSpin_->position);
    if (code == 4) furniture::FocusFrame();  // the frame's hook: focus back to the frame
}

bool CPosArrangeDlg::eventFilter(QObject* watched, QEvent* event) {
    // On leaving the edit, text outside 0..100 is replaced by the nearest limit, so "150" becomes
    // "100" and "-5" becomes "0"; text within range is left as typed.
    if (watched == marginEdit_ && event->type() == QEvent::FocusOut && !guard_) {
        const std::int64_t v = platform::ParseIntPrefix(marginEdit_->text().toStdString());
        if (v < 0) ShowMargin(0);
        if (v > PositionChoice::kMaxMargin) ShowMargin(PositionChoice::kMaxMargin);
    }
    return CTovDialog::eventFilter(watched, event);
}

// With no button selected the first code is taken. The margin is read through MarginFromText, so
// text never corrected by a focus change is still limited to 0..100. Both are set before the base
// accept runs.
void CPosArrangeDlg::accept() {
    choice.code = choice.kind->firstCode;
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        if (buttons_[i]->GetSelected()) {
            choice.code = choice.kind->firstCode + static_cast<std::int32_t>(i);
            break;
        }
    }
    if (marginEdit_) choice.margin = static_cast<float>(MarginFromText(marginEdit_->text().toStdString()));
    CTovDialog::accept();
}
