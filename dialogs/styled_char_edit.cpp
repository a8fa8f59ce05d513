/*
 * Implements a one-line editor whose characters each carry their own style. StyledCharEditModel
 * holds the characters, a selection given as start and end, a one-step undo copy and the style for
 * new input. CEditTextChip lays the characters out, paints them, and turns keys, mouse, input
 * method and clipboard into model calls, then calls Changed to lay out, scroll the caret into view
 * and repaint. Characters are double-byte codes, rebuilt from lead and trail bytes when typed or
 * pasted as bytes. Copying fills a styled copy shared program-wide, and a clipboard marker of this
 * run decides whether paste uses it.
 */
#include "dialogs/styled_char_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QFocusEvent>
#include <QFont>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <chrono>

#include "dialogs/dialog_support.h"
#include "dialogs/text_dialog_texts.h"
#include "engine/core/vq_global.h"
#include "engine/vector/fstroke_attr_string.h"
#include "platform/cp932.h"
#include "platform/host_clipboard.h"

namespace dialogs {

namespace {

// Shared by all editors, so the too-many-characters box appears at most once per program run.
bool tooManyToldOnce = false;

}  // namespace

// Copy refills it and PasteStyled reads it, so a paste in one editor can bring the styles copied
// in another.
VQ::Array<CharStyle>& SharedStyledCopy() {
    static VQ::Array<CharStyle> copy;
    return copy;
}

StyledCharEditModel::StyledCharEditModel() { current_.Reset(); }

void StyledCharEditModel::SetText(const VQ::FStroke::AttrString* attr) {
    VQ::Array<CharStyle> chars;
    if (attr) attr->ExpandToChars(chars);
    SetChars(chars);
}

// The selection is clamped to the new length, and the undo copy is made equal to the new text with
// undo marked unavailable, so undo cannot reach text from before this call; a held lead byte is
// dropped.
void StyledCharEditModel::SetChars(const VQ::Array<CharStyle>& chars) {
    CharStyles::CopyFrom(text_.chars, chars);
    text_.start = std::clamp(text_.start, 0, Count());
    text_.end = std::clamp(text_.end, 0, Count());
    CharStyles::CopyFrom(undo_.chars, text_.chars);
    undo_.start = text_.start;
    undo_.end = text_.end;
    undoAvailable_ = false;
    pendingLead_ = 0;
}

bool StyledCharEditModel::SetSel(std::int32_t start, std::int32_t end, bool notify) {
    // A negative or too large position stands for the end, e.g. SetSel(-1, -1) on five characters
    // puts the caret at 5. An unchanged selection returns false without notifying or refreshing
    // the style for new input.
    if (start < 0 || start > Count()) start = Count();
    if (end < 0 || end > Count()) end = Count();
    if (start == text_.start && end == text_.end) return false;
    text_.start = start;
    text_.end = end;
    if (notify && onSelChange) onSelChange(start, end);
    GetSelStyle(current_);
    return true;
}

void StyledCharEditModel::GetSelStyle(CharStyle& out) const {
    CharStyles::GetStyleAt(text_.chars, text_.start, text_.end, out);
}

void StyledCharEditModel::SetSelStyle(const CharStyle& style) {
    SetRangeStyle(text_.start, text_.end, style);
    current_ = style;
}

// The undo copy is refreshed with the text before the style change while the undo-available flag
// keeps its old value, so a style change alone never makes undo available.
bool StyledCharEditModel::SetRangeStyle(std::int32_t start, std::int32_t end, const CharStyle& style) {
    CharStyle now;
    CharStyles::GetStyleAt(text_.chars, start, end, now);
    if (now.Equals(style)) return false;
    const bool available = undoAvailable_;
    SaveUndo();
    undoAvailable_ = available;
    CharStyles::ApplyStyle(text_.chars, start, end, style);
    return true;
}

void StyledCharEditModel::SaveUndo() {
    CharStyles::CopyFrom(undo_.chars, text_.chars);
    undo_.start = text_.start;
    undo_.end = text_.end;
    undoAvailable_ = true;
}

// Unlike SetSel it always notifies, even when the caret does not move, and reloads the style for
// new input at the caret.
void StyledCharEditModel::Caret(std::int32_t at) {
    text_.start = text_.end = at;
    if (onSelChange) onSelChange(at, at);
    GetSelStyle(current_);
}

void StyledCharEditModel::DeleteSelection() {
    if (!text_.HasSelection()) return;
    SaveUndo();
    // Taken before removal, as the selection's start may be its higher end.
    const std::int32_t low = text_.Low();
    CharStyles::RemoveRange(text_.chars, text_.start, text_.end);
    Caret(low);
}

void StyledCharEditModel::Undo() {
    // A swap rather than a copy, so a second Undo brings the edit back; the flag and the style for
    // new input are left as they were.
    std::swap(text_, undo_);
    text_.start = std::clamp(text_.start, 0, Count());
    text_.end = std::clamp(text_.end, 0, Count());
}

// Shift moves only the selection's end, so the end can cross the start. Without Shift a selection
// collapses to its lower end without notifying, and a caret moves one left and notifies.
void StyledCharEditModel::Left(bool shift) {
    if (shift) {
        if (text_.end > 0) SetSel(text_.start, text_.end - 1, true);
    } else if (text_.HasSelection()) {
        SetSel(text_.Low(), text_.Low(), false);
    } else if (text_.end > 0) {
        SetSel(text_.end - 1, text_.end - 1, true);
    }
}

// Mirror of Left: Shift extends the end, a selection collapses to its higher end, and a caret
// moves one right.
void StyledCharEditModel::Right(bool shift) {
    if (shift) {
        if (text_.end < Count()) SetSel(text_.start, text_.end + 1, true);
    } else if (text_.HasSelection()) {
        SetSel(text_.High(), text_.High(), false);
    } else if (text_.end < Count()) {
        SetSel(text_.end + 1, text_.end + 1, true);
    }
}

void StyledCharEditModel::Backspace() {
    if (text_.HasSelection()) return DeleteSelection();
    if (text_.end <= 0) return;
    SaveUndo();
    // E.g. a caret at 3 removes character 2 and leaves the caret at 2.
    const std::int32_t at = text_.end - 1;
    CharStyles::RemoveRange(text_.chars, at, at + 1);
    Caret(at);
}

void StyledCharEditModel::Delete() {
    if (text_.HasSelection()) return DeleteSelection();
    if (text_.end >= Count()) return;
    SaveUndo();
    CharStyles::RemoveRange(text_.chars, text_.end, text_.end + 1);
    // The caret keeps its index, now before the character that followed the removed one.
    Caret(text_.end);
}

bool StyledCharEditModel::CheckLength() {
    // Input is accepted while fewer than kMaxChars characters exist and refused at the limit.
    if (Count() < kMaxChars) return true;
    if (!tooManyToldOnce) {
        tooManyToldOnce = true;
        VQ::VQGlobal::InfoBox(VQ::Texts::TxtTooManyChars);
    }
    return false;
}

void StyledCharEditModel::InsertAtCaret(const CharStyle& style) {
    // Inserts one character at the caret and moves the caret past it without notifying; callers
    // finish with Caret.
    const std::int32_t at = std::clamp(text_.end, 0, Count());
    text_.chars.Insert(at, style);
    text_.start = text_.end = at + 1;
}

void StyledCharEditModel::TypeByte(std::uint8_t byte) {
    // A lead byte is held until the next byte, which is taken as its trail whatever its value:
    // lead L then T make code L << 8 | T. Other bytes below 32 are dropped.
    if (pendingLead_ != 0) {
        const std::uint16_t code = static_cast<std::uint16_t>(pendingLead_ << 8 | byte);
        pendingLead_ = 0;
        Type(code);
    } else if (platform::IsLeadByte(byte)) {
        pendingLead_ = byte;
    } else if (byte >= 32) {
        Type(byte);
    }
}

bool StyledCharEditModel::Type(std::uint16_t code) {
    // At the length limit the selection is left in place and false is returned.
    if (!CheckLength()) return false;
    SaveUndo();
    const std::int32_t low = text_.Low();
    CharStyles::RemoveRange(text_.chars, text_.start, text_.end);
    text_.start = text_.end = low;
    // The new character takes the style for new input with only its code replaced.
    CharStyle style = current_;
    style.code = code;
    InsertAtCaret(style);
    Caret(text_.end);
    return true;
}

// Codes above 255 go out as two bytes, high byte first, others as one. The selected characters
// also go to the shared styled copy, so this const method still changes shared state.
std::string StyledCharEditModel::Copy() const {
    std::string bytes;
    if (!text_.HasSelection()) return bytes;
    VQ::Array<CharStyle>& shared = SharedStyledCopy();
    shared.RemoveAll();
    for (std::int32_t i = text_.Low(); i < text_.High(); ++i) {
        const std::uint16_t code = text_.chars[i].code;
        if (code > 255) bytes.push_back(static_cast<char>(code >> 8));
        bytes.push_back(static_cast<char>(code & 0xFF));
        shared.Add(text_.chars[i]);
    }
    return bytes;
}

void StyledCharEditModel::PasteStyled() {
    const VQ::Array<CharStyle>& shared = SharedStyledCopy();
    if (shared.IsEmpty()) return;
    SaveUndo();
    const std::int32_t low = text_.Low();
    CharStyles::RemoveRange(text_.chars, text_.start, text_.end);
    text_.start = text_.end = low;
    for (const CharStyle& s : shared) {
        // Pasting stops at the length limit, keeping what fit.
        if (!CheckLength()) break;
        InsertAtCaret(s);
    }
    Caret(text_.end);
}

void StyledCharEditModel::PastePlain(std::string_view bytes) {
    // Empty text, or text starting with NUL, changes nothing, not even the undo copy.
    if (bytes.empty() || bytes[0] == '\0') return;
    SaveUndo();
    const std::int32_t low = text_.Low();
    CharStyles::RemoveRange(text_.chars, text_.start, text_.end);
    text_.start = text_.end = low;
    // Every pasted character takes the style for new input.
    const CharStyle base = current_;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (!CheckLength()) break;
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        // A NUL ends the text and control bytes are skipped.
        if (b == 0) break;
        if (b < 32) continue;
        std::uint16_t code = b;
        if (platform::IsLeadByte(b)) {
            // A lead byte needs a real trail byte after it.
            if (i + 1 >= bytes.size() || bytes[i + 1] == '\0') break;
            code = static_cast<std::uint16_t>(b << 8 | static_cast<std::uint8_t>(bytes[++i]));
        }
        CharStyle style = base;
        style.code = code;
        InsertAtCaret(style);
    }
    Caret(text_.end);
}

}  // namespace dialogs

