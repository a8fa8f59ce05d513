#pragma once
// The open-document dialog "開く": a folder's label-sheet files as
// thumbnails and, beside them, the chosen sheet's picture in the document
// preview. OK is offered for any file picked (one without a sheet picture
// says so in the preview); the caller takes the folder and the path back.
//
// CFileBackView, the document preview, shows a picture fitted and centred
// with a 10-pixel margin, optionally with a selection rectangle (and the
// hole of a disc label inside it) that the user moves or resizes by its
// corners.
#include <QImage>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

#include "files/file_select_frame.h"
#include "ui/tov_dialog.h"

class QPushButton;
namespace VQ {
class FBitmap;
}

class CFileBackView : public QWidget {
public:
    // The part under the mouse: none, inside, or one of the corners.
    enum Part : int { kNone = 0, kInside = 1, kTopLeft = 2, kTopRight = 3, kBottomLeft = 4, kBottomRight = 5 };

    explicit CFileBackView(QWidget* parent = nullptr);

    // Shows the picture (not kept; drawn during the call) with a selection
    // of the given size's proportions and the hole inset in selection units,
    // or with no picture clears the view (it then paints white).
    void SetImage(VQ::FBitmap* picture, const QSize* selectionSize, int holeInset);
    // The same from a picture already drawn at its pixel size (tests and
    // callers with a flat picture).
    void SetImage(const QImage& picture, const QSize* selectionSize, int holeInset);

    bool showOutline = true;      // draw the selection
    bool noHole = false;          // no ellipse inside the selection
    bool dragAllowed = true;      // the mouse moves and resizes the selection
    bool fitSelection = true;     // the selection is as large as the picture allows
    bool freeProportions = false; // corner drags may change the proportions
    bool turned = false;          // the selection size's sides swapped
    QString emptyNote;            // said in the middle while no picture is shown

    bool HasPicture() const { return !full_.isNull(); }
    double Scale() const { return scale_; }
    QPoint Origin() const { return origin_; }
    QSize DisplayedSize() const { return displayed_; }
    QSize PictureSize() const { return picture_; }
    // In picture pixels.
    file_select::Rect Selection() const { return selection_; }
    // In client pixels: the selection and the ellipse drawn inside it.
    QRect ClientSelection() const;
    QRect HoleRect() const;
    // How often the display picture was rebuilt (it is only when the
    // displayed size changes).
    int Rescales() const { return rescales_; }

    // After every painting with a picture (the parent's notification).
    std::function<void()> onPainted;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Layout();
    QSize SelectionSize() const;
    int HitTest(const QPoint& at) const;

    QImage full_;     // the picture at its pixel size, over white
    QImage display_;  // the same at the displayed size
    QSize picture_{100, 100};
    QSize selectionSize_{100, 100};
    QSize displayed_{-1, -1};
    QPoint origin_;
    double scale_ = 1.0;
    int holeInset_ = 0;
    file_select::Rect selection_;
    int rescales_ = 0;
    // The drag: the part grabbed, where it began, the selection then.
    int part_ = kNone;
    QPointF downAt_;
    file_select::Rect downSelection_;
};

// The selection after a drag of part by (dx, dy) picture pixels from start:
// inside moves it, a corner moves that corner's two sides and, unless
// freeProportions, then gives it the proportions of size, the opposite
// corner staying where it is. Not limited to the picture.
file_select::Rect DraggedSelection(const file_select::Rect& start, int part, double dx, double dy, QSize size,
                                   bool freeProportions);

class CFileSelectDlg3 : public CTovDialog {
public:
    static constexpr std::int32_t kDialogId = 157;
    static constexpr int kHoleInset = 14;

    explicit CFileSelectDlg3(QWidget* parent = nullptr);
    ~CFileSelectDlg3() override;

    // Input and result: the folder shown (system path); result: the chosen
    // label-sheet file.
    std::string folder;
    std::string path;

    // Asks for another folder: the image front end's open dialog on
    // label-sheet files, starting in the shown folder; true with the new
    // folder. Tests answer in its place.
    std::function<bool(std::string& folder)> browseFolder;

    VQ::FBitmap* Picture() const { return picture_; }
    // Sheet pictures read so far (a repeated pick reads none).
    int Loads() const { return loads_; }
    file_select::FileSelectFrame& Frame() { return *frame_; }
    CFileBackView* Preview() const { return preview_; }
    QPushButton* OkButton() const { return ok_; }

    void accept() override;
    void reject() override;

protected:
    void OnInitDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnPick(int index);
    bool Browse(std::string& chosen);
    void DropPicture();

    file_select::FileSelectFrame* frame_ = nullptr;
    CFileBackView* preview_ = nullptr;
    QPushButton* ok_ = nullptr;
    VQ::FBitmap* picture_ = nullptr;
    int loads_ = 0;
};
