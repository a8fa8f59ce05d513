/*
 * A sheet-choosing dialog that builds its widgets from the rows of SheetDialogLayout and hands
 * every user action to PaperSelectModel: buttons, combos, list rows and headings, tab scrolling,
 * the wheel, and mouse, key and focus events from the owner-drawn panes. Each handler then calls
 * Sync, which copies the model's state back into the widgets; the syncing_ flag and signal
 * blockers keep those writes from reaching the model again. The tab strip, preview and info panes
 * are CStaticScrollWnd objects that replace placeholder widgets. Painting shows the visible tabs,
 * the info background, the two layout pictures and the model's preview image, and does nothing
 * until Open has run on the first show.
 */
#include "sheets/paper_select_dlg.h"

#include <algorithm>
#include <cstdlib>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QWheelEvent>
#include <QTreeWidget>

#include "sheets/paper_sizes.h"
#include "sheets/sheet_catalogue.h"
#include "sheets/sheet_dialog_texts.h"
#include "sheets/sheets_texts.h"
#include "sheets/user_sheet_dlg.h"

namespace {

namespace T = VQ::Texts;

// Wider than the layout table by the strip's two scroll buttons.
constexpr int kSelectClientWidth = 607;
// The two scroll buttons sit at x 578 to 598, inside the 607-pixel client width.
constexpr int kScrollButtonLeft = 578;
constexpr int kScrollButtonWidth = 20;
constexpr int kSelectClientHeight = 438;
// Used for the tab background, the info pane's fill and the disabled look of the layout pictures.
const QColor kButtonFace(0xF0, 0xF0, 0xF0);

// Indexed by category number, so the order must match the categories the model uses for
// state.currentCategory.
const char* const kTabNames[kCategoryTabCount] = {
    T::TabCd,          T::TabMd,           T::TabTape,     T::TabVideo,        T::TabDisk,     T::TabMemory,
    T::TabUser,        T::TabNameSeal,     T::TabPhotoSeal, T::TabBottle,      T::TabGardening, T::TabStorage,
    T::TabFileSpine,   T::TabIndex,        T::TabPriceTag, T::TabManagementCard, T::TabBusinessCard, T::TabAddress,
    T::TabTicket,      T::TabCard,         T::TabPreset,   T::TabOther,        T::TabAll,      T::TabCourier};
// A colour of its own for each tab's face.
const QRgb kTabColours[kCategoryTabCount] = {
    0x3C78C8, 0x3CA05A, 0xC8823C, 0xB43C3C, 0x6E6E9E, 0x3CA0A0, 0x8C5AB4, 0xD2691E, 0x5A8CC8, 0x2E8B57,
    0x6B8E23, 0xA0785A, 0x4682B4, 0xC8507A, 0xDC8C14, 0x708090, 0x1E64A0, 0xB45A3C, 0x9B59B6, 0xD04060,
    0x808040, 0x7A7A7A, 0x505050, 0x8C6E28};

// Caption of a layout row by control id; any id not listed gets empty text, so its QLabel starts
// blank.
const char* SelectTextOf(int id) {
    switch (id) {
        case 1: return T::SelectDone;
        case 2: return T::SelectCancel;
        case 5004: return T::SelectWizard;
        case 5022: return T::SelectCompanyLabel;
        case 5023: return T::SelectPlacementGroup;
        case 5021: return T::SelectLayoutGroup;
        case 5019: return T::SelectLayoutSame;
        case 5020: return T::SelectLayoutDifferent;
        case 5002: return T::SelectCreateUser;
        case 5003: return T::SelectDeleteUser;
        default: return "";
    }
}

// Captions for the four info values; Sync writes them to controls 5028 to 5031 only while the
// first value is non-empty.
const char* const kInfoLabels[4] = {T::InfoPaperLabel, T::InfoUsageLabel, T::InfoLabelSizeLabel, T::InfoKindLabel};

// Linear search of the layout rows. Rows store exclusive right and bottom edges, which become
// width and height; an unknown id gives a null QRect.
QRect SelectRectOf(int id) {
    int count = 0;
    const DialogControlRect* layout = SheetDialogLayout(&count);
    for (int i = 0; i < count; ++i)
        if (layout[i].id == id)
            return QRect(layout[i].left, layout[i].top, layout[i].right - layout[i].left,
                         layout[i].bottom - layout[i].top);
    return {};
}

}  // namespace

