/*
 * Loads picture plug-ins from shared objects and turns the packed bitmaps they return into 24-bit
 * ImageBuffers. SusiePluginList::Scan builds an FSusiePluginInfo for each "*.spi" file. That entry
 * first has the file tried in a separate process, and only then builds an FSusiePlugin, which
 * resolves the six exports and reads the plug-in's type patterns. A request goes through Claimant
 * to the first enabled entry whose patterns match the extension. Its FSusiePlugin reads the file
 * head, asks IsSupported at offset 0 and then 128, and calls GetPicture. The returned blocks are
 * sized by SusieBitmapSizes, converted by ConvertSusieBitmap and given back through the plug-in's
 * SpiFree.
 */
#include "document/susie_plugins.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/atomic_file.h"
#include "platform/plugin_trial.h"
#include "platform/win_path.h"

namespace {

// Matches the head2048 argument of SpiIsSupported: the plug-in is shown this many leading bytes of
// the file.
constexpr int kHeadBytes = 2048;
// When the plug-in rejects the head at 0, it is asked again with the buffer starting this many
// bytes in; a match here becomes the offset passed on to GetPictureInfo and GetPicture.
constexpr long kSecondOffset = 128;
// Upper bound on the header size field, so that a corrupt size cannot make the palette start far
// beyond the block.
constexpr std::uint32_t kMaxHeaderBytes = 1024;

// memcpy reads the field in host byte order without needing an aligned address.
std::uint32_t U32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
std::int32_t I32(const std::uint8_t* p) {
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
std::uint16_t U16(const std::uint8_t* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Paths handed to a plug-in are truncated to kSusieMaxPath (259) characters.
std::string Cut(const std::string& path) { return path.substr(0, kSusieMaxPath); }

// Counts the zero bits below the lowest set bit; 0x3E0 gives 5, and a zero mask gives 0.
int Shift(std::uint32_t mask) {
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}
// Counts the contiguous one bits from the lowest set bit up; 0x3E0 gives 5, 0xFF00 gives 8.
int Width(std::uint32_t mask) {
    mask >>= Shift(mask);
    int w = 0;
    while (mask & 1) {
        mask >>= 1;
        ++w;
    }
    return w;
}
// Stretches a field of w bits to 0..255 with rounding. For mask 0x3E0 and field value 16: (16 ×
// 255 + 15) / 31 = 132, and 31 maps to 255. A 32-bit-wide mask is handled apart because 1u << 32
// is undefined, and the product is taken in 64 bits.
std::uint8_t Scale(std::uint32_t value, std::uint32_t mask) {
    const int w = Width(mask);
    if (w == 0) return 0;
    const std::uint32_t v = (value & mask) >> Shift(mask);
    const std::uint32_t max = w >= 32 ? 0xFFFFFFFFu : (1u << w) - 1;
    return static_cast<std::uint8_t>((std::uint64_t{v} * 255 + max / 2) / max);
}

}  // namespace

// ---- conversion of a plug-in's bitmap ---------------------------------------------------

bool SusieBitmapSizes(const std::uint8_t* info, std::size_t* infoBytes, std::size_t* bitsBytes) {
    // The layout read is the Windows BITMAPINFOHEADER: width at 4, height at 8, bit count at 14,
    // compression at 16, colours used at 32. A negative height marks top-down rows.
    if (!info) return false;
    const std::uint32_t headerSize = U32(info);
    if (headerSize < 40 || headerSize > kMaxHeaderBytes) return false;
    const std::int32_t width = I32(info + 4);
    const std::int32_t height = I32(info + 8);
    const int bitCount = U16(info + 14);
    const std::uint32_t compression = U32(info + 16);
    std::uint32_t colours = U32(info + 32);
    if (width < 1 || width > kSusieMaxSide || height == 0 || height < -kSusieMaxSide || height > kSusieMaxSide)
        return false;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return false;
    // Only uncompressed data, or bit-field masks at 16 or 32 bits, is accepted.
    if (compression != 0 && !(compression == 3 && (bitCount == 16 || bitCount == 32))) return false;
    std::size_t extra = 0;
    if (bitCount <= 8) {
        // Zero colours used means a full palette of 4-byte entries: 8 bits gives 256 × 4 = 1024
        // extra bytes.
        if (colours == 0) colours = 1u << bitCount;
        if (colours > (1u << bitCount)) return false;
        extra = std::size_t(colours) * 4;
    } else if (compression == 3 && headerSize == 40) {
        extra = 12;  // the masks follow the header
    }
    // Rows are padded to 4 bytes: width 10 at 24 bits gives (240 + 31) / 32 × 4 = 32 bytes per
    // row.
    const std::int64_t stride = (std::int64_t{width} * bitCount + 31) / 32 * 4;
    *infoBytes = headerSize + extra;
    *bitsBytes = static_cast<std::size_t>(stride * (height < 0 ? -std::int64_t{height} : height));
    return true;
}

ImageBuffer* ConvertSusieBitmap(const std::uint8_t* info, std::size_t infoBytes, const std::uint8_t* bits,
                                std::size_t bitsBytes) {
    // The header is re-validated here, and the caller's byte counts must cover what the header
    // itself calls for, so no read goes past either block.
    if (!info || !bits || infoBytes < 40) return nullptr;
    std::size_t needInfo = 0, needBits = 0;
    if (!SusieBitmapSizes(info, &needInfo, &needBits)) return nullptr;
    if (infoBytes < needInfo || bitsBytes < needBits) return nullptr;
    const std::uint32_t headerSize = U32(info);
    const int width = I32(info + 4);
    const std::int32_t rawHeight = I32(info + 8);
    const bool topDown = rawHeight < 0;
    const int height = topDown ? -rawHeight : rawHeight;
    const int bitCount = U16(info + 14);
    const std::uint32_t compression = U32(info + 16);
    const std::uint8_t* palette = info + headerSize;
    // Default masks are 5-5-5 for 16 bits and 8-8-8 for 32 bits, used unless the data carries its
    // own masks.
    std::uint32_t masks[3] = {0x7C00, 0x3E0, 0x1F};
    if (bitCount == 32) {
        masks[0] = 0xFF0000;
        masks[1] = 0xFF00;
        masks[2] = 0xFF;
    }
    if (compression == 3) {
        const std::uint8_t* m = headerSize == 40 ? info + 40 : info + 40;
        // Masks are read at bytes 40 to 51. With a 40-byte header these are the 12 bytes counted
        // in needInfo; a header longer than 40 must be at least 52 bytes to contain them.
        if (headerSize > 40 && headerSize < 52) return nullptr;
        for (int i = 0; i < 3; ++i) masks[i] = U32(m + 4 * i);
    }
    auto buffer = std::make_unique<ImageBuffer>();
    // Output is always 24 bits, whatever the source depth.
    if (!buffer->Create(width, height, 24)) return nullptr;
    const std::size_t stride = static_cast<std::size_t>((std::int64_t{width} * bitCount + 31) / 32 * 4);
    for (int y = 0; y < height; ++y) {
        // Output row 0 takes the last stored row unless the rows are top-down.
        const std::uint8_t* src = bits + stride * static_cast<std::size_t>(topDown ? y : height - 1 - y);
        std::uint8_t* dst = buffer->Row(y);
        for (int x = 0; x < width; ++x, dst += 3) {
            std::uint8_t b = 0, g = 0, r = 0;
            if (bitCount <= 8) {
                // Packed pixels take the high bits first: at 4 bits, x = 3 gives perByte 2 and
                // shift 0, the low nibble of byte 1.
                const int perByte = 8 / bitCount;
                const int shift = 8 - bitCount * (x % perByte + 1);
                const unsigned index = (src[x / perByte] >> shift) & ((1u << bitCount) - 1);
                const std::size_t at = std::size_t(index) * 4;
                // An index past a short palette leaves the pixel black instead of reading beyond
                // the counted bytes.
                if (headerSize + at + 4 <= needInfo) {
                    b = palette[at];
                    g = palette[at + 1];
                    r = palette[at + 2];
                }
            } else if (bitCount == 24) {
                b = src[3 * x];
                g = src[3 * x + 1];
                r = src[3 * x + 2];
            } else {
                const std::uint32_t v = bitCount == 16 ? U16(src + 2 * x) : U32(src + 4 * x);
                r = Scale(v, masks[0]);
                g = Scale(v, masks[1]);
                b = Scale(v, masks[2]);
            }
            // Pixels are stored in blue, green, red order, as in the source.
            dst[0] = b;
            dst[1] = g;
            dst[2] = r;
        }
    }
    // Ownership of the buffer passes to the caller.
    return buffer.release();
}

// ---- one plug-in --------------------------------------------------------------------------

FSusiePlugin::FSusiePlugin(const std::string& realPath) {
    // When the file is not handed to the loader, module_ stays null and fault_ tells why.
    module_ = platform::LoadSharedObject(realPath, &fault_);
    if (!module_) return;
    isSupported_ = reinterpret_cast<SpiIsSupported>(::dlsym(module_, "IsSupported"));
    getPictureInfo_ = reinterpret_cast<SpiGetPictureInfo>(::dlsym(module_, "GetPictureInfo"));
    getPicture_ = reinterpret_cast<SpiGetPicture>(::dlsym(module_, "GetPicture"));
    getPreview_ = reinterpret_cast<SpiGetPicture>(::dlsym(module_, "GetPreview"));
    getPluginInfo_ = reinterpret_cast<SpiGetPluginInfo>(::dlsym(module_, "GetPluginInfo"));
    free_ = reinterpret_cast<SpiFree>(::dlsym(module_, "SpiFree"));
    // All six exports are required; if any is missing the object is unloaded again, so IsLoaded
    // answers false.
    if (!isSupported_ || !getPictureInfo_ || !getPicture_ || !getPreview_ || !getPluginInfo_ || !free_) {
        Unload();
        return;
    }
    platform::PicturePluginTexts texts;
    if (!platform::ReadPicturePluginTexts(getPluginInfo_, &texts)) {
        Unload();
        return;
    }
    name_ = texts.name;
    // The patterns are kept unsplit here; FSusiePluginInfo splits them.
    for (auto& [pattern, description] : texts.types) types_.push_back({pattern, description});
}

FSusiePlugin::~FSusiePlugin() { Unload(); }

void FSusiePlugin::Unload() {
    platform::UnloadSharedObject(module_);
    // Cleared so that IsLoaded answers false afterwards.
    module_ = nullptr;
}

bool FSusiePlugin::IsSupported(const std::string& path, long* offset) {
    if (!module_) return false;
    const std::optional<std::string> real = platform::ToRealPath(path);
    if (!real) return false;
    // Regular files only: a named pipe would block the read for ever.
    const int fd = platform::OpenRegularFile(*real);
    if (fd < 0) return false;
    // Zero-filled, so a file shorter than kHeadBytes shows zeros past its end. The loop retries on
    // EINTR and stops at end of file or on an error.
    std::uint8_t head[kHeadBytes] = {};
    const std::size_t wanted = static_cast<std::size_t>(kHeadBytes);
    for (std::size_t have = 0; have < wanted;) {
        const ssize_t got = ::read(fd, head + have, wanted - have);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        have += static_cast<std::size_t>(got);
    }
    ::close(fd);
    const std::string cut = Cut(*real);
    if (isSupported_(cut.c_str(), head)) {
        *offset = 0;
        return true;
    }
    if (isSupported_(cut.c_str(), head + kSecondOffset)) {
        *offset = kSecondOffset;
        return true;
    }
    return false;
}

bool FSusiePlugin::GetPictureInfo(const std::string& path, SusiePictureInfo* info) {
    long offset = 0;
    if (!info || !IsSupported(path, &offset)) return false;
    // IsSupported has just converted this path, so the conversion is used without a check.
    const std::string cut = Cut(*platform::ToRealPath(path));
    // Zeroed so that a plug-in which sets no text block leaves nothing to free.
    info->text = 0;
    if (getPictureInfo_(cut.c_str(), offset, 0, info) != 0) return false;
    // The block is released through the plug-in's own SpiFree and the field is cleared, so the
    // caller never holds plug-in memory.
    if (info->text) free_(reinterpret_cast<void*>(static_cast<std::uintptr_t>(info->text)));
    info->text = 0;
    return true;
}

ImageBuffer* FSusiePlugin::GetPicture(const std::string& path) {
    long offset = 0;
    if (!IsSupported(path, &offset)) return nullptr;
    const std::string cut = Cut(*platform::ToRealPath(path));
    void* info = nullptr;
    void* bits = nullptr;
    // A nonzero answer means failure. The plug-in gives no sizes, so the byte counts used for
    // conversion come from its header.
    const int answer = getPicture_(cut.c_str(), offset, 0, &info, &bits, nullptr, 0);
    ImageBuffer* result = nullptr;
    if (answer == 0 && info && bits) {
        std::size_t infoBytes = 0, bitsBytes = 0;
        if (SusieBitmapSizes(static_cast<const std::uint8_t*>(info), &infoBytes, &bitsBytes))
            result = ConvertSusieBitmap(static_cast<const std::uint8_t*>(info), infoBytes,
                                        static_cast<const std::uint8_t*>(bits), bitsBytes);
    }
    // Both blocks are freed on every path, after the conversion has copied the pixels out.
    if (info) free_(info);
    if (bits) free_(bits);
    return result;
}

// ---- a plug-in file of the list ------------------------------------------------------------

FSusiePluginInfo::FSusiePluginInfo(const std::string& systemPath) {
    const std::optional<std::string> real = platform::ToRealPath(systemPath);
    if (!real || real->empty() || (*real)[0] != '/') return;  // absolute paths only
    // Tried in a process of its own first: a plug-in that crashes, hangs or
    // fails to load there is named, never loaded here; one not tried to its
    // end is neither (it is tried again at the next start).
    const platform::TrialVerdict verdict = platform::TryPluginApart(*real, platform::PluginKind::kPicture);
    if (verdict != platform::TrialVerdict::kLoads) {
        // The two flags exclude each other: a start failure is never also counted as damage.
        failedAtStart_ = platform::IsStartFailureVerdict(verdict);
        damaged_ = !failedAtStart_ && platform::IsLeftOutVerdict(verdict);
        return;
    }
    auto plugin = std::make_unique<FSusiePlugin>(*real);
    // Damage can still show here from the loader's own check, even after the trial loaded the
    // file.
    damaged_ = platform::IsDamagedSharedObject(plugin->Fault());
    if (!plugin->IsLoaded()) return;
    // The system path given is kept, not the converted real path.
    path_ = systemPath;
    enabled_ = true;
    for (const FSusiePlugin::FileType& type : plugin->FileTypes()) {
        FStringArray pieces;
        // A pattern such as "*.abc;*.abd" yields two extensions.
        SplitString(type.pattern, pieces, ";");
        extensions_.insert(extensions_.end(), pieces.begin(), pieces.end());
    }
    plugin_ = std::move(plugin);
}

bool FSusiePluginInfo::Handles(const std::string& path) const {
    const std::size_t dot = path.rfind('.');
    const std::size_t sep = path.find_last_of("\\/");
    // The dot must come after the last separator: "dir.x/file" has no extension. "a/b.png" gives
    // the pattern "*.png".
    if (dot == std::string::npos || (sep != std::string::npos && sep > dot)) return false;
    std::string pattern = "*";
    pattern += path.substr(dot);
    return extensions_.Find(pattern) >= 0;
}

bool FSusiePluginInfo::GetPictureInfo(const std::string& path, SusiePictureInfo* info) {
    return IsLoaded() && plugin_->GetPictureInfo(path, info);
}

ImageBuffer* FSusiePluginInfo::GetPicture(const std::string& path) {
    return IsLoaded() ? plugin_->GetPicture(path) : nullptr;
}

// ---- the list ---------------------------------------------------------------------------------

void SusiePluginList::Clear() {
    entries_.clear();
    patterns_.clear();
    damaged_.clear();
    failedAtStart_.clear();
}

void SusiePluginList::Scan(const std::string& folder) {
    // Only the names of left-out files are reset; entries and patterns from an earlier Scan are
    // kept, so Clear must come first to replace the list.
    damaged_.clear();
    failedAtStart_.clear();
    if (folder.empty()) return;
    FFileFind find;
    if (!find.FindFile(FFileFind::JoinRoot(folder, "*.spi"))) return;
    while (find.FindNextFile()) {
        auto entry = std::make_unique<FSusiePluginInfo>(find.GetFilePath());
        if (entry->IsDamaged()) damaged_.push_back(find.GetFileName());
        if (entry->FailedAtStart()) failedAtStart_.push_back(find.GetFileName());
        // A damaged or failed file is named above and then passed over.
        if (!entry->IsLoaded()) continue;
        patterns_.insert(patterns_.end(), entry->Extensions().begin(), entry->Extensions().end());
        entries_.push_back(std::move(entry));
    }
}

FSusiePluginInfo* SusiePluginList::Claimant(const std::string& path) const {
    // Entries are tried in scan order, and the first match wins even when a later plug-in handles
    // the same extension.
    for (const auto& entry : entries_)
        if (entry->IsEnabled() && entry->Handles(path)) return entry.get();
    return nullptr;
}

bool SusiePluginList::AnyHandles(const std::string& path) const { return Claimant(path) != nullptr; }

bool SusiePluginList::GetPictureInfo(const std::string& path, SusiePictureInfo* info) {
    FSusiePluginInfo* entry = Claimant(path);
    return entry && entry->GetPictureInfo(path, info);
}

ImageBuffer* SusiePluginList::GetPicture(const std::string& path) {
    FSusiePluginInfo* entry = Claimant(path);
    return entry ? entry->GetPicture(path) : nullptr;
}

SusiePluginList& GetSusiePluginList() {
    // Function-local static, built on first call; C++ makes that initialisation thread-safe.
    static SusiePluginList list;
    return list;
}
