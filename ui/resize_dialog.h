#pragma once
// The base of the dialogs whose border the user may drag. It never becomes
// smaller than the size it first showed at, carries a size grip in its lower
// right corner, and moves or stretches the controls registered with anchor
// flags whenever it is resized; position and settings record come and go
// through the dialog-state store as for CTovDialog (ui/tov_dialog.h), under
// the dialog's template id.
//
// Its own settings record is the window size (8 bytes: width, height), kept
// after OK and applied at the next showing unless smaller than the dialog's
// first size. A dialog with a record of its own overrides the three slots
// and may keep the size in it through SetStoredSize and StoredWidth.
//
// A dialog either places its controls at fixed positions and registers
// anchors, or keeps Qt layouts that follow the border the same way.
#include <QPointer>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <vector>

#include "ui/tov_dialog.h"

class QSizeGrip;

namespace resize_dialog {

enum AnchorFlags : int { AnchorLeft = 1, AnchorRight = 2, AnchorTop = 4, AnchorBottom = 8 };

// Where a control with these anchors goes when its dialog grew by (dx, dy):
// left and right together stretch it, right alone moves it; likewise top and
// bottom. Other flags keep that direction unchanged.
QRect AnchoredRect(const QRect& from, int flags, int dx, int dy);

}  // namespace resize_dialog

class FResizeDialog : public CTovDialog {
public:
    static constexpr int kSizeGripId = 6000;

    FResizeDialog(std::int32_t templateId, QWidget* parent);
    ~FResizeDialog() override;

    // Hands the stored settings record to the dialog now (when restoreNow)
    // and decides whether OK stores it again. Answers true.
    bool RestoreParams(bool restoreNow, bool storeOnClose) { return UseStoredSettings(restoreNow, storeOnClose); }

    // Registers the child control named by its id; 0 when there is no such
    // control or it is registered already, 1 otherwise. Flags 0 never move it.
    int AddControl(int controlId, int flags);
    int AnchoredCount() const { return static_cast<int>(anchors_.size()); }

    // The smallest size the user may drag to: the size at the first showing.
    QSize MinimumDialogSize() const { return minimum_; }
    // Forgets the sizes noted so far.
    void ResetSizes();

    // ---- the window-size record ----
    bool RestoreSettings(const std::uint8_t* data, std::int32_t size) override;
    std::int32_t GetSettingsSize() override { return 8; }
    bool StoreSettings(std::uint8_t* buffer, std::int32_t size) override;
    std::int32_t StoredWidth() const { return storedWidth_; }
    std::int32_t StoredHeight() const { return storedHeight_; }

    void setVisible(bool visible) override;
    // The size at the end becomes the stored size (kept only after OK).
    void done(int result) override;

protected:
    // A size grip in the lower right corner, id 6000, anchored there; the
    // first showing makes one when the dialog has no grip of its own.
    QSizeGrip* CreateSizeGrip();
    void SetStoredSize(std::int32_t width, std::int32_t height) {
        storedWidth_ = width;
        storedHeight_ = height;
    }
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Anchor {
        int flags;
        QPointer<QWidget> control;
    };
    void FollowBorder();

    std::vector<Anchor> anchors_;
    QSize minimum_;
    QSize last_;
    std::int32_t storedWidth_ = 0;
    std::int32_t storedHeight_ = 0;
};
