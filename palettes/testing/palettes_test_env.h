#pragma once
// What the palettes' tests share: one offscreen QApplication, a recording
// engine host with the codecs installed, a program folder of the test's
// own (MARROWBY3_PROGRAM_DIR), engine picture files written for brush
// tips, and grabs saved as PNG for looking at.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/testing/recording_host.h"

namespace palettes_testing {

class PalettesTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The program folder as the system path, with a trailing backslash.
    std::string ProgramFolder() const;

    VQ::Testing::RecordingHost host;
    QTemporaryDir folder;
};

// Writes an engine picture file of one RGB layer at a system path.
bool WriteEnginePicture(const std::string& systemPath, const QImage& image);
// A grey noise picture like the shipped crayon tip.
QImage GrainPicture(int side);
// Writes a seed of the fuzz target fuzz_tool_settings: the reader's pick
// byte, then the bytes (the tests run in the source folder); a seed
// that is there already stays.
void WriteSeed(const char* name, std::uint8_t pick, const std::vector<std::uint8_t>& bytes);
// Saves a grab under the build tree's palettes_grabs folder.
void SaveGrab(const QImage& image, const char* name);

}  // namespace palettes_testing
