/*
 * Prepares and removes the shared surroundings of each document test. SetUp installs the engine
 * codecs, attaches the recording host to the engine global and makes a fresh temporary root with
 * program and data folders under it. It exports those folders through two environment variables
 * and hands the recording shell to the document; TearDown undoes these steps in reverse. The free
 * helpers read and write whole files as byte vectors and drop fuzz seeds into per-target corpus
 * folders.
 */
#include "document/testing/document_test_env.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "document/label_outline_shapes.h"
#include "document/label_vector_model.h"
#include "platform/jpeg_coding.h"
#include "document/safe_save.h"
#include "engine/blend/blend_install.h"
#include "engine/blend/vqf_stream_install.h"
#include "engine/core/vq_global.h"
#include "engine/layers/records/layer_records.h"
#include "engine/vector/vector_codec.h"
#include "platform/win_path.h"

namespace document_testing {

void InstallCodecs() {
    // A function-local static is initialised once per process, so the later calls from each test's
    // SetUp skip the installers.
    static const bool installed = [] {
        VQ::InstallBlendKernels();
        VQ::InstallLayerRecordReaders();
        VQ::FStroke::InstallVectorCodec();
        VQ::InstallVqfStreamCodec();
        InstallLabelVectorModelCodec();
        VQ::InstallJpegSerializerCodec();
        return true;
    }();
    (void)installed;
}

void DocumentTest::SetUp() {
    InstallCodecs();
    VQ::VQGlobal::Init(&host, 0);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id, suite and test name keep the root unique, e.g.
    // document_test_4321_UserFolderTest_PerUserFolderAndProgramFolder.
    root_ = std::filesystem::temp_directory_path() /
            ("document_test_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
    // Leftovers from an earlier run under the same name are removed, so each test starts with
    // empty folders.
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(ProgramDir() / "env");
    std::filesystem::create_directories(DataDir());
    ::setenv("MARROWBY3_PROGRAM_DIR", ProgramDir().c_str(), 1);
    ::setenv("MARROWBY3_DATA_DIR", DataDir().c_str(), 1);
    // Reset here and again in TearDown, so a value set by one test does not reach the next.
    SetSaveCapacityForTesting(-1);
    SetLabelSheetShell(&shell);
}

void DocumentTest::TearDown() {
    SetLabelSheetShell(nullptr);
    SetSaveCapacityForTesting(-1);
    // Detaches the host before the fixture's host member is destroyed.
    VQ::VQGlobal::Init(nullptr, 0);
    std::filesystem::remove_all(root_);
}

std::vector<std::string> DocumentTest::Boxes() const {
    std::vector<std::string> texts;
    for (const auto& call : host.CallsOf("InfoBox")) texts.push_back(call.text);
    return texts;
}

void WriteOutlineFiles(const std::filesystem::path& programDir) {
    ASSERT_TRUE(WriteOutlineShapeFiles(platform::ToSystemPath((programDir / "env").string())));
}

Bytes ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteSeed(const std::string& target, const std::string& name, const Bytes& bytes) {
    const std::filesystem::path folder = std::filesystem::path("fuzz") / ("corpus_" + target);
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    WriteAll(folder / name, bytes);
}

}  // namespace document_testing