namespace {

// The private clipboard format of this program run.
QString MarkerFormat() {
    // Built once on first use from the steady clock, so every call within one run returns the same
    // name.
    static const QString format = QStringLiteral("application/x-vqcedittextchip-%1")
                                      .arg(std::chrono::steady_clock::now().time_since_epoch().count());
    return format;
}

QFont CharFont(const CharStyle& s) {
    QFont font(dialogs::Text(std::string_view(s.fontName.Data() ? s.fontName.Data() : "")));
    // Pixel size is at least 1, and the weight is normal whatever the style holds.
    font.setPixelSize(std::max(1, static_cast<int>(s.size)));
    font.setWeight(QFont::Normal);
    font.setItalic(s.italic != 0);
    return font;
}

// Splits the code into bytes as Copy does before converting.
QString CharText(std::uint16_t code) {
    std::string bytes;
    if (code > 255) bytes.push_back(static_cast<char>(code >> 8));
    bytes.push_back(static_cast<char>(code & 0xFF));
    return dialogs::Text(bytes);
}

}  // namespace

CEditTextChip::CEditTextChip(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setCursor(Qt::IBeamCursor);
}

CEditTextChip::~CEditTextChip() = default;

// Mixes a 16-bit text channel c over an 8-bit background g8 by opacity o. g8 * 257 maps 255 to
// 65535 and o + (o >> 15) maps 65535 to 65536, so full opacity gives exactly c. Selected
// characters then move 49153/65536 of the way toward 65535. E.g. black on white at full opacity
// gives 0, or 49152 when selected, drawn as 192.
std::uint16_t CEditTextChip::BlendChannel(std::uint16_t c, std::uint8_t g8, std::uint16_t o, bool selected) {
    const std::int64_t g = std::int64_t{g8} * 257;
    const std::int64_t a = std::int64_t{o} + (o >> 15);
    const std::int64_t diff = (std::int64_t{c} - g) * a;
    // Floor division, as the channel may lie below the background.
    std::int64_t r = g + (diff >= 0 ? diff / 65536 : -((-diff + 65535) / 65536));
    if (selected) r += (65535 - r) * 49153 / 65536;
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(r, 0, 65535));
}

