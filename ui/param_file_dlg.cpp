/*
 * Runs the parameter-file dialog and the helpers it uses for names, paths and sorting. On first
 * show FillList scans the folder, keeps readable files of the extension that are not flagged
 * hidden, labels each by the layout checks, sorts them and lists them. Each edit of the name
 * re-enables buttons through UpdateButtons. The load, save and delete handlers check the typed
 * name against the folder, act on the file under a wait cursor and end the dialog with a Result
 * code. The current layout's label lives in a static read by the row delegate, which draws label
 * and title columns offset by the dialog's widest label.
 */
#include "ui/param_file_dlg.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <QApplication>
#include <QCollator>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QFontMetrics>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>

#include "engine/core/host_service.h"
#include "engine/core/vq_global.h"
#include "platform/cp932.h"
#include "platform/win_path.h"
#include "ui/param_file_texts.h"
#include "ui/qt_text.h"

namespace {

void ParamFileTell(const char* text) { VQ::VQGlobal::InfoBox(text); }

bool ParamFileAsk(const char* text) {
    // Without a host there is no one to answer, so every question counts as no and the caller
    // backs off.
    if (VQ::VQGlobal::Env* host = VQ::VQGlobal::GetHost()) return host->YesNoBox(text);
    return false;
}

// Case is folded only for ASCII letters, so names that differ in double-byte characters stay
// distinct.
bool ParamNameEqual(std::string_view a, std::string_view b) { return UpperCaseCp932(a) == UpperCaseCp932(b); }

std::optional<std::filesystem::path> ParamRealPath(const std::string& systemPath) {
    // Names are held as system paths and converted to real ones only at the filesystem boundary; a
    // path that fails to convert reads as absent.
    const std::optional<std::string> real = platform::ToRealPath(systemPath);
    if (!real) return std::nullopt;
    return std::filesystem::path(*real);
}

bool ParamIsFile(const std::string& systemPath) {
    std::error_code ec;
    const auto real = ParamRealPath(systemPath);
    return real && std::filesystem::is_regular_file(*real, ec);
}

bool ParamIsSystemFile(const std::string& systemPath) {
    bool system = false, noDisplay = false;
    // A file whose header cannot be read is not counted as a system file.
    return VQ::ParamFile::ReadHeaderFlags(systemPath, system, noDisplay) && system;
}

// The nine characters no file name may hold, and "..", which would climb out
// of the folder.
bool ParamNameRefused(const std::string& typed) {
    if (typed.find("..") != std::string::npos) return true;
    for (std::size_t i = 0; i < typed.size();) {
        // Walked character by character so the second byte of a double-byte character, which can
        // equal a separator byte, is never mistaken for one; a zero length still advances one
        // byte.
        const std::size_t n = platform::Cp932CharLength(typed, i);
        if (n == 1 && std::string_view("\\/:*?\"<>|").find(typed[i]) != std::string_view::npos) return true;
        i += n ? n : 1;
    }
    return false;
}

// The file a name gives lies in the folder itself once links are followed,
// whether or not it exists yet.
bool ParamInsideFolder(const std::string& folder, const std::string& path) {
    const auto dir = ParamRealPath(folder);
    const auto file = ParamRealPath(path);
    if (!dir || !file) return false;
    std::error_code ec;
    // The folder must exist to be made canonical; the file may not, so weakly_canonical resolves
    // only the part that exists. Comparing the parent puts the file directly in the folder, never
    // in a subfolder or beside it.
    const std::filesystem::path canonicalDir = std::filesystem::canonical(*dir, ec);
    if (ec) return false;
    const std::filesystem::path canonicalFile = std::filesystem::weakly_canonical(*file, ec);
    return !ec && canonicalFile.has_filename() && canonicalFile.parent_path() == canonicalDir;
}

// The wait cursor while files are read or written.
class ParamWaitCursor {
public:
    // The push and pop are paired, so an early return from the scope still restores the cursor.
    ParamWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~ParamWaitCursor() { QApplication::restoreOverrideCursor(); }
    ParamWaitCursor(const ParamWaitCursor&) = delete;
    ParamWaitCursor& operator=(const ParamWaitCursor&) = delete;
};

// The label of the caller's own layout, kept from one run to the next.
std::string& ParamCurrentLabel() {
    // A static, so the delegate reads it without a pointer to the dialog; each FillList overwrites
    // it.
    static std::string label;
    return label;
}

// A row of the list: the label, then the title after the widest label; the
// rows of other layouts greyed. Without a current label only the title.
class ParamFileRowDelegate : public QStyledItemDelegate {
public:
    ParamFileRowDelegate(CParamFileComboBox* parent, const int& widestLabel)
        : QStyledItemDelegate(parent), combo_(parent), widestLabel_(widestLabel) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& palette = option.palette;
        painter->save();
        painter->fillRect(option.rect, selected ? palette.highlight() : palette.base());
        const QString label = index.data(CParamFileIODlg::kItemLabelRole).toString();
        const QString current = UiText(CParamFileIODlg::CurrentLabel());
        QColor colour = selected ? palette.highlightedText().color() : palette.text().color();
        // With a current label, rows of any other label are greyed even when selected.
        if (!current.isEmpty() && label != current) colour = palette.color(QPalette::Disabled, QPalette::Text);
        painter->setPen(colour);
        painter->setFont(option.font);
        const QString title = index.data(Qt::DisplayRole).toString();
        const int flags = Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine;
        if (current.isEmpty()) {
            painter->drawText(option.rect.adjusted(1, 0, 0, 0), flags, title);
        } else {
            painter->drawText(option.rect.adjusted(1, 0, 0, 0), flags, label);
            // The title column starts 17 pixels past the widest label, the same offset sizeHint
            // and FillList use.
            painter->drawText(option.rect.adjusted(widestLabel_ + 17, 0, 0, 0), flags, title);
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QFontMetrics metrics(option.font);
        // The width follows the column layout of paint plus a 4-pixel margin; the height is the
        // combo's row height once SetItemHeight has set it, else the font height + 2.
        const int left = CParamFileIODlg::CurrentLabel().empty() ? 1 : widestLabel_ + 17;
        const int height = combo_->ItemHeight() > 0 ? combo_->ItemHeight() : metrics.height() + 2;
        return {left + metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 4, height};
    }

private:
    CParamFileComboBox* combo_;
    // A reference to the dialog's field, so widths measured later by FillList reach the delegate.
    const int& widestLabel_;
};

}  // namespace

