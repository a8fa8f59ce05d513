// File > 印刷: the print dialog and its properties (the paper of the print
// file) show every label whole, in Japanese. Grabbed through the real
// command, the properties opened with the dialog's own button.
#include <QApplication>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/frame/command_ids.h"
#include "app/frame/main_frame.h"
#include "app/tests/app_test_support.h"
#include "document/label_sheet_model.h"

#ifndef APP_TEST_OUTPUT_DIR
#define APP_TEST_OUTPUT_DIR "."
#endif

namespace print_dialog_labels_test {

using namespace app_testing;

// Labels of the dialog shown narrower than their text (UTF-8), joined.
std::string ClippedLabels(QWidget& dialog) {
    std::string clipped;
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (!label->isVisible() || label->wordWrap()) continue;
        const QString text = label->text().remove('&');
        if (label->contentsRect().width() < label->fontMetrics().horizontalAdvance(text))
            clipped += text.toStdString() + " ";
    }
    return clipped;
}

class PrintDialogLabels : public ShellTest {};

TEST_F(PrintDialogLabels, EveryLabelOfThePrintDialogAndItsPropertiesShowsWhole) {
    if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "a printer exists: its own properties";
    ASSERT_TRUE(StartOnLastSheet());
    FillFirstLabel(0, 0, 0xFFFF);

    std::string dialogClipped = "-", propertiesClipped = "-";
    bool propertiesShown = false;
    WhenModal<QPrintDialog>([&](QPrintDialog& dialog) {
        dialog.grab().save(QString(APP_TEST_OUTPUT_DIR) + "/print_dialog.png");
        dialogClipped = ClippedLabels(dialog);
        auto* properties = dialog.findChild<QPushButton*>("properties");
        if (!properties || !properties->isEnabled()) {
            dialog.reject();
            return;
        }
        // The properties run modal inside the click.
        QTimer* watch = ui_testing::TestScopedTimer();
        watch->setInterval(10);
        QObject::connect(watch, &QTimer::timeout, watch, [&, watch] {
            auto* shown = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!shown || shown == &dialog) return;
            watch->stop();
            propertiesShown = true;
            shown->grab().save(QString(APP_TEST_OUTPUT_DIR) + "/print_dialog_properties.png");
            propertiesClipped = ClippedLabels(*shown);
            shown->reject();
        });
        watch->start();
        properties->click();
        watch->stop();
        dialog.reject();
    });
    Frame().RunCommand(cmd::kFilePrint);
    EXPECT_TRUE(propertiesShown);
    EXPECT_EQ(dialogClipped, "");
    EXPECT_EQ(propertiesClipped, "");
}

}  // namespace print_dialog_labels_test
