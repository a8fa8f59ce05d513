#pragma once
// Every window that asks the user for a colour asks here; the application
// installs the chooser at start-up (tests install a stand-in), so window
// folders never reach the palettes or the shell themselves.
#include <QPoint>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace colour_choice {

// 16 bits a channel, as the engine keeps colours.
struct Colour {
    std::uint16_t red = 0;
    std::uint16_t green = 0;
    std::uint16_t blue = 0;
    std::uint16_t alpha = 0xFFFF;
    friend bool operator==(const Colour&, const Colour&) = default;
};

struct Request {
    QWidget* parent = nullptr;
    Colour initial;
    // The colours the dialog's grid shows; null shows the default colours.
    // A chooser that lets the user change grid colours writes them back.
    std::vector<Colour>* palette = nullptr;
    // The grid entry selected at the start, -1 for none.
    int initialIndex = -1;
    // The other-colour choice takes alpha too; otherwise alpha stays initial's.
    bool withAlpha = false;
};

// Answers the chosen colour, nothing when the user cancels.
using Chooser = std::function<std::optional<Colour>(Request& request)>;
// A colour picked from the palette's popup opened at a global point.
using PalettePopup = std::function<std::optional<Colour>(QWidget* parent, QPoint globalAt)>;

// Each answers the one it replaces; an empty one ends that service.
Chooser SetChooser(Chooser chooser);
PalettePopup SetPalettePopup(PalettePopup popup);

// Nothing when no chooser is installed or the user cancels.
std::optional<Colour> Choose(Request& request);
// Nothing when no popup is installed or nothing was picked.
std::optional<Colour> ChooseFromPalette(QWidget* parent, QPoint globalAt);
bool HasPalettePopup();

}  // namespace colour_choice
