/*
 * Builds and runs the multi-colour gradation editor in Qt over a GradationNModel owned by the
 * dialog. Three custom views draw the preview, the stop bar with its markers and the list of
 * registered gradations from that model. The stop bar and list views also turn mouse input into
 * model edits and call back into the dialog. Message boxes, the colour chooser and context menus
 * go through replaceable function pointers, so tests can answer them. OnInitDialog opens the model
 * and refreshes every control; done either writes the model back or cancels it.
 */
#include "dialogs/gradation_n_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <algorithm>

#include "dialogs/dialog_support.h"
#include "dialogs/gradation_file_types.h"
#include "dialogs/gradation_n_texts.h"
#include "dialogs/gradation_texts.h"
#include "engine/core/vq_global.h"
#include "generators/square_picture.h"
#include "platform/win_path.h"
#include "ui/controls/custom_slider.h"
#include "ui/window_placement.h"

namespace gradation_n_dlg {

using dialogs::Text;
using Message = VQ::GradationNModel::Message;

// Each message has its own title, text, icon, buttons and default button. NoData takes the final
// return. The result is true only for Yes or OK.
bool BoxWithQt(QWidget* parent, Message message) {
    namespace T = VQ::Texts;
    using B = QMessageBox;
    struct Box {
        const char* title;
        const char* text;
        B::Icon icon;
        B::StandardButtons buttons;
        B::StandardButton preset;
    };
    const Box box = [&]() -> Box {
        switch (message) {
            case Message::ListFull: return {T::GradNRegisterTitle, T::GradListFull, B::Critical, B::Ok, B::Ok};
            case Message::ResetFailed:
                return {T::GradNResetErrorTitle, T::GradListResetFailed, B::Critical, B::Ok, B::Ok};
            case Message::ResetQuestion:
                return {T::GradNResetWarnTitle, T::GradListResetAsk, B::Warning, B::Yes | B::No, B::No};
            case Message::OtherDataQuestion:
                // Going on with the other data is the default answer here, while the reset
                // question defaults to No.
                return {T::GradReadWarnCaption, T::GradNOtherAsk, B::Critical, B::Yes | B::No, B::Yes};
            case Message::SaveFailed:
                return {T::GradListSaveFailedTitle, T::GradListSaveFailed, B::Critical, B::Ok, B::Ok};
            case Message::NoData: break;
        }
        return {T::GradReadErrorCaption, T::GradNNoData, B::Critical, B::Ok, B::Ok};
    }();
    QMessageBox dialog(box.icon, Text(box.title), Text(box.text), box.buttons, parent);
    dialog.setDefaultButton(box.preset);
    const int answer = dialog.exec();
    return answer == B::Yes || answer == B::Ok;
}

// Blocks until the menu closes and returns null when nothing was chosen.
QAction* RunMenu(QMenu& menu, QPoint global) { return menu.exec(global); }

// The hooks start at the Qt implementations. The Set functions below replace them and restore
// these when given null.
GradationNColourChooser g_chooser = &dialogs::ChooseGradColour;
GradationNMessageBox g_box = &BoxWithQt;
GradationNMenuRunner g_menu = &RunMenu;

// Keeps the high byte of each 16-bit channel, so 0xFFFF gives 255 and 0x80FF gives 128.
QColor ToQColor(VQ::GradColor16 c) { return QColor(c.red >> 8, c.green >> 8, c.blue >> 8); }

// The large square preview: the computed image at (1, 1) and the label's
// dotted frame.
class PreviewView : public QWidget {
public:
    PreviewView(VQ::GradationNModel& model, QWidget* parent) : QWidget(parent), model_(model) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Dark));
        // The image sits one pixel inside the widget. Build sizes it 4 pixels smaller than the
        // widget, 220 for a side of 224.
        p.drawImage(QPoint(1, 1), model_.Preview());
        const QRect frame = model_.DocumentFrame();
        if (!frame.isNull()) {
            p.setPen(QPen(Qt::black, 1, Qt::DotLine));
            // The rectangle is shrunk by one so the one-pixel dotted pen stays inside the frame's
            // width and height.
            p.drawRect(frame.adjusted(0, 0, -1, -1));
        }
    }

