/*
 * Runs the disc-title import dialog: it fetches the titles through the installed reader, shows
 * them for editing and returns them with their targets. The constructor lays out the fetch and
 * setup buttons, three edits and three target combo boxes. OnInitDialog fills the combo boxes by
 * m_cardLabels and selects the targets held in transfer_. Fetch has the reader write its file into
 * the folder and reads it back with ReadDiscInfoFile. OK converts the edited texts and checks them
 * with CheckTransfer; only when the check passes does it store transfer_, set m_transfer and
 * close. With no reader installed, Fetch and Setup do nothing.
 */
#include "files/disc_title_dlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstring>

#include "document/user_folders.h"
#include "engine/core/vq_global.h"
#include "files/label_text_dialogs_texts.h"
#include "platform/cp932.h"
#include "platform/win_path.h"
#include "ui/controls/small_controls.h"

namespace {

namespace T = VQ::Texts;

// One reader is shared by every dialog and is not owned here; it is installed and removed with
// SetDiscTitleReader.
DiscTitleReader* gReader = nullptr;

QString DiscUi(std::string_view cp932) { return QString::fromStdString(platform::Cp932ToUtf8(cp932)); }
std::string DiscSys(const QString& text) {
    // The text is cut to MaxTextBytes characters before conversion, which bounds the work.
    // LimitText then cuts by bytes after the CP932 conversion, because one character can take two
    // bytes.
    QString cut = text;
    if (cut.size() > label_texts::MaxTextBytes()) cut.truncate(label_texts::MaxTextBytes());
    return label_texts::LimitText(platform::Utf8ToCp932(cut.toStdString()), label_texts::MaxTextBytes());
}
// The numeric id becomes the object name, so a control can be found by its id.
void DiscName(QWidget* w, int id) { w->setObjectName(QString::number(id)); }

// The arrow from each text to its target.
QLabel* Arrow(QWidget* parent, int id) {
    // The pixmap is a 19 by 18 transparent image with a black triangle pointing right.
    QPixmap picture(19, 18);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::black);
    p.setPen(Qt::NoPen);
    p.drawPolygon(QPolygonF({QPointF(5, 3), QPointF(15, 9), QPointF(5, 15)}));
    p.end();
    auto* label = new QLabel(parent);
    label->setPixmap(picture);
    DiscName(label, id);
    return label;
}

}  // namespace

void SetDiscTitleReader(DiscTitleReader* reader) { gReader = reader; }
DiscTitleReader* GetDiscTitleReader() { return gReader; }

CDDBDialog::CDDBDialog(QWidget* parent) : FResizeDialog(219, parent) {
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    fetch_ = new QPushButton(DiscUi(T::DiscFetch), this);
    setup_ = new QPushButton(this);
    DiscName(fetch_, kFetch);
    DiscName(setup_, kSetup);
    for (QPushButton* b : {fetch_, setup_}) {
        b->setAutoDefault(false);
        top->addWidget(b);
    }
    top->addStretch();
    outer->addLayout(top);
    auto* body = new QHBoxLayout;
    auto* fetched = new QGroupBox(DiscUi(T::DiscFetched), this);
    auto* grid = new QGridLayout(fetched);
    album_ = new CcEditCtrl(fetched);
    artist_ = new CcEditCtrl(fetched);
    titles_ = new QPlainTextEdit(fetched);
    titles_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DiscName(album_, kAlbumEdit);
    DiscName(artist_, kArtistEdit);
    DiscName(titles_, kTitlesEdit);
    // The limit is half the byte limit, so even text whose characters all take two bytes in CP932
    // fits.
    album_->setMaxLength(label_texts::MaxTextBytes() / 2);
    artist_->setMaxLength(label_texts::MaxTextBytes() / 2);
    const char* captions[] = {T::DiscAlbum, T::DiscArtist, T::DiscTitles};
    QWidget* edits[] = {album_, artist_, titles_};
    const int arrows[] = {1425, 1426, 1427};
    auto* targetsBox = new QGroupBox(DiscUi(T::DiscTargets), this);
    auto* targetGrid = new QGridLayout(targetsBox);
    const int targetIds[] = {kAlbumTarget, kArtistTarget, kTitlesTarget};
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(new QLabel(DiscUi(captions[i]), fetched), i, 0, Qt::AlignTop);
        grid->addWidget(edits[i], i, 1);
        targets_[i] = new QComboBox(targetsBox);
        DiscName(targets_[i], targetIds[i]);
        targetGrid->addWidget(Arrow(targetsBox, arrows[i]), i, 0, Qt::AlignTop);
        targetGrid->addWidget(targets_[i], i, 1, Qt::AlignTop);
        // Any change of a target runs UpdateTargets again, which updates which edits are enabled
        // and the OK button.
        connect(targets_[i], &QComboBox::currentIndexChanged, this, [this] { UpdateTargets(); });
    }
    // Row 2 (the titles) takes the spare height in both boxes.
    grid->setRowStretch(2, 1);
    targetGrid->setRowStretch(2, 1);
    body->addWidget(fetched, 1);
    body->addWidget(targetsBox);
    outer->addLayout(body, 1);
    auto* end = new QHBoxLayout;
    end->addStretch();
    transferButton_ = new QPushButton(QStringLiteral("OK"), this);
    DiscName(transferButton_, kTransfer);
    transferButton_->setAutoDefault(false);
    auto* cancel = new QPushButton(DiscUi(T::LabelInfoCancel), this);
    DiscName(cancel, kCancel);
    // Cancel is the default button and OK is not an auto-default, so Return presses Cancel and
    // transfers nothing.
    cancel->setDefault(true);
    end->addWidget(transferButton_);
    end->addWidget(cancel);
    outer->addLayout(end);
    connect(fetch_, &QPushButton::clicked, this, [this] { OnGetInfo(); });
    connect(setup_, &QPushButton::clicked, this, [this] { OnSetup(); });
    connect(transferButton_, &QPushButton::clicked, this, [this] { OnTransfer(); });
    // Cancel ends the dialog through accept, so the result is Accepted, but the accept override
    // clears m_transfer.
    connect(cancel, &QPushButton::clicked, this, &QDialog::accept);
}