// Frame 0 is an unchosen tab: a grey body lowered to y 8 with a lighter accent. Frames 1 and 2 are
// the chosen tab: a white body from y 2 with a bold name. Frame 1 also draws the focus dots. A
// category outside the table gets only the button face.
QImage PaperSelectDlg::TabFace(int category, int frame) {
    QImage image(kTabWidth, kTabHeight, QImage::Format_RGB32);
    image.fill(kButtonFace);
    if (category < 0 || category >= kCategoryTabCount) return image;
    QPainter p(&image);
    const QColor accent = QColor::fromRgb(kTabColours[category]);
    const QColor body = frame == 0 ? QColor(0xDC, 0xDC, 0xDC) : Qt::white;
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.setBrush(body);
    p.drawRoundedRect(QRect(2, frame == 0 ? 8 : 2, kTabWidth - 5, kTabHeight - (frame == 0 ? 9 : 3)), 6, 6);
    p.fillRect(QRect(8, frame == 0 ? 14 : 8, kTabWidth - 17, 6), frame == 0 ? accent.lighter(140) : accent);
    QFont font = SheetDialogFont();
    font.setBold(frame != 0);
    p.setFont(font);
    p.setPen(frame == 0 ? QColor(0x50, 0x50, 0x50) : Qt::black);
    p.drawText(QRect(2, 20, kTabWidth - 5, kTabHeight - 26), Qt::AlignCenter | Qt::TextWordWrap,
               UiText(kTabNames[category]));
    if (frame == 1) {
        // The strip has the focus: a dotted frame round the name.
        QPen dots(Qt::black);
        dots.setStyle(Qt::DotLine);
        p.setPen(dots);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(6, 24, kTabWidth - 13, kTabHeight - 32));
    }
    return image;
}

// A 29-pixel square holding a two-by-two grid of 11-pixel cells at offsets 2 and 16. Each cell
// gets mark 0 (a slash), or marks 0 to 3 (slash, circle, cross, filled square) when different.
QImage PaperSelectDlg::LayoutPicture(bool different) {
    // Four labels of a grid: the same mark on each, or a different one.
    QImage image(29, 29, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::black);
    for (int k = 0; k < 4; ++k) {
        const int x = 2 + (k % 2) * 14;
        const int y = 2 + (k / 2) * 14;
        p.drawRect(x, y, 11, 11);
        const int mark = different ? k : 0;
        switch (mark) {
            case 0: p.drawLine(x + 3, y + 8, x + 8, y + 3); break;
            case 1: p.drawEllipse(x + 3, y + 3, 5, 5); break;
            case 2: p.drawLine(x + 3, y + 3, x + 8, y + 8), p.drawLine(x + 3, y + 8, x + 8, y + 3); break;
            default: p.fillRect(x + 4, y + 4, 4, 4, Qt::black); break;
        }
    }
    return image;
}

// ownMessenger_ is made only when no messenger is given, and messenger_ refers to whichever one is
// in use; the model is built on it and on the shared state.
PaperSelectDlg::PaperSelectDlg(QWidget* parent, SheetMessenger* messenger, SheetChoiceState& state)
    : SheetDialogBase(parent),
      ownMessenger_(messenger ? nullptr : std::make_unique<MessageBoxMessenger>(this)),
      messenger_(messenger ? *messenger : *ownMessenger_),
      model_(messenger_, state) {
    setWindowTitle(UiText(T::SelectTitle));
    setFont(SheetDialogFont());
    setFixedSize(kSelectClientWidth, kSelectClientHeight);
    // The editor receives the caller's messenger, or null when this dialog uses its own. It yields
    // the new sheet only when accepted and registered; otherwise null.
    runEditor_ = [this](const LFBaseData& templ, const std::string& path, int category,
                        int label) -> const LFBaseData* {
        UserSheetDlg editor(this, &messenger_ == ownMessenger_.get() ? nullptr : &messenger_);
        editor.Setup(&templ, path, category, label);
        if (editor.exec() == QDialog::Accepted && editor.IsRegistered()) return editor.GetSheet();
        return nullptr;
    };
    BuildControls();
}

// Each scroll pane is cut from its sink before the dialog's members are destroyed.
PaperSelectDlg::~PaperSelectDlg() {
    for (CStaticScrollWnd* w : {strip_, preview_, info_})
        if (w) w->DetachSink();
}