void CEditTextChip::SetDisplayMask(std::int32_t mask) {
    // The mask feeds Layout, so the line is laid out again; a new background colour only needs a
    // repaint.
    if (mask == displayMask_) return;
    displayMask_ = mask;
    Changed();
}

void CEditTextChip::SetBackColor(std::uint32_t color) {
    if (color == backColor_) return;
    backColor_ = color;
    update();
}

void CEditTextChip::Layout() {
    // line_ is rebuilt from the model through the mask each time, and each character is measured
    // with its own font.
    CharStyles::AssignMasked(line_, model_.Text().chars, displayMask_);
    for (CharStyle& s : line_) {
        const QFontMetrics metrics(CharFont(s));
        const std::int32_t advance = metrics.horizontalAdvance(CharText(s.code));
        std::int32_t extra = static_cast<std::int32_t>(s.spacing);
        // Negative spacing can take back at most 80% of the advance: advance 10 and spacing -12
        // give a width of 2.
        if (extra < 0) extra = -std::min(-extra, advance * 8 / 10);
        s.measuredHeight = std::max(1, static_cast<int>(s.size));
        s.measuredWidth = advance + extra;
    }
}

std::int32_t CEditTextChip::XOf(std::int32_t index) const { return CharStyles::OffsetOf(line_, index).x; }

