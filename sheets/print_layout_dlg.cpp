/*
 * Shows a dialog that adjusts how a sheet prints: a picture of the sheet, offset and scale edits,
 * inside-only and no-frame checks, and OK, Print now and Cancel buttons. On opening, the
 * adjustment, sheet and inside-only rule become a PrintLayoutModel; Build makes the widgets and
 * Load then copies the model into them, so Build must run first. The checks write to the model and
 * the picture at once, while the edits are read, and rejected with a message, only when OK or
 * Print now is pressed. Finish then stores the label choices from the picture into the sheet, and
 * RunPrintLayoutDialog hands back the model's adjustment and print-now flag.
 */
#include "sheets/print_layout_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "document/label_sheet_model.h"
#include "engine/core/vq_global.h"
#include "platform/cp932.h"
#include "sheets/print_texts.h"

namespace {

// The dialog's texts are CP932 strings, turned into UTF-8 before they reach Qt.
QString LayoutText(const char* cp932) { return QString::fromStdString(platform::Cp932ToUtf8(cp932)); }

// Sets the numeric id as the widget's object name and returns the same widget, so creating and
// naming fit in one expression.
template <class W>
W* Named(W* widget, int id) {
    widget->setObjectName(QString::number(id));
    return widget;
}

// A paper rectangle widened by `by` on every side. QRect's corner form is inclusive, hence the −1:
// (10, 10)–(20, 20) grown by 5 becomes (5, 5)–(24, 24), 20 pixels across.
QRect Grown(const PaperRect& r, int by) {
    return QRect(QPoint(r.left - by, r.top - by), QPoint(r.right + by - 1, r.bottom + by - 1));
}

// A label with its field as buddy shows "(&R)" as the mnemonic it is.
QLabel* LayoutFieldLabel(const QString& text, QWidget* field) {
    auto* label = new QLabel(text);
    label->setBuddy(field);
    return label;
}

}  // namespace

// ---- the sheet picture ---------------------------------------------------------------

CPrintLayoutView::CPrintLayoutView(CLabelFormData* sheet, QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(1334));
    setMinimumSize(320, 360);
    // The label images are built once, from the sheet as it is when the view opens.
    picture_.BuildLabelImages(sheet, true, true, false, 0, false, false);
}

void CPrintLayoutView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The window colour goes down first, so any area the picture leaves uncovered is painted too.
    painter.fillRect(rect(), palette().window());
    picture_.Draw(painter, rect(), false);
}

void CPrintLayoutView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    PaperRect hit, previous;
    const QPoint at = event->position().toPoint();
    // Only a left click that HitTest accepts repaints anything. It repaints the hit rectangle and
    // the previously hit one, each grown by 5 pixels so their borders are covered.
    if (!picture_.HitTest(at.x(), at.y(), &hit, &previous)) return;
    update(Grown(hit, 5));
    if (!previous.IsEmpty()) update(Grown(previous, 5));
}

// ---- the dialog ---------------------------------------------------------------------

CPrintLayoutDlg::CPrintLayoutDlg(QWidget* parent, CLabelFormData* sheet, const PrintAdjustment& adjustment,
                                 const InsideOnlyRule& rule)
    : PrintLayoutDialogBase(kPrintLayoutDialogId, parent), sheet_(sheet), model_(PrintLayoutModel::Open(adjustment, sheet, rule)) {
    // Build must come before Load, which writes into the widgets Build makes.
    setWindowTitle(LayoutText(VQ::Texts::LayoutTitle));
    Build();
    Load();
}

CPrintLayoutDlg::~CPrintLayoutDlg() = default;

