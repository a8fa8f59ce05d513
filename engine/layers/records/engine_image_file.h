#pragma once
// The engine image file kept inside a compound file: an "Image" stream (an
// engine image stream with a 644-byte picture-information chunk), a "Stat"
// stream of three texts, and the standard summary property sets. Read only:
// the program writes pictures as flat streams.
#include <cstdint>
#include <map>

#include "engine/core/vq_string.h"
#include "engine/layers/records/structured_storage.h"

namespace VQ {
class FBitmap;
class Progress;
}  // namespace VQ

// The summary-information property set of an image file: the string
// properties of its summary section and, once read, of its document-summary
// section, which then becomes the current one.
class CSummInfo {
public:
    void ReadSummary(VQ::StructuredStorage& storage);
    bool ReadDocSummary(VQ::StructuredStorage& storage);
    void ResetDocSummary();

    VQ::String GetManager() const { return Get(14); }
    VQ::String GetCompany() const { return Get(15); }
    VQ::String GetCategory() const { return Get(2); }
    // A string property of the current section; empty when absent.
    VQ::String Get(int id) const;
    const std::map<int, VQ::String>& Summary() const { return summary_; }

private:
    std::map<int, VQ::String> summary_;
    std::map<int, VQ::String> docSummary_;
    bool docSummaryCurrent_ = false;
};

// A colour as the picture-information block stores it (the colour value's
// fields in their order).
struct StoredColorValue {
    std::int32_t form = 0;
    std::int32_t red = 0xFFFF, green = 0xFFFF, blue = 0xFFFF;
    float hue = -1.0f, saturation = -1.0f, value = -1.0f;
    std::int32_t cyan = -1, magenta = -1, yellow = -1, black = -1;
};

// The metadata of one engine image file.
class FBitmapFileIO {
public:
    FBitmapFileIO() = default;
    FBitmapFileIO(const FBitmapFileIO&) = delete;
    FBitmapFileIO& operator=(const FBitmapFileIO&) = delete;

    std::uint8_t flag = 0;
    VQ::FBitmap* root = nullptr;  // the tree read; owned by the caller
    CSummInfo summary;
    std::int32_t kind = 1;        // 6 after a tree was read from a storage file
    std::int32_t version = 512;
    std::int32_t width = 640, height = 480;
    std::int32_t resolution = 72;
    std::int32_t bitsPerSample = 8;
    std::int32_t colorKind = 0;
    StoredColorValue color;
    std::int32_t pageSetup[12] = {21000, 29700, 0, 0, 0, 6, 0, 0, 0, 1, 1, 1};
    std::uint16_t extraValue = 0;
    std::int32_t extraValueA = 0, extraValueB = 0;
    VQ::String manager, company, category;
    std::int32_t optionA = 1, optionB = 9;
};

// Picture geometry answered by the probes: picture and thumbnail size,
// resolution, then three words of the imaging library's record.
struct ImgFileInfo_t {
    std::int32_t width = 0, height = 0;
    std::int32_t thumbnailWidth = 0, thumbnailHeight = 0;
    std::int32_t resolution = 0;
    std::int32_t reserved = 0;
    std::int32_t bits = 0;
    std::int32_t planes = 0;
};

inline constexpr std::int32_t kPictureInfoBytes = 644;
inline constexpr std::int32_t kPictureInfoTag = 0x10000;
inline constexpr std::int32_t kMaxPictureInfoVersion = 527;

bool IsEngineImageFile(const char* path);
VQ::FBitmap* ReadEngineImageFile(const char* path, FBitmapFileIO* metadata, bool thumbnail);
VQ::FBitmap* ReadEngineImageThumbnail(const char* path, FBitmapFileIO* metadata);
// With metadata, a "Stat" stream that is empty or damaged refuses the whole
// file (null); a missing one leaves the default texts. The texts, like the
// picture settings, reach the metadata only with an accepted file.
VQ::FBitmap* ReadEngineImageStorage(VQ::StructuredStorage* storage, FBitmapFileIO* metadata,
                                    bool thumbnail);
bool ProbeEngineImageFile(const char* path, ImgFileInfo_t* infoOut);
bool ProbeEngineImageStorage(VQ::StructuredStorage* storage, ImgFileInfo_t* infoOut);
// Carries the picture-information block (kPictureInfoBytes) into the metadata.
void CopyHeaderInfo(FBitmapFileIO* metadata, const std::uint8_t* info);

// The application's tool-engine host, for progress while loading; the shell
// installs the getter.
using MainPinselGetter = VQ::Progress* (*)();
void SetMainPinselGetter(MainPinselGetter getter);
MainPinselGetter GetMainPinselGetter();
VQ::Progress* GetMainPinsel();