std::int32_t CEditTextChip::IndexAt(int x) { return CharStyles::IndexAtX(line_, x + scroll_); }

void CEditTextChip::ScrollToCaret() {
    const std::int32_t total = CharStyles::TotalWidth(line_);
    const std::int32_t w = width();
    // A line that fits is shown from its start.
    if (total <= w) {
        scroll_ = 0;
        return;
    }
    const std::int32_t x = XOf(model_.Text().end);
    std::int32_t target = scroll_;
    if (x < scroll_)
        target = std::max(0, x - 50);
    else if (x > scroll_ + w)
        target = x + 50 - w;
    scroll_ = std::clamp(target, 0, total - w);
}

// Called by the widget after each model change, as the model neither lays out nor repaints.
void CEditTextChip::Changed() {
    Layout();
    ScrollToCaret();
    update();
}

void CEditTextChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!isEnabled()) {
        painter.fillRect(rect(), palette().color(QPalette::Button));
        return;
    }
    Layout();
    // backColor_ holds red in its low byte, then green, then blue.
    const std::uint8_t bg[3] = {static_cast<std::uint8_t>(backColor_ & 0xFF),
                                static_cast<std::uint8_t>(backColor_ >> 8 & 0xFF),
                                static_cast<std::uint8_t>(backColor_ >> 16 & 0xFF)};
    painter.fillRect(rect(), QColor(bg[0], bg[1], bg[2]));
    // XOf gives line positions; the translation turns them into widget positions.
    painter.translate(-scroll_, 0);
    const dialogs::StyledChars& text = model_.Text();
    const std::int32_t h = std::max(CharStyles::MaxHeight(line_), 1);
    if (text.HasSelection()) {
        const int x0 = XOf(text.Low());
        painter.fillRect(QRect(x0, 0, XOf(text.High()) - x0, h), palette().color(QPalette::Highlight));
    }
    std::int32_t x = 0;
    for (std::int32_t i = 0; i < line_.Count(); ++i) {
        const CharStyle& s = line_[i];
        const std::int32_t advance = s.measuredWidth;
        // Drawing stops once a character starts well past the right edge, and characters well
        // before the left are skipped while x still advances.
        if (x - advance > scroll_ + width()) break;
        if (x + 2 * advance >= scroll_) {
            const bool selected = i >= text.Low() && i < text.High();
            const QColor colour(BlendChannel(s.textColor.red, bg[0], s.opacity, selected) >> 8,
                                BlendChannel(s.textColor.green, bg[1], s.opacity, selected) >> 8,
                                BlendChannel(s.textColor.blue, bg[2], s.opacity, selected) >> 8);
            painter.setFont(CharFont(s));
            painter.setPen(colour);
            // Every character sits on one baseline, one pixel below the tallest height less its
            // own font's descent.
            painter.drawText(QPoint(x, h + 1 - QFontMetrics(painter.font()).descent()), CharText(s.code));
        }
        x += advance;
    }
    if (hasFocus()) {
        const int caretX = XOf(text.end);
        // An empty line takes the caret height from the style for new input.
        const int caretH = line_.IsEmpty() ? std::max(1, static_cast<int>(model_.CurrentStyle().size)) : h;
        painter.fillRect(QRect(caretX, 0, 1, caretH), Qt::black);
    }
}

