#pragma once
// What the editing dialogs share: CP932 texts for widgets and back, controls
// found by their numeric id (the object name), and the checks of validated
// edits, which tell the user through the engine's message box and keep the
// dialog open.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <QString>

class QBoxLayout;
class QDialog;
class QDialogButtonBox;
class QLineEdit;
class QWidget;

namespace VQ {
struct GradColor16;
}

namespace dialogs {

// Asks the program's colour chooser for a colour; false when cancelled.
bool ChooseGradColour(VQ::GradColor16& colour, QWidget* parent);

QString Text(std::string_view cp932);
std::string SystemText(const QString& text);
// Names a control by its id so callers and tests find it.
void SetControlId(QWidget* control, int id);
// OK (1, the default button) and Cancel (2) added to the layout, accepting
// and rejecting the dialog.
QDialogButtonBox* AddOkCancel(QDialog* dialog, QBoxLayout* layout);

// A whole number in [low, high] from the edit; otherwise the matching
// message, the edit focused and its text selected, and nothing.
std::optional<std::int32_t> ExchangeInt(QLineEdit* edit, std::int32_t low, std::int32_t high);
// A number in [low, high]; the range is shown with the given decimals.
std::optional<double> ExchangeDouble(QLineEdit* edit, double low, double high, int decimals);

// printf-style "%d" and "%.2f" that do not depend on the locale.
QString IntText(std::int64_t value);
QString FixedText(double value, int decimals);

}  // namespace dialogs
