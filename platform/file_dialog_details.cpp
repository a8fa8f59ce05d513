#include "platform/file_dialog_details.h"

#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTreeView>
#include <algorithm>

namespace platform {
namespace {

std::vector<std::pair<QString, QString>>& OwnTypes() {
    static std::vector<std::pair<QString, QString>> types;
    return types;
}

QString OwnTypeName(const QString& suffix) {
    if (suffix.isEmpty()) return {};
    for (const auto& [extension, name] : OwnTypes())
        if (suffix.compare(extension, Qt::CaseInsensitive) == 0) return name;
    return {};
}

// The file system model's size (1), type (2) and date (3) columns written
// again in the default locale; everything else passes through.
class LocaleDetails : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (!files || role != Qt::DisplayRole || index.column() < 1 || index.column() > 3)
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        switch (index.column()) {
            case 1:
                if (files->isDir(source)) break;
                return QLocale().formattedDataSize(files->size(source), 1, QLocale::DataSizeTraditionalFormat);
            case 2:
                if (files->isDir(source)) break;
                if (QString own = OwnTypeName(files->fileInfo(source).suffix()); !own.isEmpty()) return own;
                break;
            case 3: {
                const QDateTime when = files->lastModified(source);
                if (when.isValid()) return QLocale().toString(when, QLocale::ShortFormat);
                break;
            }
        }
        return QIdentityProxyModel::data(index, role);
    }
};

// At the dialog's first show, once its layout gave the views their room: a
// dialog too narrow for the detail view's columns grows until every column
// and its head shows, within the screen.
class FitColumnsAtShow : public QObject {
public:
    // The least width of each column (a last column stretched over a
    // narrow view may be drawn narrower).
    FitColumnsAtShow(QObject* parent, std::vector<int> least) : QObject(parent), least_(std::move(least)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* dialog = qobject_cast<QFileDialog*>(watched)) Fit(*dialog);
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    void Fit(QFileDialog& dialog) const {
        auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        auto* views = dialog.findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
        if (!tree || !tree->header() || !views) return;
        QHeaderView* header = tree->header();
        int columns = 0;
        for (int i = 0; i < header->count(); ++i)
            if (!header->isSectionHidden(i))
                columns += std::max({header->sectionSize(i), header->sectionSizeHint(i),
                                     i < static_cast<int>(least_.size()) ? least_[std::size_t(i)] : 0});
        const int scrollBar = tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tree);
        const int wanted = columns + 2 * tree->frameWidth() + scrollBar;
        const int missing = wanted - views->width();
        if (missing <= 0) return;
        int width = dialog.width() + missing;
        if (const QScreen* screen = dialog.screen()) width = std::min(width, screen->availableGeometry().width());
        const int grown = std::max(0, width - dialog.width());
        if (grown > 0) dialog.resize(width, dialog.height());
        // A screen too narrow for it all: the names give way, down to their
        // head, so that the other columns still show.
        if (const int over = missing - grown; over > 0)
            header->resizeSection(0, std::max(header->sectionSizeHint(0), header->sectionSize(0) - over));
    }

    std::vector<int> least_;
};

}  // namespace

void SetOwnFileTypeNames(std::vector<std::pair<std::string, std::string>> names) {
    std::vector<std::pair<QString, QString>>& types = OwnTypes();
    types.clear();
    for (const auto& [extension, name] : names)
        types.emplace_back(QString::fromUtf8(extension.data(), qsizetype(extension.size())),
                           QString::fromUtf8(name.data(), qsizetype(name.size())));
}

void ShowDetailsInProgramLocale(QFileDialog& dialog) {
    if (dialog.proxyModel()) return;
    dialog.setProxyModel(new LocaleDetails(&dialog));
    // Columns wide enough for their heads and for the longest size, date
    // and own kind, unless the user made them wider.
    auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!tree || !tree->header() || tree->header()->count() < 4) return;
    const QLocale locale;
    QStringList samples[3] = {
        {locale.formattedDataSize(1023 * 1024 + 1000, 1, QLocale::DataSizeTraditionalFormat),
         locale.formattedDataSize(1023, 1, QLocale::DataSizeTraditionalFormat)},
        {},
        {locale.toString(QDateTime(QDate(2000, 12, 31), QTime(23, 59)), QLocale::ShortFormat)}};
    for (const auto& own : OwnTypes()) samples[1] << own.second;
    const QFontMetrics metrics(tree->font());
    const int padding = metrics.horizontalAdvance(QStringLiteral("MM"));
    for (int column = 1; column <= 3; ++column) {
        int width = std::max(tree->header()->sectionSize(column), tree->header()->sectionSizeHint(column));
        for (const QString& sample : samples[column - 1])
            width = std::max(width, metrics.horizontalAdvance(sample) + padding);
        tree->header()->resizeSection(column, width);
    }
    std::vector<int> least;
    for (int column = 0; column < tree->header()->count(); ++column) least.push_back(tree->header()->sectionSize(column));
    dialog.installEventFilter(new FitColumnsAtShow(&dialog, std::move(least)));
}

}  // namespace platform
