#pragma once
// Pen-tablet input: pressure and the eraser end of a stylus. A driver (Qt's
// tablet events in the program, a scripted one in tests) delivers packets;
// each window that wants tablet input owns a VQ::Tablet and polls it from its
// mouse handlers. Without a driver or a tablet, Poll answers that no packet
// came and the mouse works alone.
#include <cstdint>

class QObject;

namespace VQ {

// One packet, in the order the context asks for its fields.
struct TabletPacket {
    std::uint32_t time = 0;      // milliseconds, on the driver's tick clock
    std::uint32_t cursor = 0;    // kEraserCursor for the eraser end
    std::uint32_t buttons = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t pressure = 0;  // on the driver's pressure axis
};
inline constexpr std::uint32_t kEraserCursor = 2;

using TabletContext = std::intptr_t;  // 0: no context

// What a tablet driver offers; one per process.
class TabletDriver {
public:
    virtual ~TabletDriver() = default;
    virtual bool Present() = 0;
    virtual void GetPressureAxis(std::int32_t& minimum, std::int32_t& maximum) = 0;
    // 0 when no context could be opened for the window.
    virtual TabletContext OpenContext(QObject* window) = 0;
    virtual void CloseContext(TabletContext context) = 0;
    virtual void Enable(TabletContext context, bool enable) = 0;
    virtual void Overlap(TabletContext context, bool toTop) = 0;
    // At most one packet per call.
    virtual bool PacketsGet(TabletContext context, TabletPacket& packet) = 0;
    virtual std::uint32_t TickCount() = 0;
    // Whether a packet can arrive while Poll waits. Qt queues tablet events
    // on the thread that polls, so waiting there only stalls the window.
    virtual bool DeliversWhileWaiting() const { return false; }
};

class TabletLib {
public:
    // Inspects the installed driver once; answers present. A call before any
    // driver is installed answers false and a later call tries again.
    static bool Load();
    // Installs the driver used from the next Load on (not owned; null removes
    // it) and forgets what an earlier Load found.
    static void InstallDriver(TabletDriver* driver);
    static TabletDriver* Driver();

    static bool present;
    static bool cursorFlag;
    static bool pressureFlag;
    static std::int32_t pressureMaximum;
    static std::int32_t pressureMinimum;

private:
    static TabletDriver* driver_;
    static bool loaded_;
};

class Tablet {
public:
    Tablet() = default;
    ~Tablet() { Close(); }
    Tablet(const Tablet&) = delete;
    Tablet& operator=(const Tablet&) = delete;

    void Open(QObject* window);
    void Activate(bool activating);
    void Close();
    // Reads pending packets. pressure receives 0..65535, or -1 when the
    // device gives none; it is an int so that full pressure stays apart from
    // -1. Answers whether a packet was read. The tick argument is not used.
    bool Poll(int& pressure, bool& eraser, std::uint32_t tick);

    bool IsOpen() const { return open_; }

    // The process-wide poll state back to its start (pressure -1, no packet).
    static void ResetPollState();

private:
    static int PressureOf(const TabletPacket& packet);

    QObject* window_ = nullptr;
    bool open_ = false;
    TabletContext context_ = 0;
    bool idle_ = false;
    std::uint32_t idleSince_ = 0;
};

// The Qt tablet driver: watches tablet events of the opened windows and
// their children. Install with TabletLib::InstallDriver(QtTabletDriver()).
TabletDriver* QtTabletDriver();

}  // namespace VQ
