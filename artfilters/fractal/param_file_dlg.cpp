/*
 * Lists the files in `folder` whose names end in `extension` (ASCII case ignored), leaving out
 * files whose header asks to be hidden and files that fail to read, and shows their titles
 * upper-cased and sorted in an editable combo box. The caller sets the public fields before
 * showing, because the list is filled once on the first show. Load, save and delete each take the
 * typed name, build its path in the folder, check it, record `name`, and end the dialog with a
 * Result code. Load reads into `file` and save writes `file`. UpdateButtons keeps the buttons in
 * step with the typed text.
 */
#include "artfilters/fractal/param_file_dlg.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "artfilters/fractal_texts.h"
#include "engine/core/host_service.h"
#include "engine/core/vq_global.h"
#include "platform/cp932.h"
#include "platform/win_path.h"
#include "ui/qt_text.h"

namespace {

void ParamFileTell(const char* text) { VQ::VQGlobal::InfoBox(text); }

// With no host the question counts as no, so overwriting and deleting are then refused.
bool ParamFileAsk(const char* text) {
    if (VQ::VQGlobal::Env* host = VQ::VQGlobal::GetHost()) return host->YesNoBox(text);
    return false;
}

// Only ASCII letters are folded, so "mine.vrd" equals "MINE.VRD" while double-byte characters must
// match byte for byte.
bool ParamNameEqual(std::string_view a, std::string_view b) { return UpperCaseCp932(a) == UpperCaseCp932(b); }

// A system path the platform cannot map gives nullopt, which callers treat as no file or no
// folder.
std::optional<std::filesystem::path> ParamRealPath(const std::string& systemPath) {
    const std::optional<std::string> real = platform::ToRealPath(systemPath);
    if (!real) return std::nullopt;
    return std::filesystem::path(*real);
}

// The error_code overload makes a filesystem error read as "not a file" instead of throwing.
bool ParamIsFile(const std::string& systemPath) {
    std::error_code ec;
    const auto real = ParamRealPath(systemPath);
    return real && std::filesystem::is_regular_file(*real, ec);
}

// An unreadable header counts as not a system file, so such a file may still be overwritten or
// deleted after asking.
bool ParamIsSystemFile(const std::string& systemPath) {
    bool system = false, noDisplay = false;
    return VQ::ParamFile::ReadHeaderFlags(systemPath, system, noDisplay) && system;
}

}  // namespace

// Steps one CP932 character at a time so trail bytes of double-byte characters, which can fall in
// 'a'..'z', stay untouched; a length of 0 still advances one byte, so the loop always ends.
std::string UpperCaseCp932(std::string_view text) {
    std::string out(text);
    for (std::size_t i = 0; i < out.size();) {
        const std::size_t n = platform::Cp932CharLength(out, i);
        if (n == 1 && out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 'a' + 'A');
        i += n ? n : 1;
    }
    return out;
}

