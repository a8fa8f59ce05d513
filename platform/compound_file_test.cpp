// Compound files are opened only when they are regular files: what a file
// names may be a FIFO or a device, which libgsf would read forever.
#include "platform/compound_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/testing/temp_folder.h"

namespace compound_file_test {

TEST(CompoundFile, OnlyRegularFilesAreOpened) {
    platform::testing::TempFolder folder;
    const std::string fifo = folder.Real() + "/texture.pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    folder.MakeFile("rubbish.bin", std::string(600, 'x'));
    folder.MakeFolder("folder");
    for (const std::string& path : {fifo, std::string("/dev/zero"), folder.Real() + "/folder",
                                    folder.Real() + "/rubbish.bin", folder.Real() + "/missing"})
        EXPECT_EQ(platform::CompoundFile::Open(path), nullptr) << path;
}

}  // namespace compound_file_test
