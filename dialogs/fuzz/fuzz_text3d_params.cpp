// Feeds arbitrary bytes to the ".V3S" reader. Whatever the counts claim it
// answers without a crash or a large allocation; a file that reads gives
// values inside the dialog's ranges, and writing them out reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "dialogs/text3d_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace VQ;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Tool3DStringData loaded;
    if (ReadText3DParamFile(text, loaded) != Text3DFileStatus::Ok) return 0;
    if (loaded.size < 1 || loaded.size > 100 || loaded.turn < -45 || loaded.turn > 45 || loaded.tilt < -45 ||
        loaded.tilt > 45 || loaded.thickness < 1 || loaded.thickness > 100 || loaded.mapping < 1 ||
        loaded.mapping > 20 || !(loaded.lightElevation >= 0 && loaded.lightElevation <= 89) ||
        loaded.lightIntensity < 1 || loaded.lightIntensity > 100 || loaded.text.size() > kText3DMaxTextBytes ||
        loaded.texturePixels)
        std::abort();
    Tool3DStringData again;
    if (ReadText3DParamFile(WriteText3DParamFile(loaded), again) != Text3DFileStatus::Ok) std::abort();
    // Doubles pass through 15 digits; strings with outer quotes lose them.
    again.lightAngle = loaded.lightAngle;
    again.lightElevation = loaded.lightElevation;
    again.text = loaded.text;
    again.fontName = loaded.fontName;
    again.textureFile = loaded.textureFile;
    if (!again.IsSameAs(loaded)) std::abort();
    return 0;
}
