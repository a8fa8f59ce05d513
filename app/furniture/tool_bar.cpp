/*
 * Builds the tool bar pane: a table of bitmap buttons, a zoom list and an editable font-size box,
 * each shown or hidden by the toolbar model's current mode, over a background painted from
 * stretched bitmaps and mode separators. Which controls a mode holds, which zoom applies and how
 * sizes are formatted are all left to model_ and the toolbar helpers. Every effect on the document
 * goes out through host callbacks, each checked before use, so an unset handler does nothing.
 * Clicks route by button id in ButtonClicked, and every zoom change ends in ApplyZoom. The
 * font-size box applies each keystroke at once and tidies its text when the edit is left.
 */
#include "app/furniture/tool_bar.h"

#include <cstdio>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <cstdlib>

#include "app/frame/command_ids.h"
#include "ui/controls/furniture_hooks.h"
#include "app/furniture/furniture_texts.h"
#include "ui/qt_text.h"
#include "ui/controls/small_controls.h"
#include "ui/controls/tool_button.h"
#include "ui/ui_fonts.h"
#include "palettes/bar/mode_select.h"
#include "furniture_art/furniture_bitmaps.h"

namespace {

// Gives the tooltip text for a button id; any id without a case gets an empty string.
const char* ToolTipOf(int id) {
    namespace T = VQ::Texts;
    switch (id) {
    case 1608: return T::FurnTipCut;
    case 1609: return T::FurnTipCopy;
    case 1610: return T::FurnTipPaste;
    case 1611: return T::FurnTipUndo;
    case 1612: return T::FurnTipRedo;
    case 1613: return T::FurnTipRotate;
    case 1614: return T::FurnTipScale;
    case 1615: return T::FurnTipLoadBackground;
    case 1616: return T::FurnTipLoadFrame;
    case 1630: return T::FurnTipToFront;
    case 1631: return T::FurnTipToBack;
    case 1632: return T::FurnTipCentre;
    case 1633: return T::FurnTipFit;
    case 1634: return T::FurnTipPicture;
    case 1635: return T::FurnTipStamp;
    case 1636: return T::FurnTipBold;
    case 1637: return T::FurnTipItalic;
    case 1638: return T::FurnTipHAlign;
    case 1639: return T::FurnTipVAlign;
    default: return "";
    }
}

}  // namespace

