// Feeds arbitrary bytes as the vector clipboard data of another program
// instance: the Drafter reads them as a layer, converts it to the mode of
// the receiving layer, inserts and selects the objects, and then deletes the
// selection again, for a layer of each mode.

#include <cstdint>
#include <vector>

#include "engine/core/archive.h"
#include "engine/core/err.h"
#include "engine/core/host_service.h"
#include "engine/vector/fstroke_basis.h"
#include "engine/vector/fstroke_drafter.h"
#include "engine/vector/vector_codec.h"

namespace {

using namespace VQ;
using namespace VQ::FStroke;

class ClipboardBytes : public VQGlobal::Env {
public:
    ClipboardBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool IsClipboardStroke() override { return true; }
    bool IsOwnClipboard() override { return false; }
    Basis* PasteStroke(WindowHandle, bool) override {
        MemArc arc(static_cast<const void*>(data_), static_cast<std::int32_t>(size_));
        return ReadLayerRecord(arc);
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > (1u << 20)) return 0;
    InstallVectorCodec();
    ClipboardBytes host(data, size);
    VQGlobal::Init(&host, 0);
    for (std::int32_t mode : {-1, 0, 1, 2, 3, 4}) {
        Basis layer(nullptr, mode);
        Drafter drafter;
        drafter.layer = &layer;
        const TmpPoint<float> at{10, 10};
        const TmpRect<float> visible(0, 0, 100, 100);
        try {
            drafter.Paste(nullptr, &at, nullptr, &visible, true);
            drafter.Copy(nullptr);
            drafter.Clear(nullptr, false);
        } catch (Err) {
        }
        drafter.layer = nullptr;
    }
    VQGlobal::Init(nullptr, 0);
    return 0;
}
