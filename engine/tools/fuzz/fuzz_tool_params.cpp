// Feeds bytes to LoadParams of every tool object of the tool engine: the
// parameter files that hold these blocks are user files. The first byte
// picks the object.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/core/archive.h"
#include "engine/core/err.h"
#include "engine/layers/tree/fbitmap_group.h"
#include "engine/tools/area_forms.h"
#include "engine/tools/compositions.h"
#include "engine/tools/input_styles.h"
#include "engine/tools/pen_form.h"
#include "engine/tools/pen_input.h"

namespace {

// pick % 13 maps any byte to one of 13 objects. Only remainder 12 reaches the default, which
// builds a CmdStd with null arguments.
std::unique_ptr<VQ::Pinsel::Obj> Make(int pick) {
    switch (pick % 13) {
        case 0: return std::make_unique<VQ::Pinsel::ComposeBitmap>();
        case 1: return std::make_unique<VQ::Pinsel::ComposeErase>();
        case 2: return std::make_unique<VQ::Pinsel::ComposeSelection>();
        case 3: return std::make_unique<VQ::Pinsel::UIDrag>();
        case 4: return std::make_unique<VQ::Pinsel::UISingle>();
        case 5: return std::make_unique<VQ::Pinsel::UILasso>();
        case 6: return std::make_unique<VQ::Pinsel::FormRect>();
        case 7: return std::make_unique<VQ::Pinsel::FormOval>();
        case 8: return std::make_unique<VQ::Pinsel::FormPolygon>();
        case 9: return std::make_unique<VQ::Pinsel::FormFlood>();
        case 10: return std::make_unique<VQ::Pinsel::FormPen>(8.0f, 25);
        case 11: return std::make_unique<VQ::Pinsel::UIPen>();
        default: return std::make_unique<VQ::Pinsel::CmdStd>(nullptr, nullptr, nullptr);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The selector byte data[0] needs at least one byte. The 64 KiB cap keeps size - 1 within the
    // int32 length given to MemArc.
    if (size < 1 || size > (1u << 16)) return 0;
    std::unique_ptr<VQ::Pinsel::Obj> object = Make(data[0]);
    // A live pointer that no block may replace.
    VQ::FBitmapSimpleColor source(static_cast<std::uint16_t>(0x8000));
    // Only a ComposeBitmap has colourSource, so only that object gets the live pointer.
    auto* paint = dynamic_cast<VQ::Pinsel::ComposeBitmap*>(object.get());
    if (paint) paint->colourSource = &source;
    // The archive reads only the bytes after the selector.
    VQ::MemArc in(data + 1, static_cast<std::int32_t>(size - 1));
    // Err from a malformed block is an expected outcome and is swallowed. Any other exception goes
    // out to the fuzzer as a crash.
    try {
        object->LoadParams(in);
    } catch (VQ::Err) {
    }
    // A trap is raised when loading replaced the live pointer or left secondSource or reserved
    // set. Any load, even one that threw, must leave these fields alone.
    if (paint && (paint->colourSource != &source || paint->secondSource || paint->reserved)) __builtin_trap();
    // Saving after the load writes whatever state a partial load left behind.
    VQ::BuffArc out(64, 64);
    object->SaveParams(out);
    return 0;
}
