#pragma once
// The lens flare dialog and command: brightness, shape, and a darkened
// thumbnail of the label in which the light source, the second point and
// the glow size are dragged; the timer preview.
#include <cstdint>
#include <memory>

#include <QImage>
#include <QTimer>

#include "artfilters/filters/filter_lens_flare.h"
#include "artfilters/framework/filter_dialog.h"

class QComboBox;
class LensFlarePad;

// What a press at p (thumbnail pixels from its corner) grabs in a
// tw x th thumbnail: 0 nothing, 1 the light source, 2 the second point,
// 3 the glow size (before 2, before 1).
int LensFlareHitTest(const std::int32_t* record, QPoint p, int tw, int th);
// Moves the grabbed item to p.
void LensFlareMoveItem(std::int32_t* record, int item, QPoint p, int tw, int th);

class FilterLensFlareDlg : public CFilterDialog {
public:
    static constexpr int kTemplateId = 263;
    static constexpr int kAreaId = 3248;
    static constexpr int kThumbnailTimerMs = 100;
    explicit FilterLensFlareDlg(QWidget* parent);
    ~FilterLensFlareDlg() override;

    void SetDefaults() override;
    void ClampRecord() override;
    void SetEnvironment(VQ::Pinsel* pinsel) { pinsel_ = pinsel; }
    QComboBox* ShapeCombo() const { return shape_; }
    QWidget* Area() const;
    QSize ThumbnailSize() const { return thumb_; }
    QRect ThumbnailRect() const;
    bool ThumbnailPending() const { return thumbTimer_.isActive(); }
    int Grabbed() const { return grabbed_; }

    static std::int32_t* SharedRecord();
    static std::int32_t* SharedLastPreviewed();

protected:
    void OnInitDialog() override;

private:
    friend class LensFlarePad;
    void StartThumbnail();
    void ThumbnailTick();
    void StopThumbnail();
    void Press(QPoint p);
    void Drag(QPoint p);
    void Release(QPoint p);
    void ShowShape();

    VQ::Pinsel* pinsel_ = nullptr;
    QComboBox* shape_ = nullptr;
    LensFlarePad* pad_ = nullptr;
    QSize thumb_;
    QImage darkened_;
    QTimer thumbTimer_;
    VQ::Pinsel::PreviewCopyState copyState_;
    std::unique_ptr<VQ::FBitmap> copy_;
    int grabbed_ = 0;
};

class CFilterLensFlare : public CFilterCommand<FilterLensFlareDlg> {
public:
    CFilterLensFlare() : CFilterCommand<FilterLensFlareDlg>(nullptr) {}
    void SetPinsel(VQ::Pinsel* main) override { SetEnvironment(main); }
    void RunFilter(const std::int32_t* record, int mode) override { StartRun(MakeLensFlareFilter(record), mode); }
};
