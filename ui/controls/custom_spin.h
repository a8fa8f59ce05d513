#pragma once
// The program's own spin control: an up button, a strip in the middle that
// is dragged up or down, and a down button. A held button repeats every
// 50 ms from the tenth tick on; Shift takes the big step. Every change goes
// to the owner in one record and, as "%d", into the buddy edit. Owners write
// position, minimum and maximum directly and call SetPressedPart(0).
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>

class QLineEdit;
class FCustomSpin;

struct SpinNotifyRecord {
    FCustomSpin* window = nullptr;  // a pointer, not a 32-bit handle
    std::int32_t id = 0;
    std::int32_t code = 0;
    std::int32_t position = 0;
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    std::int32_t step = 0;
    std::int32_t bigStep = 0;
};

enum SpinCode : std::int32_t {
    kSpinUp = 1,         // stepped up (press or repeat)
    kSpinDragBegin = 2,
    kSpinDragged = 3,
    kSpinReleased = 4,   // end of any click or drag
    kSpinDown = 5,
};

class FCustomSpin : public QWidget {
public:
    using NotifyHandler = std::function<void(const SpinNotifyRecord&)>;
    enum Part { kNone = 0, kUp = 1, kMiddle = 2, kDown = 3 };
    static constexpr int kRepeatMs = 50;
    static constexpr int kRepeatFromTick = 10;

    explicit FCustomSpin(QWidget* parent = nullptr);

    // ---- the members owners write ----
    int position = 0;
    int minimum = 0;
    int maximum = 255;
    int step = 1;
    int bigStep = 10;
    int repeatTicks = 0;
    int dragStartPosition = 0;
    int dragStartY = 0;

    int PressedPart() const { return pressed_; }
    // Stores the part and repaints at once.
    void SetPressedPart(int part);

    void SetControlId(int id) { id_ = id; }
    int ControlId() const { return id_; }
    void SetNotifyHandler(NotifyHandler handler) { handler_ = std::move(handler); }
    // The edit that shows the position; null for none.
    void SetBuddy(QLineEdit* buddy) { buddy_ = buddy; }
    QLineEdit* Buddy() const { return buddy_; }

    // The part under a row of the control (the middle wins where it
    // overlaps the down button).
    int PartAt(int y) const;
    const QTimer& RepeatTimer() const { return timer_; }
    // One tick of the repeat timer.
    void RepeatTick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void StepBy(bool up, bool shift);
    void Notify(int code);
    void UpdateBuddy();
    void SetCursorFor(int y);
    bool ShiftHeld() const;

    int id_ = 0;
    int pressed_ = 0;
    bool captured_ = false;
    bool buttonPress_ = false;
    Qt::KeyboardModifiers lastModifiers_;
    QLineEdit* buddy_ = nullptr;
    NotifyHandler handler_;
    QTimer timer_;
};
