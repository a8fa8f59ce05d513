// Plug-in files checked before the loader maps them: handed to dlopen, a
// file cut short (a half-finished copy) ends the process with SIGBUS, and a
// named pipe with a plug-in's name blocks the caller for ever.
#include "platform/shared_object_check.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::SharedObjectFault;

// Sample N is a shared object whose SampleAnswer returns N.
std::string SamplePath(int answer) {
    return std::string(TEST_SHARED_OBJECT_DIR) + "/test_shared_object_" + std::to_string(answer) + ".so";
}

// Reads the whole file as raw bytes.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Calls the module's SampleAnswer, or answers -1 when the symbol is not found.
int Answer(void* module) {
    auto answer = reinterpret_cast<int (*)()>(::dlsym(module, "SampleAnswer"));
    return answer ? answer() : -1;
}

// Counts the entries of /proc/self/fd, in the same way before and after, so only a difference
// matters.
int OpenDescriptors() {
    return static_cast<int>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// Returns a copy with sizeof(Field) bytes at offset overwritten in host byte order; the argument
// is taken by value, so the caller's bytes stay as they were.
template <class Field>
std::string WithField(std::string bytes, std::size_t offset, Field value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
    return bytes;
}

class SharedObjectCheck : public ::testing::Test {
protected:
    // Returns the real path of the new file.
    std::string Put(const std::string& name, const std::string& bytes) {
        folder.MakeFile(name, bytes);
        return folder.Real() + "/" + name;
    }
    platform::testing::TempFolder folder;
    // Sample 1's bytes are copied and altered by each case.
    const std::string good = ReadAll(SamplePath(1));
};

TEST_F(SharedObjectCheck, DamagedFilesAreRefusedBeforeTheLoaderSeesThem) {
    // A file longer than 3000 bytes, so "cut_3000" really cuts it.
    ASSERT_GT(good.size(), 4000u);
    using Header = ElfW(Ehdr);
    Header head;
    std::memcpy(&head, good.data(), sizeof head);
    // The first program header's file size made to reach one byte past the end.
    const std::size_t firstSize = head.e_phoff + offsetof(ElfW(Phdr), p_filesz);
    // Each case is an altered copy of the sample with the one fault it must give. The cut copies
    // keep a valid header, so they pass as native ELF and fail on a table or segment that lies
    // past the end.
    const struct {
        const char* name;
        std::string bytes;
        SharedObjectFault fault;
    } cases[] = {
        {"good", good, SharedObjectFault::kNone},
        {"empty", "", SharedObjectFault::kNotElf},
        {"cut_16", good.substr(0, 16), SharedObjectFault::kNotElf},
        {"cut_after_header", good.substr(0, sizeof(Header)), SharedObjectFault::kDamaged},
        {"cut_in_program_headers", good.substr(0, head.e_phoff + 30), SharedObjectFault::kDamaged},
        {"cut_3000", good.substr(0, 3000), SharedObjectFault::kDamaged},
        {"cut_half", good.substr(0, good.size() / 2), SharedObjectFault::kDamaged},
        {"cut_last_byte", good.substr(0, good.size() - 1), SharedObjectFault::kDamaged},
        {"segment_past_end", WithField(good, firstSize, decltype(ElfW(Phdr)::p_filesz){good.size() + 1}), SharedObjectFault::kDamaged},
        {"section_table_past_end", WithField(good, offsetof(Header, e_shnum), decltype(Header::e_shnum){0x7000}),
         SharedObjectFault::kDamaged},
        {"program_header_size", WithField(good, offsetof(Header, e_phentsize), decltype(Header::e_phentsize){32}),
         SharedObjectFault::kDamaged},
        {"other_class", WithField(good, EI_CLASS, static_cast<unsigned char>(sizeof(void*) == 8 ? ELFCLASS32 : ELFCLASS64)),
         SharedObjectFault::kOtherMachine},
        {"other_processor", WithField(good, offsetof(Header, e_machine), decltype(Header::e_machine){EM_SPARC}),
         SharedObjectFault::kOtherMachine},
        {"not_elf", "#!/bin/sh\necho not a plug-in\n", SharedObjectFault::kNotElf},
    };
    for (const auto& c : cases) {
        const std::string path = Put(std::string(c.name) + ".spi", c.bytes);
        // Checking the file alone and loading it must give the same fault.
        EXPECT_EQ(platform::CheckSharedObjectFile(path), c.fault) << c.name;
        SharedObjectFault why = SharedObjectFault::kNone;
        void* module = platform::LoadSharedObject(path, &why);
        EXPECT_EQ(why, c.fault) << c.name;
        // Only a file that passes every check is loaded.
        EXPECT_EQ(module != nullptr, c.fault == SharedObjectFault::kNone) << c.name;
        // Every fault in this table is one of the file's own, so each counts as damaged.
        EXPECT_EQ(platform::IsDamagedSharedObject(c.fault), c.fault != SharedObjectFault::kNone) << c.name;
        if (module) {
            EXPECT_EQ(Answer(module), 1);
        }
        // UnloadSharedObject accepts null, so no branch is needed.
        platform::UnloadSharedObject(module);
    }
}

TEST_F(SharedObjectCheck, WhatIsNoFileIsRefusedWithoutWaiting) {
    folder.MakeFolder("folder.spi");
    const std::string pipe = folder.Real() + "/pipe.spi";
    // A named pipe with no writer, which a blocking open would wait on for ever.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string target = Put("good.spi", good);
    // A symbolic link to the good sample, which is loaded through the file it names.
    fs::create_symlink(target, folder.Real() + "/link.spi");
    const struct {
        const char* name;
        SharedObjectFault fault;
    } cases[] = {
        {"folder.spi", SharedObjectFault::kNotRegularFile},
        {"pipe.spi", SharedObjectFault::kNotRegularFile},  // no writer ever comes
        {"missing.spi", SharedObjectFault::kCannotOpen},
        {"link.spi", SharedObjectFault::kNone},  // the file it names is checked
    };
    for (const auto& c : cases) {
        SharedObjectFault why = SharedObjectFault::kNone;
        void* module = platform::LoadSharedObject(folder.Real() + "/" + c.name, &why);
        EXPECT_EQ(why, c.fault) << c.name;
        EXPECT_EQ(module != nullptr, c.fault == SharedObjectFault::kNone) << c.name;
        platform::UnloadSharedObject(module);
    }
    EXPECT_FALSE(platform::IsDamagedSharedObject(SharedObjectFault::kCannotOpen));
}

// Loaded by its name, a file others may write could be changed between its
// check and its load: refused, though not named as damaged.
TEST_F(SharedObjectCheck, AFileOthersMayWriteIsNotLoaded) {
    const std::string path = Put("shared.spi", good);
    // Group and then others get write permission in turn; each is taken away again after its
    // check.
    for (const fs::perms others : {fs::perms::group_write, fs::perms::others_write}) {
        fs::permissions(path, others, fs::perm_options::add);
        SharedObjectFault why = SharedObjectFault::kNone;
        EXPECT_EQ(platform::LoadSharedObject(path, &why), nullptr);
        EXPECT_EQ(why, SharedObjectFault::kWritableByOthers);
        EXPECT_FALSE(platform::IsDamagedSharedObject(why));
        fs::permissions(path, others, fs::perm_options::remove);
    }
    // With the extra permissions removed, the same file loads and answers 1.
    void* module = platform::LoadSharedObject(path);
    EXPECT_EQ(Answer(module), 1);
    platform::UnloadSharedObject(module);
}

// Each load maps the file it checked, the same file twice is one module,
// and no descriptor of a check stays open.
TEST_F(SharedObjectCheck, EachLoadMapsTheFileItChecked) {
    const int before = OpenDescriptors();
    void* first = platform::LoadSharedObject(SamplePath(1));
    // dlopen of a path already loaded returns the same handle, so one unload at 749 still leaves
    // first loaded, as 753 shows.
    void* again = platform::LoadSharedObject(SamplePath(1));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(again, first);
    platform::UnloadSharedObject(again);
    // A second sample is a distinct module with its own answer.
    void* second = platform::LoadSharedObject(SamplePath(2));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Answer(second), 2);
    EXPECT_EQ(Answer(first), 1);
    platform::UnloadSharedObject(second);
    platform::UnloadSharedObject(first);
    // Loaded again after both handles were given back.
    void* reloaded = platform::LoadSharedObject(SamplePath(2));
    EXPECT_EQ(Answer(reloaded), 2);
    platform::UnloadSharedObject(reloaded);
    // Neither the checks nor the loads leave a descriptor open.
    EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
