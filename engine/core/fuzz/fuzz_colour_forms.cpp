// Feeds bytes to the readers of colour spaces, palette references and paint
// values. The first byte picks the reader and the archive version.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/err.h"
#include "engine/core/fcolors.h"
#include "engine/core/paint_value.h"
#include "engine/core/palette.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const std::uint8_t pick = data[0];
    // Bit 0 picks the current form (version 3) or the older form (version 0).
    VQ::MemArc in(data + 1, static_cast<std::int32_t>(size - 1));
    in.SetVersion(pick & 1 ? 3 : 0);
    // ErrBadData and other Err codes are expected outcomes; only faults or other exceptions are
    // findings.
    try {
        VQ::PaletteReadRegistry registry;
        std::vector<std::unique_ptr<VQ::FColors>> spaces;
        std::vector<std::unique_ptr<VQ::PaintValue>> values;
        // Up to four reads from one stream, sharing one registry, so later palette references can
        // find earlier ones.
        for (int i = 0; i < 4 && in.Remaining() > 0; ++i) {
            switch (pick >> 1 & 3) {
            case 0:
            case 1:
                spaces.push_back(std::make_unique<VQ::FColors>());
                spaces.back()->Read(in, &registry);
                break;
            case 2:
                registry.Get(in);
                break;
            default:
                // Each paint value is read with the one before it, if any.
                values.push_back(std::make_unique<VQ::PaintValue>(in, values.empty() ? nullptr : values.back().get()));
                break;
            }
        }
    } catch (VQ::Err) {
    }
    return 0;
}