void CParamFileComboBox::SetItemHeight() {
    const int h = QFontMetrics(font()).height();
    if (h == 0) return;
    // Example: a font 12 pixels high gives rows and a field 14 high.
    itemHeight_ = std::abs(h) + 2;
    setMinimumHeight(itemHeight_);
}

std::string UpperCaseCp932(std::string_view text) {
    std::string out(text);
    for (std::size_t i = 0; i < out.size();) {
        const std::size_t n = platform::Cp932CharLength(out, i);
        // Only single-byte characters change: "ab" followed by a double-byte character becomes
        // "AB", and the two bytes after it stay as they were.
        if (n == 1 && out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 'a' + 'A');
        i += n ? n : 1;
    }
    return out;
}

CParamFileIODlg::CParamFileIODlg(bool addLoad, QWidget* parent) : QDialog(parent), addLoad_(addLoad) {
    setWindowTitle(UiText(VQ::Texts::ParamFileTitle));
    auto* label = new QLabel(UiText(VQ::Texts::ParamFileList), this);
    label->setGeometry(10, 10, 180, 18);
    names_ = new CParamFileComboBox(this);
    names_->setObjectName(QString::number(kNames));
    names_->setEditable(true);
    names_->setInsertPolicy(QComboBox::NoInsert);
    names_->setGeometry(10, 30, 180, 24);
    names_->lineEdit()->setMaxLength(260);
    label->setBuddy(names_);
    names_->SetItemHeight();
    // The delegate binds widestLabel_ by reference here, though its values only arrive in
    // FillList.
    names_->setItemDelegate(new ParamFileRowDelegate(names_, widestLabel_));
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
    // Add-load, when offered, goes second; each visible button takes a 30-pixel row and the dialog
    // is at least 100 high. Example: five buttons give 20 + 5 * 30 = 170.
    if (addLoad_) order.insert(order.begin() + 1, addLoadButton_);
    addLoadButton_->setVisible(addLoad_);
    for (std::size_t i = 0; i < order.size(); ++i) order[i]->setGeometry(200, 10 + static_cast<int>(i) * 30, 80, 26);
    setFixedSize(290, std::max(100, 20 + static_cast<int>(order.size()) * 30));

    connect(load_, &QPushButton::clicked, this, [this] { OnLoad(false); });
    connect(addLoadButton_, &QPushButton::clicked, this, [this] { OnLoad(true); });
    connect(save_, &QPushButton::clicked, this, [this] { OnSave(); });
    connect(delete_, &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { done(kCancelled); });
    connect(names_, &QComboBox::editTextChanged, this, [this] { UpdateButtons(); });
    connect(names_, &QComboBox::activated, this, [this](int index) {
        // Choosing a row copies its text into the field, so TypedName and the button states follow
        // the choice.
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

const std::string& CParamFileIODlg::CurrentLabel() { return ParamCurrentLabel(); }

std::vector<std::string> CParamFileIODlg::Titles() const {
    std::vector<std::string> out;
    for (const auto& e : entries_) out.push_back(e.first);
    return out;
}

std::vector<std::string> CParamFileIODlg::Labels() const {
    std::vector<std::string> out;
    for (const auto& e : entries_) out.push_back(e.second);
    return out;
}

void CParamFileIODlg::showEvent(QShowEvent* event) {
    // The list is filled once, on first show, so the public fields must be set before showing;
    // showing again does not rescan.
    if (!filled_) {
        filled_ = true;
        FillList();
    }
    QDialog::showEvent(event);
}

void SortParamFileEntries(std::vector<std::pair<std::string, std::string>>& entries, const std::string& currentLabel) {
    // Titles and labels in the language order of the interface, not by bytes.
    const QCollator collator(QLocale(QLocale::Japanese, QLocale::Japan));
    const auto less = [&](const std::string& a, const std::string& b) {
        return collator.compare(UiText(a), UiText(b)) < 0;
    };
    // Stable, so entries equal under this order keep the directory's order.
    std::stable_sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
        if (a.second == b.second) return less(a.first, b.first);
        // Files with the current label always come first; two other labels compare by label.
        // Example with current X: (B,X), (A,Y), (A,X) sort to (A,X), (B,X), (A,Y).
        if (a.second == currentLabel) return true;
        if (b.second == currentLabel) return false;
        return less(a.second, b.second);
    });
}

void CParamFileIODlg::FillList() {
    const bool ownValid = ownCheck >= 0 && static_cast<std::size_t>(ownCheck) < checks.size();
    // An ownCheck outside the checks means no current label, and the rows show titles only.
    ParamCurrentLabel() = ownValid ? checks[static_cast<std::size_t>(ownCheck)].name : std::string();
    entries_.clear();
    ParamWaitCursor wait;
    std::error_code ec;
    if (const auto dir = ParamRealPath(folder); dir && std::filesystem::is_directory(*dir, ec)) {
        for (const auto& entry : std::filesystem::directory_iterator(*dir, ec)) {
            if (!entry.is_regular_file(ec)) continue;
            const std::string systemName = platform::RealNameToSystem(entry.path().filename().string());
            // Kept only when the name is longer than the extension and ends in it regardless of
            // case, so a file named just the extension is skipped.
            if (systemName.size() <= extension.size() ||
                !ParamNameEqual(systemName.substr(systemName.size() - extension.size()), extension))
                continue;
            const std::string path = folder + systemName;
            bool system = false, noDisplay = false;
            // Files whose header cannot be read or that ask not to be shown are left out, as are
            // files that fail a full read.
            if (!VQ::ParamFile::ReadHeaderFlags(path, system, noDisplay) || noDisplay) continue;
            VQ::ParamFile scratch;
            if (!scratch.Read(path)) continue;
            // The title is the name without its extension in upper case, the form ListedIndex
            // matches against.
            entries_.emplace_back(UpperCaseCp932(systemName.substr(0, systemName.size() - extension.size())),
                                  VQ::ParamFileLabel(scratch, checks, noMatchLabel, severalLabel));
        }
    }
    SortParamFileEntries(entries_, ParamCurrentLabel());
    names_->clear();
    const QFontMetrics metrics(names_->font());
    widestLabel_ = 0;
    int widestTitle = 0;
    for (const auto& [title, label] : entries_) {
        names_->addItem(UiText(title));
        names_->setItemData(names_->count() - 1, UiText(label), kItemLabelRole);
        widestLabel_ = std::max(widestLabel_, metrics.horizontalAdvance(UiText(label)));
        widestTitle = std::max(widestTitle, metrics.horizontalAdvance(UiText(title)));
    }
    // The list opens wide enough for label and title side by side.
    const int left = ParamCurrentLabel().empty() ? 1 : widestLabel_ + 17;
    names_->view()->setMinimumWidth(std::max(names_->width(), left + widestTitle + 24));
    names_->setEditText(UiText(UpperCaseCp932(name)));
    UpdateButtons();
}

std::string CParamFileIODlg::TypedName() const { return SystemText(names_->currentText()); }

int CParamFileIODlg::ListedIndex(const std::string& typed) const {
    if (typed.empty()) return -1;
    // Titles are stored upper case, so upper-casing the typed name makes the match
    // case-insensitive; an empty name matches nothing.
    const std::string upper = UpperCaseCp932(typed);
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].first == upper) return static_cast<int>(i);
    return -1;
}