void CDDBDialog::OnInitDialog() {
    setWindowTitle(m_source == 1 ? QStringLiteral("CD TEXT") : QStringLiteral("CDDB"));
    setup_->setText(DiscUi(m_source == 1 ? T::DiscSetupCdText : T::DiscSetupCddb));
    const char* disc[] = {T::DiscNoTransfer, T::DiscTarget1, T::DiscTarget2, T::DiscTarget3, T::DiscTarget4,
                          T::DiscTarget5,    T::DiscTarget6, T::DiscTarget7, T::DiscTarget8, T::DiscTarget9};
    const char* card[] = {T::DiscNoTransfer, T::CardTarget1, T::CardTarget2, T::CardTarget3, T::CardTarget4,
                          T::CardTarget5,    "E-MAIL",       "URL",          T::DiscTarget8, T::DiscTarget9};
    const int initial[] = {transfer_.albumTarget, transfer_.artistTarget, transfer_.titlesTarget};
    for (int i = 0; i < 3; ++i) {
        // Signals are blocked while the list is cleared and refilled, so the passing index of -1
        // does not run UpdateTargets.
        const QSignalBlocker block(targets_[i]);
        targets_[i]->clear();
        for (const char* name : m_cardLabels ? card : disc) targets_[i]->addItem(DiscUi(name));
        // The item index is the target number: 0 means none and 1 to 9 name a label text. The
        // defaults come from Transfer (1, 3 and 8).
        targets_[i]->setCurrentIndex(initial[i]);
    }
}

void CDDBDialog::UpdateTargets() {
    QWidget* edits[] = {album_, artist_, titles_};
    bool any = false;
    for (int i = 0; i < 3; ++i) {
        edits[i]->setEnabled(targets_[i]->currentIndex() != 0);
        any = any || targets_[i]->currentIndex() != 0;
    }
    transferButton_->setEnabled(any);
}

void CDDBDialog::OnGetInfo() {
    if (!gReader) return;  // no reader on this system
    // With no folder set, the per-user folder is used.
    const std::string folder = folder_.empty() ? UserEnvFolder() : folder_;
    const char* file = nullptr;
    if (m_source == 1) {
        gReader->SetCdTextEnvPath(folder);
        // For CD-TEXT, GetCdTextData is called only if IsAspiExist reports nonzero. On any failure
        // the edits keep their texts.
        if (!gReader->IsAspiExist() || !gReader->GetCdTextData()) return;
        file = "~CDTEXT.TMP";
    } else {
        gReader->SetEnvPath(folder);
        if (!gReader->GetDiscInfo()) return;
        file = "~CDDB.TMP";
    }
    disc_title::DiscInfo info;
    // If the path cannot be converted, or the file cannot be opened, info stays empty and all
    // three edits are cleared.
    const auto real = platform::ToRealPath(folder + file);
    if (real) disc_title::ReadDiscInfoFile(*real, info);
    album_->setText(DiscUi(info.album));
    artist_->setText(DiscUi(info.artist));
    titles_->setPlainText(DiscUi(info.titles));
}

void CDDBDialog::OnSetup() {
    if (!gReader) return;
    const std::string folder = folder_.empty() ? UserEnvFolder() : folder_;
    if (m_source == 1) {
        gReader->SetCdTextEnvPath(folder);
        gReader->SetupDlg();
    } else {
        gReader->SetEnvPath(folder);
        gReader->Setup();
    }
}

void CDDBDialog::OnTransfer() {
    disc_title::Transfer t;
    // Each combo box index is used directly as its target.
    t.albumTarget = targets_[0]->currentIndex();
    t.artistTarget = targets_[1]->currentIndex();
    t.titlesTarget = targets_[2]->currentIndex();
    t.album = DiscSys(album_->text());
    t.artist = DiscSys(artist_->text());
    // The edit shows lines; the label text keeps them with CR LF.
    QString lines = titles_->toPlainText();
    // The plain-text edit gives LF line ends. They become CR LF before DiscSys, so the length cap
    // counts the CR too.
    lines.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    t.titles = DiscSys(lines);
    // A refused transfer shows a message and returns, leaving the dialog open and transfer_
    // unchanged.
    switch (disc_title::CheckTransfer(t)) {
        case disc_title::TransferCheck::DuplicateTargets: VQ::VQGlobal::InfoBox(T::DiscDuplicate); return;
        case disc_title::TransferCheck::NothingToTransfer: VQ::VQGlobal::InfoBox(T::DiscNothing); return;
        case disc_title::TransferCheck::Ok: break;
    }
    // transfer_ stores the adjusted targets, with any target whose text is empty set to 0.
    transfer_ = t;
    m_transfer = true;
    // This calls the base accept directly, because this class's own accept would clear m_transfer.
    FResizeDialog::accept();
}

void CDDBDialog::accept() {
    // Every path into accept other than OnTransfer (Cancel, Return) reports that there is nothing
    // to transfer.
    m_transfer = false;
    FResizeDialog::accept();
}

void CDDBDialog::done(int result) {
    // Rejection, such as Escape or closing the window, also clears the flag.
    if (result != QDialog::Accepted) m_transfer = false;
    FResizeDialog::done(result);
}