// Creates one button per kButtons entry, placed from the table and hidden until a mode shows it.
// Only 1636 and 1637 toggle. Each click lambda captures its id so that ButtonClicked can route it.
CToolBarWnd::CToolBarWnd(QWidget* parent) : QWidget(parent) {
    for (std::size_t i = 0; i < toolbar::kButtons.size(); ++i) {
        const toolbar::ButtonPlace& place = toolbar::kButtons[i];
        auto* button = new CToolButton(this);
        button->setGeometry(place.x, place.y, place.width, place.height);
        button->SetBitmap(place.id);
        button->setToolTip(UiText(ToolTipOf(place.id)));
        button->SetToggle(place.id == 1636 || place.id == 1637);
        button->hide();
        const int id = place.id;
        QObject::connect(button, &QAbstractButton::clicked, this, [this, id] { ButtonClicked(id); });
        buttons_[i] = button;
    }
    // The zoom items are the model's factors as percentages, so a factor of 1.5 shows as 150%,
    // followed by the fit item, which starts selected.
    zoom_ = new QComboBox(this);
    zoom_->setGeometry(298, 5, 61, 20);
    for (std::size_t i = 0; i < toolbar::kZoomFactors.size(); ++i)
        zoom_->addItem(QString("%1%").arg(toolbar::kZoomFactors[i] * 100));
    zoom_->addItem(UiText(VQ::Texts::FurnZoomFit));
    zoom_->setCurrentIndex(toolbar::kZoomFit);
    zoom_->hide();
    // activated fires only on a user choice, so the index set in SyncZoomBox does not loop back
    // here.
    QObject::connect(zoom_, &QComboBox::activated, this, [this](int index) {
        model_.SelectZoom(index);
        ApplyZoom();
    });
    fontSize_ = new CCustomComboBox(this);
    fontSize_->setFont(UiFontProportional());
    // NoInsert keeps typed sizes from becoming list items.
    fontSize_->setInsertPolicy(QComboBox::NoInsert);
    // Enter applies the typed size and gives the keys back to the view.
    fontSize_->onEnter = [this] { FontSizeLeft(); };
    fontSize_->setGeometry(505, 5, 51, 20);
    for (const char* size : toolbar::kFontSizes) fontSize_->addItem(size);
    fontSize_->setCurrentIndex(toolbar::kFontSizeDefault);
    fontSize_->lineEdit()->deselect();
    fontSize_->hide();
    // The filter on the line edit catches its focus loss for FontSizeLeft.
    fontSize_->lineEdit()->installEventFilter(this);
    QObject::connect(fontSize_, &QComboBox::activated, this, [this](int index) { FontSizeSelected(index); });
    QObject::connect(fontSize_->lineEdit(), &QLineEdit::textEdited, this,
                     [this](const QString& text) { FontSizeEdited(text); });
    // paintEvent fills every pixel when its bitmaps load, so Qt skips erasing the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Only visible buttons are tested, so hidden buttons of other modes cannot answer. A button that
// sends a command answers that command's help; one without a command answers its own id on the
// same base.
std::uint32_t CToolBarWnd::HelpHitTest(const QPoint& local) const {
    for (std::size_t i = 0; i < toolbar::kButtons.size(); ++i) {
        const CToolButton* button = buttons_[i];
        if (!button->isVisible() || !button->geometry().contains(local)) continue;
        const int id = toolbar::kButtons[i].id;
        // The captions under the lists answer the pane's own help.
        if (id == 1640 || id == 1641) return kPaneHelp;
        const int command = toolbar::ButtonCommand(id);
        return help_route::kCommandHelpBase + static_cast<std::uint32_t>(command ? command : id);
    }
    if (zoom_->isVisible() && zoom_->geometry().contains(local))
        return help_route::kCommandHelpBase + static_cast<std::uint32_t>(cmd::kZoomToggle);
    return kPaneHelp;
}

// Searches the table linearly and returns null for an id that is not in it.
CToolButton* CToolBarWnd::Button(int id) const {
    for (std::size_t i = 0; i < toolbar::kButtons.size(); ++i)
        if (toolbar::kButtons[i].id == id) return buttons_[i];
    return nullptr;
}

void CToolBarWnd::SetMode(int mode) {
    // Nothing is redone when the model does not take the mode.
    if (!model_.SetMode(mode)) return;
    ShowControls();
    update();
}

// 1587 and 1588 are the ids the model uses for the zoom list and the font-size box.
void CToolBarWnd::ShowControls() {
    for (std::size_t i = 0; i < toolbar::kButtons.size(); ++i)
        buttons_[i]->setVisible(model_.Shown(toolbar::kButtons[i].id));
    zoom_->setVisible(model_.Shown(1587));
    fontSize_->setVisible(model_.Shown(1588));
}

void CToolBarWnd::UpdateButtons() {
    const std::vector<int> ids = model_.ModeButtons();
    // Without a wholeSheet handler the sheet counts as not whole, and without an enabled handler
    // every button is disabled.
    const bool whole = host.wholeSheet && host.wholeSheet();
    for (int id : ids) {
        // The four text buttons follow the text layer together.
        const int test = id >= 1636 && id <= 1639 ? 1636 : id;
        const bool on = !whole && host.enabled && host.enabled(test);
        Button(id)->setEnabled(on);
    }
    // The selection's style is read only while the size box is shown.
    if (model_.Shown(1588)) ShowSelectedTextStyle();
}

void CToolBarWnd::ShowSelectedTextStyle() {
    if (!host.selectedTextStyle) return;
    const std::optional<ToolBarHost::TextStyle> style = host.selectedTextStyle();
    if (!style) return;
    Button(1636)->SetCheck(style->bold);
    Button(1637)->SetCheck(style->italic);
    // Never under the user's typing.
    if (style->sizePixels > 0 && !fontSize_->hasFocus()) {
        char text[32];
        // The pixel size is divided by the pixels of one point to give points, written with one
        // decimal, then passed through FormatFontSize for display.
        std::snprintf(text, sizeof text, "%.1f", style->sizePixels / toolbar::PointsToPixels(1.0));
        fontSize_->lineEdit()->setText(QString::fromStdString(toolbar::FormatFontSize(text)));
    }
}

void CToolBarWnd::ButtonClicked(int id) {
    // A button with a command goes to the frame and nothing else; the rest are handled here.
    if (const int command = toolbar::ButtonCommand(id)) {
        if (host.command) host.command(command);
        return;
    }
    switch (id) {
    case 1636:
    case 1637: {
        // The button shows the flag the selected text now has.
        const std::optional<bool> flag = host.toggleStyle ? host.toggleStyle(id) : std::nullopt;
        if (flag) Button(id)->SetCheck(*flag);
        break;
    }
    case 1638: OpenAlignmentMenu(true); break;
    case 1639: OpenAlignmentMenu(false); break;
    default: break;
    }
}

void CToolBarWnd::OpenAlignmentMenu(bool horizontal) {
    namespace T = VQ::Texts;
    // Each opening replaces the previous popup, so AlignmentMenu always returns the newest one.
    delete alignMenu_;
    alignMenu_ = new QMenu(this);
    const char* hTexts[] = {T::FurnAlignLeft, T::FurnAlignHCentre, T::FurnAlignRight, T::FurnAlignJustify};
    const char* vTexts[] = {T::FurnAlignTop, T::FurnAlignVCentre, T::FurnAlignBottom};
    const int count = horizontal ? 4 : 3;
    // The alignment kept in the model gets the check.
    const int current = horizontal ? model_.hAlign : model_.vAlign;
    for (int value = 0; value < count; ++value) {
        QAction* action = alignMenu_->addAction(UiText(horizontal ? hTexts[value] : vTexts[value]));
        // Commands 32936-32938, 32940 and 32941-32943.
        action->setData(horizontal ? (value < 3 ? 32936 + value : 32940) : 32941 + value);
        action->setCheckable(true);
        action->setChecked(value == current);
        // The choice is written into the model before the host hears it. The host's answer is not
        // read, so the next menu checks this value whatever the host returns.
        QObject::connect(action, &QAction::triggered, this, [this, horizontal, value] {
            (horizontal ? model_.hAlign : model_.vAlign) = value;
            if (host.setAlignment) host.setAlignment(horizontal, value);
        });
    }
    CToolButton* button = Button(horizontal ? 1638 : 1639);
    // The popup opens 4 pixels below the button's bottom edge.
    alignMenu_->popup(button->mapToGlobal(QPoint(0, button->height() + 4)));
}

void CToolBarWnd::SyncZoomBox() { zoom_->setCurrentIndex(model_.ZoomIndex()); }

// Every zoom change ends here: the list shows the model's index, the view gets the factor, and
// focus goes back to the frame.
void CToolBarWnd::ApplyZoom() {
    SyncZoomBox();
    if (host.applyZoom) host.applyZoom(model_.ZoomFactor());
    furniture::FocusFrame();
}

// Switches to fit only from a fixed zoom, as RestoreZoom leaves fit only when it is active; both
// report the command handled either way.
bool CToolBarWnd::SelectFit() {
    if (model_.IsZoomFixed()) {
        model_.SelectFit();
        ApplyZoom();
    }
    return true;
}

bool CToolBarWnd::RestoreZoom() {
    if (!model_.IsZoomFixed()) {
        model_.RestoreZoom();
        ApplyZoom();
    }
    return true;
}

// The model steps from the view's current zoom, or from none when there is no view or handler. A
// refused step returns false and applies nothing.
bool CToolBarWnd::ZoomIn() {
    const auto current = host.currentZoom ? host.currentZoom() : std::nullopt;
    if (!model_.ZoomIn(current)) return false;
    ApplyZoom();
    return true;
}

bool CToolBarWnd::ZoomOut() {
    const auto current = host.currentZoom ? host.currentZoom() : std::nullopt;
    if (!model_.ZoomOut(current)) return false;
    ApplyZoom();
    return true;
}

void CToolBarWnd::EnableZoom(bool enable) { zoom_->setEnabled(enable); }

void CToolBarWnd::FontSizeSelected(int index) {
    // No size is sent while the option pane fills its own controls, so its setup cannot echo back
    // as an edit.
    if (host.optionsUpdating && host.optionsUpdating()) return;
    if (index < 0) return;
    // atof reads the leading number of the item text, so an item "10" gives 10 points.
    const double points = std::atof(fontSize_->itemText(index).toStdString().c_str());
    fontSize_->lineEdit()->deselect();
    if (host.setFontSize) host.setFontSize(toolbar::PointsToPixels(points));
    furniture::FocusFrame();
}

void CToolBarWnd::FontSizeEdited(const QString& text) {
    // Each keystroke sends its clamped size at once, so the partial "1" typed on the way to "12"
    // is sent too. typing_ marks the edit as in progress until FontSizeLeft.
    typing_ = true;
    const double points = toolbar::ClampFontSize(std::atof(text.toStdString().c_str()));
    if (host.setFontSize) host.setFontSize(toolbar::PointsToPixels(points));
}

void CToolBarWnd::FontSizeLeft() {
    const std::string typed = fontSize_->lineEdit()->text().toStdString();
    fontSize_->lineEdit()->deselect();
    // When the formatted form equals what was typed, the box is left as it stands.
    const std::string shown = toolbar::FormatFontSize(typed);
    if (shown != typed) {
        // Only an item showing exactly the value is chosen: "1" must not
        // pick the list's "10".
        const int item = toolbar::FindFontSizeItem(shown);
        if (item >= 0) {
            fontSize_->setCurrentIndex(item);
        } else {
            // Index -1 drops the list selection so the edit text can show a size the list lacks.
            fontSize_->setCurrentIndex(-1);
            fontSize_->setEditText(QString::fromStdString(shown));
        }
    }
    typing_ = false;
}

bool CToolBarWnd::eventFilter(QObject* watched, QEvent* event) {
    if (watched == fontSize_->lineEdit()) {
        // Focus loss runs the same tidy-up as Enter, and the event is still passed on.
        if (event->type() == QEvent::FocusOut) FontSizeLeft();
    }
    return QWidget::eventFilter(watched, event);
}

void CToolBarWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Paints a 2-pixel strip of fixed colour along the top, and below it the middle bitmap
    // stretched between 6-pixel end caps, with 2-pixel separators at the mode's x positions.
    p.fillRect(QRect(0, 0, width(), 2), QColor(193, 211, 225));
    const QImage left = furniture::Bitmap(1605), middle = furniture::Bitmap(1606), right = furniture::Bitmap(1607);
    const QImage separator = furniture::Bitmap(1617);
    const int h = height() - 2;
    if (!middle.isNull()) p.drawImage(QRect(6, 2, std::max(0, width() - 12), h), middle);
    if (!left.isNull()) p.drawImage(QRect(0, 2, 6, h), left);
    if (!right.isNull()) p.drawImage(QRect(width() - 6, 2, 6, h), right);
    if (!separator.isNull())
        for (int x : toolbar::Separators(model_.Mode())) p.drawImage(QRect(x, 2, 2, h), separator);
}

// The pane starts at 800 by 42 and follows the strip's size from then on.
CSubToolBar::CSubToolBar(QWidget* parent) : QWidget(parent), pane_(new CToolBarWnd(this)) {
    pane_->setGeometry(0, 0, 800, 42);
    setFixedHeight(42);
}

void CSubToolBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    pane_->setGeometry(0, 0, width(), height());
}

// The mode pane starts at 800 by 45 and is kept the strip's size by resizeEvent.
CSubCommandBar::CSubCommandBar(QWidget* parent) : QWidget(parent), pane_(new CModeSelectWnd(this)) {
    pane_->setGeometry(0, 0, 800, 45);
    setFixedHeight(45);
}

void CSubCommandBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    pane_->setGeometry(0, 0, width(), height());
}