private:
    VQ::GradationNModel& model_;
};

// The stop bar with its markers above it; the drag, click and menu of the
// stops.
class StopBarView : public QWidget {
public:
    StopBarView(ToolGradationNDlg& dialog, QWidget* parent) : QWidget(parent), dialog_(dialog) {
        // Mouse tracking delivers moves without a pressed button, which the hover test needs.
        setMouseTracking(true);
    }
    // The stop under the cursor, or the one being dragged; -1 for none.
    int hovered = -1;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const VQ::StopBarGeometry& bar = dialog_.bar_;
        VQ::GradationNModel& model = dialog_.model_;
        const QColor face = palette().color(QPalette::Button);
        p.fillRect(rect(), face);
        const QRect outer = bar.BarRect();
        p.fillRect(outer, Qt::black);
        const int w = bar.InnerWidth(), h = bar.InnerHeight();
        // The model gives one colour per inner column, and each column is filled one pixel wide
        // over the inner height.
        const std::vector<VQ::GradColor16> colours = model.BarColours(w, h);
        for (int x = 0; x < w; ++x)
            p.fillRect(outer.left() + 1 + x, outer.top() + 1, 1, h, ToQColor(colours[static_cast<std::size_t>(x)]));
        for (int i = 0; i < model.stops.Count(); ++i)
            if (i != hovered) DrawMarker(p, i, false);
        // The hovered marker is drawn last so its larger shape lies over its neighbours.
        if (hovered >= 0 && hovered < model.stops.Count()) DrawMarker(p, hovered, true);
    }
    void DrawMarker(QPainter& p, int i, bool large) {
        const VQ::StopBarGeometry& bar = dialog_.bar_;
        // Markers sit 27 pixels above the bar, inside the strip Build leaves above it.
        const int cx = bar.MarkerCentre(dialog_.model_.stops[i].position), top = bar.top - 27;
        const QColor colour = ToQColor(dialog_.model_.StopColour(i));
        if (!large) {
            // A normal marker is 15 pixels square with grey and white edges around the colour. The
            // hovered one is 24 pixels square, 5 pixels higher, with a button-coloured face around
            // a 14-pixel colour patch.
            const QRect r(cx - 7, top, 15, 15);
            p.fillRect(r, QColor(0x80, 0x80, 0x80));
            p.fillRect(r.adjusted(1, 1, 0, 0), Qt::white);
            p.fillRect(r.adjusted(1, 1, -1, -1), colour);
            return;
        }
        const QRect r(cx - 12, top - 5, 24, 24);
        p.fillRect(r, Qt::white);
        p.fillRect(r.adjusted(1, 1, 0, 0), Qt::black);
        p.fillRect(r.adjusted(1, 1, -1, -1), palette().color(QPalette::Button));
        p.fillRect(QRect(cx - 7, top, 14, 14), colour);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        const QPoint at = e->position().toPoint();
        VQ::GradationNModel& model = dialog_.model_;
        // Without a pressed marker, moves only update which stop is hovered.
        if (drag_ == 0) {
            const int hit = model.HitStop(dialog_.bar_, at);
            if (hit != hovered) {
                hovered = hit;
                update();
            }
            return;
        }
        if (hovered < 0) return;
        const std::int32_t p = dialog_.bar_.PositionAt(at.x());
        // Leaving drag_ at 1 until the stop really moves lets a plain click still open the colour
        // chooser on release.
        if (p == model.stops[hovered].position) return;
        // MoveStop answers the stop's new index, since moving past a neighbour can reorder the
        // stops. The hover follows that index.
        hovered = model.MoveStop(hovered, p);
        drag_ = 2;
        update();
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        if (hovered >= 0)
            drag_ = 1;
        else
            pressedBar_ = dialog_.bar_.BarRect().contains(e->position().toPoint());
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        const QPoint at = e->position().toPoint();
        VQ::GradationNModel& model = dialog_.model_;
        if (e->button() == Qt::RightButton) {
            if (hovered >= 0) dialog_.ShowStopMenu(hovered, mapToGlobal(at));
            return;
        }
        if (e->button() != Qt::LeftButton) return;
        if (drag_ != 0 && hovered >= 0) {
            VQ::GradColor16 colour = model.StopColour(hovered);
            // A click without movement (drag_ 1) edits the stop's colour. A finished drag, or a
            // closed chooser, goes through ApplyEdit instead.
            if (drag_ == 1 && dialog_.ChooseColour(colour))
                model.SetStopColour(hovered, colour);
            else
                model.ApplyEdit();
        } else if (pressedBar_ && dialog_.bar_.BarRect().contains(at)) {
            const std::int32_t p = dialog_.bar_.PositionAt(at.x());
            // The chooser opens with the colour the gradation already has at that position. The
            // stop is added only when a colour is chosen.
            VQ::GradColor16 colour = model.ColourAtPosition(p);
            if (dialog_.ChooseColour(colour)) model.AddStop(p, colour);
        }
        drag_ = 0;
        pressedBar_ = false;
        // Every view is redrawn, since any stop edit changes the preview and the bar.
        dialog_.RefreshViews();
    }
    void leaveEvent(QEvent*) override {
        // During a drag the hover is kept, so the stop can be dragged outside the widget.
        if (drag_ == 0 && hovered >= 0) {
            hovered = -1;
            update();
        }
    }

