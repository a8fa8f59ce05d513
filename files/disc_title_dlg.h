#pragma once
// The disc-title import dialog: the titles of the audio disc in the drive,
// fetched by a disc-title reader into a text file of the per-user folder,
// shown for correcting, and handed back with the label text that receives
// each of them.
#include <cstdint>
#include <string>
#include <vector>

#include "files/disc_title.h"
#include "ui/resize_dialog.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The two disc-title readers (a title database and the disc's CD-TEXT);
// each writes its text file into the folder it was given. None is installed
// on this system unless the application installs one.
class DiscTitleReader {
public:
    virtual ~DiscTitleReader() = default;
    virtual void SetEnvPath(const std::string& folder) = 0;
    virtual int GetDiscInfo() = 0;  // nonzero: "~CDDB.TMP" written
    virtual void Setup() = 0;
    virtual void SetCdTextEnvPath(const std::string& folder) = 0;
    virtual int IsAspiExist() = 0;
    virtual int GetCdTextData() = 0;  // nonzero: "~CDTEXT.TMP" written
    virtual void SetupDlg() = 0;
};
void SetDiscTitleReader(DiscTitleReader* reader);
DiscTitleReader* GetDiscTitleReader();

class CDDBDialog : public FResizeDialog {
public:
    enum : int {
        kFetch = 1413, kSetup = 1414, kAlbumEdit = 1444, kArtistEdit = 1445, kTitlesEdit = 1446,
        kAlbumTarget = 1420, kArtistTarget = 1421, kTitlesTarget = 1422, kTransfer = 1423, kCancel = 1,
    };
    explicit CDDBDialog(QWidget* parent = nullptr);

    // The folder the reader writes into (system path ending in a backslash);
    // the per-user folder unless set.
    void SetFolder(const std::string& folder) { folder_ = folder; }

    void done(int result) override;
    void accept() override;  // the "ｷｬﾝｾﾙ" button (id 1) and Return: nothing to transfer

    // F1: the title database's topic, or the CD-TEXT source's.
    std::uint32_t HelpContextId() const override { return m_source == 1 ? kCdTextHelp : kCddbHelp; }
    static constexpr std::uint32_t kCddbHelp = 131291, kCdTextHelp = 131298;

    std::vector<label_texts::DiscTitlePair> Pairs() const { return disc_title::TransferPairs(transfer_); }

    std::int32_t m_cardLabels = 0;
    std::int32_t m_source = 0;  // 0 title database, 1 CD-TEXT
    bool m_transfer = false;

protected:
    void OnInitDialog() override;

private:
    void OnGetInfo();
    void OnSetup();
    void OnTransfer();
    void UpdateTargets();

    disc_title::Transfer transfer_;
    std::string folder_;
    QLineEdit* album_ = nullptr;
    QLineEdit* artist_ = nullptr;
    QPlainTextEdit* titles_ = nullptr;
    QComboBox* targets_[3] = {};
    QPushButton* fetch_ = nullptr;
    QPushButton* setup_ = nullptr;
    QPushButton* transferButton_ = nullptr;
};
