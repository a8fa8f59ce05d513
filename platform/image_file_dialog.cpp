/*
 * Builds a Qt file dialog, not the platform's native one, from a FileDialogRequest and turns its
 * result into a FileDialogAnswer. A save dialog given filter qualities gets a quality spin box
 * that follows the selected name filter: each filter keeps its own value, and filters without one
 * disable the box. An open dialog with a preview callback gets a fixed square pane, refilled from
 * request.preview whenever the highlighted path changes. RunFileDialog runs the dialog modally
 * and, when a test observer is set, hands the open dialog to that observer first.
 */
#include "platform/image_file_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QSpinBox>
#include <QStringList>
#include <QTimer>

#include "platform/file_dialog_details.h"

namespace platform {
namespace {

// A function-local static: one observer for the whole process, empty until SetFileDialogObserver
// sets it.
std::function<void(ImageFileDialog&)>& Observer() {
    static std::function<void(ImageFileDialog&)> observer;
    return observer;
}

// Converts with the string's byte length rather than stopping at a terminator.
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

}  // namespace

ImageFileDialog::ImageFileDialog(QWidget* parent, const FileDialogRequest& request)
    : QFileDialog(parent), request_(request) {
    // The label, spin box and preview are placed into Qt's own grid layout, which layout() yields
    // only for the non-native dialog.
    setOption(QFileDialog::DontUseNativeDialog, true);
    ShowDetailsInProgramLocale(*this);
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
    // An index outside the list leaves Qt's default filter selected.
    if (request.selectedFilter >= 0 && request.selectedFilter < filters.size())
        selectNameFilter(filters[request.selectedFilter]);
    if (!request.defaultSuffix.empty()) setDefaultSuffix(Q(request.defaultSuffix));
    if (!request.folder.empty()) setDirectory(Q(request.folder));
    if (!request.fileName.empty()) selectFile(Q(request.fileName));
    if (request.save && !request.filterQualities.empty()) {
        qualities_ = request.filterQualities;
        // Pads with -1 (no quality) or trims so there is one entry per filter: three filters with
        // qualities {90} become {90, -1, -1}.
        qualities_.resize(request.nameFilters.size(), -1);
        quality_ = new QSpinBox(this);
        quality_->setObjectName("qualityBox");
        quality_->setRange(1, 100);
        auto* label = new QLabel(Q(request.qualityLabel), this);
        label->setBuddy(quality_);
        if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
            const int row = grid->rowCount();
            grid->addWidget(label, row, 0);
            grid->addWidget(quality_, row, 1);
        }
        // Stores an edit only under a filter that has a quality, so a filter without one stays at
        // -1.
        connect(quality_, &QSpinBox::valueChanged, this, [this](int value) {
            const int index = static_cast<int>(nameFilters().indexOf(selectedNameFilter()));
            if (index >= 0 && index < static_cast<int>(qualities_.size()) && qualities_[index] >= 0)
                qualities_[index] = value;
        });
        connect(this, &QFileDialog::filterSelected, this, [this](const QString& f) { FollowFilter(f); });
        // The type list changed by the program, not the user, as well.
        if (auto* types = findChild<QComboBox*>("fileTypeCombo"))
            connect(types, &QComboBox::currentIndexChanged, this, [this] { FollowFilter(selectedNameFilter()); });
        // Syncs the box with the initially selected filter before the dialog is shown.
        FollowFilter(selectedNameFilter());
    }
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
    // An empty picture, or a buffer of the wrong size, clears the pane: 10 x 5 pixels needs
    // exactly 200 bytes.
    if (picture.width < 1 || picture.height < 1 ||
        picture.bgra.size() != std::size_t(picture.width) * std::size_t(picture.height) * 4) {
        preview_->setPixmap(QPixmap());
        return;
    }
    // This QImage only wraps picture's buffer; copy() makes a deep copy because picture is
    // destroyed at return.
    QImage image(picture.bgra.data(), picture.width, picture.height, picture.width * 4, QImage::Format_ARGB32);
    preview_->setPixmap(QPixmap::fromImage(image.copy()));
}

int ImageFileDialog::QualityOfFilter(int index) const {
    return index >= 0 && index < static_cast<int>(qualities_.size()) ? qualities_[index] : -1;
}

// The spin box shows the chosen type's quality and is off for a type without.
void ImageFileDialog::FollowFilter(const QString& filter) {
    if (!quality_) return;
    const int q = QualityOfFilter(static_cast<int>(nameFilters().indexOf(filter)));
    quality_->setEnabled(q >= 0);
    if (q >= 0) {
        // Blocks signals so the programmatic setValue is not handled as a user edit.
        const QSignalBlocker quiet(quality_);
        quality_->setValue(q);
    }
}

FileDialogAnswer ImageFileDialog::Answer() const {
    FileDialogAnswer answer;
    answer.accepted = result() == QDialog::Accepted;
    // A cancelled dialog returns no paths and the answer's default filter and quality.
    if (!answer.accepted) return answer;
    for (const QString& f : selectedFiles()) {
        const QByteArray utf8 = f.toUtf8();
        answer.paths.emplace_back(utf8.constData(), std::size_t(utf8.size()));
    }
    // Gives -1 when the selected filter is not in the list, and QualityOfFilter then also gives
    // -1.
    answer.filter = static_cast<int>(nameFilters().indexOf(selectedNameFilter()));
    answer.quality = QualityOfFilter(answer.filter);
    return answer;
}

FileDialogAnswer RunFileDialog(QWidget* parent, const FileDialogRequest& request) {
    ImageFileDialog dialog(parent, request);
    if (Observer()) {
        // A zero-delay timer fires once exec's event loop runs, so the observer sees the shown
        // dialog; with dialog as context, the call is dropped if the dialog is gone.
        QTimer::singleShot(0, &dialog, [&dialog] { Observer()(dialog); });
    }
    dialog.exec();
    return dialog.Answer();
}

void SetFileDialogObserver(std::function<void(ImageFileDialog&)> observer) { Observer() = std::move(observer); }

}  // namespace platform
