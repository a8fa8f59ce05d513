/*
 * Shows a palette's brushes or line widths as a grid of samples, with two dialogs that edit a copy
 * of such a list and two pages that host a list and a button. CcBrushList draws the items of an
 * ArrayBrushParaBase whose list value picks the first visible row and whose current index is the
 * selection. Clicks change that index and call the notify callback with code 1. Each dialog keeps
 * an edit box, a spin control, a preview and the list's current item in step, and uses updating_
 * so that its own writes do not loop back through the edit and spin handlers. The dialog setters
 * must run before OnInitDialog, and Selected() is meaningful after accept.
 */
#include "palettes/colours/brush_lists.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "palettes/colours/palette_previews.h"
#include "palettes/colours/value_edits.h"
#include "palettes/palette_texts.h"
#include "palettes/records/brush_data.h"
#include "ui/controls/custom_spin.h"
#include "ui/controls/furniture_hooks.h"
#include "ui/qt_text.h"
#include "ui/ui_fonts.h"

// Defaults() copies entry i into item i for the first ten items. The brush dialog then selects
// index 4 (size 16) and the line dialog index 0 (width 1), matching the values they show.
const int kDefaultBrushSizes[10] = {1, 2, 4, 8, 16, 30, 50, 70, 100, 200};

CcBrushList::CcBrushList(QWidget* parent, int id) : QWidget(parent), id_(id) {
    setObjectName(QString::number(id));
}

void CcBrushList::SetData(ArrayBrushParaBase* list) {
    list_ = list;
    update();
}

// Returns -1 when no list is attached.
int CcBrushList::GetCurSel() const { return list_ ? list_->GetCurrent() : -1; }

DataBrushParaBase* CcBrushList::GetCurrentItem() const { return list_ ? list_->At(list_->GetCurrent()) : nullptr; }

// Returning false for the already-current index lets callers tell a real change apart. Only the
// old and new cells are repainted.
bool CcBrushList::SetCurSel(int index) {
    if (!list_ || index < 0 || index >= list_->GetCount() || index == list_->GetCurrent()) return false;
    const int old = list_->GetCurrent();
    list_->SetCurrent(index);
    RedrawItem(old);
    RedrawItem(index);
    return true;
}

// Only soft brushes take a size. An unchanged size returns early, so no cell is repainted.
void CcBrushList::SetCurrentSize(int size) {
    auto* brush = dynamic_cast<DataBrushParaSoft*>(GetCurrentItem());
    if (!brush || brush->GetSize() == size) return;
    brush->SetSize(size);
    RedrawItem(GetCurSel());
}

void CcBrushList::SetCurrentHardness(int hardness) {
    auto* brush = dynamic_cast<DataBrushParaSoft*>(GetCurrentItem());
    if (!brush || brush->GetHardness() == hardness) return;
    brush->SetHardness(hardness);
    RedrawItem(GetCurSel());
}

void CcLineList::SetCurrentWidth(int width) {
    auto* line = dynamic_cast<DataBrushParaLine*>(GetCurrentItem());
    if (!line || line->GetSize() == width) return;
    line->SetSize(width);
    RedrawItem(GetCurSel());
}

// Visible cell v lies in column v % 5 and row v / 5. The 31-pixel step leaves a one-pixel gap for
// grid lines. Example: v = 7 gives the rectangle (62, 31, 30, 30).
QRect CcBrushList::CellRect(int visible) const {
    return QRect(kStep * (visible % kColumns), kStep * (visible / kColumns), kCell, kCell);
}

// A point in a grid gap lies in no cell and yields -1. Example: with list value 1, visible cell 3
// maps to item 3 + 1 * 5 = 8.
int CcBrushList::HitItem(QPoint at) const {
    if (!list_) return -1;
    for (int v = 0; v < kColumns * kRows; ++v) {
        if (!CellRect(v).contains(at)) continue;
        const int index = v + list_->GetListValue() * kColumns;
        return index >= 0 && index < list_->GetCount() ? index : -1;
    }
    return -1;
}

