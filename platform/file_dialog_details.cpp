#include "platform/file_dialog_details.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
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
    // Columns wide enough for the longest size, date and own kind, unless
    // the user made them wider.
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
        int width = tree->header()->sectionSize(column);
        for (const QString& sample : samples[column - 1])
            width = std::max(width, metrics.horizontalAdvance(sample) + padding);
        tree->header()->resizeSection(column, width);
    }
}

}  // namespace platform