private:
    ToolGradationNDlg& dialog_;
    // 0 for no press, 1 for a press on a marker, 2 once that marker has moved.
    int drag_ = 0;
    bool pressedBar_ = false;
};

// The registered gradations, four 32 x 32 thumbnails to a row.
class ListView : public QWidget {
public:
    ListView(ToolGradationNDlg& dialog, QWidget* parent) : QWidget(parent), dialog_(dialog) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const VQ::GradationNModel& model = dialog_.model_;
        p.fillRect(rect(), palette().color(QPalette::Dark));
        // The clip keeps the thumbnails off the 3-pixel edge at the right and bottom.
        p.setClipRect(QRect(0, 0, width() - 3, height() - 3));
        const int row = model.scrollRow;
        // The list image holds 32-pixel rows. The source rectangle starts at the scroll row, so
        // row 2 starts 64 pixels down.
        p.drawImage(QPoint(1, 1), model.ListImage(), QRect(0, row * 32, 128, height()));
        p.setPen(Qt::black);
        // Grid lines every 32 pixels give four columns of cells.
        for (int x = 1; x <= 129; x += 32) p.drawLine(x, 1, x, 161);
        for (int y = 1; y <= 161; y += 32) p.drawLine(1, y, 129, y);
        const int selected = model.Selected();
        if (selected < 0) return;
        // Entry 9 at scroll row 1 lies in list row 2, shown row 1, so y is 32 and x is 34.
        const int y = (selected / 4 - row) * 32;
        // No ring is drawn when the selected row is scrolled above the view or does not fit fully
        // below.
        if (y < 0 || y + 33 >= height() - 3) return;
        const int x = (selected % 4) * 32 + 2;
        QPainterPath ring;
        ring.addRect(x, y + 2, 32, 32);
        QPainterPath inner;
        inner.addRect(x + 6, y + 2 + 6, 23, 23);
        // A 32-pixel white square minus its 23-pixel inside leaves a white ring. A black rectangle
        // is then drawn just inside it.
        p.fillPath(ring.subtracted(inner), Qt::white);
        p.drawRect(x + 5, y + 2 + 5, 24, 24);
    }
    void mousePressEvent(QMouseEvent* e) override { pressed_ = e->button() == Qt::LeftButton; }
    void mouseReleaseEvent(QMouseEvent* e) override {
        const QPoint at = e->position().toPoint();
        if (e->button() == Qt::RightButton) {
            // The list menu is not offered in palette mode.
            if (!dialog_.model_.paletteMode && rect().contains(at)) dialog_.ShowListMenu(mapToGlobal(at));
            return;
        }
        // A selection needs a left press and release, both inside the widget.
        const bool over = pressed_ && e->button() == Qt::LeftButton && rect().contains(at);
        pressed_ = false;
        if (over) dialog_.SelectEntryAt(at);
    }

