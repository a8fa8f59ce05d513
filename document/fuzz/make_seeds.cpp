// Writes the seed corpus of fuzz_compound_file: engine image files as real
// compound files (libgsf's writer) around a picture stream from the engine's
// own writer, sound and slightly broken, and two inputs in the target's
// list-of-parts form. The "Stat" files double as the fixtures of the engine
// image file tests.
//   make_seeds_document document/fuzz
#include <gsf/gsf-doc-meta-data.h>
#include <gsf/gsf-meta-names.h>
#include <gsf/gsf-msole-utils.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/blend/blend_install.h"
#include "engine/blend/vqf_stream_install.h"
#include "engine/core/archive.h"
#include "engine/layers/records/engine_image_file.h"
#include "engine/layers/records/layer_records.h"
#include "engine/layers/records/standard_layer_trees.h"
#include "engine/layers/tiles/tiled_bitmap.h"
#include "engine/layers/tree/fbitmap_root.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

void PutInt(Bytes& b, std::int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
}
void SetInt(Bytes& b, std::size_t at, std::int32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
}

Bytes PictureInfo(std::int32_t version, int width, int height) {
    Bytes info(kPictureInfoBytes, 0);
    SetInt(info, 0, version);
    SetInt(info, 4, width);
    SetInt(info, 8, height);
    SetInt(info, 12, 300);
    SetInt(info, 16, 8);
    SetInt(info, 20, 0);
    SetInt(info, 68, 21000);
    SetInt(info, 72, 29700);
    SetInt(info, 384, 0xFFFF);
    return info;
}

// The "Image" stream of a small picture document, with its thumbnail.
Bytes ImageStream(std::int32_t infoVersion) {
    const int w = 24, h = 16;
    std::unique_ptr<VQ::FBitmap> doc(VQ::NewPictureDocument(w, h, true, 8, false));
    const Bytes info = PictureInfo(infoVersion, w, h);
    VQ::BuffArc out(1024, 65536);
    doc->SaveVqf(out, nullptr, info.data(), kPictureInfoBytes, kPictureInfoTag, 2, -1, nullptr, true);
    return Bytes(out.Data(), out.Data() + out.Size());
}

void PutText(Bytes& b, const std::string& text) {
    b.push_back(static_cast<std::uint8_t>(text.size()));
    b.insert(b.end(), text.begin(), text.end());
}

Bytes StatStream(const std::string& manager, const std::string& company, const std::string& category,
                 std::int32_t count) {
    Bytes b;
    PutText(b, manager);
    PutText(b, company);
    PutText(b, category);
    PutInt(b, count);
    for (int i = 0; i < 3; ++i) b.push_back(0xEE);
    return b;
}

void AddString(GsfDocMetaData* meta, const char* name, const char* text) {
    GValue* value = g_new0(GValue, 1);
    g_value_init(value, G_TYPE_STRING);
    g_value_set_string(value, text);
    gsf_doc_meta_data_insert(meta, g_strdup(name), value);
}

void AddSet(GsfOutfile* ole, const char* stream, bool docSummary,
            const std::vector<std::pair<const char*, const char*>>& strings) {
    GsfDocMetaData* meta = gsf_doc_meta_data_new();
    for (const auto& [name, text] : strings) AddString(meta, name, text);
    GsfOutput* s = gsf_outfile_new_child(ole, stream, FALSE);
    gsf_doc_meta_data_write_to_msole(meta, s, docSummary);
    gsf_output_close(s);
    g_object_unref(s);
    g_object_unref(meta);
}

void WriteCompound(const fs::path& path, const std::map<std::string, Bytes>& streams, bool summaries) {
    GError* error = nullptr;
    GsfOutput* sink = gsf_output_stdio_new(path.c_str(), &error);
    if (!sink) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    GsfOutfile* ole = gsf_outfile_msole_new(sink);
    for (const auto& [name, data] : streams) {
        GsfOutput* s = gsf_outfile_new_child(ole, name.c_str(), FALSE);
        gsf_output_write(s, data.size(), data.data());
        gsf_output_close(s);
        g_object_unref(s);
    }
    if (summaries) {
        AddSet(ole, "\005SummaryInformation", false, {{GSF_META_NAME_TITLE, "Label"}, {GSF_META_NAME_CREATOR, "A"}});
        AddSet(ole, "\005DocumentSummaryInformation", true,
               {{GSF_META_NAME_MANAGER, "\xE7\xAE\xA1\xE7\x90\x86"}, {GSF_META_NAME_COMPANY, "Co"},
                {GSF_META_NAME_CATEGORY, "Cat"}});
    }
    gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
    g_object_unref(sink);
}

// The target's list-of-parts form: tag, 16-bit length, bytes.
void PutPart(Bytes& b, std::uint8_t tag, const Bytes& data) {
    b.push_back(tag);
    b.push_back(static_cast<std::uint8_t>(data.size()));
    b.push_back(static_cast<std::uint8_t>(data.size() >> 8));
    b.insert(b.end(), data.begin(), data.end());
}

void WriteBytes(const fs::path& path, const Bytes& b) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FUZZ_FOLDER\n", argv[0]);
        return 2;
    }
    gsf_init();
    VQ::InstallBlendKernels();
    VQ::FBitmap::SetNBitMaker(VQ::MakeTiledLayer);
    VQ::InstallLayerRecordReaders();
    VQ::InstallVqfStreamCodec();
    const fs::path folder = fs::path(argv[1]) / "corpus_compound_file";
    fs::create_directories(folder);

    const Bytes image = ImageStream(512);
    const Bytes stat = StatStream("m", "co", "cat", 3);
    Bytes cutStat = StatStream("m", "co", "cat", 3);
    cutStat[2] = 200;  // the second text runs past the stream's end
    Bytes utf16Stat = {0xFF, 0xFE, 0xFF, 1, 0xA1, 0x7B};  // one UTF-16 unit
    for (std::uint8_t b : {0xFF, 0x02, 0x00, 0x61, 0x62}) utf16Stat.push_back(b);  // 16-bit length
    for (std::uint8_t b : {0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 0x7A}) utf16Stat.push_back(b);  // 32-bit
    PutInt(utf16Stat, 0);

    WriteCompound(folder / "picture_full", {{"Image", image}, {"Stat", stat}}, true);
    WriteCompound(folder / "stat_missing", {{"Image", image}}, false);
    WriteCompound(folder / "stat_empty", {{"Image", image}, {"Stat", {}}}, false);
    WriteCompound(folder / "stat_damaged", {{"Image", image}, {"Stat", cutStat}}, false);
    WriteCompound(folder / "stat_negative_count", {{"Image", image}, {"Stat", StatStream("a", "b", "c", -1)}}, false);
    WriteCompound(folder / "stat_utf16", {{"Image", image}, {"Stat", utf16Stat}}, false);
    WriteCompound(folder / "image_missing", {{"Stat", stat}}, true);
    WriteCompound(folder / "picture_version_528", {{"Image", ImageStream(528)}, {"Stat", stat}}, false);

    Bytes parts;
    PutPart(parts, 0, image);
    PutPart(parts, 1, stat);
    const std::string strings("Cat\0Manager\0Company", 19);
    PutPart(parts, 5, Bytes(strings.begin(), strings.end()));
    WriteBytes(folder / "parts_picture_stat_summary", parts);
    Bytes storage;
    PutPart(storage, 0, image);
    PutPart(storage, 6, Bytes{'S', 't', 'a', 't'});
    WriteBytes(folder / "parts_stat_as_storage", storage);
    return 0;
}
