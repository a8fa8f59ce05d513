// Feeds arbitrary bytes to the named parameter-file reader and the fractal
// settings taken from it. Whatever the counts claim, reading answers without
// a crash, a hang or a large allocation; a file that reads writes out again
// and reads back with the same types, integers and strings, and its second
// writing is the same text; the settings taken stay in their ranges; the
// label the file dialog gives it is one of the labels offered.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "generators/fractal_preview.h"
#include "generators/param_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace VQ;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ParamFile file;
    const bool read = file.Parse(text);
    FractalSettings settings;
    if (TakeFractalParamFile(file, file.description, settings)) {
        if (settings.kind < 0 || settings.kind >= kFractalKindCount) std::abort();
        if (settings.colorStep < 1 || settings.colorStep > 99) std::abort();
        if (settings.maxIterations < 1 || settings.maxIterations > 9999) std::abort();
    }
    // Naming a file by the checks it passes reads only keys that are there,
    // whatever the indexes or the sets read so far.
    std::vector<ParamCheck> checks(3);
    checks[0].name.assign(1, 'a');
    checks[0].AddLong(0, 1);
    checks[1].name.assign(1, 'b');
    checks[1].AddLong(1, 2);
    checks[1].AddLong(-1, 0);
    checks[2].name.assign(1, 'c');
    checks[2].AddLong(ParamFile::kMaxKeys + 1, 0);
    const std::string label = ParamFileLabel(file, checks, "none", "several");
    if (label != "a" && label != "b" && label != "none" && label != "several") std::abort();
    if (!read) return 0;
    const std::string once = file.Text();
    ParamFile back;
    if (!back.Parse(once) || back.package.size() != file.package.size()) std::abort();
    if (back.description != file.description || back.system != file.system) std::abort();
    for (std::size_t i = 0; i < file.package.size(); ++i) {
        if (back.package[i].size() != file.package[i].size()) std::abort();
        for (std::size_t j = 0; j < file.package[i].size(); ++j) {
            const ParamValue& a = file.package[i][j];
            const ParamValue& b = back.package[i][j];
            if (a.type != b.type || a.longValue != b.longValue || a.stringValue != b.stringValue) std::abort();
        }
    }
    if (back.Text() != once) std::abort();
    return 0;
}