CParamFileIODlg::CParamFileIODlg(bool addLoad, QWidget* parent) : QDialog(parent), addLoad_(addLoad) {
    setWindowTitle(UiText(VQ::Texts::ParamFileTitle));
    auto* label = new QLabel(UiText(VQ::Texts::ParamFileList), this);
    label->setGeometry(10, 10, 150, 18);
    names_ = new QComboBox(this);
    names_->setObjectName(QString::number(kNames));
    names_->setEditable(true);
    names_->setGeometry(10, 30, 180, 24);
    names_->lineEdit()->setMaxLength(260);
    auto button = [this](const char* text, int id) {
        auto* b = new QPushButton(UiText(text), this);
        b->setObjectName(QString::number(id));
        return b;
    };
    load_ = button(VQ::Texts::ParamFileLoad, kLoad);
    save_ = button(VQ::Texts::ParamFileSave, kSave);
    delete_ = button(VQ::Texts::ParamFileDelete, kDelete);
    cancel_ = button(VQ::Texts::ParamFileCancel, kCancel);
    addLoadButton_ = button(VQ::Texts::ParamFileAddLoad, kAddLoad);
    load_->setDefault(true);
    std::vector<QPushButton*> order{load_, save_, delete_, cancel_};
    // The add-load button always exists but is placed and shown only when addLoad_; with it the
    // column reads load, add-load, save, delete, cancel.
    if (addLoad_) order.insert(order.begin() + 1, addLoadButton_);
    addLoadButton_->setVisible(addLoad_);
    for (std::size_t i = 0; i < order.size(); ++i) order[i]->setGeometry(200, 10 + static_cast<int>(i) * 30, 80, 26);
    // The height is 20 plus 30 per button, at least 100: four buttons give 140 and five give 170.
    setFixedSize(290, std::max(100, 20 + static_cast<int>(order.size()) * 30));

    connect(load_, &QPushButton::clicked, this, [this] { OnLoad(false); });
    connect(addLoadButton_, &QPushButton::clicked, this, [this] { OnLoad(true); });
    connect(save_, &QPushButton::clicked, this, [this] { OnSave(); });
    connect(delete_, &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { done(kCancelled); });
    connect(names_, &QComboBox::editTextChanged, this, [this] { UpdateButtons(); });
    // Choosing an entry copies its text into the edit, so the typed name and the buttons follow
    // the choice.
    connect(names_, &QComboBox::activated, this, [this](int index) {
        names_->setEditText(names_->itemText(index));
        UpdateButtons();
    });
}

QPushButton* CParamFileIODlg::Button(int id) const {
    switch (id) {
        case kLoad: return load_;
        case kSave: return save_;
        case kDelete: return delete_;
        case kCancel: return cancel_;
        case kAddLoad: return addLoadButton_;
        default: return nullptr;
    }
}

// Filling waits for the first show so that folder, extension and name set after construction are
// used; later shows keep the list.
void CParamFileIODlg::showEvent(QShowEvent* event) {
    if (!filled_) {
        filled_ = true;
        FillList();
    }
    QDialog::showEvent(event);
}

void CParamFileIODlg::FillList() {
    titles_.clear();
    std::error_code ec;
    // A missing or unmappable folder gives an empty list, yet the edit still shows the current
    // name.
    if (const auto dir = ParamRealPath(folder); dir && std::filesystem::is_directory(*dir, ec)) {
        for (const auto& entry : std::filesystem::directory_iterator(*dir, ec)) {
            if (!entry.is_regular_file(ec)) continue;
            const std::string systemName = platform::RealNameToSystem(entry.path().filename().string());
            // A name no longer than the extension has no title and is skipped.
            if (systemName.size() <= extension.size() ||
                !ParamNameEqual(systemName.substr(systemName.size() - extension.size()), extension))
                continue;
            const std::string path = folder + systemName;
            bool system = false, noDisplay = false;
            if (!VQ::ParamFile::ReadHeaderFlags(path, system, noDisplay) || noDisplay) continue;
            VQ::ParamFile scratch;
            if (!scratch.Read(path)) continue;
            // The title drops the extension and is upper-cased: "mine.VRD" is listed as "MINE".
            titles_.push_back(UpperCaseCp932(systemName.substr(0, systemName.size() - extension.size())));
        }
    }
    std::sort(titles_.begin(), titles_.end());
    names_->clear();
    for (const std::string& t : titles_) names_->addItem(UiText(t));
    names_->setEditText(UiText(UpperCaseCp932(name)));
    UpdateButtons();
}

std::string CParamFileIODlg::TypedName() const { return SystemText(names_->currentText()); }

