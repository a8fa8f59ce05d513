#pragma once
// Thin classes that give the program's names to behaviour Qt already has:
//   CcEditCtrl       a line edit (Ctrl+A selects everything, once per press)
//   CCustomComboBox  an editable combo whose Enter is consumed: the first
//                    press (not a repeat) calls onEnter, then hands the
//                    keyboard focus to the main frame's view
//   CDirSelectDlg    a file dialog that chooses only a folder
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <functional>

class CcEditCtrl : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
};

class CCustomComboBox : public QComboBox {
public:
    explicit CCustomComboBox(QWidget* parent = nullptr);
    // Applies the typed value before the focus leaves.
    std::function<void()> onEnter;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class CDirSelectDlg : public QFileDialog {
public:
    // start: the folder shown first (UTF-8 path).
    CDirSelectDlg(QWidget* parent, const QString& caption, const QString& start);
    // The chosen folder, or an empty string when cancelled.
    static QString ChooseFolder(QWidget* parent, const QString& caption, const QString& start);
};
