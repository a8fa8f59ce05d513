#include "platform/shared_object_check.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/atomic_file.h"

namespace platform {

namespace {

using Header = ElfW(Ehdr);
using ProgramHeader = ElfW(Phdr);
using SectionHeader = ElfW(Shdr);

constexpr unsigned char kNativeClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char kNativeData = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
#if defined(__x86_64__)
constexpr int kNativeMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr int kNativeMachine = EM_AARCH64;
#else
// Not told apart here: the loader itself refuses another processor's file
// before it maps anything, only without naming it to the user.
constexpr int kNativeMachine = -1;
#endif

bool ReadAt(int fd, std::uint64_t offset, void* into, std::size_t bytes) {
    auto* out = static_cast<char*>(into);
    while (bytes > 0) {
        const ssize_t got = ::pread(fd, out, bytes, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        offset += static_cast<std::uint64_t>(got);
        bytes -= static_cast<std::size_t>(got);
    }
    return true;
}

// [offset, offset + bytes) inside a file of size bytes, without overflow.
bool Inside(std::uint64_t offset, std::uint64_t bytes, std::uint64_t size) {
    return offset <= size && bytes <= size - offset;
}

bool TableInside(std::uint64_t offset, std::uint64_t count, std::uint64_t entryBytes, std::uint64_t size) {
    return count <= size / entryBytes && Inside(offset, count * entryBytes, size);
}

bool Native(const Header& head) {
    return head.e_ident[EI_CLASS] == kNativeClass && head.e_ident[EI_DATA] == kNativeData &&
           head.e_type == ET_DYN && (kNativeMachine < 0 || head.e_machine == kNativeMachine);
}

bool SegmentsInside(int fd, const Header& head, std::uint64_t size) {
    // PN_XNUM moves the count elsewhere; no shared object needs that many.
    if (head.e_phentsize != sizeof(ProgramHeader) || head.e_phnum == 0 || head.e_phnum == PN_XNUM) return false;
    if (!TableInside(head.e_phoff, head.e_phnum, sizeof(ProgramHeader), size)) return false;
    std::vector<ProgramHeader> segments(head.e_phnum);
    if (!ReadAt(fd, head.e_phoff, segments.data(), segments.size() * sizeof(ProgramHeader))) return false;
    return std::all_of(segments.begin(), segments.end(),
                       [size](const ProgramHeader& s) { return Inside(s.p_offset, s.p_filesz, size); });
}

bool SectionsInside(int fd, const Header& head, std::uint64_t size) {
    if (head.e_shoff == 0) return true;  // stripped of its section table
    if (head.e_shentsize != sizeof(SectionHeader)) return false;
    std::uint64_t count = head.e_shnum;
    if (count == 0) {
        // Past SHN_LORESERVE entries the count stands in the first entry.
        SectionHeader first{};
        if (!Inside(head.e_shoff, sizeof first, size) || !ReadAt(fd, head.e_shoff, &first, sizeof first)) return false;
        count = first.sh_size;
    }
    return TableInside(head.e_shoff, count, sizeof(SectionHeader), size);
}

bool OthersMayWrite(const struct stat& info) { return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

// The descriptor checked and the name handed to the loader are the same
// file: the loader is given the real path (so "$ORIGIN" is the plug-in's
// own folder), and a name replaced between the check and the load shows
// here as another device or inode.
bool SameFile(int fd, const std::string& realPath) {
    struct stat opened {}, named {};
    return ::fstat(fd, &opened) == 0 && ::stat(realPath.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino && !OthersMayWrite(opened);
}

}  // namespace

bool IsDamagedSharedObject(SharedObjectFault fault) {
    return fault != SharedObjectFault::kNone && fault != SharedObjectFault::kCannotOpen &&
           fault != SharedObjectFault::kWritableByOthers;
}

SharedObjectFault CheckSharedObject(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return SharedObjectFault::kCannotOpen;
    if (!S_ISREG(info.st_mode)) return SharedObjectFault::kNotRegularFile;
    const auto size = static_cast<std::uint64_t>(info.st_size);
    Header head{};
    if (size < sizeof head || !ReadAt(fd, 0, &head, sizeof head) || std::memcmp(head.e_ident, ELFMAG, SELFMAG) != 0)
        return SharedObjectFault::kNotElf;
    if (!Native(head)) return SharedObjectFault::kOtherMachine;
    if (!SegmentsInside(fd, head, size) || !SectionsInside(fd, head, size)) return SharedObjectFault::kDamaged;
    return SharedObjectFault::kNone;
}

SharedObjectFault CheckSharedObjectFile(const std::string& realPath) {
    const int fd = OpenRegularFile(realPath);
    if (fd < 0) return errno == EINVAL ? SharedObjectFault::kNotRegularFile : SharedObjectFault::kCannotOpen;
    const SharedObjectFault fault = CheckSharedObject(fd);
    ::close(fd);
    return fault;
}

void* LoadSharedObject(const std::string& realPath, SharedObjectFault* fault) {
    SharedObjectFault why = SharedObjectFault::kCannotOpen;
    void* handle = nullptr;
    // A name replaced after its check is checked again, once; replaced again
    // at once, it is left.
    for (int attempt = 0; attempt < 2 && !handle; ++attempt) {
        const int fd = OpenRegularFile(realPath);
        if (fd < 0) {
            why = errno == EINVAL ? SharedObjectFault::kNotRegularFile : SharedObjectFault::kCannotOpen;
            break;
        }
        struct stat info {};
        why = CheckSharedObject(fd);
        if (why == SharedObjectFault::kNone && ::fstat(fd, &info) == 0 && OthersMayWrite(info))
            why = SharedObjectFault::kWritableByOthers;
        if (why != SharedObjectFault::kNone) {
            ::close(fd);
            break;
        }
        // The descriptor stays open over the load, so its inode cannot be
        // reused by another file meanwhile.
        if (SameFile(fd, realPath)) {
            handle = ::dlopen(realPath.c_str(), RTLD_NOW | RTLD_LOCAL);
            // Loaded, the name must still be the file checked; else the
            // module may be another file's and is given back.
            if (handle && !SameFile(fd, realPath)) {
                ::dlclose(handle);
                handle = nullptr;
                why = SharedObjectFault::kCannotOpen;
            } else if (!handle) {
                ::close(fd);
                break;  // the loader refused it: kNone
            }
        } else {
            why = SharedObjectFault::kCannotOpen;
        }
        ::close(fd);
    }
    if (fault) *fault = why;
    return handle;
}

void UnloadSharedObject(void* module) {
    if (module) ::dlclose(module);
}

}  // namespace platform
