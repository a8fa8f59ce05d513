#pragma once
// The picture tiling dialog and command: the tile ratio (edit and slider),
// a picture of the tile grid, and the direction picked on a dial; the
// preview runs at once, and after a drag on the dial when it is let go.
#include <cstdint>

#include "artfilters/filters/filter_picture_square.h"
#include "artfilters/filters/filter_spread.h"
#include "artfilters/framework/filter_dialog.h"

class FilterSpreadDlg : public CFilterDialog {
public:
    static constexpr int kTemplateId = 312;
    explicit FilterSpreadDlg(QWidget* parent);

    void SetDefaults() override;
    void ClampRecord() override;
    FilterPictureSquare* GridPicture() const { return picture_; }
    FilterPictureSquare* Dial() const { return dial_; }
    bool Dragging() const { return dragging_; }
    // The direction of a point of the dial square (widget coordinates).
    static int DirectionAt(const QRect& square, QPoint p);
    // Redraws the grid picture and the dial from the record.
    void DrawGrid();
    void DrawDial();

    static std::int32_t* SharedRecord();
    static std::int32_t* SharedLastPreviewed();

protected:
    void OnInitDialog() override;

private:
    void TakeDirection(QPoint p);
    FilterPictureSquare* picture_ = nullptr;
    FilterPictureSquare* dial_ = nullptr;
    bool dragging_ = false;
};

class CFilterSpread : public CFilterCommand<FilterSpreadDlg> {
public:
    CFilterSpread() : CFilterCommand<FilterSpreadDlg>(nullptr) {}
    void RunFilter(const std::int32_t* record, int mode) override { StartRun(MakeSpreadFilter(record), mode); }
};
