/*
 * Paints a label sheet's thumbnail as a square root layer with one RGB paper layer. CPaperData
 * draws the sheet into the paper layer, or the layer is filled plain white when the sheet cannot
 * be laid out. InstallSheetThumbnailPainter hands this function to SetSheetThumbnailPainter.
 */
#include "sheets/sheet_thumbnail.h"

#include <QRect>
#include <memory>

#include "document/label_sheet_file.h"
#include "engine/core/color_values.h"
#include "engine/core/vq_global.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "sheets/paper_data.h"

VQ::FBitmapRoot* PaintSheetThumbnail(CLabelFormData& sheet, int side) {
    if (side < 1) return nullptr;
    std::unique_ptr<VQ::FBitmapRoot> root(VQ::NewRootLayer(side, side));
    VQ::FBitmap* paper = VQ::NewRGBLayer(side, side, false, false, 8);
    // If either allocation fails, the paper layer is deleted by hand before the out-of-memory
    // throw; the root is released by its unique_ptr.
    if (!root || !paper) {
        delete paper;
        VQ::VQGlobal::Throw(VQ::ErrNoMemory);
    }
    root->AddChild(paper, true);
    CPaperData picture;
    if (picture.SetLabelForm(&sheet))
        picture.DrawToBitmap(paper, QRect(0, 0, side, side));
    else {
        VQ::ChannelValues white;
        white.Fill(3, 0xFFFF);
        paper->Fill(white, true);
    }
    return root.release();
}

void InstallSheetThumbnailPainter() { SetSheetThumbnailPainter(&PaintSheetThumbnail); }
