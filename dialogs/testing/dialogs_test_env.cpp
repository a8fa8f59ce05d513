/*
 * Sets up the environment the dialog tests share. An offscreen application is registered as a
 * global test environment, and the codecs are installed once per process. Each DialogTest points
 * the global host and the dialog position store at its own members for the test's duration.
 * Helpers show widgets, type text, grab and save pixels, and drive the modal parameter-file dialog
 * from a timer.
 */
#include "dialogs/testing/dialogs_test_env.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>

#include "document/label_vector_model.h"
#include "engine/blend/blend_install.h"
#include "engine/blend/vqf_stream_install.h"
#include "engine/core/vq_global.h"
#include "engine/layers/records/layer_records.h"
#include "engine/vector/vector_codec.h"
#include "platform/jpeg_coding.h"
#include "platform/cp932.h"
#include "ui/window_placement.h"
#include "ui/param_file_dlg.h"
#include "ui/testing/offscreen_application.h"
#include "ui/testing/test_scoped_timer.h"

namespace dialogs_testing {

namespace {

// Registered during static initialisation, so the offscreen application exists before any test
// runs; the test framework takes ownership of the environment.
const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new ui_testing::OffscreenApplication("dialogs_tests"));

}  // namespace

// A function-local static runs the installers exactly once, however many tests call this.
void InstallCodecs() {
    static const bool installed = [] {
        VQ::InstallBlendKernels();
        VQ::InstallLayerRecordReaders();
        VQ::FStroke::InstallVectorCodec();
        VQ::InstallVqfStreamCodec();
        InstallLabelVectorModelCodec();
        VQ::InstallJpegSerializerCodec();
        return true;
    }();
    (void)installed;
}

// The test's host receives global calls such as InfoBox, so tests can inspect them through
// host.CallsOf.
void DialogTest::SetUp() {
    VQ::VQGlobal::Init(&host, 0);
    SetDialogPosStore(&store);
}

// Test timers are ended before the host is cleared, so no pending callback reaches a reset global.
void DialogTest::TearDown() {
    ui_testing::EndTestScopedTimers();
    SetDialogPosStore(nullptr);
    VQ::VQGlobal::Init(nullptr, 0);
}

// Processing events lets the show and the activation take effect before keys or grabs follow.
void Open(QWidget& dialog) {
    dialog.show();
    dialog.activateWindow();
    QApplication::processEvents();
}

// Selecting all first makes typed text replace a line edit's contents. Empty text sends Backspace
// to erase that selection. Non-ASCII text goes in through insert only for line edits.
void Type(QWidget* edit, const QString& text) {
    edit->setFocus();
    if (auto* line = qobject_cast<QLineEdit*>(edit)) line->selectAll();
    bool ascii = true;
    for (QChar c : text) ascii = ascii && c.unicode() < 0x80;
    auto* line = qobject_cast<QLineEdit*>(edit);
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Backspace);
    else if (!ascii && line)
        line->insert(text);  // as an input method would hand it over
    else
        QTest::keyClicks(edit, text);
}

// Pending paints are flushed before the grab. A copy is saved as name.png in the temp directory.
QImage GrabAndSave(QWidget& widget, const std::string& name) {
    QApplication::processEvents();
    const QImage image = widget.grab().toImage();
    image.save(QString::fromStdString((std::filesystem::temp_directory_path() / (name + ".png")).string()));
    return image;
}

// Masks off alpha so that results compare as 0xRRGGBB.
unsigned PixelAt(const QImage& image, QPoint at) { return image.pixel(at) & 0xFFFFFFu; }

std::string Utf8(const std::string& cp932) { return platform::Cp932ToUtf8(cp932); }

// The zero-delay single-shot timer fires once the modal dialog's own event loop is running. A
// dialog still open after act is cancelled, so the test cannot hang. When no such dialog is found,
// a failure is recorded and any modal widget is closed.
void OnFileDialog(std::function<void(CParamFileIODlg&)> act) {
    // Ends with the test, so act may hold the test's locals.
    QTimer* timer = ui_testing::TestScopedTimer();
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        timer->deleteLater();
        auto* files = dynamic_cast<CParamFileIODlg*>(QApplication::activeModalWidget());
        if (!files) {
            ADD_FAILURE() << "no parameter-file dialog";
            if (QWidget* w = QApplication::activeModalWidget()) w->close();
            return;
        }
        act(*files);
        if (files->isVisible()) files->done(CParamFileIODlg::kCancelled);
    });
    timer->start(0);
}

// The name box is emptied first so the typed name replaces any earlier text.
void NameAndPress(CParamFileIODlg& files, const char* name, int button) {
    files.Names()->setEditText(QString());
    QTest::keyClicks(files.Names()->lineEdit(), name);
    QTest::mouseClick(files.Button(button), Qt::LeftButton);
}

}  // namespace dialogs_testing