// Id 1 is the default button. Id 5004 confirms the choice, ends with the wizard and calls the base
// accept, so accept's OK-enabled check is not applied. Creating or deleting a user sheet resyncs
// because the rows change.
QWidget* PaperSelectDlg::MakeButton(int id) {
    auto* b = new QPushButton(UiText(SelectTextOf(id)), this);
    if (id == 1) b->setDefault(true);
    connect(b, &QPushButton::clicked, this, [this, id] {
        if (id == 1) accept();
        if (id == 2) reject();
        if (id == 5004 && model_.ConfirmChoice()) {
            model_.EndWithWizard();
            SheetDialogBase::accept();
        }
        if (id == 5002) model_.CreateUserSheet(runEditor_);
        if (id == 5003) model_.DeleteUserSheet();
        if (id == 5002 || id == 5003) Sync();
    });
    return b;
}

// The company list (5006) or the placement list (5013).
QWidget* PaperSelectDlg::MakeCombo(int id) {
    auto* c = new QComboBox(this);
    // activated fires only on user choices; syncing_ still guards against re-entry while Sync
    // fills the box.
    connect(c, &QComboBox::activated, this, [this, id](int index) {
        if (syncing_) return;
        if (id == 5006) model_.CompanyChosen(index);
        else model_.PlacementChosen(index);
        Sync();
    });
    (id == 5006 ? companies_ : placements_) = c;
    return c;
}

// One row per model row in four columns; a heading click goes to the model as a column index, and
// a row change goes as the item's index.
QWidget* PaperSelectDlg::MakeSheetList() {
    list_ = new QTreeWidget(this);
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setColumnCount(4);
    list_->setHeaderLabels(
        {UiText(T::ColumnNumber), UiText(T::ColumnPaper), UiText(T::ColumnCount), UiText(T::ColumnUsage)});
    list_->header()->setSectionsClickable(true);
    list_->header()->setStretchLastSection(false);
    connect(list_->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        model_.ColumnClicked(column);
        Sync();
    });
    connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // Sync's own setCurrentItem or clear must not be sent back as a user choice, and clearing
        // can report a null item.
        if (syncing_ || !item) return;
        model_.RowSelected(list_->indexOfTopLevelItem(item));
        Sync();
    });
    return list_;
}

// The control of a layout row; the owner-drawn panes start as plain widgets.
QWidget* PaperSelectDlg::MakeControl(int id) {
    if (id == 1 || id == 2 || id == 5002 || id == 5003 || id == 5004) return MakeButton(id);
    if (id == 5023 || id == 5021) return new QGroupBox(UiText(SelectTextOf(id)), this);
    if (id == 5000 || id == 5001) {
        auto* r = new QRadioButton(this);
        connect(r, &QRadioButton::clicked, this, [this, id] {
            model_.LayoutChosen(id);
            Sync();
        });
        return r;
    }
    if (id == 5006 || id == 5013) return MakeCombo(id);
    if (id == 5016) return MakeSheetList();
    if (id == kSelectStrip || id == kSelectPreview || id == kSelectInfo) return new QWidget(this);
    return new QLabel(UiText(SelectTextOf(id)), this);
}

// Seven tabs fit on the strip; these scroll it through the other ones.
void PaperSelectDlg::BuildTabScrolling() {
    const QRect strip = SelectRectOf(kSelectStrip);
    for (int back = 1; back >= 0; --back) {
        auto* b = new QToolButton(this);
        b->setArrowType(back ? Qt::LeftArrow : Qt::RightArrow);
        b->setToolTip(UiText(back ? T::TabScrollBack : T::TabScrollOn));
        b->setAccessibleName(b->toolTip());
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(true);
        const int half = (strip.height() - 6) / 2;
        b->setGeometry(kScrollButtonLeft, strip.top() + 3 + (back ? 0 : half + 2), kScrollButtonWidth, half);
        connect(b, &QToolButton::clicked, this, [this, back] {
            model_.ScrollTabs(back ? -1 : 1);
            Sync();
        });
        (back ? scrollBack_ : scrollOn_) = b;
        b->installEventFilter(this);
    }
}

