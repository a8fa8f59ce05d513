// Feeds arbitrary bytes, as a file, to the plug-in file check. The check
// reads only what the file holds and answers for every input; what it
// accepts has its program headers, every segment's file bytes and its
// section header table inside the file, as the loader will map them.
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/shared_object_check.h"

namespace {

bool Within(std::uint64_t offset, std::uint64_t bytes, std::size_t size) {
    return offset <= size && bytes <= size - offset;
}

// The accepted file, walked again from its bytes in memory.
bool TablesWithin(const std::uint8_t* data, std::size_t size) {
    ElfW(Ehdr) head;
    std::memcpy(&head, data, sizeof head);
    if (!Within(head.e_phoff, std::uint64_t{head.e_phnum} * sizeof(ElfW(Phdr)), size)) return false;
    for (unsigned i = 0; i < head.e_phnum; ++i) {
        ElfW(Phdr) segment;
        std::memcpy(&segment, data + head.e_phoff + i * sizeof segment, sizeof segment);
        if (!Within(segment.p_offset, segment.p_filesz, size)) return false;
    }
    return head.e_shoff == 0 || head.e_shnum == 0 ||
           Within(head.e_shoff, std::uint64_t{head.e_shnum} * sizeof(ElfW(Shdr)), size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = ::memfd_create("fuzz_shared_object", MFD_CLOEXEC);
    if (fd < 0) return 0;
    std::size_t written = 0;
    while (written < size) {
        const ssize_t got = ::write(fd, data + written, size - written);
        if (got <= 0) break;
        written += static_cast<std::size_t>(got);
    }
    const platform::SharedObjectFault fault = platform::CheckSharedObject(fd);
    ::close(fd);
    if (written == size && fault == platform::SharedObjectFault::kNone && !TablesWithin(data, size)) std::abort();
    return 0;
}
