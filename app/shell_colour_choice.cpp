// The colour chooser behind ui/colour_choice.h: Qt's colour dialog, with
// alpha where the caller's other-colour choice takes it.
#include <QColor>
#include <QColorDialog>
#include <QRgba64>

#include "app/main_frame.h"
#include "ui/colour_choice.h"

// The chooser answers nullopt when the dialog is cancelled, which Qt reports as an invalid colour.
// The channels pass through at 16 bits each.
void CMainFrame::InstallColourChoice() {
    colour_choice::SetChooser([](colour_choice::Request& request) -> std::optional<colour_choice::Colour> {
        const colour_choice::Colour& start = request.initial;
        const QColor initial = QColor::fromRgba64(start.red, start.green, start.blue, start.alpha);
        QColorDialog::ColorDialogOptions options;
        if (request.withAlpha) options |= QColorDialog::ShowAlphaChannel;
        const QColor chosen = QColorDialog::getColor(initial, request.parent, QString(), options);
        if (!chosen.isValid()) return std::nullopt;
        const QRgba64 c = chosen.rgba64();
        // When the alpha channel is not offered, the initial alpha is kept instead of the
        // dialog's.
        return colour_choice::Colour{c.red(), c.green(), c.blue(), request.withAlpha ? c.alpha() : start.alpha};
    });
}
