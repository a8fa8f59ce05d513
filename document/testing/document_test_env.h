#pragma once
// What the document tests share: the engine codecs installed once, a
// recording host for message boxes, and temporary program and per-user
// folders (through the folders module's environment overrides).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/recording_host.h"

namespace document_testing {

using Bytes = std::vector<std::uint8_t>;

// Installs the engine's record, vector and stream codecs (once per process).
void InstallCodecs();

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

private:
    std::filesystem::path root_;
};

Bytes ReadAll(const std::filesystem::path& path);
void WriteAll(const std::filesystem::path& path, const Bytes& bytes);
// Seeds of the fuzz targets: written into document/fuzz/corpus_NAME/ (the
// tests run with the source folder as their working folder).
void WriteSeed(const std::string& target, const std::string& name, const Bytes& bytes);

}  // namespace document_testing
