#pragma once
// Timers for test helpers that act on a window the test is about to open (a
// modal dialog's own loop runs them). Their lambdas hold what the test body
// captured, so none may outlive the test: the fixture's TearDown ends them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

namespace ui_testing {

inline constexpr char kTestScopedTimer[] = "ui_testing.TestScopedTimer";

// A timer the application owns until EndTestScopedTimers.
inline QTimer* TestScopedTimer() {
    auto* timer = new QTimer(qApp);
    timer->setObjectName(kTestScopedTimer);
    return timer;
}

// Deletes every test-scoped timer; one still armed waited for a window that
// never opened, which fails the test.
inline void EndTestScopedTimers() {
    if (!qApp) return;
    for (QTimer* timer : qApp->findChildren<QTimer*>(kTestScopedTimer, Qt::FindDirectChildrenOnly)) {
        if (timer->isActive()) ADD_FAILURE() << "a window the test waited for never opened";
        delete timer;
    }
}

}  // namespace ui_testing
