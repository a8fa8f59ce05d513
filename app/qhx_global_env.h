#pragma once
// The application's host object: the platform host, with memory warnings and
// error messages shown as the application's own message boxes (on the
// terminal while no widget application runs).

#include "platform/w_global_env.h"

class QHXGlobalEnv : public VQ::WGlobalEnv {
public:
    ~QHXGlobalEnv() override;
    void MemoryWarning(std::int32_t type, std::int32_t level, std::int32_t max) override;
    void ErrorBox(const char* text) override;
};
