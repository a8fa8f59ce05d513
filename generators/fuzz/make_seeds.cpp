// Writes the seed corpus of fuzz_grad_definition: definition records and
// preset records (paint-value data) made by their writers, whole and cut.
//   make_seeds_generators generators/fuzz
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/core/archive.h"
#include "engine/core/paint_value.h"
#include "generators/grad_definition.h"

namespace make_seeds_generators {

using namespace VQ;

// Writes the first size bytes of data to folder/name in binary mode, truncating any file already
// there.
void Save(const std::filesystem::path& folder, const std::string& name, const void* data, int size) {
    std::ofstream file(folder / name, std::ios::binary);
    file.write(static_cast<const char*>(data), size);
}

// Stops are spread evenly from 0 to 1000, so three stops sit at 0, 500 and 1000. The stops > 1
// test puts a lone stop at 0 instead of dividing by zero.
GradDefinition Definition(int kind, int angle, int stops) {
    GradDefinition d;
    d.kind = kind;
    d.angle = angle;
    d.param2 = 3;
    for (int i = 0; i < stops; ++i) {
        GradStop s;
        s.red = static_cast<std::uint16_t>(i * 20000);
        s.green = static_cast<std::uint16_t>(65535 - i * 9000);
        s.blue = 0x1234;
        s.position = stops > 1 ? i * 1000 / (stops - 1) : 0;
        // Every stop carries a non-zero reserved value, so that field's round trip is seeded too.
        s.reserved = 0xFFFF;
        d.stops.Add(s);
    }
    return d;
}

}  // namespace make_seeds_generators

int main(int argc, char** argv) {
    using namespace make_seeds_generators;
    const std::filesystem::path folder = std::filesystem::path(argc > 1 ? argv[1] : ".") / "corpus_grad_definition";
    std::filesystem::create_directories(folder);
    // Kind 10 is the multi-colour code. The last sample has no stops, so its record is just the
    // 20-byte header and the 4-byte empty block.
    const GradDefinition samples[] = {Definition(10, -30, 3), Definition(10, 45, 2), Definition(0, 0, 4),
                                      Definition(10, 0, 0)};
    int n = 0;
    for (const GradDefinition& d : samples) {
        BuffArc out(256, 4096);
        d.Write(out);
        Save(folder, "definition_" + std::to_string(n), out.Data(), out.Size());
        // Half a record, for example 30 of a three-stop record's 60 bytes, seeds the reader's
        // cut-short paths.
        Save(folder, "definition_cut_" + std::to_string(n), out.Data(), out.Size() / 2);
        VemoGrad preset;
        preset.SetDefinition(&d);
        std::unique_ptr<PaintValue> value(preset.MakePaintValue());
        int size = 0;
        const char* data = value->GetData(&size);
        Save(folder, "preset_" + std::to_string(n), data, size);
        // Dropping 12 bytes removes the two -1 words and the definition's empty-block word.
        Save(folder, "preset_cut_" + std::to_string(n), data, size - 12);
        ++n;
    }
    return 0;
}
