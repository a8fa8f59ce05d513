/*
 * Builds the layer trees a new document starts from: a bare root, a group, RGB or CMYK plane
 * layers, the standard document, and the picture document. Each builder runs inside
 * NullOnEngineError, so an engine Err thrown during construction becomes a null return instead of
 * propagating. Trees under construction are held in unique_ptr until the last step, so a throw
 * frees them. NewPictureDocument builds on NewStandardDocument and adds its picture to child 0,
 * the "Data" group.
 */
#include "engine/layers/records/standard_layer_trees.h"

#include <memory>

#include "engine/core/err.h"
#include "engine/layers/tree/fbitmap_group.h"
#include "engine/layers/tree/fbitmap_multi_plane.h"
#include "engine/layers/tree/fbitmap_root.h"

namespace VQ {
namespace {

// Only Err is caught; any other exception type still propagates. The return type follows make's,
// so each caller gets its raw pointer type back.
template <typename Make>
auto NullOnEngineError(Make make) -> decltype(make()) {
    try {
        return make();
    } catch (Err) {
        return nullptr;
    }
}

template <typename Layer>
Layer* NewPlaneLayer(int width, int height, bool withMask, bool withCompanion, int bits) {
    return NullOnEngineError([&]() -> Layer* {
        // The layer stays in a unique_ptr until it is released, so a throw from ResetMask or
        // ResetCompanion frees it before the null return.
        auto layer = std::make_unique<Layer>(width, height, std::uint8_t{1}, bits, true);
        if (withMask) layer->ResetMask(0, bits);
        if (withCompanion) layer->ResetCompanion(0xFFFF, bits);
        return layer.release();
    });
}

// The group is returned in a unique_ptr, so ownership passes to the tree only at the AddChild
// call.
std::unique_ptr<FBitmapGroup> NamedGroup(int width, int height, const char* name) {
    auto group = std::make_unique<FBitmapGroup>(width, height, std::uint8_t{1});
    group->SetName(name);
    return group;
}

}  // namespace

FBitmapRoot* NewRootLayer(int width, int height) {
    return NullOnEngineError([&] { return new FBitmapRoot(width, height); });
}

FBitmapGroup* NewGroupLayer(int width, int height) {
    return NullOnEngineError([&] { return new FBitmapGroup(width, height, 1); });
}

FBitmapRGB* NewRGBLayer(int width, int height, bool withMask, bool withCompanion, int bits) {
    return NewPlaneLayer<FBitmapRGB>(width, height, withMask, withCompanion, bits);
}

FBitmapCMYK* NewCMYKLayer(int width, int height, bool withMask, bool withCompanion, int bits) {
    return NewPlaneLayer<FBitmapCMYK>(width, height, withMask, withCompanion, bits);
}

FBitmapRoot* NewStandardDocument(int width, int height) {
    return NullOnEngineError([&]() -> FBitmapRoot* {
        std::unique_ptr<FBitmapRoot> root(new FBitmapRoot(width, height));
        auto data = NamedGroup(width, height, "Data");
        auto system = NamedGroup(width, height, "System");
        auto select = NamedGroup(width, height, "Select");
        // Only "Select" is hidden; "System" keeps its default visibility, as the test checks.
        select->SetVisible(false);
        system->AddChild(select.release(), true);
        // Data is added before System, so it is child 0 (the bottom layer); NewPictureDocument
        // relies on GetChild(0) being Data.
        root->AddChild(data.release(), true);
        root->AddChild(system.release(), true);
        return root.release();
    });
}

FBitmapRoot* NewPictureDocument(int width, int height, bool withMask, int bits, bool cmyk) {
    std::unique_ptr<FBitmapRoot> root(NewStandardDocument(width, height));
    if (!root) return nullptr;
    // The casts give both arms of the conditional the common type FBitmap*.
    FBitmap* picture = cmyk ? static_cast<FBitmap*>(NewCMYKLayer(width, height, withMask, false, bits))
                            : static_cast<FBitmap*>(NewRGBLayer(width, height, withMask, false, bits));
    // Returning here lets root's unique_ptr free the whole standard tree.
    if (!picture) return nullptr;
    return NullOnEngineError([&]() -> FBitmapRoot* {
        // The picture is adopted inside the guarded block, so a throw from SetName or AddChild
        // frees it.
        std::unique_ptr<FBitmap> owned(picture);
        owned->SetName("");
        root->GetChild(0)->AddChild(owned.release(), true);
        return root.release();
    });
}

}  // namespace VQ
