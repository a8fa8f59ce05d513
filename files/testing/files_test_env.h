#pragma once
// What the file-dialog tests share: one offscreen QApplication, a recording
// host, a dialog-state store of the test's own, control lookup by id, and
// grabs saved as PNG for looking at.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <string>

#include "document/dialog_pos_store.h"
#include "engine/testing/recording_host.h"

namespace files_testing {

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    VQ::Testing::RecordingHost host;
    DialogPosStore store;
};

template <class W>
W* Control(QWidget& dialog, int id) {
    return dialog.findChild<W*>(QString::number(id));
}

// Shows the dialog as exec would, without its loop.
void Open(QWidget& dialog);
// Grabs the widget and saves it in the temporary folder; answers the image.
QImage GrabAndSave(QWidget& widget, const std::string& name);
// UTF-8 and CP932 both ways.
std::string Utf8(const std::string& cp932);
std::string Cp932(const std::string& utf8);

}  // namespace files_testing
