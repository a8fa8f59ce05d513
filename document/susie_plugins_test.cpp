// The picture plug-in scan: what the loader must never see (a plug-in cut
// short, a named pipe, a folder) is left out and named, while a good
// plug-in beside it loads.
#include "document/susie_plugins.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "document/testing/document_test_env.h"
#include "platform/win_path.h"

namespace {

namespace fs = std::filesystem;

class SusieScan : public document_testing::DocumentTest {
protected:
    fs::path Folder() const { return DataDir() / "plugins"; }
};

TEST_F(SusieScan, FilesTheLoaderMustNotSeeAreNamedNotLoaded) {
    fs::create_directories(Folder() / "d_folder.spi");
    const fs::path good = fs::path(TEST_PLUGIN_DIR) / "test_spi_first.spi";
    fs::copy_file(good, Folder() / "a_good.spi");
    fs::copy_file(good, Folder() / "b_cut.spi");
    fs::resize_file(Folder() / "b_cut.spi", 3000);
    ASSERT_EQ(::mkfifo((Folder() / "c_pipe.spi").c_str(), 0600), 0);
    fs::create_symlink(Folder() / "gone.so", Folder() / "e_gone.spi");  // nothing there to be damaged

    SusiePluginList list;
    list.Scan(platform::ToSystemPath(Folder().string()));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_TRUE(list.At(0)->IsLoaded());
    EXPECT_EQ(list.DamagedFiles(), (std::vector<std::string>{"b_cut.spi", "c_pipe.spi", "d_folder.spi"}));
    // Each scan names what it found itself.
    list.Scan(platform::ToSystemPath((DataDir() / "none").string()));
    EXPECT_TRUE(list.DamagedFiles().empty());
}

}  // namespace
