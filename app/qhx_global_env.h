#pragma once
// The application's host object. Until the windowed shell exists its boxes
// and memory warnings go to the terminal.

#include "engine/core/host_service.h"

class QHXGlobalEnv : public VQ::VQGlobal::Env {
public:
    int InfoBox(const char* text) override;
    void MemoryWarning(std::int32_t type, std::int32_t level, std::int32_t max) override;
    void ErrorBox(const char* text) override;
};
