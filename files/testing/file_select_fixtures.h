#pragma once
// Files the file-selection tests pick: label and template files written by
// the document's writers, engine frame pictures and plain pictures, in a
// temporary folder of the test's own.
#include <QColor>
#include <cstdint>
#include <filesystem>
#include <string>

#include "files/testing/files_test_env.h"

namespace VQ {
class FBitmapRoot;
}

namespace files_testing {

// The codecs label, template and engine files need (once per process).
void InstallFileCodecs();

class FileFixtureTest : public DialogTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A system path (with a trailing backslash for folders) under the folder.
    std::string Sys(const std::string& relative) const;
    std::string SysFolder(const std::string& relative) const;
    void MakeFolder(const std::string& relative);
    // A label tree of w x h whose background is the colour; with a named
    // text unit in layer 3 when fieldKey is given ("-title1").
    static VQ::FBitmapRoot* LabelTree(int w, int h, QColor colour, const char* fieldKey = nullptr);
    void WriteLabel(const std::string& relative, int w, int h, QColor colour);
    void WriteTemplate(const std::string& relative, int w, int h, QColor colour, const char* fieldKey = nullptr);
    void WritePng(const std::string& relative, int w, int h, QColor colour);
    // An engine picture of w x h: one layer, opaque in the colour except a
    // clear centre of half the size.
    void WriteFrame(const std::string& relative, int w, int h, QColor colour);

    std::filesystem::path dir;
};

}  // namespace files_testing
