#pragma once
// Plane sets of unlike colour spaces meet through an RGB triple: a tile of a
// layer is one 16-bit block per channel of its colour space, and gray, RGB,
// CMYK and indexed tiles convert to and from red, green and blue blocks. The
// tile compositor blends a source plane set onto a destination plane set
// across colour spaces, plane by plane or as whole colours. The bridge and
// the compositor are members of the plane classes in pix_blk.h
// (PixBlk16Triple::SetFromPlanes, PixBlk16Planes::SetFromTriple and Compose,
// and the 8-bit twins), defined in plane_bridge.cpp.
//
// The blend kernels live above the pixel blocks; the blending library
// installs them here once (SetPlaneBlendKernels). Until it has, a blend other
// than a plain copy leaves the destination unchanged.

#include "engine/core/fcolors.h"
#include "engine/core/transfer_params.h"
#include "engine/pixels/block_color_convert.h"
#include "engine/pixels/pix_blk.h"

namespace VQ {

// Planes a colour space has: its named colours for multi-channel spaces,
// otherwise the channel count of the mode.
int ChannelCountOf(const FColors& colours);

// Whole-colour kernel on CMYK blocks.
using BlendCmykKernel = void (*)(PixBlk16& rc, PixBlk16& rm, PixBlk16& ry, PixBlk16& rk,
                                 const PixBlk16& dc, const PixBlk16& dm, const PixBlk16& dy,
                                 const PixBlk16& dk, const PixBlk16& sc, const PixBlk16& sm,
                                 const PixBlk16& sy, const PixBlk16& sk,
                                 const TransferParams& params);

// The per-channel blend of the n planes of a tile and the merge after each
// (out[i]->MergeBlended(*dst[i], *src[i], result, dstAlpha, srcAlpha)) in one
// pass, giving the same samples: the mask of the planes it merged (bit i for
// plane i); the others are left unchanged for the two steps.
using BlendMergePlanesKernel = int (*)(PixBlk16* const out[], const PixBlk16* const dst[],
                                       const PixBlk16* const src[], int n, const TransferParams& params,
                                       int inkFlag, const PixBlk16& dstAlpha, const PixBlk16& srcAlpha);

struct PlaneBlendKernels {
    BlendPlaneKernel plane = nullptr;         // per-channel blend of one plane
    BlendMergePlanesKernel planesMerged = nullptr;  // the planes' blend and merge in one pass, where it can
    BlendColorKernel colorRGB = nullptr;      // whole-colour blend of RGB blocks
    BlendCmykKernel colorCMYK = nullptr;      // whole-colour blend of CMYK blocks
    bool (*moduleIsSeparable)(int moduleIndex) = nullptr;
    bool (*moduleCmykFlag1)(int moduleIndex) = nullptr;
    bool (*moduleCmykFlag2)(int moduleIndex) = nullptr;
};
void SetPlaneBlendKernels(const PlaneBlendKernels& kernels);
const PlaneBlendKernels& GetPlaneBlendKernels();

}  // namespace VQ
