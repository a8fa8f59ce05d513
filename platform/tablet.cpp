/*
 * Holds the tablet state for the whole process and turns driver packets into scaled pressure and
 * an eraser flag for each polling window. TabletLib caches what one Load learns from the installed
 * driver: whether a tablet is present, the capability flags and the pressure axis. InstallDriver
 * clears that cache. A Tablet opens a driver context for its window, and Poll drains the packets
 * queued on it. Poll keeps the last pressure in a file-scope PollState that all Tablet objects
 * share, so the value outlives the gap between packets. The driver must be installed before Open,
 * because Open calls Load.
 */
#include "platform/tablet.h"

namespace VQ {

TabletDriver* TabletLib::driver_ = nullptr;
bool TabletLib::loaded_ = false;
bool TabletLib::present = false;
bool TabletLib::cursorFlag = false;
bool TabletLib::pressureFlag = false;
std::int32_t TabletLib::pressureMaximum = 0;
std::int32_t TabletLib::pressureMinimum = 0;

namespace {

struct PollState {
    // -1 means no pressure; it is the value after ResetPollState and after an idle timeout.
    int pressure = -1;
    TabletPacket lastPacket;
    bool lastValid = false;
    std::uint32_t lastTick = 0;
};
PollState pollState;

}  // namespace

void TabletLib::InstallDriver(TabletDriver* driver) {
    driver_ = driver;
    loaded_ = false;
    present = cursorFlag = pressureFlag = false;
    pressureMaximum = pressureMinimum = 0;
}

TabletDriver* TabletLib::Driver() { return driver_; }

bool TabletLib::Load() {
    if (loaded_) return present;
    if (!driver_) return false;
    // Set before asking the driver, so an absent tablet is not queried again; only a missing
    // driver lets a later Load retry.
    loaded_ = true;
    present = driver_->Present();
    if (present) {
        cursorFlag = pressureFlag = true;
        driver_->GetPressureAxis(pressureMinimum, pressureMaximum);
    }
    return present;
}

void Tablet::ResetPollState() { pollState = PollState{}; }

void Tablet::Open(QObject* window) {
    window_ = window;
    // The window is recorded even when nothing opens, and a second Open on an open Tablet does
    // nothing.
    if (open_ || !TabletLib::Load()) return;
    // A context that could not be opened still counts as open; it reads nothing.
    context_ = TabletLib::Driver()->OpenContext(window);
    open_ = true;
}

void Tablet::Activate(bool activating) {
    if (!open_ || !context_) return;
    TabletDriver* driver = TabletLib::Driver();
    if (activating) driver->Overlap(context_, true);
    driver->Enable(context_, activating);
}

void Tablet::Close() {
    if (!open_) return;
    // The driver may have been uninstalled since Open, so it is checked again here.
    if (context_ && TabletLib::Driver()) TabletLib::Driver()->CloseContext(context_);
    open_ = false;
    context_ = 0;
}

// A value outside the axis is held to it: the unsigned arithmetic would
// otherwise wrap a reading below the minimum into a huge pressure.
int Tablet::PressureOf(const TabletPacket& packet) {
    const std::int64_t minimum = TabletLib::pressureMinimum;
    const std::int64_t maximum = TabletLib::pressureMaximum;
    // An empty or inverted axis would divide by zero or by a negative span, so it yields no
    // pressure.
    if (!TabletLib::pressureFlag || maximum <= minimum) return -1;
    std::int64_t p = packet.pressure;
    p = p < minimum ? minimum : (p > maximum ? maximum : p);
    // The 64-bit product cannot overflow for a 32-bit span; on axis 0..1023, a raw 512 gives
    // 65535*512/1023, which is 32799 after truncation.
    const std::uint64_t scaled = 65535u * static_cast<std::uint64_t>(p - minimum);
    return static_cast<int>(scaled / static_cast<std::uint64_t>(maximum - minimum));
}

bool Tablet::Poll(int& pressure, bool& eraser, std::uint32_t) {
    eraser = false;
    bool got = false;
    TabletDriver* driver = TabletLib::Driver();
    if (open_ && context_ && driver) {
        // Sampled once, so every packet of this batch records the same lastTick.
        const std::uint32_t now = driver->TickCount();
        TabletPacket packet;
        bool have = driver->PacketsGet(context_, packet);
        // While packets were flowing, wait a little for the next one so that
        // pressure stays continuous when the pen outruns its packets.
        if (!have && driver->DeliversWhileWaiting() && pollState.lastTick + 100 > now) {
            while (!have && driver->TickCount() - now <= 100) have = driver->PacketsGet(context_, packet);
        }
        if (have) {
            got = true;
            // Every queued packet is drained. The last one sets the pressure, and any eraser
            // packet in the batch sets eraser.
            do {
                if (TabletLib::cursorFlag && packet.cursor == kEraserCursor) eraser = true;
                pollState.pressure = PressureOf(packet);
                pollState.lastPacket = packet;
                pollState.lastValid = true;
                pollState.lastTick = now;
            } while (driver->PacketsGet(context_, packet));
            idle_ = false;
        } else {
            // With no new packet, the last one is reused while its own driver timestamp is under
            // 200 ms old.
            if (pollState.lastValid && pollState.lastPacket.time + 200 > now) {
                eraser = TabletLib::cursorFlag && pollState.lastPacket.cursor == kEraserCursor;
                pollState.pressure = PressureOf(pollState.lastPacket);
            }
            // The first empty poll starts the idle timer. A later one clears pressure once more
            // than 100 ms have passed, so with idleSince_ 1150, a poll at 1250 keeps the value and
            // one at 1251 gives -1.
            if (!idle_) {
                idleSince_ = driver->TickCount();
                idle_ = true;
            } else if (driver->TickCount() > idleSince_ + 100) {
                pollState.pressure = -1;
                pollState.lastValid = false;
            }
        }
    }
    // Comes from the shared state even when this Tablet is not open, so it reports whatever the
    // last poll of any Tablet left.
    pressure = pollState.pressure;
    return got;
}

}  // namespace VQ
