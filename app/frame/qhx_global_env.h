#pragma once
// The application's host object: the platform host, with memory warnings and
// error messages shown as the application's own plain message boxes (on the
// terminal while no widget application runs).
//
// Memory warnings are raised inside an allocation, in the middle of an
// engine edit, and possibly on a worker thread (a filter running there):
// they return at once, as the allocator expects, and their box shows when
// the interface thread is back in its event loop, one box per kind with the
// latest text. A window is never made off the interface thread.

#include "platform/w_global_env.h"

class QWidget;

class QHXGlobalEnv : public VQ::WGlobalEnv {
public:
    ~QHXGlobalEnv() override;
    // type 0: working memory short; 1: warning level of max; 2: critical;
    // other types show nothing.
    void MemoryWarning(std::int32_t type, std::int32_t level, std::int32_t max) override;
    void ErrorBox(const char* text) override;
};

// A plain message box (no icon, OK only, the program's caption) with CP932
// text, over parent or the active window. On the terminal without a widget
// application; handed to the user-interface thread from other threads.
void ShowPlainMessage(QWidget* parent, const char* textCp932);
