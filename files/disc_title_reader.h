#pragma once
// The application's disc-title reader: the disc through libcdio (a drive or
// a disc image chosen in the settings), its CD-TEXT, and the database server
// set in the settings, each writing its text file into the per-user folder.
// The work runs off the window's thread while a progress box with a cancel
// button shows; every failure is told in a message and answers 0.
#include <string>

#include "files/disc_title_dlg.h"
#include "files/disc_title_settings.h"

class CdDiscTitleReader : public DiscTitleReader {
public:
    // profile: the program's profile file (system path) holding the settings.
    explicit CdDiscTitleReader(std::string profile);

    void SetEnvPath(const std::string& folder) override { folder_ = folder; }
    int GetDiscInfo() override;
    void Setup() override;
    void SetCdTextEnvPath(const std::string& folder) override { folder_ = folder; }
    int IsAspiExist() override;
    int GetCdTextData() override;
    void SetupDlg() override;

private:
    enum class Work { Cddb, CdText };
    int Fetch(Work work);
    bool RunSetup(bool server);
    // The per-user folder as a real path; empty when there is none of the user's own.
    std::string PrivateFolder() const;

    std::string profile_;
    std::string folder_;
};