void CParamFileIODlg::UpdateButtons() {
    const std::string typed = TypedName();
    const int listed = ListedIndex(typed);
    const std::string& current = ParamCurrentLabel();
    // Loading needs a listed file whose label is the caller's own or the several label, or no
    // current label at all; saving needs only some name, and deleting needs a listed one.
    const bool loadable = listed >= 0 && (current.empty() || entries_[listed].second == current ||
                                          entries_[listed].second == severalLabel);
    save_->setEnabled(!typed.empty());
    delete_->setEnabled(listed >= 0);
    load_->setEnabled(loadable);
    addLoadButton_->setEnabled(loadable);
}

std::string CParamFileIODlg::PathOf(const std::string& typed, bool appendUnlessPresent) const {
    const bool has = typed.size() >= extension.size() &&
                     ParamNameEqual(typed.substr(typed.size() - extension.size()), extension);
    return folder + typed + (appendUnlessPresent && has ? std::string() : extension);
}

bool CParamFileIODlg::NameStaysInFolder(const std::string& typed, const std::string& path) const {
    return !ParamNameRefused(typed) && ParamInsideFolder(folder, path);
}

int CParamFileIODlg::LoadCurrent() {
    // Uses the stored name, not the field, and checks that name as it would a typed one.
    const std::string path = folder + name + extension;
    return NameStaysInFolder(name, path) && ParamIsFile(path) && file.Read(path) ? kLoaded : kFailed;
}

