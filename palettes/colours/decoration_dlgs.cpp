/*
 * Two small Qt dialogs edit decoration values: one edits a single thickness from 1 to 100, the
 * other edits an X and a Y shadow offset from -50 to 50 with a CShadowView preview. In each
 * dialog, a line edit and an FCustomSpin show the same number, and both write into one stored
 * value. Whenever code writes to the controls, it sets updating_ first, so the textChanged that
 * this triggers is ignored. The caller sets the value, and showEvent copies it into the controls.
 */
#include "palettes/colours/decoration_dlgs.h"

#include <QLineEdit>
#include <QPainter>

#include "palettes/colours/value_edits.h"
#include "palettes/palette_texts.h"
#include "ui/controls/custom_spin.h"
#include "ui/controls/furniture_hooks.h"
#include "ui/qt_text.h"

void CShadowView::SetOffsets(int x, int y) {
    // An unchanged pair returns early, so no repaint happens; repaint() draws at once rather than
    // queuing an update.
    if (x == x_ && y == y_) return;
    x_ = x;
    y_ = y;
    repaint();
}

QRect CShadowView::SquareRect() const {
    // The side is a third of the shorter dimension, and the square is centred; for a 100x100 view,
    // s = 33 and the origin is (100 - 33) / 2 = 33.
    const int s = std::min(width(), height()) / 3;
    return QRect((width() - s) / 2, (height() - s) / 2, s, s);
}

QRect CShadowView::ShadowRect() const {
    const int s = std::min(width(), height()) / 3;
    // Offsets are percent of the side, and the cast truncates toward zero; with s = 33, x = 50
    // gives 33 + 16.5 = 49, and x = -50 gives 33 - 16.5 = 16.
    return QRect(static_cast<int>((width() - s) / 2 + s * x_ * 0.01), static_cast<int>((height() - s) / 2 + s * y_ * 0.01),
                 s, s);
}

void CShadowView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // The shadow is filled before the red square, so the square covers wherever the two overlap.
    painter.fillRect(ShadowRect(), Qt::black);
    painter.fillRect(SquareRect(), QColor(255, 0, 0));
}

CEdgeCustomDlg::CEdgeCustomDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(UiText(VQ::Texts::CustomTitle));
    setFixedSize(180, 72);
    value_edits::Label(VQ::Texts::CustomThickness, QRect(10, 13, 32, 12), this);
    edit_ = value_edits::Edit(kEdit, QRect(45, 10, 40, 18), this);
    spin_ = value_edits::Spin(kSpin, QRect(87, 8, 16, 21), 1, 100, this);
    spin_->SetNotifyHandler([this](const SpinNotifyRecord& r) { SpinNotified(r); });
    value_edits::OkCancel(this, QRect(8, 42, 78, 21), QRect(94, 42, 78, 21));
    connect(edit_, &QLineEdit::textChanged, this, [this] { Typed(); });
}

// Cuts the edit's textChanged connection to this dialog, so a later emission cannot reach a lambda
// that calls into a partly destroyed dialog.
CEdgeCustomDlg::~CEdgeCustomDlg() { edit_->disconnect(this); }

void CEdgeCustomDlg::showEvent(QShowEvent* event) {
    // updating_ makes Typed ignore the textChanged that filling the edit produces.
    updating_ = true;
    value_edits::ShowNumber(edit_, spin_, thickness_);
    updating_ = false;
    QDialog::showEvent(event);
}

void CEdgeCustomDlg::Typed() {
    if (updating_) return;
    // The test expects typed text outside 1 to 100 to be stored clamped: "0" gives 1 and "250"
    // gives 100.
    thickness_ = value_edits::TypedValue(edit_, 1, 100);
    // A null edit leaves the user's text as typed and moves only the spin.
    value_edits::ShowNumber(nullptr, spin_, thickness_);
}

void CEdgeCustomDlg::SpinNotified(const SpinNotifyRecord& record) {
    // Only notifications that move the spin change the value; on kSpinReleased, focus goes to
    // furniture::FocusFrame.
    if (!value_edits::SpinMoves(record.code)) return;
    thickness_ = record.position;
    updating_ = true;
    value_edits::ShowNumber(edit_, nullptr, thickness_);
    updating_ = false;
    if (record.code == kSpinReleased) furniture::FocusFrame();
}