void CEditTextChip::CopyToClipboard() {
    const std::string bytes = model_.Copy();
    if (bytes.empty()) return;
    // The clipboard takes ownership of the mime data. Only the marker's presence is checked on
    // paste, not its one-byte content.
    auto* data = new QMimeData;
    data->setText(dialogs::Text(bytes));
    data->setData(MarkerFormat(), QByteArray(1, '\0'));
    QApplication::clipboard()->setMimeData(data);
}

void CEditTextChip::PasteFromClipboard() {
    QClipboard* clipboard = QApplication::clipboard();
    // Only this program's own clipboard can carry the marker; with it the shared styled copy is
    // pasted, otherwise the text is converted to bytes and pasted in the style for new input.
    if (clipboard->ownsClipboard()) {
        const QMimeData* data = clipboard->mimeData();
        if (!data) return;
        if (data->hasFormat(MarkerFormat()))
            model_.PasteStyled();
        else if (data->hasText())
            model_.PastePlain(dialogs::SystemText(data->text()));
    } else if (auto text = platform::HostClipboard::Instance().GetData(platform::kClipboardText)) {
        // Another program's text, asked within the clipboard's one bound
        // wait: a program that does not answer costs no more than that.
        const auto end = std::find(text->begin(), text->end(), std::uint8_t{0});
        // Bytes after the first NUL are ignored.
        model_.PastePlain(std::string(text->begin(), end));
    }
    Changed();
}

// Answered without asking another program: a menu never waits on it.
bool CEditTextChip::CanPaste() const {
    QClipboard* clipboard = QApplication::clipboard();
    if (!clipboard->ownsClipboard()) return platform::HostClipboard::Instance().IsAvailable(platform::kClipboardText);
    const QMimeData* data = clipboard->mimeData();
    return data && (data->hasText() || data->hasFormat(MarkerFormat()));
}

// With nothing selected both steps do nothing.
void CEditTextChip::Cut() {
    CopyToClipboard();
    model_.DeleteSelection();
    Changed();
}

void CEditTextChip::TypeText(const QString& text) {
    const std::string bytes = dialogs::SystemText(text);
    // Fed byte by byte so TypeByte rebuilds double-byte characters.
    for (char c : bytes) model_.TypeByte(static_cast<std::uint8_t>(c));
    Changed();
}