void CPrintLayoutDlg::Build() {
    auto* top = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    prompt_ = Named(new QLabel(this), 1585);
    view_ = new CPrintLayoutView(sheet_, this);
    left->addWidget(prompt_);
    left->addWidget(view_, 1);
    top->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    auto* ok = Named(new QPushButton(LayoutText(VQ::Texts::LayoutOk), this), 1);
    auto* cancel = Named(new QPushButton(LayoutText(VQ::Texts::LayoutCancel), this), 2);
    printNow_ = Named(new QPushButton(LayoutText(VQ::Texts::LayoutPrintNow), this), 1586);
    // OK is the default button, so Enter presses it and reads the edits just as a click does.
    ok->setDefault(true);
    for (QPushButton* b : {ok, cancel, printNow_}) right->addWidget(b);
    right->addWidget(BuildOffsetGroup());
    right->addWidget(BuildScaleGroup());
    insideOnly_ = Named(new QCheckBox(LayoutText(VQ::Texts::LayoutInsideOnly), this), 1396);
    noFrame_ = Named(new QCheckBox(LayoutText(VQ::Texts::LayoutNoFrame), this), 1584);
    right->addWidget(insideOnly_);
    right->addWidget(noFrame_);
    right->addStretch(1);
    top->addLayout(right);

    // OK and Print now both go through Finish and differ only in the print-now flag; Cancel
    // rejects without reading anything.
    connect(ok, &QPushButton::clicked, this, [this] { Finish(0); });
    connect(printNow_, &QPushButton::clicked, this, [this] { Finish(1); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    ConnectChecks();
}

QLineEdit* CPrintLayoutDlg::AddEdit(int id) {
    auto* e = Named(new QLineEdit(this), id);
    // Every edit is watched by eventFilter, which reformats the offsets when focus leaves them.
    e->installEventFilter(this);
    return e;
}

// The print offset across and down, in millimetres, with its defaults.
QWidget* CPrintLayoutDlg::BuildOffsetGroup() {
    auto* offsets = new QGroupBox(LayoutText(VQ::Texts::LayoutOffsetGroup), this);
    auto* og = new QGridLayout(offsets);
    offsetX_ = AddEdit(1328);
    offsetY_ = AddEdit(1329);
    offsetDefaults_ = Named(new QPushButton(LayoutText(VQ::Texts::LayoutDefaults), this), 1332);
    og->addWidget(LayoutFieldLabel(LayoutText(VQ::Texts::LayoutHorizontal), offsetX_), 0, 0);
    og->addWidget(offsetX_, 0, 1);
    og->addWidget(new QLabel(LayoutText(VQ::Texts::LayoutMm)), 0, 2);
    og->addWidget(new QLabel(LayoutText(VQ::Texts::LayoutRightNote) + "\n" + LayoutText(VQ::Texts::LayoutLeftNote)),
                  1, 1, 1, 2);
    og->addWidget(LayoutFieldLabel(LayoutText(VQ::Texts::LayoutVertical), offsetY_), 2, 0);
    og->addWidget(offsetY_, 2, 1);
    og->addWidget(new QLabel(LayoutText(VQ::Texts::LayoutMm)), 2, 2);
    og->addWidget(new QLabel(LayoutText(VQ::Texts::LayoutDownNote) + "\n" + LayoutText(VQ::Texts::LayoutUpNote)),
                  3, 1, 1, 2);
    og->addWidget(offsetDefaults_, 4, 1);
    // The defaults only set the text; the values are checked with the rest in Finish.
    connect(offsetDefaults_, &QPushButton::clicked, this, [this] {
        offsetX_->setText("0.0");
        offsetY_->setText("0.0");
    });
    return offsets;
}

// The print scale across and down, in per cent, with its defaults.
QWidget* CPrintLayoutDlg::BuildScaleGroup() {
    auto* scales = new QGroupBox(LayoutText(VQ::Texts::LayoutScaleGroup), this);
    auto* sg = new QGridLayout(scales);
    scaleX_ = AddEdit(1330);
    scaleY_ = AddEdit(1331);
    scaleDefaults_ = Named(new QPushButton(LayoutText(VQ::Texts::LayoutDefaults), this), 1333);
    sg->addWidget(LayoutFieldLabel(LayoutText(VQ::Texts::LayoutWidth), scaleX_), 0, 0);
    sg->addWidget(scaleX_, 0, 1);
    sg->addWidget(new QLabel(LayoutText(VQ::Texts::LayoutPercent)), 0, 2);
    sg->addWidget(LayoutFieldLabel(LayoutText(VQ::Texts::LayoutHeight), scaleY_), 1, 0);
    sg->addWidget(scaleY_, 1, 1);
    sg->addWidget(new QLabel(LayoutText(VQ::Texts::LayoutPercent)), 1, 2);
    sg->addWidget(scaleDefaults_, 2, 1);
    connect(scaleDefaults_, &QPushButton::clicked, this, [this] {
        scaleX_->setText("100");
        scaleY_->setText("100");
    });
    return scales;
}

// The two checks change the model and the picture at once.
void CPrintLayoutDlg::ConnectChecks() {
    // The model and the picture's clip setting follow the check at once, and view_ repaints to
    // show it.
    connect(insideOnly_, &QCheckBox::toggled, this, [this](bool on) {
        model_.insideOnly = on ? 1 : 0;
        view_->Picture().SetClipToLabel(on ? 1 : 0);
        view_->update();
    });
    connect(noFrame_, &QCheckBox::toggled, this, [this](bool on) {
        model_.noFrame = on ? 1 : 0;
        view_->Picture().SetHideFrame(on ? 1 : 0);
        view_->update();
    });
}

void CPrintLayoutDlg::Load() {
    offsetX_->setText(QString::fromStdString(FormatPrintOffset(model_.offsetX)));
    offsetY_->setText(QString::fromStdString(FormatPrintOffset(model_.offsetY)));
    scaleX_->setText(QString::number(model_.scaleX));
    scaleY_->setText(QString::number(model_.scaleY));
    insideOnly_->setChecked(model_.insideOnly != 0);
    noFrame_->setChecked(model_.noFrame != 0);
    // setChecked emits toggled only on a change, so the picture is also set here for checks whose
    // state stays as built.
    view_->Picture().SetClipToLabel(model_.insideOnly ? 1 : 0);
    view_->Picture().SetHideFrame(model_.noFrame ? 1 : 0);
    // A labelFlagMode of 0 shows the start prompt, and any other value shows the skip prompt.
    prompt_->setText(LayoutText(model_.labelFlagMode == 0 ? VQ::Texts::LayoutPromptStart
                                                          : VQ::Texts::LayoutPromptSkip));
    // A forced rule fixes its check: the check is shown but cannot be changed.
    insideOnly_->setEnabled(!model_.insideForced);
    noFrame_->setEnabled(!model_.frameForced);
    printNow_->setEnabled(model_.printNowEnabled);
}

bool CPrintLayoutDlg::eventFilter(QObject* watched, QEvent* event) {
    // Other events pass straight to the base, and a focus-out reaches the base too once the offset
    // handling is done.
    if (event->type() != QEvent::FocusOut) return PrintLayoutDialogBase::eventFilter(watched, event);
    // Leaving an edit for its own defaults button does not check it, so a
    // bad value can be reset.
    QWidget* next = QApplication::focusWidget();
    if (watched == offsetX_ || watched == offsetY_) {
        auto* e = static_cast<QLineEdit*>(watched);
        float v = 0;
        // A valid offset is rewritten in the standard format, while an invalid one is left for
        // ReadEdits to reject. Scale edits are not reformatted here.
        if (next != offsetDefaults_ && ParsePrintOffset(e->text().toStdString(), v))
            e->setText(QString::fromStdString(FormatPrintOffset(v)));
    }
    return PrintLayoutDialogBase::eventFilter(watched, event);
}

bool CPrintLayoutDlg::ReadEdits() {
    // Parsing into a copy leaves model_ as it was when any field is rejected.
    PrintLayoutModel read = model_;
    // Shows the range message, focuses and selects the bad field and answers false, so the dialog
    // stays open.
    auto bad = [&](QLineEdit* e, const char* text) {
        VQ::VQGlobal::InfoBox(text);
        e->setFocus();
        e->selectAll();
        return false;
    };
    // The fields are checked in order, and only the first bad one is reported.
    if (!ParsePrintOffset(offsetX_->text().toStdString(), read.offsetX))
        return bad(offsetX_, VQ::Texts::LayoutOffsetRange);
    if (!ParsePrintOffset(offsetY_->text().toStdString(), read.offsetY))
        return bad(offsetY_, VQ::Texts::LayoutOffsetRange);
    if (!ParsePrintScale(scaleX_->text().toStdString(), read.scaleX)) return bad(scaleX_, VQ::Texts::LayoutScaleRange);
    if (!ParsePrintScale(scaleY_->text().toStdString(), read.scaleY)) return bad(scaleY_, VQ::Texts::LayoutScaleRange);
    read.insideOnly = insideOnly_->isChecked() ? 1 : 0;
    read.noFrame = noFrame_->isChecked() ? 1 : 0;
    model_ = read;
    return true;
}

void CPrintLayoutDlg::Finish(std::uint8_t printNow) {
    // A rejected edit keeps the dialog open with nothing stored.
    if (!ReadEdits()) return;
    model_.printNow = printNow;
    if (sheet_) model_.StoreLabelChoices(view_->Picture(), *sheet_);
    // The base accept is called directly because accept() is overridden to call Finish, which
    // would then recurse.
    PrintLayoutDialogBase::accept();
}

// Every accept path runs the same checks as the OK button.
void CPrintLayoutDlg::accept() { Finish(0); }

bool RunPrintLayoutDialog(QWidget* parent, CLabelFormData* sheet, PrintAdjustment& adjustment, bool* printNow) {
    // The inside-only rule is read from its INI file each time the dialog opens.
    CPrintLayoutDlg dialog(parent, sheet, adjustment, LoadInsideOnlyRule());
    // Cancel leaves the caller's adjustment untouched and answers false.
    if (dialog.exec() != QDialog::Accepted) return false;
    adjustment = dialog.Model().Adjustment();
    // printNow may be null when the caller does not need the flag.
    if (printNow) *printNow = dialog.Model().printNow != 0;
    return true;
}