// Save needs only a non-empty name; load, add-load and delete need it to match a listed title,
// ASCII case ignored.
void CParamFileIODlg::UpdateButtons() {
    const std::string typed = TypedName();
    const bool listed = !typed.empty() && std::any_of(titles_.begin(), titles_.end(), [&](const std::string& t) {
        return ParamNameEqual(t, typed);
    });
    save_->setEnabled(!typed.empty());
    delete_->setEnabled(listed);
    load_->setEnabled(listed);
    addLoadButton_->setEnabled(listed);
}

// Without appendUnlessPresent the extension is always added: with ".VRD", "mine" gives "mine.VRD"
// and "mine.VRD" gives "mine.VRD.VRD". With it, a name already ending in the extension is kept as
// typed.
std::string CParamFileIODlg::PathOf(const std::string& typed, bool appendUnlessPresent) const {
    const bool has = typed.size() >= extension.size() &&
                     ParamNameEqual(typed.substr(typed.size() - extension.size()), extension);
    return folder + typed + (appendUnlessPresent && has ? std::string() : extension);
}

void CParamFileIODlg::OnLoad(bool adding) {
    const std::string typed = TypedName();
    if (typed.empty()) return ParamFileTell(VQ::Texts::ParamFileNoName);
    const std::string path = PathOf(typed, false);
    if (!ParamIsFile(path)) return ParamFileTell(VQ::Texts::ParamFileNotFound);
    // The name is recorded before reading, so a failed read still leaves it set when the dialog
    // ends with kFailed.
    name = typed;
    if (file.Read(path)) return done(adding ? kAddLoaded : kLoaded);
    ParamFileTell(VQ::Texts::ParamFileReadFailed);
    done(kFailed);
}

void CParamFileIODlg::OnSave() {
    const std::string typed = TypedName();
    if (typed.empty()) return ParamFileTell(VQ::Texts::ParamFileNoName);
    // Checks whole CP932 characters, so a trail byte that equals '\\' or '|' inside a double-byte
    // character is not taken as forbidden.
    for (std::size_t i = 0; i < typed.size();) {
        const std::size_t n = platform::Cp932CharLength(typed, i);
        if (n == 1 && std::string_view("\\/:*?\"<>|").find(typed[i]) != std::string_view::npos) {
            VQ::VQGlobal::ErrorBox(VQ::Texts::ParamFileBadChars);
            return;
        }
        i += n ? n : 1;
    }
    const std::string path = PathOf(typed, true);
    // An existing system file is never overwritten; any other existing file needs a yes first.
    if (ParamIsFile(path)) {
        if (ParamIsSystemFile(path)) return ParamFileTell(VQ::Texts::ParamFileSystemOverwrite);
        if (!ParamFileAsk(VQ::Texts::ParamFileOverwriteAsk)) return;
    }
    const std::size_t slash = path.find_last_of('\\');
    std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
    // The path ends in the extension, so this strips it: typed "mine.vrd" or "mine" both record
    // "mine".
    name = base.substr(0, base.size() - extension.size());
    if (file.Write(path)) return done(kSaved);
    ParamFileTell(VQ::Texts::ParamFileSaveFailed);
    done(kFailed);
}

void CParamFileIODlg::OnDelete() {
    const std::string typed = TypedName();
    if (typed.empty()) return ParamFileTell(VQ::Texts::ParamFileNoName);
    const std::string path = PathOf(typed, false);
    if (!ParamIsFile(path)) return ParamFileTell(VQ::Texts::ParamFileNotFound);
    if (ParamIsSystemFile(path)) return ParamFileTell(VQ::Texts::ParamFileSystemDelete);
    if (!ParamFileAsk(VQ::Texts::ParamFileDeleteAsk)) return;
    name = typed;
    std::error_code ec;
    const auto real = ParamRealPath(path);
    // remove returns false when nothing was removed, so a missing file or any error ends the
    // dialog with kFailed.
    if (real && std::filesystem::remove(*real, ec) && !ec) return done(kDeleted);
    ParamFileTell(VQ::Texts::ParamFileDeleteFailed);
    done(kFailed);
}
