#pragma once
// An engine host for tests: logs the host operations it receives, keeps the
// undo groups handed to it, and answers with a tick and a continue flag set
// by the test.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/layers/undo/undo_records.h"
#include "engine/tools/pinsel.h"

namespace VQ::testing_tools {

class HostEngine : public Pinsel {
public:
    explicit HostEngine(FBitmap* layer = nullptr, Cmd* cmd = nullptr) : Pinsel(layer, cmd) {}

    void PushUndo(Owner owner, Pinsel*, FBitmap::UndoAry* group) override {
        owners.push_back(owner);
        groups.emplace_back(group);
    }
    void ProgressUIShow(int total, int position, const char* title) override {
        log.push_back("show " + std::to_string(total) + " " + std::to_string(position) + " " + (title ? title : ""));
    }
    void ProgressUIEnd() override { log.push_back("end"); }
    bool ProgressUIStep(int increment) override {
        log.push_back("step " + std::to_string(increment));
        return keepGoing;
    }
    void ProgressUIClose() override { log.push_back("close"); }
    void ProgressUICaption(const char* text) override { log.push_back(std::string("caption ") + (text ? text : "-")); }
    std::uint32_t GetTick() override { return tick; }
    void BusyUIShow() override { log.push_back("busy show"); }
    void BusyUIHide() override { log.push_back("busy hide"); }
    bool BusyUIContinue() override {
        log.push_back("busy continue");
        return keepGoing;
    }

    std::vector<std::string> log;
    std::vector<Owner> owners;
    std::vector<std::unique_ptr<FBitmap::UndoAry>> groups;
    std::uint32_t tick = 0;
    bool keepGoing = true;
};

// A record that flips a bit on each Undo and counts its deletion.
class FlipRecord : public FBitmap::UndoBase {
public:
    FlipRecord(int& state, int& deleted) : state_(state), deleted_(deleted) {}
    ~FlipRecord() override { ++deleted_; }
    void SaveTile(int, int) override {}
    void Undo(bool) override { state_ ^= 1; }

private:
    int& state_;
    int& deleted_;
};

}  // namespace VQ::testing_tools
