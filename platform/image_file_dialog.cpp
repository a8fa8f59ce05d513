#include "platform/image_file_dialog.h"

#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QStringList>
#include <QTimer>

namespace platform {
namespace {

std::function<void(ImageFileDialog&)>& Observer() {
    static std::function<void(ImageFileDialog&)> observer;
    return observer;
}

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

}  // namespace

ImageFileDialog::ImageFileDialog(QWidget* parent, const FileDialogRequest& request)
    : QFileDialog(parent), request_(request) {
    setOption(QFileDialog::DontUseNativeDialog, true);
    setWindowTitle(Q(request.title));
    setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (request.save) {
        setFileMode(QFileDialog::AnyFile);
        setOption(QFileDialog::DontConfirmOverwrite, false);
    } else {
        setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    QStringList filters;
    for (const std::string& f : request.nameFilters) filters << Q(f);
    setNameFilters(filters);
    if (request.selectedFilter >= 0 && request.selectedFilter < filters.size())
        selectNameFilter(filters[request.selectedFilter]);
    if (!request.defaultSuffix.empty()) setDefaultSuffix(Q(request.defaultSuffix));
    if (!request.folder.empty()) setDirectory(Q(request.folder));
    if (!request.fileName.empty()) selectFile(Q(request.fileName));
    if (!request.save && request.preview) {
        preview_ = new QLabel(this);
        preview_->setObjectName("previewPane");
        preview_->setFixedSize(kPreviewSide, kPreviewSide);
        preview_->setAlignment(Qt::AlignCenter);
        preview_->setFrameShape(QFrame::StyledPanel);
        if (auto* grid = qobject_cast<QGridLayout*>(layout()))
            grid->addWidget(preview_, 1, grid->columnCount(), 1, 1);
        connect(this, &QFileDialog::currentChanged, this, [this](const QString& path) { ShowPreview(path); });
    }
}

void ImageFileDialog::ShowPreview(const QString& path) {
    if (!preview_) return;
    const QByteArray utf8 = path.toUtf8();
    const PreviewPicture picture = request_.preview(std::string(utf8.constData(), std::size_t(utf8.size())), kPreviewSide);
    if (picture.width < 1 || picture.height < 1 ||
        picture.bgra.size() != std::size_t(picture.width) * std::size_t(picture.height) * 4) {
        preview_->setPixmap(QPixmap());
        return;
    }
    QImage image(picture.bgra.data(), picture.width, picture.height, picture.width * 4, QImage::Format_ARGB32);
    preview_->setPixmap(QPixmap::fromImage(image.copy()));
}

FileDialogAnswer ImageFileDialog::Answer() const {
    FileDialogAnswer answer;
    answer.accepted = result() == QDialog::Accepted;
    if (!answer.accepted) return answer;
    for (const QString& f : selectedFiles()) {
        const QByteArray utf8 = f.toUtf8();
        answer.paths.emplace_back(utf8.constData(), std::size_t(utf8.size()));
    }
    answer.filter = static_cast<int>(nameFilters().indexOf(selectedNameFilter()));
    return answer;
}

FileDialogAnswer RunFileDialog(QWidget* parent, const FileDialogRequest& request) {
    ImageFileDialog dialog(parent, request);
    if (Observer()) {
        QTimer::singleShot(0, &dialog, [&dialog] { Observer()(dialog); });
    }
    dialog.exec();
    return dialog.Answer();
}

void SetFileDialogObserver(std::function<void(ImageFileDialog&)> observer) { Observer() = std::move(observer); }

}  // namespace platform
