#pragma once
// The base of the application's dialogs: each comes back where the user left
// it and, when it asks for them, with the settings last confirmed with OK.
// Both live in the dialog-state store under the dialog's id (as a rule its
// template id); see ui/window_placement.h.
//
// The position is restored when the dialog shows and stored whenever it
// ends (OK, Cancel, closed, or destroyed while shown). The settings blob is
// stored after the dialog ended with OK, and only while its store-settings
// flag is set; a derived dialog overrides the three settings operations and
// checks the size it is given back.
#include <cstdint>

#include <QDialog>

#include "document/dialog_pos_store.h"
#include "ui/help_route.h"

// F1 asks for the help of 0x20000 + the dialog's id (ui/help_route.h); a
// dialog whose help context differs overrides HelpContextId.
class CTovDialog : public QDialog, public DialogSettings, public help_route::HelpContextSource {
public:
    CTovDialog(std::int32_t templateId, QWidget* parent);
    // Stores the position of a dialog destroyed while shown.
    ~CTovDialog() override;

    std::int32_t DialogId() const { return dialogId_; }
    bool EndedWithOk() const { return endedWithOk_; }
    std::uint32_t HelpContextId() const override {
        return help_route::kWindowHelpBase + static_cast<std::uint32_t>(dialogId_);
    }
    bool StoresSettings() const { return storeSettings_; }

    // Restores the stored blob now (when restoreNow) and decides whether OK
    // stores it again. Answers true.
    bool UseStoredSettings(bool restoreNow, bool storeOnOk);

    // ---- settings, overridden by derived dialogs ----
    // Takes over a stored blob; the base takes nothing.
    bool RestoreSettings(const std::uint8_t* data, std::int32_t size) override;
    // Bytes the dialog wants to store; the base stores none.
    std::int32_t GetSettingsSize() override;
    bool StoreSettings(std::uint8_t* buffer, std::int32_t size) override;
    // A hook for derived dialogs; the base does nothing.
    virtual void ApplyCurrent() {}

    void setVisible(bool visible) override;
    void done(int result) override;

protected:
    // Stores the position when the dialog is hidden by the program (ended,
    // closed or hidden), not when the window system hides it.
    void hideEvent(QHideEvent* event) override;

    // Called once before each showing, after the position is restored
    // (the dialog's OnInitDialog); the base does nothing.
    virtual void OnInitDialog() {}

private:
    void StorePosition();

    std::int32_t dialogId_;
    bool storeSettings_ = true;
    bool endedWithOk_ = false;
    bool placed_ = false;  // position restored for the current showing
};