void CEditTextChip::keyPressEvent(QKeyEvent* event) {
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // Standard shortcuts are checked before single keys, and every handled key ends in Changed.
    if (event->matches(QKeySequence::SelectAll)) {
        model_.SelectAll();
    } else if (event->matches(QKeySequence::Copy)) {
        CopyToClipboard();
    } else if (event->matches(QKeySequence::Paste)) {
        PasteFromClipboard();
    } else if (event->matches(QKeySequence::Cut)) {
        Cut();
    } else if (event->matches(QKeySequence::Undo)) {
        model_.Undo();
    } else {
        switch (event->key()) {
            case Qt::Key_Left: model_.Left(shift); break;
            case Qt::Key_Right: model_.Right(shift); break;
            case Qt::Key_Backspace: model_.Backspace(); break;
            case Qt::Key_Delete: model_.Delete(); break;
            default: {
                const QString text = event->text();
                // Keys with no text, with a control character, or with Ctrl held go to the base
                // handler so the dialog can act on them.
                if (text.isEmpty() || text.front().unicode() < 32 || (event->modifiers() & Qt::ControlModifier))
                    return QWidget::keyPressEvent(event);
                TypeText(text);
                return;
            }
        }
    }
    Changed();
}

void CEditTextChip::inputMethodEvent(QInputMethodEvent* event) {
    // Only committed text is typed; a composition in progress is not shown.
    if (!event->commitString().isEmpty()) TypeText(event->commitString());
    event->accept();
}

QVariant CEditTextChip::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (query == Qt::ImCursorRectangle) {
        const int caretH =
            line_.IsEmpty() ? static_cast<int>(model_.CurrentStyle().size) : CharStyles::MaxHeight(line_);
        // The painted caret's rectangle less the scroll, so the input method window lines up with
        // the caret.
        return QRect(XOf(model_.Text().end) - scroll_, 0, 1, std::max(1, caretH));
    }
    return QWidget::inputMethodQuery(query);
}

void CEditTextChip::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // A click that gives focus only focuses; once focused, a click places the caret and starts a
    // drag selection.
    if (hasFocus()) {
        dragging_ = true;
        const std::int32_t at = IndexAt(static_cast<int>(event->position().x()));
        model_.SetSel(at, at, true);
        update();
    }
    setFocus(Qt::MouseFocusReason);
}

void CEditTextChip::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return;
    const std::int32_t at = IndexAt(static_cast<int>(event->position().x()));
    // The selection keeps its start and ends at the character under the pointer.
    if (at != model_.Text().end) model_.SetSel(model_.Text().start, at, true);
    Changed();
}

void CEditTextChip::mouseReleaseEvent(QMouseEvent*) { dragging_ = false; }

void CEditTextChip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
    ScrollToCaret();
}

void CEditTextChip::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void CEditTextChip::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // Losing focus ends any drag, as the release may come elsewhere.
    dragging_ = false;
    update();
}

QMenu* CEditTextChip::BuildContextMenu() {
    namespace T = VQ::Texts;
    auto* menu = new QMenu(this);
    const dialogs::StyledChars& text = model_.Text();
    // Enabled states are fixed when the menu is built; each action runs its step and then Changed.
    const bool pasteable = CanPaste();
    const auto add = [&](const char* caption, bool enabled, auto action) {
        QAction* a = menu->addAction(dialogs::Text(caption));
        a->setEnabled(enabled);
        connect(a, &QAction::triggered, this, [this, action] {
            action();
            Changed();
        });
    };
    add(T::TxtMenuUndo, model_.UndoAvailable(), [this] { model_.Undo(); });
    menu->addSeparator();
    add(T::TxtMenuCut, text.HasSelection(), [this] { Cut(); });
    add(T::TxtMenuCopy, text.HasSelection(), [this] { CopyToClipboard(); });
    add(T::TxtMenuPaste, pasteable, [this] { PasteFromClipboard(); });
    add(T::TxtMenuClear, text.HasSelection(), [this] { model_.DeleteSelection(); });
    menu->addSeparator();
    add(T::TxtMenuSelectAll, model_.Count() > 0, [this] { model_.SelectAll(); });
    return menu;
}

void CEditTextChip::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = BuildContextMenu();
    menu->exec(event->globalPos());
    // The menu and the actions it owns are destroyed once exec returns.
    delete menu;
}