int CParamFileIODlg::SaveCurrent() {
    const std::string path = folder + name + extension;
    if (!NameStaysInFolder(name, path)) return kFailed;
    return file.Write(path) ? kSaved : kFailed;
}

int CParamFileIODlg::WriteSection(int index) {
    // Only the package's first set is written, so an empty package fails before any file is
    // touched; the file must already exist.
    if (file.package.empty()) return kFailed;
    const std::string path = folder + name + extension;
    if (!NameStaysInFolder(name, path) || !ParamIsFile(path)) return kFailed;
    return VQ::ParamFile::WriteSection(path, index, file.package.front()) ? kSaved : kFailed;
}

void CParamFileIODlg::OnLoad(bool adding) {
    const std::string typed = TypedName();
    if (typed.empty()) return ParamFileTell(VQ::Texts::ParamFileNoName);
    const std::string path = PathOf(typed, false);
    if (!NameStaysInFolder(typed, path) || !ParamIsFile(path)) return ParamFileTell(VQ::Texts::ParamFileNotFound);
    // The name is stored before reading, so it holds the typed name even when the read fails.
    name = typed;
    bool read = false;
    {
        ParamWaitCursor wait;
        read = file.Read(path);
    }
    // Add-load differs from load only in the result the dialog ends with.
    if (read) return done(adding ? kAddLoaded : kLoaded);
    ParamFileTell(VQ::Texts::ParamFileReadFailed);
    done(kFailed);
}

void CParamFileIODlg::OnSave() {
    const std::string typed = TypedName();
    if (typed.empty()) return ParamFileTell(VQ::Texts::ParamFileNoName);
    if (ParamNameRefused(typed)) {
        VQ::VQGlobal::ErrorBox(VQ::Texts::ParamFileBadChars);
        return;
    }
    const std::string path = PathOf(typed, true);
    if (!NameStaysInFolder(typed, path)) return ParamFileTell(VQ::Texts::ParamFileNotFound);
    // An existing system file is never overwritten, and any other existing file needs a yes first.
    if (ParamIsFile(path)) {
        if (ParamIsSystemFile(path)) return ParamFileTell(VQ::Texts::ParamFileSystemOverwrite);
        if (!ParamFileAsk(VQ::Texts::ParamFileOverwriteAsk)) return;
    }
    // The stored name is the file name without folder and extension. Example with extension .prm:
    // typed a.PRM and typed a both store a.
    const std::size_t slash = path.find_last_of('\\');
    std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
    name = base.substr(0, base.size() - extension.size());
    bool written = false;
    {
        ParamWaitCursor wait;
        written = file.Write(path);
    }
    if (written) return done(kSaved);
    ParamFileTell(VQ::Texts::ParamFileSaveFailed);
    done(kFailed);
}

void CParamFileIODlg::OnDelete() {
    const std::string typed = TypedName();
    if (typed.empty()) return ParamFileTell(VQ::Texts::ParamFileNoName);
    const std::string path = PathOf(typed, false);
    if (!NameStaysInFolder(typed, path) || !ParamIsFile(path)) return ParamFileTell(VQ::Texts::ParamFileNotFound);
    if (ParamIsSystemFile(path)) return ParamFileTell(VQ::Texts::ParamFileSystemDelete);
    if (!ParamFileAsk(VQ::Texts::ParamFileDeleteAsk)) return;
    name = typed;
    std::error_code ec;
    const auto real = ParamRealPath(path);
    // Deletion counts only when remove reports a file removed and no error.
    if (real && std::filesystem::remove(*real, ec) && !ec) return done(kDeleted);
    ParamFileTell(VQ::Texts::ParamFileDeleteFailed);
    done(kFailed);
}
