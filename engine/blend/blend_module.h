#pragma once
// Blend modules: operators outside the engine, registered under a name, that
// receive the base and top samples of a tile and write the blend result
// (blend type 4096). Nothing in the program registers one; layers of type
// 4096 then composite as plain copies. Registration is in process: whoever
// supplies a module appends its record with RegisterBlendModule before any
// layer of type 4096 is composited. Records keep their index for the life of
// the program.

#include <cstdint>

#include "engine/pixels/pix_blk.h"

namespace VQ {

// Commands of a module's entry function.
enum : std::int32_t {
    kBlendModulePrepare = 7,
    kBlendModuleLight16 = 33,
    kBlendModuleLight8 = 34,
    kBlendModuleInk16 = 35,
    kBlendModuleInk8 = 36,
    kBlendModuleFallback = 0,
};

struct BlendModuleArea;

// (command, the record's module area, always 0, the command's parameter block)
using BlendModuleEntry = std::int32_t (*)(std::int32_t command, BlendModuleArea* area, std::int32_t zero,
                                          void* params);

// The part of a module record handed to the module with every command.
struct BlendModuleArea {
    std::uint8_t moduleBytes[68];      // the module's own
    void* callBlock = nullptr;         // during a blend: byte 4 of the caller's BlendModuleCall
    const void* paramData = nullptr;   // the layer's parameters, during the preparation only
    std::int32_t paramLength = 0;
    BlendModuleEntry entry = nullptr;
    std::uint8_t wholeColor = 0;       // needs all colour channels of a pixel at once
    std::uint8_t takes16 = 0;          // commands 33 (light) and 35 (four ink planes)
    std::uint8_t takes8 = 0;           // commands 34 and 36
    std::uint8_t takesInk16 = 0;       // command 35 on a single ink plane
    std::uint8_t takesInk8 = 0;        // command 36 on a single ink plane
    void* workBuffer = nullptr;        // owned by the record (engine allocator)
    std::uint8_t moduleTail[4096];     // the module's own
};

struct BlendModule {
    char* name = nullptr;   // owned, zero-terminated
    std::uint8_t id = 0;    // the name's byte sum modulo 256
    BlendModuleArea area;
};

// Parameter block of the preparation command.
struct BlendModulePrepareBlock {
    std::int32_t index;
    const void* data;
    std::int32_t length;
};

// Parameter block of a blend command. From words[0]: one plane: base, top,
// result, pixel count; three planes: base R G B, top R G B, result R G B,
// count; four planes: base C M Y K, top C M Y K, result C M Y K, count.
// Sample addresses point at 4096 samples, or one when the count is 1.
struct BlendModuleCall {
    std::uint8_t reserved[24];
    std::intptr_t words[13];
};

struct BlendModuleFlags {
    bool wholeColor = false;
    bool takes16 = false;
    bool takes8 = false;
    bool takesInk16 = false;
    bool takesInk8 = false;
};

// Appends a record (name copied; id = its byte sum) and returns its index.
int RegisterBlendModule(const char* name, BlendModuleEntry entry, const BlendModuleFlags& flags);
std::uint8_t BlendModuleNameId(const char* name);
int BlendModuleCount();
BlendModule* GetBlendModule(int index);  // null outside the registry

// -1 when nothing matches. id < 0 matches by name alone, else id and name.
int FindBlendModule(const char* name, int id);
bool BlendModuleIsSeparable(int index);
bool BlendModuleCmykFlag1(int index);
bool BlendModuleCmykFlag2(int index);

// The preparation command: 0 without data, the data address for a length of
// 0 or less (the module is not called), else the module's answer.
std::intptr_t CallBlendModule(int index, const void* data, std::int32_t length);

// One operator per tile family; an index outside the registry does nothing.
void ModuleBlendPlane16(int index, const PixBlk16& base, const PixBlk16& top, PixBlk16& result,
                        const void* data, std::int32_t length, std::uint8_t complement);
void ModuleBlendPlane8(int index, const PixBlk8& base, const PixBlk8& top, PixBlk8& result,
                       const void* data, std::int32_t length, std::uint8_t complement);
void ModuleBlendRGB16(int index, const PixBlk16* const base[3], const PixBlk16* const top[3],
                      PixBlk16* const result[3], const void* data, std::int32_t length);
void ModuleBlendRGB8(int index, const PixBlk8* const base[3], const PixBlk8* const top[3],
                     PixBlk8* const result[3], const void* data, std::int32_t length);
void ModuleBlendCMYK16(int index, const PixBlk16* const base[4], const PixBlk16* const top[4],
                       PixBlk16* const result[4], const void* data, std::int32_t length);
void ModuleBlendCMYK8(int index, const PixBlk8* const base[4], const PixBlk8* const top[4],
                      PixBlk8* const result[4], const void* data, std::int32_t length);

// Library handles of loaded modules, released at exit through the release
// function the platform installs (null entries are skipped).
void AddBlendModuleLibrary(void* handle);
int BlendModuleLibraryCount();
void SetBlendModuleLibraryRelease(void (*release)(void* handle));

// Exit: every record's work buffer and name, then the record array.
void ReleaseBlendModules();
// Exit: every non-null library handle once, in order, then the list.
void FreeBlendModuleLibraries();
// Start-up state: empty registry (growth step 16) and library list.
void ClearBlendModules();

}  // namespace VQ
