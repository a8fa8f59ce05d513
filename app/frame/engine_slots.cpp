#include "app/frame/engine_slots.h"

#include "app/frame/shell_functions.h"

#include <cstdint>

#include "document/compound_storage.h"
#include "document/label_vector_model.h"
#include "engine/blend/blend_install.h"
#include "engine/blend/blend_module.h"
#include "engine/blend/vqf_stream_install.h"
#include "engine/core/color_management.h"
#include "engine/display/display_conversion.h"
#include "engine/display/display_hooks.h"
#include "engine/filters/filter_dot.h"
#include "engine/filters/fbitmap_grad.h"
#include "engine/filters/gradation_layer_install.h"
#include "engine/filters/plugin_loader.h"
#include "engine/filters/vector_gradation_painter.h"
#include "engine/layers/geometry/layer_resize.h"
#include "engine/layers/records/engine_image_file.h"
#include "engine/layers/records/engine_image_stream.h"
#include "engine/layers/records/layer_records.h"
#include "engine/layers/records/layer_tree_reader.h"
#include "engine/layers/records/structured_storage.h"
#include "engine/layers/records/vqf_stream_codec.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/fbitmap.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "engine/layers/tree/filter.h"
#include "engine/pixels/pix_blk.h"
#include "engine/pixels/plane_bridge.h"
#include "engine/tools/aid_makers.h"
#include "engine/tools/centre_mark_shapes.h"
#include "engine/tools/compositions.h"
#include "engine/tools/edit_actions.h"
#include "engine/tools/edit_grad.h"
#include "engine/tools/filter_tool_engine.h"
#include "engine/tools/pen_stroker_install.h"
#include "engine/tools/tool_geometry.h"
#include "engine/vector/bezier_guide_maker.h"
#include "engine/vector/fstroke_attr_string.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_unit_mesh.h"
#include "engine/vector/guide_strokes.h"
#include "engine/vector/pen_stroker.h"
#include "engine/vector/render_stroke_fbitmap.h"
#include "engine/vector/text_fit_metrics.h"
#include "engine/vector/vector_codec.h"
#include "platform/gathered_write.h"
#include "platform/jpeg_coding.h"
#include "platform/plugin_module.h"

