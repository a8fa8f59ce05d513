/*
 * Helpers the editing dialogs share: CP932 text for widgets, numeric control ids kept as object
 * names, the OK and Cancel buttons, locale-free number texts, and checked reads of integer and
 * decimal edits. A failed read shows the engine's message box, focuses the edit with its text
 * selected and returns nothing, so the caller can keep the dialog open.
 */
#include "dialogs/dialog_support.h"

#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "dialogs/dialogs_texts.h"
#include "engine/core/vq_global.h"
#include "generators/tool_gradation.h"
#include "platform/c_number.h"
#include "platform/cp932.h"
#include "ui/colour_choice.h"

namespace dialogs {

bool ChooseGradColour(VQ::GradColor16& colour, QWidget* parent) {
    colour_choice::Request request;
    request.parent = parent;
    // The colour is passed fully opaque and the answer's alpha is dropped; on cancel the colour is
    // left unchanged.
    request.initial = {colour.red, colour.green, colour.blue, 0xFFFF};
    const std::optional<colour_choice::Colour> chosen = colour_choice::Choose(request);
    if (!chosen) return false;
    colour = {chosen->red, chosen->green, chosen->blue};
    return true;
}

namespace {

std::string Trimmed(const QLineEdit* edit) { return edit->text().trimmed().toStdString(); }

void Refuse(QLineEdit* edit, const std::string& message) {
    VQ::VQGlobal::InfoBox(message.c_str());
    // Focus and selection let the user retype at once.
    edit->setFocus();
    edit->selectAll();
}

// The range message: %1 and %2 replaced by the limits.
std::string RangeMessage(const char* pattern, const std::string& low, const std::string& high) {
    std::string out;
    for (const char* p = pattern; *p; ++p) {
        // A '%' followed by anything but 1 or 2 is copied as it is. For example, "%1 to %2" with
        // "0" and "10" gives "0 to 10".
        if (p[0] == '%' && (p[1] == '1' || p[1] == '2')) {
            out += p[1] == '1' ? low : high;
            ++p;
        } else {
            out.push_back(*p);
        }
    }
    return out;
}

}  // namespace

QString Text(std::string_view cp932) { return QString::fromStdString(platform::Cp932ToUtf8(cp932)); }

std::string SystemText(const QString& text) { return platform::Utf8ToCp932(text.toStdString()); }

// The id is written in decimal, so control 1481 is named "1481".
void SetControlId(QWidget* control, int id) { control->setObjectName(QString::number(id)); }

QDialogButtonBox* AddOkCancel(QDialog* dialog, QBoxLayout* layout) {
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    // Ids 1 and 2 are what callers and tests use to find OK and Cancel.
    SetControlId(ok, 1);
    QPushButton* cancel = buttons->addButton(Text(VQ::Texts::DlgCancel), QDialogButtonBox::RejectRole);
    SetControlId(cancel, 2);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return buttons;
}

std::optional<std::int32_t> ExchangeInt(QLineEdit* edit, std::int32_t low, std::int32_t high) {
    // Parsed as 64-bit, so a value past the 32-bit range still gets the range message; the cast
    // afterwards sees only values within [low, high].
    const std::optional<std::int64_t> v = platform::ParseInt(Trimmed(edit));
    if (!v) {
        Refuse(edit, VQ::Texts::DlgEnterInteger);
        return std::nullopt;
    }
    if (*v < low || *v > high) {
        Refuse(edit, RangeMessage(VQ::Texts::DlgIntegerRange, platform::FormatInt(low), platform::FormatInt(high)));
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*v);
}

std::optional<double> ExchangeDouble(QLineEdit* edit, double low, double high, int decimals) {
    const std::optional<double> v = platform::ParseDouble(Trimmed(edit));
    // The comparison *v != *v is true only for NaN, which is refused as no number; infinities go
    // on to the range check.
    if (!v || *v != *v) {
        Refuse(edit, VQ::Texts::DlgEnterNumber);
        return std::nullopt;
    }
    if (*v < low || *v > high) {
        // The limits are shown with the given decimals: 0 and 1 with 2 decimals read 0.00 and
        // 1.00.
        Refuse(edit, RangeMessage(VQ::Texts::DlgNumberRange, platform::FormatFixed(low, decimals),
                                  platform::FormatFixed(high, decimals)));
        return std::nullopt;
    }
    return *v;
}

QString IntText(std::int64_t value) { return QString::fromStdString(platform::FormatInt(value)); }

QString FixedText(double value, int decimals) {
    return QString::fromStdString(platform::FormatFixed(value, decimals));
}

}  // namespace dialogs