void CcBrushList::RedrawItem(int index) {
    if (!list_ || index < 0 || index > list_->GetCount()) return;
    // Converts a list index to a visible cell. Example: index 2 with list value 1 gives -3, which
    // lies outside the visible cells, so nothing is updated.
    const int visible = index - list_->GetListValue() * kColumns;
    if (visible >= 0 && visible < kColumns * kRows) update(CellRect(visible));
}

void CcBrushList::DrawItem(QPainter& painter, const DataBrushParaBase& item, const QRect& cell, bool selected) {
    // n is the extent rounded down to a multiple of 4. Example: a 30-pixel cell gives n = 28. A
    // brush of size 30 fails 28 < 34, so it is drawn at diameter 24. A brush of size 10 is drawn
    // at its own size.
    const int extent = std::min(cell.width(), cell.height());
    const int n = extent / 4 * 4;
    QImage sample;
    int figure = 0;
    if (const auto* brush = dynamic_cast<const DataBrushParaSoft*>(&item)) {
        const int diameter = n < brush->GetSize() + 4 ? n - 4 : brush->GetSize();
        sample = BrushSampleImage(extent, diameter, brush->GetHardness(), brush->GetFlatness(), brush->GetAngle());
        // The figure printed in the cell's lower right is the real size, even when the sample is
        // shrunk. Items that are neither soft brushes nor lines print 0.
        figure = brush->GetSize();
    } else if (const auto* line = dynamic_cast<const DataBrushParaLine*>(&item)) {
        sample = LineSampleImage(extent, line->GetSize());
        figure = line->GetSize();
    }
    painter.fillRect(cell, Qt::white);
    painter.drawImage(cell.topLeft(), sample);
    DrawPreviewFigure(painter, logicalDpiY(), cell.x() + cell.width() - 16, cell.y() + cell.height() - 10, "%3d",
                      figure);
    if (selected) {
        painter.setPen(palette().color(QPalette::Dark));
        painter.setBrush(Qt::NoBrush);
        // The rectangle is shrunk by one pixel on the right and bottom so the frame stays inside
        // the cell.
        painter.drawRect(cell.adjusted(0, 0, -1, -1));
    }
}

void CcBrushList::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    for (int v = 0; v < kColumns * kRows; ++v) {
        const QRect cell = CellRect(v);
        const int index = list_ ? v + list_->GetListValue() * kColumns : -1;
        const DataBrushParaBase* item = list_ && index >= 0 ? list_->At(index) : nullptr;
        // Cells without an item are filled white.
        if (item) DrawItem(painter, *item, cell, index == list_->GetCurrent());
        else painter.fillRect(cell, Qt::white);
    }
    // The horizontal line at y = 30 separates the two rows. The vertical lines fall at x = 30, 61,
    // 92 and 123.
    painter.setPen(palette().color(QPalette::Midlight));
    painter.drawLine(0, kCell, width(), kCell);
    for (int x = kCell; x < kStep * kColumns; x += kStep) painter.drawLine(x, 0, x, height() - 1);
}

void CcBrushList::Tell() {
    // Code 1 is the only code the dialogs and pages react to.
    if (owner_) owner_(id_, 1);
}

void CcBrushList::mousePressEvent(QMouseEvent* event) {
    // A right press selects at once and notifies only on a real change. The base handler still
    // runs afterwards.
    if (event->button() == Qt::RightButton) {
        const int hit = HitItem(event->position().toPoint());
        if (hit >= 0 && hit != GetCurSel()) {
            SetCurSel(hit);
            Tell();
        }
    }
    QWidget::mousePressEvent(event);
}

void CcBrushList::mouseReleaseEvent(QMouseEvent* event) {
    // Releases of any button other than the left one go straight to the base handler.
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    const int hit = HitItem(event->position().toPoint());
    // Tell runs even when the hit is already current and SetCurSel returns false. Re-clicking the
    // selected item therefore re-applies it in the dialogs and pages.
    if (hit >= 0) {
        SetCurSel(hit);
        Tell();
    }
    furniture::FocusFrame();
}

namespace brush_lists {

// OK, Cancel and "初期値" at the foot of both dialogs.
QPushButton* Buttons(CTovDialog* dialog) {
    // The geometry fits the 282 by 143 dialogs. The defaults button is returned so each dialog can
    // connect it to its own Defaults().
    value_edits::OkCancel(dialog, QRect(9, 116, 81, 21), QRect(98, 116, 81, 21));
    auto* defaults = new QPushButton(UiText(VQ::Texts::NewColourDefaults), dialog);
    defaults->setGeometry(187, 116, 81, 21);
    defaults->setFont(UiFontProportional());
    return defaults;
}

}  // namespace brush_lists

