#pragma once
// Plane sets of unlike colour spaces meet through an RGB triple: a tile of a
// layer is one 16-bit block per channel of its colour space, and gray, RGB,
// CMYK and indexed tiles convert to and from red, green and blue blocks. The
// tile compositor blends a source plane set onto a destination plane set
// across colour spaces, plane by plane or as whole colours.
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

// Fills the triple with the red, green and blue of a plane set in the colour
// space. Gray and RGB share the planes' storage; a plane count that does not
// suit the mode reads as black; modes without an RGB reading (multi-channel,
// named) leave the triple unchanged.
void SetTripleFromPlanes(PixBlk16Triple& triple, const PixBlk16Planes& planes,
                         const FColors& colours);
// Rebuilds the plane set as the colour space's planes for the triple. An
// indexed plane holds index x 257. Multi-channel and named spaces leave the
// plane set unchanged.
void SetPlanesFromTriple(PixBlk16Planes& planes, const PixBlk16Triple& triple,
                         const FColors& colours);

// Per-channel kernel: result := blend of destination and source planes; the
// caller passes the result as a shared copy of the destination. Ink flag 1
// when both tiles are CMYK.
using BlendPlaneKernel = void (*)(PixBlk16& result, const PixBlk16& dst, const PixBlk16& src,
                                  const TransferParams& params, int inkFlag);
// Whole-colour kernels on RGB and CMYK blocks.
using BlendColorKernel = void (*)(PixBlk16& rr, PixBlk16& rg, PixBlk16& rb, const PixBlk16& dr,
                                  const PixBlk16& dg, const PixBlk16& db, const PixBlk16& sr,
                                  const PixBlk16& sg, const PixBlk16& sb,
                                  const TransferParams& params);
using BlendCmykKernel = void (*)(PixBlk16& rc, PixBlk16& rm, PixBlk16& ry, PixBlk16& rk,
                                 const PixBlk16& dc, const PixBlk16& dm, const PixBlk16& dy,
                                 const PixBlk16& dk, const PixBlk16& sc, const PixBlk16& sm,
                                 const PixBlk16& sy, const PixBlk16& sk,
                                 const TransferParams& params);

struct PlaneBlendKernels {
    BlendPlaneKernel plane = nullptr;         // per-channel blend of one plane
    BlendColorKernel colorRGB = nullptr;      // whole-colour blend of RGB blocks
    BlendCmykKernel colorCMYK = nullptr;      // whole-colour blend of CMYK blocks
    bool (*moduleIsSeparable)(int moduleIndex) = nullptr;
    bool (*moduleCmykFlag1)(int moduleIndex) = nullptr;
    bool (*moduleCmykFlag2)(int moduleIndex) = nullptr;
};
void SetPlaneBlendKernels(const PlaneBlendKernels& kernels);
const PlaneBlendKernels& GetPlaneBlendKernels();

// Blends the source tile onto the destination tile `dst` (in dstColours)
// under the weight block and the two alpha blocks. Only the blend type and
// the module index of params are read; params goes on to the kernels.
void ComposePlanes(PixBlk16Planes& dst, const FColors& dstColours, const PixBlk16Planes& src,
                   const FColors& srcColours, const PixBlk16& weight,
                   const TransferParams& params, const PixBlk16& dstAlpha,
                   const PixBlk16& srcAlpha);
// The per-channel route of ComposePlanes.
void ComposePlanesSeparable(PixBlk16Planes& dst, const FColors& dstColours,
                            const PixBlk16Planes& src, const FColors& srcColours,
                            const PixBlk16& weight, BlendPlaneKernel kernel,
                            const TransferParams& params, const PixBlk16& dstAlpha,
                            const PixBlk16& srcAlpha);
// The whole-colour route; CMYK onto CMYK uses the installed CMYK kernel.
void ComposePlanesWholeColor(PixBlk16Planes& dst, const FColors& dstColours,
                             const PixBlk16Planes& src, const FColors& srcColours,
                             const PixBlk16& weight, BlendColorKernel kernel,
                             const TransferParams& params, const PixBlk16& dstAlpha,
                             const PixBlk16& srcAlpha);

}  // namespace VQ
