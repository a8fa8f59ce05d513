#pragma once
// The two small dialogs behind the decoration menus' "ｶｽﾀﾑ...": the
// thickness of an edging or underline (173) and the two offsets of a
// shadow with a live preview (172). The caller sets the values, runs the
// dialog and reads them after OK.
#include <QDialog>
#include <QWidget>

class FCustomSpin;
class QLineEdit;
struct SpinNotifyRecord;

// A red square with the black shadow square behind it, offset in percent
// of the side.
class CShadowView : public QWidget {
public:
    explicit CShadowView(QWidget* parent = nullptr) : QWidget(parent) {}
    // Repaints at once when a value changed.
    void SetOffsets(int x, int y);
    int X() const { return x_; }
    int Y() const { return y_; }
    // Where the black square lies for the current size.
    QRect ShadowRect() const;
    QRect SquareRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int x_ = 0;
    int y_ = 0;
};

class CEdgeCustomDlg : public QDialog {
public:
    static constexpr int kDialogId = 173;
    enum Control { kEdit = 1209, kSpin = 1210 };
    explicit CEdgeCustomDlg(QWidget* parent = nullptr);
    ~CEdgeCustomDlg() override;
    void SetThickness(int thickness) { thickness_ = thickness; }
    int Thickness() const { return thickness_; }
    QLineEdit* Edit() const { return edit_; }
    FCustomSpin* Spin() const { return spin_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Typed();
    void SpinNotified(const SpinNotifyRecord& record);

    FCustomSpin* spin_ = nullptr;
    QLineEdit* edit_ = nullptr;
    int thickness_ = 1;
    bool updating_ = false;
};

class CShadowCustomDlg : public QDialog {
public:
    static constexpr int kDialogId = 172;
    enum Control { kPreview = 1204, kYEdit = 1205, kXSpin = 1206, kXEdit = 1207, kYSpin = 1208 };
    explicit CShadowCustomDlg(QWidget* parent = nullptr);
    ~CShadowCustomDlg() override;
    void SetOffsets(int x, int y) {
        x_ = x;
        y_ = y;
    }
    int X() const { return x_; }
    int Y() const { return y_; }
    QLineEdit* XEdit() const { return xEdit_; }
    QLineEdit* YEdit() const { return yEdit_; }
    FCustomSpin* XSpin() const { return xSpin_; }
    FCustomSpin* YSpin() const { return ySpin_; }
    CShadowView* Preview() const { return preview_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Typed(bool isX);
    void SpinNotified(const SpinNotifyRecord& record);

    FCustomSpin* ySpin_ = nullptr;
    FCustomSpin* xSpin_ = nullptr;
    CShadowView* preview_ = nullptr;
    QLineEdit* yEdit_ = nullptr;
    QLineEdit* xEdit_ = nullptr;
    bool updating_ = false;
    int x_ = 7;
    int y_ = 7;
};