// The list's code 1 loads the chosen brush into the fields. Edits and spins write back into the
// list's current item.
CNewBrushDlg::CNewBrushDlg(QWidget* parent) : CTovDialog(kDialogId, parent) {
    setWindowTitle(UiText(VQ::Texts::BrushNew));
    setFixedSize(282, 143);
    value_edits::Label(VQ::Texts::BrushDiameter, QRect(7, 89, 26, 12), this);
    value_edits::Label(VQ::Texts::BrushDensity, QRect(88, 89, 26, 12), this);
    value_edits::Label(VQ::Texts::BrushPercent, QRect(165, 90, 10, 12), this);
    defaults_ = brush_lists::Buttons(this);
    defaults_->setObjectName(QString::number(kDefaults));
    connect(defaults_, &QPushButton::clicked, this, [this] { Defaults(); });
    diameterSpin_ = value_edits::Spin(kDiameterSpin, QRect(65, 84, 16, 21), 1, 500, this);
    preview_ = new CBrushViewFrame(this);
    preview_->setObjectName(QString::number(kPreview));
    preview_->setGeometry(177, 8, 96, 96);
    listView_ = new CcBrushList(this, kList);
    listView_->setGeometry(7, 8, 160, 67);
    listView_->SetNotify([this](int, int code) {
        if (code == 1) ListChose();
    });
    diameterEdit_ = value_edits::Edit(kDiameterEdit, QRect(35, 86, 28, 18), this);
    densityEdit_ = value_edits::Edit(kDensityEdit, QRect(116, 86, 28, 18), this);
    densitySpin_ = value_edits::Spin(kDensitySpin, QRect(145, 84, 16, 21), 0, 100, this);
    // Both spins share one handler, which tells them apart by record.window.
    for (FCustomSpin* spin : {diameterSpin_, densitySpin_})
        spin->SetNotifyHandler([this](const SpinNotifyRecord& r) { SpinNotified(r); });
    connect(diameterEdit_, &QLineEdit::textChanged, this, [this] { DiameterTyped(); });
    connect(densityEdit_, &QLineEdit::textChanged, this, [this] { DensityTyped(); });
}

CNewBrushDlg::~CNewBrushDlg() {
    diameterEdit_->disconnect(this);
    densityEdit_->disconnect(this);
}

void CNewBrushDlg::OnInitDialog() {
    // updating_ keeps the setText calls in ShowValues from writing into the current item.
    // SetCurSel does not notify, so the fields keep the values given through SetDiameter and
    // SetDensity rather than the selected item's.
    updating_ = true;
    ShowValues();
    listView_->SetData(list_);
    listView_->SetCurSel(selected_);
    updating_ = false;
}

void CNewBrushDlg::ShowValues() {
    diameterEdit_->setText(QString::number(diameter_));
    densityEdit_->setText(QString::number(density_));
    diameterSpin_->position = diameter_;
    densitySpin_->position = density_;
    diameterSpin_->update();
    densitySpin_->update();
    preview_->SetSize(static_cast<float>(diameter_));
    preview_->SetHardness(static_cast<float>(density_));
}

void CNewBrushDlg::DiameterTyped() {
    if (updating_) return;
    // The value is read within the 1 to 500 range passed here. It goes to the preview and to the
    // current list item, if that item is a soft brush.
    diameter_ = value_edits::TypedValue(diameterEdit_, 1, 500);
    preview_->SetSize(static_cast<float>(diameter_));
    listView_->SetCurrentSize(diameter_);
    // The flag is held around the spin update so that any notification from the spin is ignored by
    // SpinNotified.
    updating_ = true;
    diameterSpin_->position = diameter_;
    diameterSpin_->update();
    updating_ = false;
}

void CNewBrushDlg::DensityTyped() {
    if (updating_) return;
    density_ = value_edits::TypedValue(densityEdit_, 0, 100);
    preview_->SetHardness(static_cast<float>(density_));
    listView_->SetCurrentHardness(density_);
    updating_ = true;
    densitySpin_->position = density_;
    densitySpin_->update();
    updating_ = false;
}