bool CEdgeCustomDlg::eventFilter(QObject* watched, QEvent* event) {
    // Once focus leaves the edit, the text is rewritten within 1 to 100; the test sees "0" become
    // "1".
    value_edits::ClampOnLeave(watched, event, edit_, 1, 100, updating_);
    return QDialog::eventFilter(watched, event);
}

CShadowCustomDlg::CShadowCustomDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(UiText(VQ::Texts::CustomTitle));
    setFixedSize(232, 116);
    preview_ = new CShadowView(this);
    preview_->setObjectName(QString::number(kPreview));
    preview_->setGeometry(8, 8, 100, 100);
    value_edits::Label(VQ::Texts::CustomX, QRect(118, 13, 12, 12), this);
    xEdit_ = value_edits::Edit(kXEdit, QRect(132, 10, 40, 18), this);
    xSpin_ = value_edits::Spin(kXSpin, QRect(174, 8, 16, 21), -50, 50, this);
    value_edits::Label(VQ::Texts::BrushPercent, QRect(194, 13, 14, 12), this);
    value_edits::Label(VQ::Texts::CustomY, QRect(118, 41, 12, 12), this);
    yEdit_ = value_edits::Edit(kYEdit, QRect(132, 38, 40, 18), this);
    ySpin_ = value_edits::Spin(kYSpin, QRect(174, 36, 16, 21), -50, 50, this);
    value_edits::Label(VQ::Texts::BrushPercent, QRect(194, 41, 14, 12), this);
    // Both spins share one handler, and SpinNotified tells them apart by record.window.
    for (FCustomSpin* spin : {xSpin_, ySpin_})
        spin->SetNotifyHandler([this](const SpinNotifyRecord& r) { SpinNotified(r); });
    value_edits::OkCancel(this, QRect(116, 64, 108, 21), QRect(116, 88, 108, 21));
    connect(xEdit_, &QLineEdit::textChanged, this, [this] { Typed(true); });
    connect(yEdit_, &QLineEdit::textChanged, this, [this] { Typed(false); });
}

// Both edits are disconnected, for the same reason as in the edge dialog's destructor.
CShadowCustomDlg::~CShadowCustomDlg() {
    xEdit_->disconnect(this);
    yEdit_->disconnect(this);
}

void CShadowCustomDlg::showEvent(QShowEvent* event) {
    updating_ = true;
    value_edits::ShowNumber(xEdit_, xSpin_, x_);
    value_edits::ShowNumber(yEdit_, ySpin_, y_);
    preview_->SetOffsets(x_, y_);
    updating_ = false;
    QDialog::showEvent(event);
}

void CShadowCustomDlg::Typed(bool isX) {
    if (updating_) return;
    int& value = isX ? x_ : y_;
    // isX chooses both the stored offset and the edit it is read from; the preview and the
    // matching spin then follow.
    value = value_edits::TypedValue(isX ? xEdit_ : yEdit_, -50, 50);
    preview_->SetOffsets(x_, y_);
    value_edits::ShowNumber(nullptr, isX ? xSpin_ : ySpin_, value);
}

void CShadowCustomDlg::SpinNotified(const SpinNotifyRecord& record) {
    if (!value_edits::SpinMoves(record.code)) return;
    // Any notifying window other than xSpin_ is taken to be the Y spin.
    const bool isX = record.window == xSpin_;
    (isX ? x_ : y_) = record.position;
    updating_ = true;
    // The edit is written under updating_, so Typed does not run again on the text it sets.
    value_edits::ShowNumber(isX ? xEdit_ : yEdit_, nullptr, record.position);
    preview_->SetOffsets(x_, y_);
    updating_ = false;
    if (record.code == kSpinReleased) furniture::FocusFrame();
}

bool CShadowCustomDlg::eventFilter(QObject* watched, QEvent* event) {
    // Each call is given both edits, and each call acts only on the edit it names.
    value_edits::ClampOnLeave(watched, event, xEdit_, -50, 50, updating_);
    value_edits::ClampOnLeave(watched, event, yEdit_, -50, 50, updating_);
    return QDialog::eventFilter(watched, event);
}
