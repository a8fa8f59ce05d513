#pragma once
// Import plug-ins for picture formats the codecs do not read: shared objects
// named "*.spi" in the program's plug-in folder, loaded by absolute path in
// case-insensitive name order. Each exports GetPluginInfo, IsSupported,
// GetPictureInfo, GetPicture, GetPreview and SpiFree (which frees what
// GetPicture and GetPictureInfo hand out). The first enabled plug-in whose
// patterns name a file's extension reads it. A file that is cut short, no
// shared object of this machine or no regular file is never handed to the
// loader (platform/shared_object_check.h), and a plug-in is loaded only
// once a trial process loaded it (platform/plugin_trial.h); the scan names
// the files left out instead.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/image_buffer.h"
#include "platform/shared_object_check.h"

#pragma pack(push, 1)
struct SusiePictureInfo {
    std::int32_t left;
    std::int32_t top;
    std::int32_t width;
    std::int32_t height;
    std::uint16_t xDensity;
    std::uint16_t yDensity;
    std::int16_t colorDepth;
    std::uint64_t text;  // a block the plug-in allocated, or 0
};
#pragma pack(pop)
static_assert(sizeof(SusiePictureInfo) == 30);

// The plug-in interface (C calling convention).
extern "C" {
using SpiGetPluginInfo = int (*)(int number, char* buffer, int length);
using SpiIsSupported = int (*)(const char* path, const void* head2048);
using SpiGetPictureInfo = int (*)(const char* path, long offset, unsigned flags, SusiePictureInfo* info);
using SpiGetPicture = int (*)(const char* path, long offset, unsigned flags, void** bitmapInfo, void** bits,
                              void* progress, long data);
using SpiFree = void (*)(void* block);
}

inline constexpr std::size_t kSusieMaxPath = 259;
inline constexpr std::int32_t kSusieMaxSide = 32767;

// A plug-in's packed bitmap (header with palette, and the bottom-up rows,
// as many bytes of each as are known) as a 24-bit buffer; null for a header
// or size the bytes do not hold.
ImageBuffer* ConvertSusieBitmap(const std::uint8_t* info, std::size_t infoBytes, const std::uint8_t* bits,
                                std::size_t bitsBytes);
// Bytes a plug-in bitmap's header, palette and rows take, from its header;
// false when the header is not one the converter takes.
bool SusieBitmapSizes(const std::uint8_t* info, std::size_t* infoBytes, std::size_t* bitsBytes);

class FSusiePlugin {
public:
    struct FileType {
        std::string pattern;      // "*.abc;*.abd"
        std::string description;
    };

    explicit FSusiePlugin(const std::string& realPath);
    ~FSusiePlugin();
    FSusiePlugin(const FSusiePlugin&) = delete;
    FSusiePlugin& operator=(const FSusiePlugin&) = delete;

    bool IsLoaded() const { return module_ != nullptr; }
    // Why the file was not handed to the loader (kNone when it was).
    platform::SharedObjectFault Fault() const { return fault_; }
    const std::string& Name() const { return name_; }
    const std::vector<FileType>& FileTypes() const { return types_; }

    // Whether the plug-in claims the file (system path), and at which offset.
    bool IsSupported(const std::string& path, long* offset);
    bool GetPictureInfo(const std::string& path, SusiePictureInfo* info);
    ImageBuffer* GetPicture(const std::string& path);

private:
    void Unload();

    void* module_ = nullptr;
    platform::SharedObjectFault fault_ = platform::SharedObjectFault::kNone;
    std::string name_;
    std::vector<FileType> types_;
    SpiIsSupported isSupported_ = nullptr;
    SpiGetPictureInfo getPictureInfo_ = nullptr;
    SpiGetPicture getPicture_ = nullptr;
    SpiGetPicture getPreview_ = nullptr;
    SpiGetPluginInfo getPluginInfo_ = nullptr;
    SpiFree free_ = nullptr;
};

class FSusiePluginInfo {
public:
    explicit FSusiePluginInfo(const std::string& systemPath);
    bool IsLoaded() const { return plugin_ && plugin_->IsLoaded(); }
    // True for a file that is damaged or no plug-in file at all, or that
    // crashed or failed to load in its trial.
    bool IsDamaged() const { return damaged_; }
    // True for a file whose start code hung, stopped, ended the process or
    // left something running in its trial.
    bool FailedAtStart() const { return failedAtStart_; }
    bool IsEnabled() const { return enabled_; }
    const FStringArray& Extensions() const { return extensions_; }
    const std::string& Path() const { return path_; }
    // "*" + the path's extension equals one of the patterns (case ignored).
    bool Handles(const std::string& path) const;
    bool GetPictureInfo(const std::string& path, SusiePictureInfo* info);
    ImageBuffer* GetPicture(const std::string& path);

private:
    std::string path_;
    std::unique_ptr<FSusiePlugin> plugin_;
    bool enabled_ = false;
    bool damaged_ = false;
    bool failedAtStart_ = false;
    FStringArray extensions_;
};

class SusiePluginList {
public:
    // Loads every "*.spi" of the folder (absolute system path; empty: none).
    void Scan(const std::string& folder);
    // The names (system form) of the files the last Scan left out because
    // they are damaged or no plug-in file, in folder order.
    const std::vector<std::string>& DamagedFiles() const { return damaged_; }
    // Those it left out because their start code failed in their trial.
    const std::vector<std::string>& FailedAtStartFiles() const { return failedAtStart_; }
    bool AnyHandles(const std::string& path) const;
    bool GetPictureInfo(const std::string& path, SusiePictureInfo* info);
    ImageBuffer* GetPicture(const std::string& path);
    void CopyPatterns(FStringArray& out) const { out = patterns_; }
    int Count() const { return static_cast<int>(entries_.size()); }
    FSusiePluginInfo* At(int i) { return entries_[static_cast<std::size_t>(i)].get(); }
    void Clear();

private:
    FSusiePluginInfo* Claimant(const std::string& path) const;

    std::vector<std::unique_ptr<FSusiePluginInfo>> entries_;
    FStringArray patterns_;
    std::vector<std::string> damaged_;
    std::vector<std::string> failedAtStart_;
};

// The front end's list, filled at start-up.
SusiePluginList& GetSusiePluginList();