namespace VQ {

namespace {

// Setters that answer the slot they replace are asked by putting it back.
template <class Slot>
bool SwappedIn(Slot (*set)(Slot)) {
    const Slot held = set(nullptr);
    set(held);
    return held != nullptr;
}

bool KindReaderFilled(int kind) { return GetLayerKindReader(kind) != nullptr; }

// Every slot of the engine, lowest folder first. The start-up fills each one
// with a filler; the ones without (null) work without it as their headers
// describe, until the code that fills them exists.
// Not listed: the host (VQGlobal::Init) and the test seams
// (VQGlobal::SetHeapFunctions, PixBlkPool::SetTickSourceForTest).
constexpr EngineSlot kSlots[] = {
    // ---- engine/core
    {"SetColorTablesChangedCallback (core/color_management.h)", "RepaintAllViews (engine/display)",
     [] { return GetColorTablesChangedCallback() != nullptr; }},
    // Without it file archives copy every record through the stream's buffer.
    {"SetGatheredFileWriter (core/archive.h)", "InstallGatheredFileWriter (platform)",
     [] { return GetGatheredFileWriter() != nullptr; }},
    // ---- engine/pixels
    {"PixBlk16::SetMergeKernelSse (pixels/pix_blk.h)", "InstallBlendKernels (engine/blend)",
     [] { return PixBlk16::GetMergeKernelSse() != nullptr; }},
    {"SetPlaneBlendKernels (pixels/plane_bridge.h)", "InstallBlendKernels (engine/blend)",
     [] {
         const PlaneBlendKernels& k = GetPlaneBlendKernels();
         return k.plane && k.colorRGB && k.colorCMYK && k.moduleIsSeparable && k.moduleCmykFlag1 &&
                k.moduleCmykFlag2;
     }},
    // ---- engine/layers
    {"FBitmap::SetNBitMaker (layers/tree/fbitmap.h)", "MakeTiledLayer (engine/layers/tiles)",
     [] { return FBitmap::GetNBitMaker() != nullptr; }},
    {"FBitmap::SetDisplayTile8Compositor (layers/tree/fbitmap.h)", "InstallBlendKernels (engine/blend)",
     [] { return SwappedIn(&FBitmap::SetDisplayTile8Compositor); }},
    {"SetBlendModuleFinder (layers/tree/fbitmap.h)", "FindBlendModule (engine/blend)",
     [] { return GetBlendModuleFinder() != nullptr; }},
    {"SetLayerKindReader, texture (layers/records/layer_records.h)", "InstallLayerRecordReaders (engine/layers)",
     [] { return KindReaderFilled(LayerKindTexture); }},
    {"SetLayerKindReader, filter layer (layers/records/layer_records.h)",
     "InstallLayerRecordReaders (engine/layers)", [] { return KindReaderFilled(LayerKindFilter); }},
    {"SetLayerKindReader, gradation (layers/records/layer_records.h)", "InstallGradationLayer (engine/filters)",
     [] { return KindReaderFilled(LayerKindGrad); }},
    {"SetLayerTreeReader (layers/records/layer_tree_reader.h)", "InstallLayerRecordReaders (engine/layers)",
     [] { return GetLayerTreeReader() != nullptr; }},
    {"InstalledVqfStreamCodec (layers/records/vqf_stream_codec.h)", "InstallVqfStreamCodec (engine/blend)",
     [] { return InstalledVqfStreamCodec() != nullptr; }},
    {"SetVqfThumbnailMaker (layers/records/engine_image_stream.h)", "InstallVqfStreamCodec (engine/blend)",
     [] { return GetVqfThumbnailMaker() != nullptr; }},
    {"FBitmapRoot::SetVectorLayerCodec (layers/tree/fbitmap_root.h)", "InstallVectorCodec (engine/vector)",
     [] { return FBitmapRoot::HasVectorLayerCodec(); }},
    {"SetFilterToolEngineHooks (layers/tree/filter.h)", "InstallFilterToolEngine (engine/tools)",
     [] {
         const FilterToolEngineHooks& h = InstalledFilterToolEngineHooks();
         return h.make && h.destroy;
     }},
    {"SetStructuredStorageOpener (layers/records/structured_storage.h)", "InstallCompoundStorage (document)",
     [] { return GetStructuredStorageOpener() != nullptr; }},
    {"SetSerializerCodec (layers/records/layer_records.h)", "InstallJpegSerializerCodec (platform)",
     [] { return GetSerializerCodec() != nullptr; }},
    {"SetVectorModelCodec (layers/records/layer_records.h)", "InstallLabelVectorModelCodec (document)",
     [] { return GetVectorModelCodec() != nullptr; }},
    {"SetResizeTileScalerMaker (layers/geometry/layer_resize.h)", "InstallDisplayHooks (engine/display)",
     [] { return SwappedIn(&SetResizeTileScalerMaker); }},
    {"SetTileDisplayCacheMaker (layers/tree/fbitmap.h)", "InstallDisplayHooks (engine/display)",
     [] { return SwappedIn(&SetTileDisplayCacheMaker); }},
    // The shell's main tool engine; without it engine image files load without progress.
    {"SetMainPinselGetter (layers/records/engine_image_file.h)", "InstallMainPinselGetter (app)",
     [] { return GetMainPinselGetter() != nullptr; }},
    // Without it filter layers keep every filter record unread: they composite
    // as if they had none and write the record back as it was.
    {"Filter::SetBuiltinReader (layers/tree/filter.h)", "InstallEngineFilters (engine/filters)",
     [] { return Filter::GetBuiltinReader() != nullptr; }},
    // Without it block and pixel filters run over nothing.
    {"FilterPixBlk::SetBlockExecutor (layers/tree/filter_pix_blk.h)", "InstallEngineFilters (engine/filters)",
     [] { return FilterPixBlk::GetBlockExecutor() != nullptr; }},
    // Without it no filter plug-in module loads.
    {"SetPluginModuleLoader (filters/plugin_loader.h)", "InstallPluginModuleLoader (platform)",
     [] { return InstalledPluginModuleLoader().open != nullptr; }},
    // ---- engine/vector
    {"FStroke::InstalledStreamCodec (vector/fstroke_basis.h)", "InstallVectorCodec (engine/vector)",
     [] { return FStroke::InstalledStreamCodec() != nullptr; }},
    {"FStroke::InstalledTextFitMeasurer (vector/text_fit_metrics.h)", "InstallVectorCodec (engine/vector)",
     [] { return FStroke::InstalledTextFitMeasurer() != nullptr; }},
    {"InstalledBezierGuideMaker (vector/bezier_guide_maker.h)", "InstallGuideShapeMakers (engine/vector)",
     [] { return InstalledBezierGuideMaker() != nullptr; }},
    {"InstalledGuideStrokeMaker (vector/guide_strokes.h)", "InstallGuideShapeMakers (engine/vector)",
     [] { return InstalledGuideStrokeMaker() != nullptr; }},
    {"FStroke::InstalledTextSizeLayout (vector/fstroke_attr_string.h)", "InstallVectorCodec (engine/vector)",
     [] { return FStroke::InstalledTextSizeLayout() != nullptr; }},
    {"FStroke::InstalledMeshAlternateTextBounds (vector/fstroke_unit_mesh.h)", "InstallVectorCodec (engine/vector)",
     [] { return FStroke::InstalledMeshAlternateTextBounds() != nullptr; }},
    {"FBitmap::InstalledStrokeViewMaker (layers/tree/fbitmap.h)", "InstallVectorCodec (engine/vector)",
     [] { return FBitmap::InstalledStrokeViewMaker() != nullptr; }},
    // Without it vector strokes drawn with a pen draw nothing.
    {"InstalledPenStroker (vector/pen_stroker.h)", "InstallToolPenStroker (engine/tools)",
     [] { return InstalledPenStroker() != nullptr; }},
    // Without it gradations of vector fills fall back to a linear ramp.
    {"InstalledGradationPainter (vector/render_stroke_fbitmap.h)", "InstallVectorGradationPainter (engine/filters)",
     [] { return InstalledGradationPainter() != nullptr; }},
    // ---- engine/tools
    {"InstalledCentreMarkMaker (tools/tool_geometry.h)", "InstallCentreMarkMaker (engine/tools)",
     [] { return InstalledCentreMarkMaker() != nullptr; }},
    // Without them drags and nudges of selections, floating and vector content do nothing.
    {"InstallAidMakers (tools/aid_makers.h)", "InstallEditActionMakers (engine/tools)",
     [] { return bool(InstalledAidMakers().moveDrag); }},
    {"InstallGradationSourceHooks (tools/compositions.h)", "InstallGradationLayer (engine/filters)",
     [] { return bool(InstalledGradationSourceHooks().rebuildDistanceMap); }},
    // Without it a gradation stroke's preview is never placed by a drag.
    {"InstallGradationDragAccess (tools/edit_grad.h)", "InstallGradationDrag<FBitmapGrad> (engine/tools)",
     [] { return bool(InstalledGradationSourceHooks().makeGradationDrag) && bool(InstalledGradationDragAccess().setShape); }},
    // Without it soft edges paint as radius 0.
    {"InstallSoftEdgeHook (tools/compositions.h)", "InstallEngineFilters (engine/filters)",
     [] { return InstalledSoftEdgeHook() != nullptr; }},
};

}  // namespace

void InstallEngineSlots() {
    InstallDocumentEngineSlots();
    ::InstallMainPinselGetter();
}

std::span<const EngineSlot> EngineSlots() { return kSlots; }

}  // namespace VQ
