#pragma once
// The print adjustment dialog ("印刷調整", dialog 161): offsets and scales
// of the print, the inside-only and no-frame switches, and a picture of the
// sheet on which the user picks the labels that do not print (free
// layouts) or where printing starts (grids). Its state is a
// PrintLayoutModel; the widgets only show and forward.
#include <QWidget>
#include <memory>

#include "sheets/paper_data.h"
#include "sheets/print_layout_model.h"
#include "ui/tov_dialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

inline constexpr int kPrintLayoutDialogId = 161;

// The dialog base: its position is kept under dialog id 161.
using PrintLayoutDialogBase = CTovDialog;

// The sheet picture (static 1334): the sheet with copies of its labels as
// placed, its print flags the sheet's.
class CPrintLayoutView : public QWidget {
public:
    CPrintLayoutView(CLabelFormData* sheet, QWidget* parent);
    CPaperData& Picture() { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CPaperData picture_;
};

class CPrintLayoutDlg : public PrintLayoutDialogBase {
public:
    CPrintLayoutDlg(QWidget* parent, CLabelFormData* sheet, const PrintAdjustment& adjustment,
                    const InsideOnlyRule& rule);
    ~CPrintLayoutDlg() override;

    const PrintLayoutModel& Model() const { return model_; }
    CPrintLayoutView* View() const { return view_; }
    // OK and "印刷実行...": every edit validated (a bad one keeps the dialog
    // open with the focus on it), the label choices written into the sheet.
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    QLineEdit* AddEdit(int id);
    QWidget* BuildOffsetGroup();
    QWidget* BuildScaleGroup();
    void ConnectChecks();
    void Load();
    // Reads every edit into the model; false (focus on the edit, the user
    // told) at the first bad one.
    bool ReadEdits();
    void Finish(std::uint8_t printNow);

    CLabelFormData* sheet_;
    PrintLayoutModel model_;
    CPrintLayoutView* view_ = nullptr;
    QLabel* prompt_ = nullptr;
    QLineEdit* offsetX_ = nullptr;
    QLineEdit* offsetY_ = nullptr;
    QLineEdit* scaleX_ = nullptr;
    QLineEdit* scaleY_ = nullptr;
    QPushButton* offsetDefaults_ = nullptr;
    QPushButton* scaleDefaults_ = nullptr;
    QCheckBox* insideOnly_ = nullptr;
    QCheckBox* noFrame_ = nullptr;
    QPushButton* printNow_ = nullptr;
};

// Command 32914: runs the dialog on the main frame's adjustment; on OK the
// adjustment takes the new values and printNow says whether "印刷実行..."
// closed it. False on cancel (nothing changes).
bool RunPrintLayoutDialog(QWidget* parent, CLabelFormData* sheet, PrintAdjustment& adjustment, bool* printNow);
