// What key events tell of Caps Lock where the window system cannot be asked
// directly: X11 and Wayland put the Lock modifier (0x2) in every key event;
// without it only the lock key's own presses count.
#include <gtest/gtest.h>

#include <Qt>

#include "engine/core/host_service.h"
#include "platform/w_global_env.h"

namespace caps_lock_test {

TEST(CapsLockFromKeys, TheWindowSystemsLockBitAndTheLockKeysPresses) {
    VQ::WGlobalEnv host;
    VQ::WGlobalEnv::ForgetNotedKeys();
    EXPECT_FALSE(host.IsCapsLock());
    struct Step {
        int key;
        bool press, repeat;
        std::uint32_t modifiers;
        bool known;
        bool locked;  // after the step
    } steps[] = {
        {Qt::Key_A, true, false, 0x2, true, true},          // any key with the Lock bit
        {Qt::Key_A, false, false, 0x0, true, false},        // and without it
        {Qt::Key_CapsLock, true, false, 0x0, true, true},   // a press carries the state before it
        {Qt::Key_CapsLock, false, false, 0x2, true, true},  // its release changes nothing
        {Qt::Key_CapsLock, true, false, 0x2, true, false},
        {Qt::Key_CapsLock, true, false, 0x0, false, true},  // no modifiers known: presses turn it over
        {Qt::Key_CapsLock, true, true, 0x0, false, true},   // a repeat does not
        {Qt::Key_A, true, false, 0x0, false, true},         // nor another key
        {Qt::Key_CapsLock, true, false, 0x0, false, false},
    };
    for (const Step& s : steps) {
        VQ::WGlobalEnv::NoteKey(s.key, s.press, s.repeat, s.modifiers, s.known);
        EXPECT_EQ(host.IsCapsLock(), s.locked) << &s - steps;
    }
    VQ::WGlobalEnv::ForgetNotedKeys();
    EXPECT_FALSE(host.IsCapsLock());
}

}  // namespace caps_lock_test
