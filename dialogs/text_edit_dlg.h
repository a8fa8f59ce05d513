#pragma once
// The plain text-entry dialog of the text tools: the content of one text unit
// typed in an ordinary edit box; with several texts a list chooses the one
// being edited. It remembers its size (an 8-byte record: width, height).
#include <cstdint>
#include <string>
#include <vector>

#include "ui/resize_dialog.h"
#include "dialogs/text_edit_model.h"

class QComboBox;
class QPlainTextEdit;
class QPushButton;

namespace VQ::FStroke {
struct PathTextEdit;
}

class EditAttrString2Dlg : public FResizeDialog {
public:
    static constexpr std::int32_t kDialogId = 641;
    enum : int { kOk = 1, kCancel = 2, kText = 6011, kEntries = 6020 };
    static constexpr std::int32_t kRecordSize = 8;

    // The summary and the texts stay the caller's; OK changes them.
    EditAttrString2Dlg(VQ::FStroke::AttributeSummary& summary, std::vector<std::string>& texts,
                       QWidget* parent = nullptr);

    bool RestoreSettings(const std::uint8_t* data, std::int32_t size) override;
    std::int32_t GetSettingsSize() override { return kRecordSize; }
    bool StoreSettings(std::uint8_t* buffer, std::int32_t size) override;

    const dialogs::TextEditModel& Model() const { return model_; }
    // The size remembered for the next opening (0, 0 before any).
    QSize SavedSize() const { return QSize(savedWidth_, savedHeight_); }

    void accept() override;
    void done(int result) override;

protected:
    void OnInitDialog() override;

private:
    void TextChanged();
    void EntryChosen(int index);
    void ShowEdit();
    void UpdateEnables();

    dialogs::TextEditModel model_;
    QComboBox* entries_;
    QPlainTextEdit* text_;
    QPushButton* ok_;
    std::int32_t savedWidth_ = 0;
    std::int32_t savedHeight_ = 0;
    bool filling_ = false;
};

// Runs the dialog modally with its remembered size; true for OK.
bool RunEditAttrString2Dlg(VQ::FStroke::AttributeSummary& summary, std::vector<std::string>& texts,
                           QWidget* parent = nullptr);
// The same for the tool engine's edit; false without a summary.
bool RunEditAttrString2Dlg(VQ::FStroke::PathTextEdit& edit, QWidget* parent = nullptr);