// Ids 0 and the two layout-picture ids get no widget: PaintLayoutPictures draws those rectangles
// itself.
void PaperSelectDlg::BuildControls() {
    int count = 0;
    const DialogControlRect* layout = SheetDialogLayout(&count);
    for (int i = 0; i < count; ++i) {
        const DialogControlRect& row = layout[i];
        const int id = row.id;
        if (id == 0 || id == kSelectSamePicture || id == kSelectDifferentPicture) continue;
        QWidget* w = MakeControl(id);
        SetControlId(w, id);
        PlaceControl(w, row.left, row.top, row.right, row.bottom);
        controls_[id] = w;
    }
    // The group boxes go to the back so they do not cover the controls placed inside their frames.
    for (int id : {5023, 5021}) controls_[id]->lower();
    // The company caption's mnemonic moves focus to the company list.
    static_cast<QLabel*>(controls_[5022])->setBuddy(companies_);
    // Item order defines the index written to and read from state.currentPlacement.
    for (int p = 0; p < 4; ++p)
        placements_->addItem(UiText(p == 0 ? T::PlacementUpright
                                    : p == 1 ? T::PlacementTurned
                                    : p == 2 ? T::PlacementMirrored
                                             : T::PlacementMirroredTurned));
    // The scroll pane takes the placeholder's place; controls_ then holds the pane, so Control(id)
    // returns it.
    auto replace = [this](int id, bool tabStop) {
        auto* w = new CStaticScrollWnd(this);
        w->ReplaceStatic(controls_[id], tabStop);
        controls_[id] = w;
        return w;
    };
    strip_ = replace(kSelectStrip, true);
    BuildTabScrolling();
    strip_->installEventFilter(this);
    preview_ = replace(kSelectPreview, true);
    info_ = replace(kSelectInfo, false);
    // The info value and caption labels go above the info pane, which was created after them.
    for (int id = 5024; id <= 5031; ++id) controls_[id]->raise();
}

