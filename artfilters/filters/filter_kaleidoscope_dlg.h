#pragma once
// The kaleidoscope dialog and command: the divisions (edit and slider), a
// thumbnail of the layer in which the mirrored wedge keeps its colours and
// the rest is inverted, a dial whose hand points at the wedge's middle
// (both pick the wedge by dragging; the preview runs at the release), and
// the reflection check box.
#include <cstdint>

#include <QImage>

#include "artfilters/filters/filter_kaleidoscope.h"
#include "artfilters/filters/filter_picture_square.h"
#include "artfilters/framework/filter_dialog.h"

class QCheckBox;

class FilterKaleidoscopeDlg : public CFilterDialog {
public:
    static constexpr int kTemplateId = 303;
    explicit FilterKaleidoscopeDlg(QWidget* parent);

    void SetDefaults() override;
    void ClampRecord() override;
    void ParameterChanged(int index) override;
    // The painting environment whose edited region the thumbnail shows.
    void SetEngine(VQ::Pinsel* engine) { engine_ = engine; }

    FilterPictureSquare* Picture() const { return picture_; }
    FilterPictureSquare* Dial() const { return dial_; }
    QCheckBox* ReflectionBox() const { return reflection_; }
    const QImage& Thumbnail() const { return thumbnail_; }
    float Sector() const { return sector_; }
    // Whether a thumbnail pixel lies in the wedge of the record.
    static bool InWedge(int x, int y, int w, int h, float angle, float sector);
    // The angles a press gives: on the thumbnail (relative to its corner)
    // and on the dial square.
    static float AngleOnPicture(QPointF p, int w, int h, float sector);
    static float AngleOnDial(const QRect& square, QPoint p, float sector);

    static std::int32_t* SharedRecord();
    static std::int32_t* SharedLastPreviewed();

protected:
    void OnInitDialog() override;

private:
    void MakeThumbnail();
    void Redraw();
    void EndDrag();
    VQ::Pinsel* engine_ = nullptr;
    FilterPictureSquare* picture_ = nullptr;
    FilterPictureSquare* dial_ = nullptr;
    QCheckBox* reflection_ = nullptr;
    QImage thumbnail_;  // unchanged
    float sector_ = 22.5f;
    int dragMode_ = 0;  // 1 picture, 2 dial
};

class CFilterKaleidoscope : public CFilterCommand<FilterKaleidoscopeDlg> {
public:
    CFilterKaleidoscope() : CFilterCommand<FilterKaleidoscopeDlg>(nullptr) {}
    void SetPinsel(VQ::Pinsel* main) override { SetEngine(main); }
    void RunFilter(const std::int32_t* record, int mode) override { StartRun(MakeKaleidoscopeFilter(record), mode); }
};