private:
    ToolGradationNDlg& dialog_;
    bool pressed_ = false;
};

QToolButton* IconButton(QWidget* parent, const char* ascii, int id, QRect place) {
    auto* b = new QToolButton(parent);
    b->setText(QString::fromLatin1(ascii));
    // OnInitDialog looks the OK button up by the object name "1", the id given here.
    dialogs::SetControlId(b, id);
    b->setGeometry(place);
    return b;
}

QPushButton* TextButton(QWidget* parent, const char* cp932, int id, QRect place) {
    auto* b = new QPushButton(Text(cp932), parent);
    dialogs::SetControlId(b, id);
    b->setGeometry(place);
    return b;
}

}  // namespace gradation_n_dlg

namespace N = gradation_n_dlg;

// Each setter restores the built-in hook when given null.
void SetGradationNColourChooser(GradationNColourChooser chooser) { N::g_chooser = chooser ? chooser : &dialogs::ChooseGradColour; }
void SetGradationNMessageBox(GradationNMessageBox box) { N::g_box = box ? box : &N::BoxWithQt; }
void SetGradationNMenuRunner(GradationNMenuRunner runner) { N::g_menu = runner ? runner : &N::RunMenu; }

ToolGradationNDlg::ToolGradationNDlg(QWidget* parent) : CTovDialog(kDialogId, parent) {
    setWindowTitle(Text(VQ::Texts::GradNTitle));
    // Model questions go through the box hook, so a replaced hook answers them too.
    model_.ask = [this](VQ::GradationNModel::Message m) { return N::g_box(this, m); };
    // Override cursors stack, so each busy(true) needs a matching busy(false).
    model_.busy = [](bool on) {
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    Build();
}

void ToolGradationNDlg::Build() {
    namespace T = VQ::Texts;
    const int px = 20, py = 56, side = kPreviewSide;
    preview_ = new N::PreviewView(model_, this);
    dialogs::SetControlId(preview_, kPreview);
    preview_->setGeometry(px, py, side, side);
    // The model's preview is the inner square, 220 for a side of 224.
    model_.SetPreviewSize(side - 4);

    // The bar: as wide as the preview, 16 high, 20 above it; the widget
    // also holds the marker strip 32 above and 12 to each side.
    bar_ = VQ::StopBarGeometry{12, 32, side, 16};
    stopBar_ = new N::StopBarView(*this, this);
    dialogs::SetControlId(stopBar_, kStopBar);
    // With the preview at (20, 56), the bar widget spans from (8, 4) and is 248 wide, so 12 pixels
    // stick out on each side for the markers.
    stopBar_->setGeometry(px - 12, py - 20 - 32, side + 24, 48);

    const int lx = px + side + 16, ly = 12;
    BuildList(lx, ly);
    const int by = ly + VQ::GradationNModel::kListHeight + 6;
    BuildStopButtons(lx, by);
    BuildAngle(lx, by);
    showDocSize_ = new QCheckBox(Text(T::GradShowDocSize), this);
    dialogs::SetControlId(showDocSize_, kShowDocSize);
    showDocSize_->setGeometry(px, py + side + 8, side, 22);
    connect(showDocSize_, &QCheckBox::clicked, this, [this](bool on) {
        // The choice is stored in the shared state, so it carries over to the next opening.
        VQ::GradationNState().showDocumentSize = on ? 1 : 0;
        preview_->update();
    });

    const int cy = by + 88;
    BuildButtonRows(lx, cy);
    // The width leaves the 149-wide column, the scroll bar and a margin. The height fits whichever
    // is lower, the button rows or the preview with its check box.
    setFixedSize(lx + 149 + 16 + 12, std::max(cy + 30 + 24 + 12, py + side + 38));
}

// The list of registered gradations at (lx, ly) with its scroll bar.
void ToolGradationNDlg::BuildList(int lx, int ly) {
    list_ = new N::ListView(*this, this);
    dialogs::SetControlId(list_, kList);
    list_->setGeometry(lx, ly, VQ::GradationNModel::kListWidth, VQ::GradationNModel::kListHeight);
    scroll_ = new QScrollBar(Qt::Vertical, this);
    dialogs::SetControlId(scroll_, kListScroll);
    scroll_->setGeometry(lx + VQ::GradationNModel::kListWidth, ly, 16, VQ::GradationNModel::kListHeight);
    scroll_->setPageStep(2);
    // The scroll value is the list's first shown row.
    connect(scroll_, &QScrollBar::valueChanged, this, [this](int row) {
        model_.ScrollTo(row);
        list_->update();
    });
}

// The colour edits of the stops and the register button in a row at by.
void ToolGradationNDlg::BuildStopButtons(int lx, int by) {
    namespace T = VQ::Texts;
    struct Colour {
        int id;
        const char* glyph;
        // A pointer to the model edit the button runs.
        void (VQ::GradationNModel::*edit)();
    } const colours[] = {
        {kReverse, "<>", &VQ::GradationNModel::Reverse},
        {kShiftStart, "<<", &VQ::GradationNModel::ShiftTowardsStart},
        {kShiftEnd, ">>", &VQ::GradationNModel::ShiftTowardsEnd},
        {kSpace, "|||", &VQ::GradationNModel::SpaceEvenly},
    };
    int i = 0;
    for (const Colour& c : colours) {
        // Buttons 22 wide, 23 apart, left to right.
        QToolButton* b = N::IconButton(this, c.glyph, c.id, QRect(lx + 23 * i++, by, 22, 22));
        // The member pointer is copied into the lambda, since the array ends with this function.
        const auto edit = c.edit;
        connect(b, &QToolButton::clicked, this, [this, edit] { ColourButton(edit); });
    }
    // The register button sits at the right end of the 149-pixel row.
    registerButton_ = N::IconButton(this, "+", kRegister, QRect(lx + 149 - 22, by, 22, 22));
    registerButton_->setToolTip(Text(T::Grad2Register));
    connect(registerButton_, &QToolButton::clicked, this, [this] { RegisterCurrent(); });
}

void ToolGradationNDlg::BuildAngle(int lx, int by) {
    namespace T = VQ::Texts;
    auto* label = new QLabel(Text(T::Grad2Angle), this);
    dialogs::SetControlId(label, kAngleLabel);
    label->setGeometry(lx, by + 32, 64, 22);
    angleEdit_ = new QLineEdit(this);
    dialogs::SetControlId(angleEdit_, kAngleEdit);
    // Four characters leave room for a minus sign before the digits.
    angleEdit_->setMaxLength(4);
    angleEdit_->setGeometry(lx + 70, by + 32, 60, 22);
    connect(angleEdit_, &QLineEdit::textChanged, this, [this] { OnAngleText(); });
    angleSlider_ = new FCustomSimpleSlider(this);
    dialogs::SetControlId(angleSlider_, kAngleSlider);
    angleSlider_->SetRange(-VQ::GradationNModel::kAngleLimit, VQ::GradationNModel::kAngleLimit);
    angleSlider_->setGeometry(lx, by + 58, 149, 18);
    angleSlider_->SetNotifyHandler([this](const SliderNotifyRecord& n) {
        const SliderChange change = ReadSliderChange(*angleSlider_, n.code);
        // The preview is computed with step 4 while the thumb moves and with step 1 once it is
        // released.
        if (change == SliderChange::kMoving) OnSlider(n.value[0], 4, false);
        if (change == SliderChange::kFinished) OnSlider(n.value[0], 1, true);
    });
}

// Reset and file, then OK and Cancel, in two rows from cy.
void ToolGradationNDlg::BuildButtonRows(int lx, int cy) {
    namespace T = VQ::Texts;
    resetButton_ = N::TextButton(this, T::GradReset, kReset, QRect(lx, cy, 72, 24));
    connect(resetButton_, &QPushButton::clicked, this, [this] { ResetFromDefaults(); });
    fileButton_ = N::TextButton(this, T::GradFile, kFile, QRect(lx + 77, cy, 72, 24));
    connect(fileButton_, &QPushButton::clicked, this, [this] { LoadOrSaveFile(); });
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    // OK has id 1 and Cancel id 2.
    dialogs::SetControlId(ok, 1);
    ok->setDefault(true);
    ok->setGeometry(lx, cy + 30, 72, 24);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = N::TextButton(this, T::GradCancel, 2, QRect(lx + 77, cy + 30, 72, 24));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void ToolGradationNDlg::OnInitDialog() {
    CentreOnParent(this);  // centred at every opening, not where it was left
    resetButton_->setText(Text(VQ::Texts::GradNResetButton));
    const bool palette = model_.paletteMode != 0;
    // In palette mode the file, register and document-size controls are hidden.
    fileButton_->setVisible(!palette);
    registerButton_->setVisible(!palette);
    showDocSize_->setVisible(!palette);
    showDocSize_->setChecked(VQ::GradationNState().showDocumentSize != 0);
    // The model is opened before the refresh, which reads from it.
    model_.Open();
    RefreshEverything();
    if (auto* ok = findChild<QPushButton*>(QStringLiteral("1"))) ok->setFocus();
}

void ToolGradationNDlg::RefreshEverything() {
    // While updating_ is 1, OnAngleText leaves the slider alone.
    updating_ = 1;
    {
        // Blocking the scroll bar's signals keeps valueChanged from calling ScrollTo while the
        // range and value are set.
        const QSignalBlocker block(scroll_);
        scroll_->setRange(0, model_.ScrollMax());
        scroll_->setValue(model_.scrollRow);
    }
    model_.CopyStopsToCurrent();
    updating_ = 0;
    model_.UpdatePreview();
    const QString text = dialogs::IntText(model_.current.param1);
    // An unchanged text fires no textChanged, so OnAngleText is called directly to bring the
    // slider and preview in line.
    if (angleEdit_->text() == text)
        OnAngleText();
    else
        angleEdit_->setText(text);
    RefreshViews();
}

void ToolGradationNDlg::RefreshViews() {
    preview_->update();
    stopBar_->update();
    list_->update();
}

void ToolGradationNDlg::OnAngleText() {
    bool ok = false;
    const int typed = angleEdit_->text().trimmed().toInt(&ok);
    // Text that is not a number counts as 0. SetAngle answers the angle it kept, and the slider
    // shows that value.
    const std::int32_t angle = model_.SetAngle(ok ? typed : 0);
    if (updating_ == 0) {
        angleSlider_->SetThumbValue(0, angle);
    }
    RefreshViews();
}

void ToolGradationNDlg::OnSlider(int position, int step, bool released) {
    model_.SetPreviewStep(step);
    // On release, updating_ 2 keeps OnAngleText from moving the thumb it came from.
    if (released) updating_ = 2;
    const QString text = dialogs::IntText(position);
    if (angleEdit_->text() == text)
        OnAngleText();  // the angle stays; the preview step may not
    else
        angleEdit_->setText(text);
    updating_ = 0;
}

void ToolGradationNDlg::ColourButton(void (VQ::GradationNModel::*edit)()) {
    (model_.*edit)();
    RefreshViews();
}

bool ToolGradationNDlg::ChooseColour(VQ::GradColor16& colour) { return N::g_chooser(colour, this); }

// The index passed in is the hovered stop when the menu opened.
void ToolGradationNDlg::ShowStopMenu(int stop, QPoint global) {
    QMenu menu(this);
    QAction* remove = menu.addAction(Text(VQ::Texts::GradNDeleteStop));
    remove->setData(kMenuDeleteStop);
    remove->setEnabled(model_.CanDeleteStop());
    // The check is repeated because a replaced menu runner can return a disabled action.
    if (N::g_menu(menu, global) != remove || !model_.CanDeleteStop()) return;
    model_.DeleteStop(stop);
    // Deleting a stop shifts the indexes after it, so the hover is cleared.
    stopBar_->hovered = -1;
    RefreshViews();
}

void ToolGradationNDlg::ShowListMenu(QPoint global) {
    QMenu menu(this);
    QAction* remove = menu.addAction(Text(VQ::Texts::GradListDelete));
    remove->setData(kMenuDelete);
    remove->setEnabled(model_.CanDeleteSelected());
    QAction* reset = menu.addAction(Text(VQ::Texts::GradListReset));
    reset->setData(kMenuReset);
    QAction* chosen = N::g_menu(menu, global);
    // Delete is checked again for the same reason as in the stop menu. Reset is always offered.
    if (chosen == remove && model_.CanDeleteSelected()) DeleteSelectedEntry();
    if (chosen == reset) ResetList();
}

void ToolGradationNDlg::SelectEntryAt(QPoint inList) {
    // EntryAt maps the point to an entry. When SelectEntry refuses, nothing is refreshed.
    if (!model_.SelectEntry(model_.EntryAt(inList))) return;
    RefreshEverything();
}

void ToolGradationNDlg::ScrollListTo(int row) { scroll_->setValue(row); }

void ToolGradationNDlg::RegisterCurrent() {
    // Moving the scroll bar also runs ScrollTo through valueChanged, so the list shows the row the
    // model chose.
    if (model_.RegisterCurrent()) scroll_->setValue(model_.scrollRow);
    RefreshViews();
}

void ToolGradationNDlg::DeleteSelectedEntry() {
    model_.DeleteSelectedEntry();
    RefreshEverything();  // the editor shows another entry now
}

void ToolGradationNDlg::ResetList() {
    if (model_.ResetList()) scroll_->setValue(model_.scrollRow);
    RefreshViews();
}

void ToolGradationNDlg::ResetFromDefaults() {
    if (model_.ResetFromDefaults()) scroll_->setValue(model_.scrollRow);
    RefreshViews();
}

void ToolGradationNDlg::LoadOrSaveFile() {
    const std::string folder = model_.EnvFolder(true);
    // EnvFolder ends with a separator, which is cut off before the folders are created.
    platform::CreateFolders(folder.substr(0, folder.size() - 1));  // a failure shows as an empty list
    CParamFileIODlg files(false, this);
    // The current list, in file form, is what the dialog offers to save.
    VQ::PrepareGradationFileDialog(files, folder, VQ::kGradTypeMulti, model_.WriteEntries(false));
    // Only a load needs the list to change. A save or a cancel ends here.
    if (files.exec() != CParamFileIODlg::kLoaded) return;
    // The dialog has read the file whole; the list takes it from there.
    if (model_.LoadFile(files.folder + files.name + files.extension)) scroll_->setValue(model_.scrollRow);
    RefreshViews();
}

VQ::FBitmap* ToolGradationNDlg::RenderOutput() {
    // Entries without stops cannot be drawn; the editor never leaves the
    // renderer so, but a caller may read it before any opening.
    if (model_.renderer.stops.Count() == 0) return nullptr;
    // The kind is set to multi-colour on every call, before rendering.
    model_.renderer.kind = VQ::ToolGradation::KindMultiColor;
    return VQ::RenderGradationPicture(model_.renderer, model_.documentWidth, model_.documentHeight, progressHost);
}

// OK writes the model back to the caller's gradations. Any other result cancels the edit. Either
// happens before the base class closes the dialog.
void ToolGradationNDlg::done(int result) {
    if (result == QDialog::Accepted)
        model_.WriteBack();
    else
        model_.Cancelled();
    CTovDialog::done(result);
}
