#pragma once
// The picture open and save dialogs: Qt's own (not the desktop's) file
// dialog with the caller's type list and, for opening, a preview pane that
// shows the picture under the cursor. Texts are UTF-8; paths are real paths.
#include <functional>
#include <string>
#include <vector>

#include <QFileDialog>

class QLabel;
class QSpinBox;

namespace platform {

// A preview of at most side x side pixels as 32-bit blue, green, red, alpha
// rows; an empty picture when there is none.
struct PreviewPicture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> bgra;
};
using PreviewSource = std::function<PreviewPicture(const std::string& realPath, int side)>;

struct FileDialogRequest {
    bool save = false;
    bool multiple = false;
    std::string title;
    std::string folder;
    std::string fileName;
    std::vector<std::string> nameFilters;  // "PNG (*.png)"
    int selectedFilter = 0;
    std::string defaultSuffix;
    PreviewSource preview;  // opening only; may be empty
    // Saving: the quality of each filter's type (-1: none), offered in a
    // spin box while that filter is chosen, with its label.
    std::vector<int> filterQualities;
    std::string qualityLabel;
};

struct FileDialogAnswer {
    bool accepted = false;
    std::vector<std::string> paths;
    int filter = -1;  // index of the chosen type in nameFilters
    int quality = -1;  // the chosen type's quality, -1 when it has none
};

class ImageFileDialog : public QFileDialog {
public:
    static constexpr int kPreviewSide = 160;

    ImageFileDialog(QWidget* parent, const FileDialogRequest& request);
    FileDialogAnswer Answer() const;
    QLabel* PreviewPane() const { return preview_; }
    QSpinBox* QualityBox() const { return quality_; }
    // Shows the preview of a file now (also what the cursor's move does).
    void ShowPreview(const QString& path);

private:
    FileDialogRequest request_;
    QLabel* preview_ = nullptr;
    QSpinBox* quality_ = nullptr;
    std::vector<int> qualities_;  // per filter, edited while it is chosen
    int QualityOfFilter(int index) const;
    void FollowFilter(const QString& filter);
};

// Runs the dialog modally.
FileDialogAnswer RunFileDialog(QWidget* parent, const FileDialogRequest& request);

// Tests: called with each dialog once it is shown, before it runs.
void SetFileDialogObserver(std::function<void(ImageFileDialog&)> observer);

}  // namespace platform
