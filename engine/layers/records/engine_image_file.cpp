/*
 * Reads engine images out of compound files. ReadEngineImageFile opens the storage and takes the
 * summary strings. ReadEngineImageStorage then loads the "Image" stream through FBitmap::LoadVqf,
 * which fills a picture-information block from the caller chunk tagged kPictureInfoTag, and, with
 * metadata, reads the three "Stat" texts. Texts and header fields reach the metadata only after
 * the tree, the block's length, and its version and colour kind all pass. The document-summary set
 * is read last, so its manager, company and category replace the Stat texts. The probes read only
 * the chunk heads of the picture and thumbnail.
 */
#include "engine/layers/records/engine_image_file.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/err.h"
#include "engine/layers/records/engine_image_stream.h"
#include "engine/layers/records/property_set.h"
#include "engine/layers/tree/fbitmap.h"

using VQ::ARCBase;
using VQ::FBitmap;
using VQ::String;
using VQ::StructuredStorage;

namespace {

// Null until SetMainPinselGetter runs; until then GetMainPinsel answers null.
MainPinselGetter mainPinselGetter = nullptr;

// A "Stat" stream that is not in the framework's archive form.
struct BadStatStream {};

// Little-endian whatever the host: bytes 01 02 00 00 give 0x201.
std::int32_t Int32At(const std::uint8_t* p) {
    return static_cast<std::int32_t>(std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                                     std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24);
}
float FloatAt(const std::uint8_t* p) {
    const std::int32_t bits = Int32At(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Bytes the archive can still give, or the cap for one string when it cannot tell.
std::int64_t ReadableBytes(ARCBase& archive) {
    // A negative Remaining means the archive cannot tell how much is left.
    const std::int64_t left = archive.Remaining();
    return left >= 0 ? left : VQ::kMaxUnsizedStringBytes;
}

// The framework's string length prefix: one byte, 0xFF escaping to a 16-bit
// word, 0xFFFF escaping to 32 bits; 0xFFFE marks UTF-16 text whose length follows.
std::uint64_t ReadStringLength(ARCBase& archive, bool& utf16) {
    std::uint8_t byte = 0;
    archive.ReadByte(byte);
    if (byte < 0xFF) return byte;
    std::int16_t word = 0;
    archive.ReadShort(word);
    const auto w = static_cast<std::uint16_t>(word);
    // Worked example: FF FE FF 03 reads the 0xFFFE mark, sets utf16 and recurses to the length 3,
    // so the caller expects six bytes.
    if (w == 0xFFFE) {
        if (utf16) throw BadStatStream{};  // the mark only once
        utf16 = true;
        return ReadStringLength(archive, utf16);
    }
    if (w < 0xFFFF) return w;
    std::int32_t wide = 0;
    archive.ReadInt(wide);
    // Lengths above 0x7FFFFFFF come back intact and are refused by the caller's int32 check.
    return static_cast<std::uint32_t>(wide);
}

String ReadFrameworkString(ARCBase& archive, StructuredStorage& storage) {
    bool utf16 = false;
    const std::uint64_t length = ReadStringLength(archive, utf16);
    const std::uint64_t bytes = utf16 ? 2 * length : length;
    // The length is checked before any allocation, so it cannot reserve more than the stream
    // holds; the 64-bit product cannot overflow for a 32-bit length.
    if (bytes > static_cast<std::uint64_t>(ReadableBytes(archive)) ||
        bytes > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        throw BadStatStream{};
    String text;
    // Nothing is read from the archive for an empty string.
    if (length == 0) return text;
    if (utf16) {
        std::vector<char16_t> units(length);
        for (char16_t& unit : units) {
            std::int16_t value = 0;
            archive.ReadShort(value);
            unit = static_cast<char16_t>(static_cast<std::uint16_t>(value));
        }
        return storage.TextFromUtf16(units.data(), static_cast<std::int32_t>(length));
    }
    std::vector<char> data(length);
    archive.Read(data.data(), static_cast<std::int32_t>(length));
    text.Assign(data.data(), static_cast<std::int32_t>(length));
    return text;
}

// The texts of a "Stat" stream, kept apart until the whole file is accepted.
struct StatTexts {
    String manager, company, category;
};

// The three texts and the skipped block. A file without the stream keeps the
// default texts; a stream that is there but empty, ends inside its texts or
// block, or gives a negative count is a damaged file, and the whole file is
// refused rather than shown with texts it does not hold.
std::optional<StatTexts> ReadStatStream(StructuredStorage& storage) {
    std::unique_ptr<ARCBase> stat = storage.OpenStream("Stat");
    // With no stream, the caller keeps the metadata's existing texts.
    if (!stat) return std::nullopt;
    if (stat->Remaining() == 0) throw BadStatStream{};
    StatTexts texts;
    texts.manager = ReadFrameworkString(*stat, storage);
    texts.company = ReadFrameworkString(*stat, storage);
    texts.category = ReadFrameworkString(*stat, storage);
    // The count is a byte length; the block is skipped and its contents are not used.
    std::int32_t count = 0;
    stat->ReadInt(count);
    if (count < 0) throw BadStatStream{};
    if (count > 0) stat->Skip(count);
    return texts;
}

// A missing Image stream is thrown as BadStatStream, so the caller refuses the file on the same
// path as a damaged Stat stream, while errors inside LoadVqf give null. infoSize enters as 644, so
// only a matching chunk of exactly that length fills info; it drops to 0 when none does.
FBitmap* LoadImageStream(StructuredStorage& storage, bool thumbnail, std::uint8_t* info,
                         std::int32_t& infoSize) {
    std::unique_ptr<ARCBase> image = storage.OpenStream("Image");
    if (!image) throw BadStatStream{};
    try {
        return VQ::FBitmap::LoadVqf(*image, thumbnail, GetMainPinsel(), info, &infoSize, kPictureInfoTag, 2,
                                    -1);
    } catch (VQ::Err) {
        return nullptr;
    }
}

bool AcceptsPictureInfo(const std::uint8_t* info) {
    // Offset 0 holds the block's version and offset 20 the colour kind; a version of 528 or a
    // colour kind of 2 refuses the file.
    const std::int32_t colorKind = Int32At(info + 20);
    return Int32At(info) <= kMaxPictureInfoVersion && (colorKind == 0 || colorKind == 1);
}

}  // namespace

void SetMainPinselGetter(MainPinselGetter getter) { mainPinselGetter = getter; }
MainPinselGetter GetMainPinselGetter() { return mainPinselGetter; }
// Null when no getter has been installed.
VQ::Progress* GetMainPinsel() { return mainPinselGetter ? mainPinselGetter() : nullptr; }

// ---- CSummInfo ---------------------------------------------------------------

namespace {

// UTF-8 (or, with latin1, single bytes) as UTF-16; broken sequences give U+FFFD.
std::u16string Widen(const std::uint8_t* p, std::size_t n, bool latin1) {
    std::u16string out;
    for (std::size_t i = 0; i < n;) {
        const std::uint8_t c = p[i];
        if (latin1 || c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        }
        const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
        // A stray continuation byte (0x80-0xBF) gives extra -1, and a sequence whose last byte
        // would lie at or past n is cut short; either way one U+FFFD replaces one byte.
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= n) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // 0x3F>>extra keeps the lead byte's payload bits: E2 82 AC gives 2, then 0x82, then
        // 0x20AC.
        std::uint32_t code = c & (0x3F >> extra);
        bool good = true;
        for (int k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) good = false;
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        // A bad continuation consumes only the lead byte, so the next byte is tried as a new lead.
        i += good ? extra + 1 : 1;
        if (!good) {
            out.push_back(0xFFFD);
        } else if (code >= 0x10000) {
            // Code points above 0xFFFF become a surrogate pair: F0 9F 98 80 gives 0x1F600, which
            // becomes D83D DE00.
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
    }
    return out;
}

// The string properties of one standard set, in system text; false when
// the stream, the set or its section is missing or damaged.
bool ReadSetStrings(StructuredStorage& storage, bool docSummary, std::map<int, String>& out) {
    // The names start with the 0x05 byte used by standard property-set streams. The literal is
    // split because "\x05D" would otherwise parse as a single hex escape.
    std::unique_ptr<ARCBase> stream =
        storage.OpenStream(docSummary ? "\x05" "DocumentSummaryInformation" : "\x05" "SummaryInformation");
    if (!stream) return false;
    std::vector<std::uint8_t> bytes;
    try {
        std::uint8_t chunk[4096];
        for (;;) {
            std::int32_t got = 0;
            stream->ReadCounted(chunk, sizeof chunk, got);
            if (got <= 0) break;
            bytes.insert(bytes.end(), chunk, chunk + got);
            // The cap is checked after each 4096-byte chunk, so an oversized stream is dropped at
            // most one chunk past it.
            if (bytes.size() > VQ::kMaxPropertySetBytes) return false;
        }
    } catch (VQ::Err) {
        return false;
    }
    VQ::CPropertySet set;
    if (!set.Read(bytes.data(), bytes.size())) return false;
    const VQ::CPropertySection* section =
        set.Find(docSummary ? VQ::kDocumentSummaryInformationId : VQ::kSummaryInformationId);
    if (!section) return false;
    int codePage = 0;
    // Property 1 is the code page, a 16-bit little-endian integer (type 2); when it is missing the
    // code page stays 0.
    if (const VQ::CProperty* cp = section->Find(1); cp && cp->type == 2 && cp->value.size() >= 2)
        codePage = static_cast<std::uint16_t>(cp->value[0] | cp->value[1] << 8);
    // Only types 30 (narrow) and 31 (UTF-16) are kept, and a repeated id overwrites the earlier
    // value.
    for (const VQ::CProperty& p : section->properties) {
        std::size_t n = 0;
        const std::uint8_t* v = section->Value(p.id, &n);
        if (p.type == 30) {
            // Under code page 1200, narrow strings hold UTF-16LE: bytes are paired little-endian,
            // an odd last byte is dropped and trailing NULs are trimmed.
            if (codePage == 1200) {
                std::u16string wide;
                for (std::size_t i = 0; i + 1 < n; i += 2) wide.push_back(static_cast<char16_t>(v[i] | v[i + 1] << 8));
                while (!wide.empty() && wide.back() == 0) wide.pop_back();
                out[static_cast<int>(p.id)] = storage.TextFromUtf16(wide.data(), static_cast<std::int32_t>(wide.size()));
                continue;
            }
            const std::size_t length = static_cast<std::size_t>(std::find(v, v + n, 0) - v);
            // Code page 932 and an unknown code page keep the bytes as system text. Code page
            // 65001 is decoded as UTF-8, and any other page maps each byte to the same code point,
            // so 0xE9 becomes U+00E9.
            if (codePage == 932 || codePage == 0) {
                out[static_cast<int>(p.id)] = String(std::string(reinterpret_cast<const char*>(v), length).c_str());
            } else {
                const std::u16string wide = Widen(v, length, codePage != 65001);
                out[static_cast<int>(p.id)] = storage.TextFromUtf16(wide.data(), static_cast<std::int32_t>(wide.size()));
            }
        } else if (p.type == 31) {
            std::u16string wide;
            for (std::size_t i = 0; i + 1 < n; i += 2) wide.push_back(static_cast<char16_t>(v[i] | v[i + 1] << 8));
            while (!wide.empty() && wide.back() == 0) wide.pop_back();
            out[static_cast<int>(p.id)] = storage.TextFromUtf16(wide.data(), static_cast<std::int32_t>(wide.size()));
        }
    }
    return true;
}

}  // namespace

void CSummInfo::ReadSummary(StructuredStorage& storage) {
    std::map<int, String> strings;
    // The summary map is replaced only on success, so a failed read keeps the earlier strings.
    if (ReadSetStrings(storage, false, strings)) summary_ = std::move(strings);
}

bool CSummInfo::ReadDocSummary(StructuredStorage& storage) {
    std::map<int, String> strings;
    if (!ReadSetStrings(storage, true, strings)) return false;
    docSummary_ = std::move(strings);
    // From here on, Get answers from the document-summary strings.
    docSummaryCurrent_ = true;
    return true;
}

void CSummInfo::ResetDocSummary() {
    docSummary_.clear();
    // Ids 2, 14 and 15 back GetCategory, GetManager and GetCompany. They are set empty and made
    // current, so those getters no longer answer from the summary strings.
    for (int id : {2, 14, 15}) docSummary_[id] = String();
    docSummaryCurrent_ = true;
}

String CSummInfo::Get(int id) const {
    // Until ReadDocSummary succeeds or ResetDocSummary runs, the summary strings answer.
    const auto& section = docSummaryCurrent_ ? docSummary_ : summary_;
    const auto it = section.find(id);
    return it == section.end() ? String() : it->second;
}

// ---- reading -------------------------------------------------------------------

void CopyHeaderInfo(FBitmapFileIO* metadata, const std::uint8_t* info) {
    if (!metadata || !info) return;
    metadata->width = Int32At(info + 4);
    metadata->height = Int32At(info + 8);
    metadata->resolution = Int32At(info + 12);
    // Any value other than 16 is taken as 8.
    metadata->bitsPerSample = Int32At(info + 16) == 16 ? 16 : 8;
    metadata->colorKind = Int32At(info + 20);
    StoredColorValue& c = metadata->color;
    c.form = Int32At(info + 24);
    c.red = Int32At(info + 28);
    c.green = Int32At(info + 32);
    c.blue = Int32At(info + 36);
    c.hue = FloatAt(info + 40);
    c.saturation = FloatAt(info + 44);
    c.value = FloatAt(info + 48);
    c.cyan = Int32At(info + 52);
    c.magenta = Int32At(info + 56);
    c.yellow = Int32At(info + 60);
    c.black = Int32At(info + 64);
    for (int i = 0; i < 12; ++i) metadata->pageSetup[i] = Int32At(info + 68 + 4 * i);
    metadata->extraValue = static_cast<std::uint16_t>(info[116] | info[117] << 8);
    metadata->extraValueA = Int32At(info + 120);
    metadata->extraValueB = Int32At(info + 124);
    // 0xFFFF at offset 384 marks a block without the two options, which then take 1 and 9.
    const bool defaults = Int32At(info + 384) == 0xFFFF;
    metadata->optionA = defaults ? 1 : Int32At(info + 388);
    metadata->optionB = defaults ? 9 : Int32At(info + 392);
}

FBitmap* ReadEngineImageStorage(StructuredStorage* storage, FBitmapFileIO* metadata, bool thumbnail) {
    if (!storage) return nullptr;
    // Zeroed so that any part never read stays zero. infoSize goes in as the one chunk length
    // accepted and comes back as the length read, or 0 when no chunk matched.
    std::uint8_t info[kPictureInfoBytes] = {};
    std::int32_t infoSize = kPictureInfoBytes;
    std::unique_ptr<FBitmap> tree;
    std::optional<StatTexts> texts;
    try {
        tree.reset(LoadImageStream(*storage, thumbnail, info, infoSize));
        // The Stat read stays inside the try, so a damaged Stat stream discards a tree that has
        // already loaded.
        if (metadata) texts = ReadStatStream(*storage);
    } catch (BadStatStream) {
        tree.reset();
    } catch (VQ::Err) {
        tree.reset();
    }
    // The file is refused when there is no tree, the block is missing or of another length, or the
    // block is rejected; the unique_ptr frees any tree.
    if (!tree || infoSize != kPictureInfoBytes || !AcceptsPictureInfo(info)) return nullptr;
    if (metadata) {
        if (texts) {
            metadata->manager = std::move(texts->manager);
            metadata->company = std::move(texts->company);
            metadata->category = std::move(texts->category);
        }
        CopyHeaderInfo(metadata, info);
        // The metadata points at the tree without owning it; release hands ownership to the
        // caller.
        metadata->root = tree.get();
        metadata->kind = 6;
    }
    return tree.release();
}

FBitmap* ReadEngineImageFile(const char* path, FBitmapFileIO* metadata, bool thumbnail) {
    std::unique_ptr<StructuredStorage> storage = VQ::OpenStructuredStorage(path);
    if (!storage) return nullptr;
    // The summary strings are taken whether or not the picture is later accepted.
    if (metadata) metadata->summary.ReadSummary(*storage);
    FBitmap* tree = ReadEngineImageStorage(storage.get(), metadata, thumbnail);
    // This runs after the storage read, whatever that read returned, so the document-summary texts
    // win over the Stat texts; when the set is missing or damaged, the Stat texts stay.
    if (metadata && metadata->summary.ReadDocSummary(*storage)) {
        metadata->manager = metadata->summary.GetManager();
        metadata->company = metadata->summary.GetCompany();
        metadata->category = metadata->summary.GetCategory();
    }
    return tree;
}

FBitmap* ReadEngineImageThumbnail(const char* path, FBitmapFileIO* metadata) {
    return ReadEngineImageFile(path, metadata, true);
}

bool IsEngineImageFile(const char* path) {
    std::unique_ptr<StructuredStorage> storage = VQ::OpenStructuredStorage(path);
    // Only the presence of the Image stream is checked, not its contents.
    return storage && storage->OpenStream("Image") != nullptr;
}

bool ProbeEngineImageStorage(StructuredStorage* storage, ImgFileInfo_t* infoOut) {
    if (!storage) return false;
    try {
        std::unique_ptr<ARCBase> image = storage->OpenStream("Image");
        if (!image) return false;
        std::int32_t width = 0, height = 0, thumbnailWidth = 0, thumbnailHeight = 0;
        // ProbeVqf stops at the picture chunk's head, so the record itself is never read.
        if (!VQ::FBitmap::ProbeVqf(*image, nullptr, nullptr, &width, &height, nullptr, &thumbnailWidth,
                                   &thumbnailHeight, nullptr, nullptr, 0)) {
            return false;
        }
        // Resolution, reserved, bits and planes are fixed values here, not read from the file.
        if (infoOut) *infoOut = ImgFileInfo_t{width, height, thumbnailWidth, thumbnailHeight, 72, 0, 8, 1};
        return true;
    } catch (VQ::Err) {
        return false;
    }
}

bool ProbeEngineImageFile(const char* path, ImgFileInfo_t* infoOut) {
    std::unique_ptr<StructuredStorage> storage = VQ::OpenStructuredStorage(path);
    // A storage that fails to open reaches the probe as null, which gives false.
    return ProbeEngineImageStorage(storage.get(), infoOut);
}
