// Feeds arbitrary bytes as a file on disk to the compound-file reader (libgsf)
// and the engine image file reader over it: its "Image" stream, its "Stat"
// texts and its summary property sets, with the layer readers the program
// installs (fuzz_setup.h). An input that starts with the compound-file signature is the
// file itself; any other input is a list of parts, each a tag byte, a 16-bit
// length and that many bytes, from which a compound file is written first
// (tag mod 8: 0 "Image", 1 "Stat", 2 and 3 the raw summary and document
// summary streams, 4 and 5 the same sets written from NUL-separated strings,
// 6 a storage of the given name, 7 an empty stream of the given name).
// Nothing may crash; an accepted file fills the metadata it claims to; a
// refused one leaves the metadata's defaults (but the texts, which the
// document summary set may give first), and a file accepted with metadata is
// accepted without.
#include <gsf/gsf-doc-meta-data.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-meta-names.h>
#include <gsf/gsf-msole-utils.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/fuzz/fuzz_setup.h"
#include "engine/layers/records/engine_image_file.h"
#include "engine/layers/tree/fbitmap.h"
#include "platform/compound_file.h"
#include "platform/win_path.h"

namespace {

constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

struct Place {
    std::string real, system;
};

const Place& TheFile() {
    // Never destroyed, so that the clean-up at exit can still name it.
    static const Place& place = *new Place([] {
        std::error_code error;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        Place p;
        p.real = (base / ("marrowby_fuzz_compound_" + std::to_string(::getpid()) + ".bin")).string();
        p.system = platform::ToSystemPath(p.real);
        std::atexit([] { std::remove(TheFile().real.c_str()); });
        return p;
    }());
    return place;
}

void WriteFile(const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(TheFile().real.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

void AddStrings(GsfOutfile* ole, const char* stream, bool docSummary, const std::string& bytes) {
    static const char* const kSummary[] = {GSF_META_NAME_TITLE, GSF_META_NAME_SUBJECT, GSF_META_NAME_CREATOR,
                                           GSF_META_NAME_KEYWORDS, GSF_META_NAME_DESCRIPTION};
    static const char* const kDocSummary[] = {GSF_META_NAME_CATEGORY, GSF_META_NAME_MANAGER, GSF_META_NAME_COMPANY};
    GsfDocMetaData* meta = gsf_doc_meta_data_new();
    std::size_t start = 0;
    const std::size_t names = docSummary ? 3 : 5;
    for (std::size_t i = 0; i < names && start <= bytes.size(); ++i) {
        std::size_t end = bytes.find('\0', start);
        if (end == std::string::npos) end = bytes.size();
        GValue* value = g_new0(GValue, 1);
        g_value_init(value, G_TYPE_STRING);
        g_value_set_string(value, bytes.substr(start, end - start).c_str());
        gsf_doc_meta_data_insert(meta, g_strdup(docSummary ? kDocSummary[i] : kSummary[i]), value);
        start = end + 1;
    }
    GsfOutput* s = gsf_outfile_new_child(ole, stream, FALSE);
    gsf_doc_meta_data_write_to_msole(meta, s, docSummary);
    gsf_output_close(s);
    g_object_unref(s);
    g_object_unref(meta);
}

// A compound file holding the parts of a structured input.
std::vector<std::uint8_t> Compose(const std::uint8_t* data, std::size_t size) {
    GsfOutput* sink = gsf_output_memory_new();
    GsfOutfile* ole = gsf_outfile_msole_new(sink);
    std::size_t at = 0;
    for (int parts = 0; parts < 16 && at + 3 <= size; ++parts) {
        const int tag = data[at] % 8;
        const std::size_t length = std::min<std::size_t>(data[at + 1] | data[at + 2] << 8, size - at - 3);
        const std::string bytes(reinterpret_cast<const char*>(data + at + 3), length);
        at += 3 + length;
        static const std::string kStreams[] = {"Image", "Stat", std::string(platform::kSummaryInformationStream),
                                               std::string(platform::kDocumentSummaryStream)};
        if (tag <= 3) {
            GsfOutput* s = gsf_outfile_new_child(ole, kStreams[tag].c_str(), FALSE);
            gsf_output_write(s, bytes.size(), reinterpret_cast<const guint8*>(bytes.data()));
            gsf_output_close(s);
            g_object_unref(s);
        } else if (tag <= 5) {
            AddStrings(ole, kStreams[tag - 2].c_str(), tag == 5, bytes);
        } else {
            const std::string name = bytes.substr(0, std::min<std::size_t>(bytes.find('\0'), 31));
            if (name.empty()) continue;
            GsfOutput* s = gsf_outfile_new_child(ole, name.c_str(), tag == 6);
            if (s) {
                gsf_output_close(s);
                g_object_unref(s);
            }
        }
    }
    gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
    const guint8* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink));
    std::vector<std::uint8_t> file(bytes, bytes + gsf_output_size(sink));
    g_object_unref(sink);
    return file;
}

bool IsDefault(const FBitmapFileIO& m, bool textsToo) {
    return m.root == nullptr && m.kind == 1 && m.version == 512 && m.width == 640 && m.height == 480 &&
           m.resolution == 72 && m.colorKind == 0 && m.pageSetup[0] == 21000 && m.optionA == 1 &&
           (!textsToo || (m.manager.IsEmpty() && m.company.IsEmpty() && m.category.IsEmpty()));
}

void Check(bool thumbnail) {
    const char* path = TheFile().system.c_str();
    FBitmapFileIO meta;
    std::unique_ptr<VQ::FBitmap> tree(ReadEngineImageFile(path, &meta, thumbnail));
    std::unique_ptr<VQ::FBitmap> bare(ReadEngineImageFile(path, nullptr, thumbnail));
    if (tree) {
        if (meta.root != tree.get() || meta.kind != 6 || (meta.colorKind != 0 && meta.colorKind != 1)) std::abort();
        if (!bare || !IsEngineImageFile(path)) std::abort();
        return;
    }
    // The texts may come from the document summary set before the image is
    // refused; the program reads that set with its own parser, whose answer
    // on a damaged set is its own (libgsf's may differ), so only the rest of
    // the defaults is checked.
    if (!IsDefault(meta, false)) std::abort();
}

}  // namespace

// libgsf leaks a few bytes of its own on some damaged files (its directory
// and property-set readers; crashes_compound_file/leak_*). Its frames cannot
// be unwound cheaply, so such stacks end in GLib's allocator: leaks allocated
// there are not reported, while those of this program's own code still are.
extern "C" const char* __lsan_default_suppressions() { return "leak:libglib-2.0.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        gsf_init();
        return InstallDocumentFuzzing();
    }();
    (void)ready;
    if (size > (1u << 20)) return 0;
    if (size >= sizeof kSignature && std::memcmp(data, kSignature, sizeof kSignature) == 0) {
        WriteFile(data, size);
    } else {
        const std::vector<std::uint8_t> file = Compose(data, size);
        WriteFile(file.data(), file.size());
    }
    Check(false);
    Check(true);
    ImgFileInfo_t info;
    ProbeEngineImageFile(TheFile().system.c_str(), &info);
    return 0;
}