QWidget* PaperSelectDlg::Control(int id) const {
    const auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

// Model opening and column sizing happen once, on the first show, when the list has its real
// width.
void PaperSelectDlg::showEvent(QShowEvent* event) {
    SheetDialogBase::showEvent(event);
    if (!opened_) Open();
}

// Column widths come from the number heading's advance plus 16. For example, w = 60 gives 66, 40
// and 25 for the first three columns. Each is then widened to its heading hint, and the usage
// column takes what is left less 3, but at least its own hint.
void PaperSelectDlg::Open() {
    opened_ = true;
    model_.Open();
    const int w = QFontMetrics(list_->font()).horizontalAdvance(UiText(T::ColumnNumber)) + 16;
    numberColumnWidth_ = static_cast<int>(1.1 * w);
    list_->setColumnWidth(0, numberColumnWidth_);
    list_->setColumnWidth(1, static_cast<int>(w * 2.0 / 3.0));
    list_->setColumnWidth(2, static_cast<int>(w * 5.0 / 12.0));
    // Every heading shows whole ("用紙ｻｲｽﾞ" is wider than its share of a
    // number's width); the usage column takes what is left.
    int taken = 0;
    for (int column = 0; column < 3; ++column) {
        list_->setColumnWidth(column, std::max(list_->columnWidth(column), list_->header()->sectionSizeHint(column)));
        taken += list_->columnWidth(column);
    }
    // Kept as the smallest width Sync lets column 0 shrink to after resizing it to its contents.
    numberColumnWidth_ = list_->columnWidth(0);
    list_->setColumnWidth(3, std::max(list_->width() - taken - 3, list_->header()->sectionSizeHint(3)));
    list_->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    Sync();
    strip_->setFocus();
}

// Writes everything under syncing_ and signal blockers, so that widget notifications raised here
// do not call back into the model.
void PaperSelectDlg::Sync() {
    syncing_ = true;
    {
        const QSignalBlocker block(companies_);
        companies_->clear();
        for (const std::string& name : model_.Companies()) companies_->addItem(UiText(name));
        // A negative company index from the model is shown as the first entry.
        companies_->setCurrentIndex(std::max(model_.CompanyIndex(), 0));
    }
    {
        const QSignalBlocker block(list_);
        // Rebuilt only when the rows changed: a click's own notification
        // must not delete the item it is about.
        std::vector<std::string> shown;
        for (const PaperSelectModel::Row& row : model_.Rows())
            shown.push_back(row.number + '\n' + row.paper + '\n' + row.count + '\n' + row.usage);
        if (shown != shownRows_) {
            shownRows_ = shown;
            list_->clear();
            for (const PaperSelectModel::Row& row : model_.Rows()) {
                auto* item = new QTreeWidgetItem(
                    {UiText(row.number), UiText(row.paper), UiText(row.count), UiText(row.usage)});
                item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
                list_->addTopLevelItem(item);
            }
            // "Company: number" under every company is longer than a number:
            // the column grows to show it whole.
            if (opened_) {
                list_->resizeColumnToContents(0);
                if (list_->columnWidth(0) < numberColumnWidth_) list_->setColumnWidth(0, numberColumnWidth_);
            }
        }
        // topLevelItem gives null for an index outside the rows, so no selection is set then.
        if (QTreeWidgetItem* item = list_->topLevelItem(model_.SelectedRow())) {
            list_->setCurrentItem(item);
            list_->scrollToItem(item);
        }
    }
    const bool user = model_.state.currentCategory == kUserSheetCategory;
    list_->setEnabled(model_.SheetListEnabled());
    controls_[5022]->setEnabled(!user);
    companies_->setEnabled(model_.CompanyEnabled());
    controls_[5003]->setEnabled(model_.DeleteEnabled());
    controls_[1]->setEnabled(model_.OkEnabled());
    for (int id : {5000, 5019, 5001, 5020, 5021}) controls_[id]->setEnabled(model_.LayoutEnabled());
    controls_[5004]->setEnabled(model_.WizardEnabled());
    // The back button works only above scroll 0; the forward button works until the last
    // kShownTabCount tabs are visible.
    scrollBack_->setEnabled(model_.TabScroll() > 0);
    scrollOn_->setEnabled(model_.TabScroll() < kCategoryTabCount - kShownTabCount);
    placements_->setEnabled(model_.PlacementEnabled());
    {
        const QSignalBlocker block(placements_);
        placements_->setCurrentIndex(model_.state.currentPlacement);
    }
    static_cast<QRadioButton*>(controls_[5000])->setChecked(model_.CheckedLayoutButton() == kSelectLayoutSame);
    static_cast<QRadioButton*>(controls_[5001])->setChecked(model_.CheckedLayoutButton() == kSelectLayoutDifferent);
    const std::vector<std::string> info = model_.InfoValues();
    // An empty first value means no sheet is described: the captions are blanked as well.
    const bool shown = !info[0].empty();
    for (int n = 0; n < 4; ++n) {
        static_cast<QLabel*>(controls_[5024 + n])->setText(UiText(info[n]));
        static_cast<QLabel*>(controls_[5028 + n])->setText(shown ? UiText(kInfoLabels[n]) : QString());
    }
    syncing_ = false;
    update();
}

// The disabled look: ANDing with the button face turns white into the face colour and keeps black.
// ORing the face back on odd checkerboard pixels makes them all face colour. So a black line pixel
// at (3,4) disappears, while one at (3,3) stays black.
void PaperSelectDlg::PaintLayoutPictures(QPainter& painter) {
    const bool active = model_.LayoutEnabled();
    for (int id : {kSelectSamePicture, kSelectDifferentPicture}) {
        QImage picture = LayoutPicture(id == kSelectDifferentPicture);
        if (!active) {
            // Button face ANDed with the picture, then ORed with the grey-out pattern.
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x) {
                    QRgb v = picture.pixel(x, y) & kButtonFace.rgb();
                    if ((x + y) % 2 == 1) v |= kButtonFace.rgb();
                    // Keeps the pixel opaque, since the bit operations work on the colour bits
                    // only.
                    picture.setPixel(x, y, v | 0xFF000000);
                }
        }
        painter.drawImage(SelectRectOf(id).topLeft(), picture);
    }
}

// Tabs outside the strip rectangle are clipped. The chosen tab uses frame 1 while the strip has
// the focus and frame 2 otherwise. The info fill and the preview are inset 2 pixels to keep the
// panes' borders.
void PaperSelectDlg::paintEvent(QPaintEvent*) {
    if (!opened_) return;
    QPainter p(this);
    p.setClipRect(SelectRectOf(kSelectStrip));
    for (int k = model_.TabScroll(); k < model_.TabScroll() + kShownTabCount; ++k) {
        const bool chosen = k == model_.state.currentCategory;
        const int frame = !chosen ? 0 : model_.StripFocus() ? 1 : 2;
        const PreviewRect r = model_.TabRect(k);
        p.drawImage(QPoint(r.left, r.top), TabFace(k, frame));
    }
    p.setClipping(false);
    const QRect info = info_->geometry();
    if (!model_.InfoValues()[0].empty()) p.fillRect(info.adjusted(2, 2, -2, -2), kButtonFace);
    PaintLayoutPictures(p);
    const QRect preview = preview_->geometry();
    p.setClipRect(preview.adjusted(2, 2, -2, -2));
    p.drawImage(preview.topLeft(), model_.PaintPreviewImage());
}

