/*
 * Tests Tablet against ScriptedDriver, which serves queued packets and a clock the test moves by
 * hand. The fixture resets the shared poll state and installs the driver before each test, and
 * undoes both afterwards, because that state lives for the whole process.
 */
#include "platform/tablet.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace VQ {
namespace {

// A driver whose packets and clock the test sets.
class ScriptedDriver : public TabletDriver {
public:
    bool present = true;
    std::int32_t minimum = 0, maximum = 1023;
    std::deque<TabletPacket> packets;
    // TickCount returns this value unchanged until a test advances it. DeliversWhileWaiting is not
    // overridden, so Poll never waits.
    std::uint32_t now = 1000;
    std::vector<std::pair<char, bool>> calls;  // 'E'nable / 'O'verlap
    bool openFails = false;

    bool Present() override { return present; }
    void GetPressureAxis(std::int32_t& lo, std::int32_t& hi) override {
        lo = minimum;
        hi = maximum;
    }
    // Any nonzero value works as a context, because the Tablet only treats 0 as failure.
    TabletContext OpenContext(QObject*) override { return openFails ? 0 : 7; }
    void CloseContext(TabletContext) override { calls.push_back({'C', true}); }
    void Enable(TabletContext, bool e) override { calls.push_back({'E', e}); }
    void Overlap(TabletContext, bool t) override { calls.push_back({'O', t}); }
    bool PacketsGet(TabletContext, TabletPacket& p) override {
        if (packets.empty()) return false;
        p = packets.front();
        packets.pop_front();
        return true;
    }
    std::uint32_t TickCount() override { return now; }

    void Send(std::uint32_t pressure, std::uint32_t cursor = 1) {
        TabletPacket p;
        // Stamps the packet with the current clock, so the 200 ms reuse window counts from the
        // send.
        p.time = now;
        p.cursor = cursor;
        p.pressure = pressure;
        packets.push_back(p);
    }
};

class TabletTest : public ::testing::Test {
protected:
    void SetUp() override {
        Tablet::ResetPollState();
        TabletLib::InstallDriver(&driver);
    }
    void TearDown() override {
        // Closing first lets CloseContext still reach the scripted driver; once the driver is
        // uninstalled, Close would skip that call.
        tablet.Close();
        TabletLib::InstallDriver(nullptr);
        Tablet::ResetPollState();
    }
    int PollPressure(bool* got = nullptr, bool* eraser = nullptr) {
        int pressure = 0;
        bool e = false;
        const bool g = tablet.Poll(pressure, e, 0);
        if (got) *got = g;
        if (eraser) *eraser = e;
        return pressure;
    }

    ScriptedDriver driver;
    Tablet tablet;
};

TEST_F(TabletTest, PressureIsScaledToTheFullRange) {
    tablet.Open(nullptr);
    const struct {
        std::uint32_t raw;
        int expected;
    } cases[] = {{1023, 65535}, {512, 32799}, {0, 0}, {5000, 65535}};
    for (const auto& c : cases) {
        driver.Send(c.raw);
        bool got = false;
        EXPECT_EQ(PollPressure(&got), c.expected) << c.raw;
        EXPECT_TRUE(got);
    }
}

TEST_F(TabletTest, ReadingsBelowTheAxisMinimumDoNotWrap) {
    driver.minimum = 100;
    driver.maximum = 200;
    tablet.Open(nullptr);
    // The reading is held to the minimum of 100, which gives 0 instead of a wrapped value.
    driver.Send(50);
    EXPECT_EQ(PollPressure(), 0);
}

TEST_F(TabletTest, AnAxisWithoutRangeGivesNoPressure) {
    // With the minimum equal to the maximum, PressureOf has no span to divide by.
    driver.minimum = driver.maximum = 10;
    tablet.Open(nullptr);
    driver.Send(10);
    EXPECT_EQ(PollPressure(), -1);
}

TEST_F(TabletTest, EraserComesFromCursorTwo) {
    tablet.Open(nullptr);
    bool eraser = false;
    driver.Send(300, 2);
    PollPressure(nullptr, &eraser);
    EXPECT_TRUE(eraser);
    driver.Send(300, 1);
    PollPressure(nullptr, &eraser);
    EXPECT_FALSE(eraser);
}

TEST_F(TabletTest, QueuedPacketsAreAllReadAndTheLastCounts) {
    tablet.Open(nullptr);
    driver.Send(0);
    // The eraser packet sits in the middle of the batch, and eraser still comes out true even
    // though the last packet is a pen.
    driver.Send(1023, 2);
    driver.Send(512);
    bool eraser = false;
    EXPECT_EQ(PollPressure(nullptr, &eraser), 32799);
    EXPECT_TRUE(eraser);  // any eraser packet of the batch
    EXPECT_TRUE(driver.packets.empty());
}

TEST_F(TabletTest, PressureFadesAfterThePenStops) {
    tablet.Open(nullptr);
    driver.Send(1023);
    EXPECT_EQ(PollPressure(), 65535);
    bool got = true;
    // The packet was stamped at 1000, and 1150 is inside its 200 ms window, so it is reused. The
    // idle timer starts here.
    driver.now += 150;  // within 200 ms of the last packet: it is used again
    EXPECT_EQ(PollPressure(&got), 65535);
    EXPECT_FALSE(got);
    // At 1250 the packet is too old, but the idle time is exactly 100 ms rather than more, so the
    // stored pressure stays.
    driver.now += 100;  // past 200 ms, idle for 100 ms: last pressure kept
    EXPECT_EQ(PollPressure(), 65535);
    driver.now += 1;    // idle for more than 100 ms
    EXPECT_EQ(PollPressure(), -1);
}

TEST_F(TabletTest, WithoutDriverOrTabletThereIsNoInput) {
    // Load answers false without a driver, so Open leaves the Tablet closed and Poll returns the
    // reset pressure.
    TabletLib::InstallDriver(nullptr);
    tablet.Open(nullptr);
    EXPECT_FALSE(tablet.IsOpen());
    bool got = true;
    EXPECT_EQ(PollPressure(&got), -1);
    EXPECT_FALSE(got);

    driver.present = false;
    // Reinstalling clears the cached Load result, so Present is asked again and now answers false.
    TabletLib::InstallDriver(&driver);
    tablet.Open(nullptr);
    EXPECT_FALSE(tablet.IsOpen());
    driver.Send(500);
    EXPECT_EQ(PollPressure(&got), -1);
    EXPECT_FALSE(got);
}

TEST_F(TabletTest, AContextThatFailedToOpenReadsNothing) {
    driver.openFails = true;
    // The failed context leaves context_ at 0, which marks the Tablet open but makes Poll skip the
    // driver.
    tablet.Open(nullptr);
    EXPECT_TRUE(tablet.IsOpen());
    driver.Send(500);
    bool got = true;
    PollPressure(&got);
    EXPECT_FALSE(got);
}

TEST_F(TabletTest, ActivationEnablesAndRaisesDeactivationOnlyDisables) {
    tablet.Open(nullptr);
    tablet.Activate(true);
    tablet.Activate(false);
    // Activating raises the context before enabling it, and deactivating only disables it.
    const std::vector<std::pair<char, bool>> expected = {{'O', true}, {'E', true}, {'E', false}};
    EXPECT_EQ(driver.calls, expected);
}

}  // namespace
}  // namespace VQ