void CNewBrushDlg::SpinNotified(const SpinNotifyRecord& record) {
    // Codes that SpinMoves rejects are ignored. The else branch serves the density spin, the only
    // other spin wired to this handler.
    if (updating_ || !value_edits::SpinMoves(record.code)) return;
    // Without the flag, setText would fire DiameterTyped or DensityTyped and write the value a
    // second time.
    updating_ = true;
    if (record.window == diameterSpin_) {
        diameter_ = record.position;
        diameterEdit_->setText(QString::number(diameter_));
        preview_->SetSize(static_cast<float>(diameter_));
        listView_->SetCurrentSize(diameter_);
    } else {
        density_ = record.position;
        densityEdit_->setText(QString::number(density_));
        preview_->SetHardness(static_cast<float>(density_));
        listView_->SetCurrentHardness(density_);
    }
    updating_ = false;
    // After the spin is released, focus returns to the frame.
    if (record.code == kSpinReleased) furniture::FocusFrame();
}

void CNewBrushDlg::ListChose() {
    // Items that are not soft brushes leave the fields unchanged.
    auto* brush = dynamic_cast<DataBrushParaSoft*>(listView_->GetCurrentItem());
    if (!brush) return;
    updating_ = true;
    diameter_ = brush->GetSize();
    density_ = brush->GetHardness();
    ShowValues();
    updating_ = false;
}

void CNewBrushDlg::Defaults() {
    if (list_) {
        // Resets up to ten soft brushes to the table size, flatness 100, angle 0, form value 25
        // and hardness 50, then selects index 4.
        for (int i = 0; i < 10 && i < list_->GetCount(); ++i) {
            auto* brush = dynamic_cast<DataBrushParaSoft*>(list_->At(i));
            if (!brush) continue;
            brush->SetSize(kDefaultBrushSizes[i]);
            brush->SetFlatness(100);
            brush->SetAngle(0);
            brush->SetFormValue(25);
            brush->SetHardness(50);
        }
        list_->SetCurrent(4);
    }
    // Attaching the same list again forces a full repaint of the reset samples.
    listView_->SetData(list_);
    updating_ = true;
    // 16 is kDefaultBrushSizes[4], the size of the item just selected.
    diameter_ = 16;
    density_ = 50;
    ShowValues();
    updating_ = false;
}

void CNewBrushDlg::accept() {
    // The selection is stored before the base accept, so Selected() reports the chosen index after
    // the dialog closes.
    selected_ = listView_->GetCurSel();
    CTovDialog::accept();
}

bool CNewBrushDlg::eventFilter(QObject* watched, QEvent* event) {
    // Both edits are passed the same ranges that their typed handlers and spins use.
    value_edits::ClampOnLeave(watched, event, diameterEdit_, 1, 500, updating_);
    value_edits::ClampOnLeave(watched, event, densityEdit_, 0, 100, updating_);
    return CTovDialog::eventFilter(watched, event);
}

// Mirrors the brush dialog with a single width field and a CcLineList.
CNewLineDlg::CNewLineDlg(QWidget* parent) : CTovDialog(kDialogId, parent) {
    setWindowTitle(UiText(VQ::Texts::BrushNew));
    setFixedSize(282, 143);
    value_edits::Label(VQ::Texts::BrushDiameter, QRect(7, 89, 26, 12), this);
    defaults_ = brush_lists::Buttons(this);
    defaults_->setObjectName(QString::number(kDefaults));
    connect(defaults_, &QPushButton::clicked, this, [this] { Defaults(); });
    widthSpin_ = value_edits::Spin(kWidthSpin, QRect(65, 84, 16, 21), 1, 500, this);
    widthSpin_->SetNotifyHandler([this](const SpinNotifyRecord& r) { SpinNotified(r); });
    preview_ = new CLineViewFrame(this);
    preview_->setObjectName(QString::number(kPreview));
    preview_->setGeometry(177, 8, 96, 96);
    listView_ = new CcLineList(this, kList);
    listView_->setGeometry(7, 8, 160, 67);
    listView_->SetNotify([this](int, int code) {
        if (code == 1) ListChose();
    });
    widthEdit_ = value_edits::Edit(kWidthEdit, QRect(35, 86, 28, 18), this);
    connect(widthEdit_, &QLineEdit::textChanged, this, [this] { WidthTyped(); });
}

