#pragma once
// What the document tests share: the engine codecs installed once, a
// recording host for message boxes, and temporary program and per-user
// folders (through the folders module's environment overrides).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/label_sheet_shell.h"
#include "engine/testing/recording_host.h"

namespace document_testing {

using Bytes = std::vector<std::uint8_t>;

// Installs the engine's record, vector and stream codecs (once per process).
void InstallCodecs();



// The shell as the tests see it: records what the document asks of it.
class RecordingShell : public LabelSheetShell {
public:
    CLabelFormData* LabelSheet() override { return model; }
    int CurrentLabel() override { return current; }
    void SetCurrentLabelIndex(int index) override { current = index; }
    void Relayout() override { ++relayouts; }
    void InvalidateViewCaches() override { ++invalidations; }
    void SetProgress(int range, int position) override { progress.push_back({range, position}); }
    void SetNoFramePrint(bool noFrame) override { this->noFrame = noFrame ? 1 : 0; }
    CLabelForm* LabelForm() override { return form; }
    void SetWaitCursor(bool on) override { waitCursor.push_back(on); }

    CLabelFormData* model = nullptr;
    CLabelForm* form = nullptr;
    int current = -1;
    int relayouts = 0;
    int invalidations = 0;
    int noFrame = -1;
    std::vector<std::pair<int, int>> progress;
    std::vector<bool> waitCursor;
};

class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Real paths of the temporary folders.
    std::filesystem::path ProgramDir() const { return root_ / "program"; }
    std::filesystem::path DataDir() const { return root_ / "data"; }
    // Message boxes shown so far (their CP932 texts).
    std::vector<std::string> Boxes() const;

    VQ::Testing::RecordingHost host;
    RecordingShell shell;

private:
    std::filesystem::path root_;
};

// Writes the program's outline shape files into the test's program folder.
void WriteOutlineFiles(const std::filesystem::path& programDir);

Bytes ReadAll(const std::filesystem::path& path);
void WriteAll(const std::filesystem::path& path, const Bytes& bytes);
// Seeds of the fuzz targets: written into document/fuzz/corpus_NAME/ (the
// tests run with the source folder as their working folder).
void WriteSeed(const std::string& target, const std::string& name, const Bytes& bytes);

}  // namespace document_testing
