// The 3D text dialog's message boxes carry their own captions: a parameter
// file of another kind ("ﾌｧｲﾙ ｴﾗｰ", stop icon), a texture that cannot be read
// ("ﾏｯﾋﾟﾝｸﾞ ｴﾗｰ", stop icon) and buffers too large ("3D文字ｴﾗｰ", no icon),
// shown through the platform's host as the program shows them.
#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dialogs/testing/dialogs_test_env.h"
#include "dialogs/text3d_dlg.h"
#include "dialogs/text3d_texts.h"
#include "platform/w_global_env.h"
#include "platform/win_path.h"
#include "ui/param_file_dlg.h"

namespace text3d_captions_test {

using namespace dialogs_testing;
using VQ::Current3DStringData;

// The platform's host with its boxes noted instead of shown.
class CaptionHost : public VQ::WGlobalEnv {
public:
    using VQ::WGlobalEnv::BoxKind;
    struct Box {
        BoxKind kind;
        std::string text, caption;
    };
    std::vector<Box> boxes;

protected:
    bool PresentBox(BoxKind kind, const char* text, const char* caption) override {
        boxes.push_back({kind, Utf8(text ? text : ""), Utf8(caption ? caption : "")});
        return true;
    }
};

std::string g_picked;
bool PickMissing(std::string& path, QWidget*) {
    path = g_picked;
    return true;
}

class Text3DCaptions : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        VQ::VQGlobal::Init(&captions, 0);
        VQ::Tool3DStringData defaults;
        VQ::FreeTexture(Current3DStringData);
        Current3DStringData.CopyFrom(defaults);
        Current3DStringData.fontName = "DejaVu Sans";
        Current3DStringData.text = "Ag";
        SetText3DPictureChooser(PickMissing);
        temp = std::filesystem::temp_directory_path() / "text3d_captions_test";
        std::filesystem::remove_all(temp);
        std::filesystem::create_directories(temp / "Env");
    }
    void TearDown() override {
        SetText3DPictureChooser(nullptr);
        std::filesystem::remove_all(temp);
        DialogTest::TearDown();
    }
    void ExpectOneBox(const char* text, const char* caption, bool stop) {
        ASSERT_EQ(captions.boxes.size(), 1u);
        EXPECT_EQ(captions.boxes[0].text, Utf8(text));
        EXPECT_EQ(captions.boxes[0].caption, Utf8(caption));
        EXPECT_EQ(captions.boxes[0].kind == CaptionHost::BoxKind::Error, stop);
        captions.boxes.clear();
    }
    static QPushButton* Button(Tool3DStringDlg& d, int id) { return Control<QPushButton>(d, id); }

    CaptionHost captions;
    std::filesystem::path temp;
};

TEST_F(Text3DCaptions, EachBoxHasItsCaption) {
    VQ::FolderPair folders;
    folders.userFolder.Assign((platform::ToSystemPath(temp.string()) + "\\").c_str());
    Tool3DStringDlg dialog;
    dialog.SetFolders(folders);
    Open(dialog);
    Button(dialog, Tool3DStringDlg::kNext)->click();
    ASSERT_EQ(dialog.Page(), 1);
    captions.boxes.clear();

    // A parameter file of another kind.
    std::ofstream(temp / "Env" / "other.V3S", std::ios::binary) << "[Header]\r\nDescription=other\r\nSecNum=0\r\n";
    OnFileDialog([&](CParamFileIODlg& files) { NameAndPress(files, "other", CParamFileIODlg::kLoad); });
    Button(dialog, Tool3DStringDlg::kFile)->click();
    ExpectOneBox(VQ::Texts::T3DCannotUse, VQ::Texts::T3DFileError, true);

    // A texture that cannot be read.
    Button(dialog, Tool3DStringDlg::kBack)->click();
    g_picked = platform::ToSystemPath((temp / "wood.png").string());
    Button(dialog, Tool3DStringDlg::kPicture)->click();
    ASSERT_EQ(captions.boxes.size(), 1u);
    EXPECT_EQ(captions.boxes[0].text, "ﾃｸｽﾁｬﾌｧｲﾙ'wood.png'が読めません。\n再設定してください。");
    EXPECT_EQ(captions.boxes[0].caption, Utf8(VQ::Texts::T3DMappingError));
    EXPECT_EQ(captions.boxes[0].kind, CaptionHost::BoxKind::Error);
    captions.boxes.clear();

    // Buffers too large for the output: the renderer's own box, no icon.
    dialog.targetWidth = 3000;
    dialog.targetHeight = 10;
    Current3DStringData.size = 100;
    EXPECT_EQ(dialog.RenderOutput(), nullptr);
    ExpectOneBox(VQ::Texts::T3DNoMemory, VQ::Texts::T3DError, false);
    dialog.reject();
}

}  // namespace text3d_captions_test