CNewLineDlg::~CNewLineDlg() { widthEdit_->disconnect(this); }

void CNewLineDlg::OnInitDialog() {
    updating_ = true;
    ShowValues();
    listView_->SetData(list_);
    listView_->SetCurSel(selected_);
    updating_ = false;
}

void CNewLineDlg::ShowValues() {
    widthEdit_->setText(QString::number(width_));
    widthSpin_->position = width_;
    widthSpin_->update();
    preview_->SetSize(static_cast<float>(width_));
}

void CNewLineDlg::WidthTyped() {
    if (updating_) return;
    // The width goes to the current list item only if that item is a line.
    width_ = value_edits::TypedValue(widthEdit_, 1, 500);
    preview_->SetSize(static_cast<float>(width_));
    listView_->SetCurrentWidth(width_);
    widthSpin_->position = width_;
    widthSpin_->update();
}

void CNewLineDlg::SpinNotified(const SpinNotifyRecord& record) {
    if (updating_ || !value_edits::SpinMoves(record.code)) return;
    updating_ = true;
    width_ = record.position;
    widthEdit_->setText(QString::number(width_));
    preview_->SetSize(static_cast<float>(width_));
    listView_->SetCurrentWidth(width_);
    updating_ = false;
    if (record.code == kSpinReleased) furniture::FocusFrame();
}

void CNewLineDlg::ListChose() {
    auto* line = dynamic_cast<DataBrushParaLine*>(listView_->GetCurrentItem());
    if (!line) return;
    updating_ = true;
    width_ = line->GetSize();
    ShowValues();
    updating_ = false;
}

void CNewLineDlg::Defaults() {
    if (list_) {
        for (int i = 0; i < 10 && i < list_->GetCount(); ++i)
            if (auto* line = dynamic_cast<DataBrushParaLine*>(list_->At(i))) line->SetSize(kDefaultBrushSizes[i]);
        // Index 0 holds width 1, the width_ set below.
        list_->SetCurrent(0);
    }
    listView_->SetData(list_);
    updating_ = true;
    width_ = 1;
    ShowValues();
    updating_ = false;
}

void CNewLineDlg::accept() {
    selected_ = listView_->GetCurSel();
    CTovDialog::accept();
}

bool CNewLineDlg::eventFilter(QObject* watched, QEvent* event) {
    value_edits::ClampOnLeave(watched, event, widthEdit_, 1, 500, updating_);
    return CTovDialog::eventFilter(watched, event);
}

CBrushListPage::CBrushListPage(int pageId, CcBrushList* list, QWidget* parent)
    : CCmdWndBase(pageId, parent), listView_(list) {
    // The page takes over the list that its subclass created without a parent, and places it.
    listView_->setParent(this);
    listView_->setGeometry(5, 5, 161, 67);
    listView_->SetNotify([this](int, int code) {
        if (code == 1 && owner_) owner_(DialogId(), 0, listView_->GetCurSel());
    });
    new_ = new QPushButton(UiText(VQ::Texts::BrushNew), this);
    new_->setObjectName(QStringLiteral("1325"));
    new_->setGeometry(5, 79, 161, 21);
    new_->setFont(UiFontProportional());
    connect(new_, &QPushButton::clicked, this, [this] {
        if (owner_) owner_(DialogId(), -1, 0);
    });
}

void CBrushListPage::SetData(ArrayBrushParaBase* list, int index) {
    // SetCurSel does not call Tell, so the owner is not notified of this initial selection.
    listView_->SetData(list);
    listView_->SetCurSel(index);
}

// The list is created with no parent; CBrushListPage reparents it to the page.
CBrushSubDlg::CBrushSubDlg(QWidget* parent) : CBrushListPage(kPageId, new CcBrushList(nullptr, 1324), parent) {}

CLineSubDlg::CLineSubDlg(QWidget* parent) : CBrushListPage(kPageId, new CcLineList(nullptr, 1324), parent) {}
