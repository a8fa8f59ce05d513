/*
 * Builds a settings dialog over a caller's DiscTitleSettings. The CDDB kind adds a server group
 * with a host edit and four number boxes, and both kinds have an editable drive combo with a
 * browse button. Nothing is written until accept(), which copies the edited values into the
 * referenced settings; saving them to the profile is left to the caller. Each control's object
 * name is its numeric id, which is how it is looked up.
 */
#include "files/disc_title_setup_dlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "files/disc_reader_texts.h"
#include "platform/audio_disc.h"
#include "platform/cp932.h"
#include "platform/file_dialog_details.h"
#include "platform/win_path.h"

namespace {

namespace T = VQ::Texts;

QString SetupUi(std::string_view cp932) { return QString::fromStdString(platform::Cp932ToUtf8(cp932)); }
// Trims the typed text and converts it to CP932, the form the settings hold.
std::string SetupSys(const QString& text) { return platform::Utf8ToCp932(text.trimmed().toStdString()); }

// The ranges set here match those Load accepts, so a value saved from the dialog reads back
// unchanged.
QSpinBox* SecondsBox(QWidget* parent, int id, int high, int value) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::number(id));
    box->setRange(1, high);
    box->setSuffix(SetupUi(T::SetupSeconds));
    box->setValue(value);
    return box;
}

}  // namespace

// Ids 2190 and 2191 keep each dialog's place apart from the others'.
CDiscTitleSetupDlg::CDiscTitleSetupDlg(Kind kind, DiscTitleSettings& settings, QWidget* parent)
    : CTovDialog(kind == Kind::Cddb ? 2190 : 2191, parent), kind_(kind), settings_(settings) {
    setWindowTitle(SetupUi(kind == Kind::Cddb ? T::CddbSetupTitle : T::CdTextSetupTitle));
    auto* outer = new QVBoxLayout(this);
    if (kind == Kind::Cddb) {
        auto* server = new QGroupBox(SetupUi(T::SetupServerGroup), this);
        auto* form = new QFormLayout(server);
        // host_ exists only in the CDDB kind, and accept reads it only then.
        host_ = new QLineEdit(SetupUi(settings.host), server);
        host_->setObjectName(QString::number(kHost));
        host_->setMaxLength(255);
        host_->setMinimumWidth(240);
        // numbers_ holds port, connect, read and whole limits in that order, the order accept
        // copies them back in.
        numbers_[0] = new QSpinBox(server);
        numbers_[0]->setObjectName(QString::number(kPort));
        numbers_[0]->setRange(1, 65535);
        numbers_[0]->setValue(settings.port);
        numbers_[1] = SecondsBox(server, kConnectTimeout, 600, settings.connectSeconds);
        numbers_[2] = SecondsBox(server, kReadTimeout, 600, settings.readSeconds);
        numbers_[3] = SecondsBox(server, kWholeTimeout, 3600, settings.wholeSeconds);
        form->addRow(SetupUi(T::SetupHost), host_);
        form->addRow(SetupUi(T::SetupPort), numbers_[0]);
        form->addRow(SetupUi(T::SetupConnectTimeout), numbers_[1]);
        form->addRow(SetupUi(T::SetupReadTimeout), numbers_[2]);
        form->addRow(SetupUi(T::SetupWholeTimeout), numbers_[3]);
        outer->addWidget(server);
    }
    auto* disc = new QGroupBox(SetupUi(T::SetupDriveGroup), this);
    auto* discLayout = new QVBoxLayout(disc);
    auto* driveLabel = new QLabel(SetupUi(T::SetupDrive), disc);
    discLayout->addWidget(driveLabel);
    auto* row = new QHBoxLayout;
    drive_ = new QComboBox(disc);
    driveLabel->setBuddy(drive_);
    drive_->setObjectName(QString::number(kDrive));
    drive_->setEditable(true);
    drive_->setMinimumWidth(280);
    // The blank first entry lets the user choose an empty drive.
    drive_->addItem(QString());
    for (const std::string& device : platform::ListDiscDrives()) drive_->addItem(QString::fromStdString(device));
    // The stored system path is shown as a real path; accept converts it back.
    drive_->setCurrentText(QString::fromStdString(settings.DriveSource()));
    auto* browse = new QPushButton(SetupUi(T::SetupBrowse), disc);
    browse->setObjectName(QString::number(kBrowse));
    // Keeps Enter from pressing Browse, so it goes to the default OK button.
    browse->setAutoDefault(false);
    connect(browse, &QPushButton::clicked, this, [this] { Browse(); });
    row->addWidget(drive_, 1);
    row->addWidget(browse);
    discLayout->addLayout(row);
    discLayout->addWidget(new QLabel(SetupUi(T::SetupDriveHint), disc));
    outer->addWidget(disc);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(SetupUi(T::SetupCancel), QDialogButtonBox::RejectRole);
    ok->setObjectName(QString::number(kOk));
    cancel->setObjectName(QString::number(kCancel));
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(buttons);
}

void CDiscTitleSetupDlg::Browse() {
    QFileDialog chooser(this, SetupUi(T::SetupBrowseTitle));
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    platform::ShowDetailsInProgramLocale(chooser);
    chooser.setFileMode(QFileDialog::ExistingFile);
    chooser.setNameFilter(SetupUi(T::SetupImageFilter));
    // Cancel or an empty selection leaves the combo text as it was.
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return;
    // The chosen file goes into the editable text, not into the item list.
    drive_->setCurrentText(chooser.selectedFiles().front());
}

void CDiscTitleSetupDlg::accept() {
    // Devices and image files are real paths; the profile keeps the system's form.
    const QString drive = drive_->currentText().trimmed();
    // A blank combo stores an empty drive; anything else is stored in system path form.
    settings_.drive = drive.isEmpty() ? std::string() : platform::ToSystemPath(drive.toStdString());
    if (kind_ == Kind::Cddb) {
        settings_.host = SetupSys(host_->text());
        settings_.port = numbers_[0]->value();
        settings_.connectSeconds = numbers_[1]->value();
        settings_.readSeconds = numbers_[2]->value();
        settings_.wholeSeconds = numbers_[3]->value();
    }
    // The copy happens first, so the caller can read the new values as soon as exec returns
    // Accepted.
    CTovDialog::accept();
}
