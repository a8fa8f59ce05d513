#pragma once
// A drop-down list whose entries are cells of one picture (cells one above
// the other, each item-height rows high): the panes' size and fill
// conditions and the grid angle. The closed box shows the selected cell with
// a down arrow; a press opens CBmpComboMenu under it, whose rows show every
// cell, the highlighted row and the current one inverted. Picking a row
// selects it and tells the owner with code 0.
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CcBmpComboBox;

// The standard notification header: window, control id, code.
struct ComboNotifyHeader {
    CcBmpComboBox* window = nullptr;
    std::int32_t id = 0;
    std::int32_t code = 0;
};

class CBmpComboMenu : public QWidget {
public:
    static constexpr int kFirstItemId = 100;

    CBmpComboMenu(int bitmapId, int itemWidth, int itemHeight, QWidget* parent = nullptr);
    void AddItem(int cell) { cells_.push_back(cell); }
    void SetDefaultItem(int position) { default_ = position; }
    int ItemCount() const { return static_cast<int>(cells_.size()); }
    int Highlighted() const { return highlighted_; }
    // Shows the menu with its top left at a screen point.
    void Popup(QPoint global);
    // The row's picture: the cell on white, or inverted on a fill.
    QImage ItemImage(int position, bool highlighted) const;

    // The chosen item's id (100 + position); the menu closing (after a
    // choice too).
    std::function<void(int id)> onCommand;
    std::function<void()> onClosed;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int RowAt(QPoint pos) const;

    int bitmapId_;
    int itemWidth_;
    int itemHeight_;
    int default_ = -1;
    int highlighted_ = -1;
    std::vector<int> cells_;
};

class CcBmpComboBox : public QWidget {
public:
    explicit CcBmpComboBox(QWidget* parent = nullptr);
    ~CcBmpComboBox() override;

    // The list takes the control's own width: itemWidth has no effect.
    void SetBitmap(int bitmapId, int itemWidth, int itemHeight, int cellOffset);
    void ResetContent();
    // Appends an entry showing the cell; always succeeds.
    void AddItem(int cell) { entries_.push_back(cell); }
    // Selects, repaints and answers the entry.
    int SetCurSel(int entry);
    int GetCurSel() const { return selection_; }
    int Count() const { return static_cast<int>(entries_.size()); }

    void SetControlId(int id) { id_ = id; }
    std::function<void(const ComboNotifyHeader&)> onNotify;
    // The open list, null while closed.
    CBmpComboMenu* OpenMenu() const { return menu_.get(); }
    bool Hovered() const { return hovered_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void OpenList();
    void OnCommand(int id);
    void OnMenuClosed();

    int id_ = 0;
    std::vector<int> entries_;
    int selection_ = -1;
    int bitmapId_ = -1;
    int itemHeight_ = 12;
    int cellOffset_ = 0;
    std::unique_ptr<CBmpComboMenu> menu_;
    bool pressed_ = false;
    bool hovered_ = false;
};