// Wheel events over the strip or its buttons are consumed and never reach the base filter.
bool PaperSelectDlg::eventFilter(QObject* watched, QEvent* event) {
    // The wheel over the strip or its scroll buttons scrolls the tabs, as a
    // tab bar does: a tab for each notch, either wheel direction, the small
    // steps of a touchpad gathered into notches.
    const bool onStrip = watched == strip_ || watched == scrollBack_ || watched == scrollOn_;
    if (onStrip && event->type() == QEvent::Wheel) {
        const QPoint angle = static_cast<QWheelEvent*>(event)->angleDelta();
        // The stronger axis decides, so horizontal scrolling also moves the tabs.
        const int delta = std::abs(angle.y()) >= std::abs(angle.x()) ? angle.y() : angle.x();
        constexpr int kNotch = 120;
        // A turn the other way starts afresh.
        if ((delta > 0) != (wheelRest_ > 0)) wheelRest_ = 0;
        wheelRest_ += delta;
        // Integer division truncates toward zero in both directions. Touchpad steps of 40 build up
        // to 120, which is one notch, ScrollTabs(-1). A rest of -130 gives -1 notch and keeps -10.
        const int notches = wheelRest_ / kNotch;
        wheelRest_ -= notches * kNotch;
        if (notches != 0) {
            model_.ScrollTabs(-notches);
            Sync();
        }
        event->accept();
        return true;
    }
    return SheetDialogBase::eventFilter(watched, event);
}

void PaperSelectDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Clicks on the dialog itself (tabs, layout pictures) are hit-tested by the model in
        // client coordinates.
        model_.MouseDown(event->position().toPoint().x(), event->position().toPoint().y());
        Sync();
    }
    SheetDialogBase::mousePressEvent(event);
}

void PaperSelectDlg::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const int before = model_.LayoutChoice();
        model_.MouseUp(event->position().toPoint().x(), event->position().toPoint().y());
        // Moves focus to the checked layout radio button when the click changed the layout choice
        // or the layout controls are active; the model's button id is the key into controls_.
        if (model_.LayoutChoice() != before || model_.LayoutEnabled())
            controls_[model_.CheckedLayoutButton()]->setFocus();
        Sync();
    }
    SheetDialogBase::mouseReleaseEvent(event);
}

// Only the left button counts. On press, focus follows the model's choice of preview; on release
// it follows the model's choice of strip.
void PaperSelectDlg::PreviewMouse(int control, MouseEvent event, Qt::MouseButton button, QPoint point,
                                  Qt::KeyboardModifiers) {
    if (button != Qt::LeftButton) return;
    if (event == kPress) {
        model_.MouseDown(point.x(), point.y());
        if (model_.FocusedControl() == kSelectPreview) preview_->setFocus();
    } else if (event == kRelease) {
        // Reading a category's catalogue may take a moment.
        const bool strip = control == kSelectStrip;
        if (strip) QApplication::setOverrideCursor(Qt::WaitCursor);
        model_.MouseUp(point.x(), point.y());
        if (strip) QApplication::restoreOverrideCursor();
        if (model_.FocusedControl() == kSelectStrip) strip_->setFocus();
    }
    Sync();
}

// Only the arrow keys reach the model; any other key returns without a Sync.
void PaperSelectDlg::PreviewKey(int, int key, Qt::KeyboardModifiers) {
    PaperSelectModel::Key k = PaperSelectModel::kKeyOther;
    switch (key) {
        case Qt::Key_Left: k = PaperSelectModel::kKeyLeft; break;
        case Qt::Key_Up: k = PaperSelectModel::kKeyUp; break;
        case Qt::Key_Right: k = PaperSelectModel::kKeyRight; break;
        case Qt::Key_Down: k = PaperSelectModel::kKeyDown; break;
        default: return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    model_.KeyDown(k);
    QApplication::restoreOverrideCursor();
    Sync();
}

// A repaint is enough, because the chosen tab's face depends on whether the strip has the focus.
void PaperSelectDlg::PreviewFocus(int control, bool in) {
    if (in) model_.FocusNotify(control);
    else model_.KillFocus();
    update();
}

// Guards both the OK button and Enter on the default button: closes only when OK is enabled and
// the model confirms the choice.
void PaperSelectDlg::accept() {
    if (!model_.OkEnabled() || !model_.ConfirmChoice()) return;
    SheetDialogBase::accept();
}
