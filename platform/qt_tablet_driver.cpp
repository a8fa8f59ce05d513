// Tablet packets from Qt's tablet events. The filter sees each event before
// the widget does and never consumes it, so Qt still turns an ignored tablet
// event into the mouse event that the view's handlers poll from.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QTabletEvent>

#include <cmath>
#include <deque>
#include <map>

#include "platform/tablet.h"

namespace VQ {
namespace {

// Qt's pressure runs from 0 to 1; it is scaled onto 0..65535, the range GetPressureAxis reports.
constexpr std::int32_t kQtPressureMaximum = 65535;
constexpr std::size_t kMaxQueuedPackets = 256;  // older packets are dropped

// The QPointer goes null when the window is destroyed, and Record then skips that context.
struct QtContext {
    QPointer<QObject> window;
    bool enabled = true;
    std::deque<TabletPacket> queue;
};

// The application-wide event filter is installed while at least one context is open.
class QtTablet final : public QObject, public TabletDriver {
public:
    // TickCount is the milliseconds since construction, truncated to 32 bits.
    QtTablet() { clock_.start(); }

    bool Present() override { return QCoreApplication::instance() != nullptr; }
    void GetPressureAxis(std::int32_t& minimum, std::int32_t& maximum) override {
        minimum = 0;
        maximum = kQtPressureMaximum;
    }
    // 0 means failure. Ids start at 1 and only grow, so 0 never names a context. The first context
    // installs the filter.
    TabletContext OpenContext(QObject* window) override {
        if (!window || !QCoreApplication::instance()) return 0;
        if (contexts_.empty()) QCoreApplication::instance()->installEventFilter(this);
        const TabletContext id = ++lastId_;
        contexts_[id].window = window;
        return id;
    }
    // Closing an unknown id erases nothing. The filter goes when the last context closes.
    void CloseContext(TabletContext context) override {
        contexts_.erase(context);
        if (contexts_.empty() && QCoreApplication::instance())
            QCoreApplication::instance()->removeEventFilter(this);
    }
    void Enable(TabletContext context, bool enable) override {
        auto it = contexts_.find(context);
        if (it == contexts_.end()) return;
        it->second.enabled = enable;
        // Disabling a context also drops the packets waiting in its queue.
        if (!enable) it->second.queue.clear();
    }
    void Overlap(TabletContext, bool) override {}
    // Packets come out oldest first.
    bool PacketsGet(TabletContext context, TabletPacket& packet) override {
        auto it = contexts_.find(context);
        if (it == contexts_.end() || it->second.queue.empty()) return false;
        packet = it->second.queue.front();
        it->second.queue.pop_front();
        return true;
    }
    std::uint32_t TickCount() override { return static_cast<std::uint32_t>(clock_.elapsed()); }

protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::TabletPress || type == QEvent::TabletMove || type == QEvent::TabletRelease)
            Record(target, static_cast<QTabletEvent*>(event));
        // Answers false so the event always reaches its target.
        return false;
    }

private:
    // True when the window is the target itself or any of its ancestors.
    static bool IsWithin(QObject* target, QObject* window) {
        for (QObject* o = target; o; o = o->parent())
            if (o == window) return true;
        return false;
    }

    void Record(QObject* target, QTabletEvent* event) {
        // One event gives a packet to every enabled context whose window contains the target.
        for (auto& [id, context] : contexts_) {
            if (!context.enabled || !context.window || !IsWithin(target, context.window)) continue;
            TabletPacket packet;
            packet.time = TickCount();
            packet.cursor = event->pointerType() == QPointingDevice::PointerType::Eraser ? kEraserCursor : 1;
            packet.buttons = static_cast<std::uint32_t>(event->buttons().toInt());
            packet.x = static_cast<std::int32_t>(std::lround(event->position().x()));
            packet.y = static_cast<std::int32_t>(std::lround(event->position().y()));
            const double p = event->pressure();
            // Pressure is clamped to [0, 1] and then scaled: 0.5 gives lround(32767.5) = 32768.
            packet.pressure = static_cast<std::uint32_t>(
                std::lround((p < 0.0 ? 0.0 : (p > 1.0 ? 1.0 : p)) * kQtPressureMaximum));
            // At 256 packets the oldest is dropped before the new one is added.
            if (context.queue.size() >= kMaxQueuedPackets) context.queue.pop_front();
            context.queue.push_back(packet);
        }
    }

    QElapsedTimer clock_;
    std::map<TabletContext, QtContext> contexts_;
    TabletContext lastId_ = 0;
};

}  // namespace

// A function-local static, so every caller shares one driver, built on the first call.
TabletDriver* QtTabletDriver() {
    static QtTablet driver;
    return &driver;
}

}  // namespace VQ
