#pragma once
// A one-line text box in which every character carries its own style (font,
// size, spacing, italic, colour, opacity): the model that edits the styled
// characters with a one-step undo, and the box that draws them itself.
// Characters are CP932 codes: one byte, or lead byte << 8 | trail byte.
// Copying puts plain text on the clipboard beside a marker of this run, and
// pasting the marker brings the styled characters back.
#include <QWidget>

class QMenu;
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/array.h"
#include "engine/vector/char_style.h"

namespace VQ::FStroke {
class AttrString;
}

namespace dialogs {

struct StyledChars {
    VQ::Array<CharStyle> chars;
    std::int32_t start = 0;  // anchor
    std::int32_t end = 0;    // caret
    bool HasSelection() const { return start != end; }
    std::int32_t Low() const { return start < end ? start : end; }
    std::int32_t High() const { return start < end ? end : start; }
};

class StyledCharEditModel {
public:
    static constexpr std::int32_t kMaxChars = 200;

    StyledCharEditModel();

    const StyledChars& Text() const { return text_; }
    std::int32_t Count() const { return text_.chars.Count(); }
    const CharStyle& CurrentStyle() const { return current_; }
    bool UndoAvailable() const { return undoAvailable_; }

    // The attribute's characters with their styles (none for null); the
    // selection stays, the undo copy becomes this text.
    void SetText(const VQ::FStroke::AttrString* attr);
    void SetChars(const VQ::Array<CharStyle>& chars);
    // A negative index is the end of the text. False when nothing changed.
    bool SetSel(std::int32_t start, std::int32_t end, bool notify);
    void GetSelStyle(CharStyle& out) const;
    void SetSelStyle(const CharStyle& style);
    // False when the range already has that style.
    bool SetRangeStyle(std::int32_t start, std::int32_t end, const CharStyle& style);

    void DeleteSelection();
    void SelectAll() { SetSel(0, -1, true); }
    void Undo();
    void Left(bool shift);
    void Right(bool shift);
    void Backspace();
    void Delete();
    // One byte as typed; a lead byte waits for its trail byte.
    void TypeByte(std::uint8_t byte);
    // A whole character as typed; false when the text is full.
    bool Type(std::uint16_t code);

    // The selection as CP932 bytes; the styled characters go to the copy
    // the whole program shares. Empty without a selection.
    std::string Copy() const;
    // Pastes the shared styled copy (nothing when it is empty).
    void PasteStyled();
    // Pastes CP932 plain text: control bytes skipped, stops at a zero byte,
    // a lead byte without its trail byte dropped.
    void PastePlain(std::string_view bytes);

    // The user changed the selection (start, end).
    std::function<void(std::int32_t, std::int32_t)> onSelChange;

private:
    void SaveUndo();
    // False, telling the user once a run, when no character fits any more.
    bool CheckLength();
    void InsertAtCaret(const CharStyle& style);
    void Caret(std::int32_t at);

    StyledChars text_;
    StyledChars undo_;
    CharStyle current_;
    bool undoAvailable_ = false;
    std::uint8_t pendingLead_ = 0;
};

// The styled copy shared by every box of the program run.
VQ::Array<CharStyle>& SharedStyledCopy();

}  // namespace dialogs

// The box: draws each character in its own font and colour blended over the
// background by its opacity; -1 as display mask draws the styles, 0 every
// character in the default style.
class CEditTextChip : public QWidget {
public:
    explicit CEditTextChip(QWidget* parent = nullptr);
    ~CEditTextChip() override;

    dialogs::StyledCharEditModel& Model() { return model_; }
    void SetDisplayMask(std::int32_t mask);
    std::int32_t DisplayMask() const { return displayMask_; }
    // 0x00BBGGRR as the system's colours.
    void SetBackColor(std::uint32_t color);
    std::uint32_t BackColor() const { return backColor_; }
    std::int32_t ScrollPosition() const { return scroll_; }

    // The box's menu: undo, cut, copy, paste, clear, select all, each greyed
    // when it has nothing to act on. Owned by the caller.
    QMenu* BuildContextMenu();
    void CopyToClipboard();
    void PasteFromClipboard();
    bool CanPaste() const;
    void Cut();

    // 16-bit channel c over background channel g (8-bit) by opacity o, and
    // lightened three quarters of the way to white when selected.
    static std::uint16_t BlendChannel(std::uint16_t c, std::uint8_t g, std::uint16_t o, bool selected);

    QSize sizeHint() const override { return QSize(300, 48); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The laid-out copy: restricted to the display mask and measured.
    void Layout();
    void Changed();
    void ScrollToCaret();
    std::int32_t IndexAt(int x);
    std::int32_t XOf(std::int32_t index) const;
    void TypeText(const QString& text);

    dialogs::StyledCharEditModel model_;
    VQ::Array<CharStyle> line_;
    std::int32_t displayMask_ = -1;
    std::uint32_t backColor_ = 0xFFFFFF;
    std::int32_t scroll_ = 0;
    bool dragging_ = false;
};
