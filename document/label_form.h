#pragma once
// The label outline shapes: one vector outline per outline index, loaded
// from the program's "env\LabelFormatN.INI" files (N from 0, up to 49, the
// first missing file ends the table). Labels take their clip outline from
// here, and the sheet pictures their cached outline bitmaps.
#include <cstdint>
#include <string>

#include "engine/core/array.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/vector/fstroke_basis.h"

class LabelRect;

inline constexpr int kMaxLabelFormFiles = 50;

// The shape file of an outline index, as a system path.
std::string LabelFormFilePath(int index);

class CLabelForm {
public:
    struct OutlineRequest {
        const LabelRect* rect = nullptr;
        int outWidth = 0;
        int outHeight = 0;
        int x = 0;
        int y = 0;
        int extentWidth = 0;
        int extentHeight = 0;
        bool filled = false;
        std::uint32_t value = 0;  // the grey level is its low 16 bits
    };

    class CLabelFormData {
    public:
        struct Cache {
            VQ::FBitmap* bitmap = nullptr;
            int rotation = 0;  // code minus one
            int x = 0;
            int y = 0;
            int extentWidth = 0;   // minus one
            int extentHeight = 0;  // minus one
            std::uint16_t value = 0;
            bool mirrored = false;
        };
        CLabelFormData(VQ::FStroke::Basis* shape, int width, int height)
            : shape(shape), width(width), height(height) {}
        CLabelFormData(const CLabelFormData&) = delete;
        CLabelFormData& operator=(const CLabelFormData&) = delete;
        virtual ~CLabelFormData();

        VQ::FStroke::Basis* shape;
        int width;
        int height;
        Cache filled;
        Cache outline;
    };

    // Loads the table from the program folder.
    CLabelForm();
    CLabelForm(const CLabelForm&) = delete;
    CLabelForm& operator=(const CLabelForm&) = delete;
    virtual ~CLabelForm();

    // A new RGB layer (the caller's) with the outline picture, or null when
    // the table is empty, no label area is named or the size is not positive.
    VQ::FBitmap* GetOutline(const OutlineRequest& request);
    // A new vector layer (the caller's) with the label area's outline turned
    // by its code, scaled to the target size and moved to (x, y); null when
    // none is needed (outline 0 unchanged in size and place), the table is
    // empty or the target is empty.
    VQ::FStroke::Basis* MakeShape(const LabelRect* rect, int currentWidth, int currentHeight, int x, int y,
                                  int targetWidth, int targetHeight);
    // The centre hole of a disc label (outline 2, exact scale); null for
    // areas without the disc bit or a table of fewer than three shapes.
    VQ::FStroke::Basis* MakeShape2(const LabelRect* rect, int x, int y, int targetWidth, int targetHeight);

    int Count() const { return table_.Count(); }
    CLabelFormData* Entry(int i) const { return i >= 0 && i < table_.Count() ? table_[i] : nullptr; }

private:
    VQ::FStroke::Basis* TurnedCopy(const CLabelFormData& entry, int code, float& width, float& height) const;

    VQ::Array<CLabelFormData*> table_{0, 16};
};

// The outline a label's clip takes: round discs and ellipses the ellipse,
// barrels the barrel, whatever their stored index (sheets give round discs
// index 0); every other shape its own outline index.
std::int32_t ClipOutlineIndex(const LabelRect& rect);

// Forwarders to the shell's store (null without one).
VQ::FStroke::Basis* MakeLabelShape(const LabelRect* rect, int currentWidth, int currentHeight, int x, int y,
                                   int targetWidth, int targetHeight);
VQ::FStroke::Basis* MakeLabelShape2(const LabelRect* rect, int x, int y, int targetWidth, int targetHeight);
VQ::FBitmap* GetLabelOutline(const CLabelForm::OutlineRequest& request);
