// The engine's slots that reading, drawing and writing a document use: all
// but the shell's own. Kept apart from engine_slots.cpp so that the document
// fuzz targets install exactly these, as the program does.
#include "app/frame/engine_slots.h"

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

// Layers name their blend module by the byte sum of its name; the registry
// takes it as the module id.
int FindBlendModuleByHash(const char* name, std::uint8_t hash) { return FindBlendModule(name, int{hash}); }

}  // namespace

void InstallDocumentEngineSlots() {
    SetColorTablesChangedCallback(&RepaintAllViews);
    InstallBlendKernels();
    FBitmap::SetNBitMaker(&MakeTiledLayer);
    SetBlendModuleFinder(&FindBlendModuleByHash);
    InstallLayerRecordReaders();
    InstallGradationLayer();
    InstallGradationDrag<FBitmapGrad>();  // after the gradation layer's hooks
    InstallVectorGradationPainter();
    InstallVqfStreamCodec();
    FStroke::InstallVectorCodec();  // also the guide shape makers
    InstallFilterToolEngine();
    InstallEngineFilters();
    platform::InstallPluginModuleLoader();
    platform::InstallGatheredFileWriter();
    document::InstallCompoundStorage();
    InstallLabelVectorModelCodec();  // after the vector codec
    InstallJpegSerializerCodec();
    InstallCentreMarkMaker();
    InstallToolPenStroker();
    InstallEditActionMakers();
    InstallDisplayHooks();
}

}  // namespace VQ
