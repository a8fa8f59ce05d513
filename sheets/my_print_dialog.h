#pragma once
// The program's print dialog: Qt's own, with one mending. Qt lists the
// matching files under the output file's name while it is typed; that list
// took the next click anywhere else for itself, only to close, so the first
// click on the print button printed nothing. Here a click beside the list
// closes it and clicks the control it was meant for.
#include <QPrintDialog>
#include <QPointer>

class QAbstractItemView;

class CMyPrintDialog : public QPrintDialog {
public:
    explicit CMyPrintDialog(QPrinter* printer, QWidget* parent = nullptr);

    // The output file's completion list (null when Qt gives the field none).
    QAbstractItemView* CompletionList() const { return completions_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QAbstractItemView> completions_;
};
