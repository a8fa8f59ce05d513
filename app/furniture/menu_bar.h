#pragma once
// The owner-drawn menu bar: top-level items laid out as embossed buttons
// (5-pixel gaps, text width + 4), painted in the bar's own colours. Qt's menu
// bar does the tracking: hot item under the pointer, popups opened by click,
// switched by moving over another item or by the arrow keys, Alt alone for
// keyboard mode and the mnemonic letters. Plain top-level commands and every
// popup command reach the frame through onCommand(id), the id being the
// action's data.
#include <QMenuBar>
#include <QRect>
#include <QString>
#include <functional>
#include <vector>

// The item layout, free of widgets: one entry per top-level item.
class MenuBarLayout {
public:
    struct Item {
        QString text;   // as the menu holds it, ampersand included
        QRect rect;     // client coordinates, full bar height
        QChar mnemonic; // the character after the first '&', or null
    };
    // Lays the texts out for a bar of the given height; measure gives a
    // text's width in pixels, ampersand included.
    void Recalc(const std::vector<QString>& texts, int height, const std::function<int(const QString&)>& measure);
    const std::vector<Item>& Items() const { return items_; }
    // Index of the first item containing the point, or -1.
    int HitTest(QPoint point) const;
    // Index of the first item whose mnemonic matches, case-insensitively, or -1.
    int FindMnemonic(QChar key) const;
    static QChar MnemonicOf(const QString& text);

private:
    std::vector<Item> items_;
};

class CMenuDlgBar : public QMenuBar {
public:
    // The menu of a resource id, filled by the frame into the bar.
    using MenuFiller = std::function<void(int menuId, QMenuBar* bar)>;

    explicit CMenuDlgBar(QWidget* parent = nullptr);
    ~CMenuDlgBar() override;

    // Loads the menu of the id through the filler when it differs from the
    // one shown (the same id leaves the bar as it is); resets the hot item.
    void SetMenuFiller(MenuFiller filler) { filler_ = std::move(filler); }
    bool SetMenuResource(int menuId);
    int MenuResource() const { return menuId_; }

    // The layout the bar paints and hit-tests with (recomputed on change).
    const MenuBarLayout& Layout();
    int HotItem() const;
    // True while the hot item's popup is open.
    bool DroppedDown() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // A command chosen from the bar or its popups, by its id.
    std::function<void(int id)> onCommand;

protected:
    void paintEvent(QPaintEvent* event) override;
    void actionEvent(QActionEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Relayout();

    MenuFiller filler_;
    int menuId_ = 0;
    MenuBarLayout layout_;
    bool dirty_ = true;
};
