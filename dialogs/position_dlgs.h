#pragma once
// The align and distribute dialogs: "ｵﾌﾞｼﾞｪｸﾄの整列" (175), "ｵﾌﾞｼﾞｪｸﾄの均等揃え"
// (176), "ﾗﾍﾞﾙ内の整列" (180) and "ﾗﾍﾞﾙ内の均等揃え" (181). One picture button per
// arrangement code, acting as one radio group; the in-label ones add a
// margin in millimetres (0-100) with an edit and a spin. The choice and the
// margin come back through the dialog's record.
#include <cstdint>
#include <functional>
#include <vector>

#include <QPixmap>
#include <QWidget>

#include "dialogs/position_model.h"
#include "ui/tov_dialog.h"

class QLineEdit;
class CCmdButton;
class FCustomSpin;

// The picture of an arrangement code's button (90 x 36).
QPixmap ArrangeCodePicture(std::int32_t code);

class CPosArrangeDlg : public CTovDialog {
public:
    CPosArrangeDlg(const PositionDialogKind& kind, QWidget* parent);

    PositionChoice choice;
    std::int32_t Code() const { return choice.code; }
    float Margin() const { return choice.margin; }

    CCmdButton* Button(int index) const { return buttons_[static_cast<std::size_t>(index)]; }

    bool RestoreSettings(const std::uint8_t* data, std::int32_t size) override { return choice.Restore(data, size); }
    std::int32_t GetSettingsSize() override { return choice.RecordSize(); }
    bool StoreSettings(std::uint8_t* buffer, std::int32_t size) override { return choice.Store(buffer, size); }
    void accept() override;

protected:
    void OnInitDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Clicked(int index);
    void SpinNotified(int code);
    void ShowMargin(int value);

    std::vector<CCmdButton*> buttons_;
    QLineEdit* marginEdit_ = nullptr;
    FCustomSpin* marginSpin_ = nullptr;
    bool guard_ = false;
};

class CPosLineUpDlg : public CPosArrangeDlg {
public:
    explicit CPosLineUpDlg(QWidget* parent = nullptr) : CPosArrangeDlg(kPosLineUpKind, parent) {}
};
class CPosSpaceDlg : public CPosArrangeDlg {
public:
    explicit CPosSpaceDlg(QWidget* parent = nullptr) : CPosArrangeDlg(kPosSpaceKind, parent) {}
};
class CPoslLineUpDlg : public CPosArrangeDlg {
public:
    explicit CPoslLineUpDlg(QWidget* parent = nullptr) : CPosArrangeDlg(kPoslLineUpKind, parent) {}
};
class CPoslSpaceDlg : public CPosArrangeDlg {
public:
    explicit CPoslSpaceDlg(QWidget* parent = nullptr) : CPosArrangeDlg(kPoslSpaceKind, parent) {}
};
