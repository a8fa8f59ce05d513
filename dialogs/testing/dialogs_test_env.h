#pragma once
// What the dialog tests share: one offscreen QApplication, a recording host
// (messages land in it), a dialog-state store of the test's own, control
// lookup by id, and grabs saved as PNG for looking at.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <functional>
#include <string>

#include "document/dialog_pos_store.h"
#include "engine/testing/recording_host.h"

class CParamFileIODlg;

namespace dialogs_testing {

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    VQ::Testing::RecordingHost host;
    DialogPosStore store;
};

template <class W>
W* Control(QWidget& dialog, int id) {
    // The custom controls have no meta-object of their own: cast by hand.
    return dynamic_cast<W*>(dialog.findChild<QObject*>(QString::number(id)));
}

// Shows the dialog as exec would, without its loop.
void Open(QWidget& dialog);
// Types into a line edit as the user would: focus, select all, keys.
void Type(QWidget* edit, const QString& text);
// Grabs the widget and saves it in the temporary folder; answers the image.
QImage GrabAndSave(QWidget& widget, const std::string& name);
// 0x00RRGGBB of an image pixel.
unsigned PixelAt(const QImage& image, QPoint at);
// The engine's codecs and the label layers' vector model, once.
void InstallCodecs();
// The text a message box showed, in UTF-8.
std::string Utf8(const std::string& cp932);
// Acts on the parameter-file dialog that a file button opens, once it runs;
// a missing dialog fails the test instead of hanging in it.
void OnFileDialog(std::function<void(CParamFileIODlg&)> act);
// Types a name into the file dialog and presses one of its buttons.
void NameAndPress(CParamFileIODlg& files, const char* name, int button);

}  // namespace dialogs_testing
