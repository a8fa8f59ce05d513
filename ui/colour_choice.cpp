/*
 * Holds one installed Chooser and one PalettePopup in function-local statics and forwards each
 * request to them. An empty function means the service is absent, and the request then answers
 * nothing.
 */
#include "ui/colour_choice.h"

#include <utility>

namespace colour_choice {

namespace {

Chooser& InstalledChooser() {
    static Chooser chooser;
    return chooser;
}

PalettePopup& InstalledPopup() {
    static PalettePopup popup;
    return popup;
}

}  // namespace

// std::exchange installs the new function and answers the previous one, so a caller can restore it
// later.
Chooser SetChooser(Chooser chooser) { return std::exchange(InstalledChooser(), std::move(chooser)); }

PalettePopup SetPalettePopup(PalettePopup popup) { return std::exchange(InstalledPopup(), std::move(popup)); }

std::optional<Colour> Choose(Request& request) {
    // A copy, so a chooser that replaces itself while running stays alive.
    const Chooser chooser = InstalledChooser();
    if (!chooser) return std::nullopt;
    return chooser(request);
}

std::optional<Colour> ChooseFromPalette(QWidget* parent, QPoint globalAt) {
    // A local copy, for the same reason as in Choose.
    const PalettePopup popup = InstalledPopup();
    if (!popup) return std::nullopt;
    return popup(parent, globalAt);
}

bool HasPalettePopup() { return static_cast<bool>(InstalledPopup()); }

}  // namespace colour_choice
