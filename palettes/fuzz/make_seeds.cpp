// Writes the seed corpus of fuzz_colour_data from the writers: each fill
// kind, a sample set of plain colours and a gradation, and block 133 with a
// preset, each led by the target's pick byte; whole and cut.
//   make_seeds_palettes palettes/fuzz
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/archive.h"
#include "engine/layers/tree/fbitmap.h"
#include "palettes/bar/palette_state.h"
#include "palettes/colours/colour_fill.h"
#include "palettes/colours/colour_sample_list.h"

namespace make_seeds_palettes {

// Writes two seed files per name: the whole payload, and a "_cut" file holding its first half.
// Both are led by the pick byte that selects the target's reader.
void Save(const std::filesystem::path& folder, const std::string& name, std::uint8_t pick,
          const std::vector<std::uint8_t>& bytes) {
    for (int cut : {0, 1}) {
        std::ofstream file(folder / (name + (cut ? "_cut" : "")), std::ios::binary);
        file.put(static_cast<char>(pick));
        // Integer halving means a 9-byte payload gives a cut file of the pick byte plus 4 bytes.
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(cut ? bytes.size() / 2 : bytes.size()));
    }
}

// Copies the archive's written bytes out, so they outlive the archive.
std::vector<std::uint8_t> Bytes(VQ::BuffArc& out) { return {out.Data(), out.Data() + out.Size()}; }

}  // namespace make_seeds_palettes

int main(int argc, char** argv) {
    using namespace make_seeds_palettes;
    // Seeds go to corpus_colour_data under the folder given as the first argument, or under the
    // current folder.
    const std::filesystem::path folder = std::filesystem::path(argc > 1 ? argv[1] : ".") / "corpus_colour_data";
    std::filesystem::create_directories(folder);
    CColorSimple simple(65535 | 32768u << 16, 0 | 65535u << 16);
    CColorGrad grad;
    grad.colourA.SetRGB(VQ::WRGBColor(65535, 0, 0));
    grad.colourB.SetRGB(VQ::WRGBColor(0, 0, 65535));
    CColorTexture texture;
    texture.SetTexture(VQ::FBitmap::CreateNBit(8, 4, 0, 16, nullptr));
    CColorVemoGrad preset;
    const CColorBase* fills[] = {&simple, &grad, &texture, &preset};
    int n = 0;
    for (const CColorBase* fill : fills) {
        // A fresh archive for each fill keeps each seed file to exactly one fill.
        VQ::BuffArc out(64, 4096);
        fill->Save(out);
        // The four fills are written as fill_0 to fill_3 with pick byte 0.
        Save(folder, "fill_" + std::to_string(n++), 0, Bytes(out));
    }
    CcColorSampleListPara set;
    set.AddSimple(1, 2, 3);
    set.AddSimple(65535, 0, 0);
    set.Add(new DataColorParaBase(DataColorParaBase::TypeGradation));
    VQ::BuffArc setOut(64, 4096);
    // The sample set is written under pick byte 1 and block 133 under pick byte 2, so together the
    // seeds reach all three readers.
    set.Save(setOut);
    Save(folder, "sample_set", 1, Bytes(setOut));
    PaletteState state;
    VQ::GradDefinition d;
    VQ::GradStop a, b;
    a.red = 65535;
    b.blue = 65535;
    b.position = 1000;
    d.stops.Add(a);
    d.stops.Add(b);
    state.presets[0].SetDefinition(&d);
    state.lastChoice[1] = kLastChoicePreset + 3;
    Save(folder, "block133", 2, state.Blob());
    return 0;
}
