#pragma once
// The palette's ten soft brushes and ten line widths as small samples: the
// list controls, the dialogs that edit a copy of a list ("新規にﾌﾞﾗｼﾊﾟﾀｰﾝを
// 作成する", 184 and 171) and the brush and line pages (156, 162) the
// palette's popups show.
#include <cstdint>
#include <functional>

#include <QWidget>

#include "palettes/bar/cmd_select_wnd.h"
#include "ui/tov_dialog.h"

class ArrayBrushParaBase;
class DataBrushParaBase;
class CBrushViewFrame;
class CLineViewFrame;
class FCustomSpin;
class QLineEdit;
class QPushButton;
struct SpinNotifyRecord;

// Five columns of 30-pixel cells, two rows visible; the list's list value
// is the first visible row and its current index the selection.
class CcBrushList : public QWidget {
public:
    using Notify = std::function<void(int id, int code)>;
    static constexpr int kColumns = 5, kRows = 2, kStep = 31, kCell = 30;

    explicit CcBrushList(QWidget* parent = nullptr, int id = 1324);
    void SetData(ArrayBrushParaBase* list);
    ArrayBrushParaBase* Data() const { return list_; }
    // True when the selection changed; an index outside the items or the
    // current one is ignored.
    bool SetCurSel(int index);
    int GetCurSel() const;
    DataBrushParaBase* GetCurrentItem() const;
    void SetCurrentSize(int size);
    void SetCurrentHardness(int hardness);
    void SetNotify(Notify owner) { owner_ = std::move(owner); }
    int ControlId() const { return id_; }

    QRect CellRect(int visible) const;
    // The item under a client point: -1 on a grid line, outside or beyond the count.
    int HitItem(QPoint at) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void RedrawItem(int index);

private:
    void DrawItem(QPainter& painter, const DataBrushParaBase& item, const QRect& cell, bool selected);
    void Tell();

    ArrayBrushParaBase* list_ = nullptr;
    int id_;
    Notify owner_;
};

class CcLineList : public CcBrushList {
public:
    explicit CcLineList(QWidget* parent = nullptr, int id = 1324) : CcBrushList(parent, id) {}
    void SetCurrentWidth(int width);
};

// The ten brush sizes and line widths "初期値" restores.
extern const int kDefaultBrushSizes[10];

class CNewBrushDlg : public CTovDialog {
public:
    static constexpr std::int32_t kDialogId = 184;
    enum Control { kList = 1192, kDefaults = 1193, kDiameterSpin = 1194, kDensitySpin = 1195, kDensityEdit = 1196,
                   kPreview = 1197, kDiameterEdit = 1198 };

    explicit CNewBrushDlg(QWidget* parent = nullptr);
    ~CNewBrushDlg() override;
    // The caller's copy of the list, edited in place.
    void SetList(ArrayBrushParaBase* list) { list_ = list; }
    void SetSelected(std::int32_t index) { selected_ = index; }
    void SetDiameter(std::int32_t diameter) { diameter_ = diameter; }
    void SetDensity(std::int32_t density) { density_ = density; }
    std::int32_t Selected() const { return selected_; }
    std::int32_t Diameter() const { return diameter_; }
    std::int32_t Density() const { return density_; }

    CcBrushList* List() const { return listView_; }
    CBrushViewFrame* Preview() const { return preview_; }
    QLineEdit* DiameterEdit() const { return diameterEdit_; }
    QLineEdit* DensityEdit() const { return densityEdit_; }
    FCustomSpin* DiameterSpin() const { return diameterSpin_; }
    FCustomSpin* DensitySpin() const { return densitySpin_; }
    QPushButton* DefaultsButton() const { return defaults_; }

    void accept() override;

protected:
    void OnInitDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void DiameterTyped();
    void DensityTyped();
    void SpinNotified(const SpinNotifyRecord& record);
    void ListChose();
    void Defaults();
    void ShowValues();

    bool updating_ = false;
    std::int32_t diameter_ = 16;
    std::int32_t density_ = 50;
    ArrayBrushParaBase* list_ = nullptr;
    std::int32_t selected_ = 4;
    CcBrushList* listView_ = nullptr;
    CBrushViewFrame* preview_ = nullptr;
    QLineEdit* diameterEdit_ = nullptr;
    QLineEdit* densityEdit_ = nullptr;
    FCustomSpin* diameterSpin_ = nullptr;
    FCustomSpin* densitySpin_ = nullptr;
    QPushButton* defaults_ = nullptr;
};

class CNewLineDlg : public CTovDialog {
public:
    static constexpr std::int32_t kDialogId = 171;
    enum Control { kList = 1199, kPreview = 1200, kWidthEdit = 1201, kWidthSpin = 1202, kDefaults = 1203 };

    explicit CNewLineDlg(QWidget* parent = nullptr);
    ~CNewLineDlg() override;
    void SetList(ArrayBrushParaBase* list) { list_ = list; }
    void SetSelected(std::int32_t index) { selected_ = index; }
    void SetWidth(std::int32_t width) { width_ = width; }
    std::int32_t Selected() const { return selected_; }
    std::int32_t Width() const { return width_; }

    CcLineList* List() const { return listView_; }
    CLineViewFrame* Preview() const { return preview_; }
    QLineEdit* WidthEdit() const { return widthEdit_; }
    FCustomSpin* WidthSpin() const { return widthSpin_; }
    QPushButton* DefaultsButton() const { return defaults_; }

    void accept() override;

protected:
    void OnInitDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void WidthTyped();
    void SpinNotified(const SpinNotifyRecord& record);
    void ListChose();
    void Defaults();
    void ShowValues();

    bool updating_ = false;
    std::int32_t width_ = 16;
    ArrayBrushParaBase* list_ = nullptr;
    std::int32_t selected_ = 0;
    CcLineList* listView_ = nullptr;
    CLineViewFrame* preview_ = nullptr;
    QLineEdit* widthEdit_ = nullptr;
    FCustomSpin* widthSpin_ = nullptr;
    QPushButton* defaults_ = nullptr;
};

// The brush page (156) and the line page (162): the list (1324) and the
// button 1325. A choice tells the owner (page id, 0, the list's index), the
// button (page id, -1, 0).
class CBrushListPage : public CCmdWndBase {
public:
    using Notify = std::function<void(int pageId, int code, int index)>;
    void SetOwner(Notify owner) { owner_ = std::move(owner); }
    // Before the page is made: the list and the index to select.
    void SetData(ArrayBrushParaBase* list, int index);
    CcBrushList* List() const { return listView_; }
    QPushButton* NewButton() const { return new_; }

protected:
    CBrushListPage(int pageId, CcBrushList* list, QWidget* parent);

private:
    CcBrushList* listView_;
    QPushButton* new_;
    Notify owner_;
};

class CBrushSubDlg : public CBrushListPage {
public:
    static constexpr int kPageId = 156;
    explicit CBrushSubDlg(QWidget* parent = nullptr);
};

class CLineSubDlg : public CBrushListPage {
public:
    static constexpr int kPageId = 162;
    explicit CLineSubDlg(QWidget* parent = nullptr);
};
