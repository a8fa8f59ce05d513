// The 3D text picture, inserted as one floating layer.
#include <QMenu>

#include "app/commands/command_groups.h"
#include "app/frame/label_maker_view.h"
#include "app/frame/main_frame.h"
#include "app/commands/text3d_ids.h"
#include "app/commands/text3d_texts.h"
#include "dialogs/text3d_dlg.h"
#include "document/label_sheet_model.h"
#include "generators/folder_pair.h"
#include "generators/generated_pictures.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "palettes/bar/command_bar.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace text3d_command {

// The label tree's clip layer: the fifth layer, of the tree's size, whose
// mask covers what the label does not show (outside it, a disc's hole).
VQ::FBitmap* ClipLayer(VQ::FBitmap* tree) {
    VQ::FBitmap* clip = tree && tree->GetChildCount() > 4 ? tree->GetChild(4) : nullptr;
    if (!clip || !clip->mask || clip->width != tree->width || clip->height != tree->height) return nullptr;
    return clip;
}

// The renderer centres the text on the label, which on a disc is its hole.
// The picture moves up (or down) the label's middle to the nearest place
// where the fewest of its opaque pixels fall on what the label does not show.
void PlaceWhereSeen(VQ::FBitmap* picture, VQ::FBitmap* tree) {
    VQ::FBitmap* clip = ClipLayer(tree);
    if (!picture || !picture->mask || !clip) return;
    const int W = tree->width, H = tree->height;
    std::vector<std::uint8_t> covered(static_cast<std::size_t>(W) * static_cast<std::size_t>(H));
    std::vector<std::uint16_t> row(static_cast<std::size_t>(std::max(W, picture->width)));
    for (int y = 0; y < H; ++y) {
        clip->GetMaskRow({0, y}, W, row.data());
        for (int x = 0; x < W; ++x) covered[static_cast<std::size_t>(y) * W + x] = row[static_cast<std::size_t>(x)] != 0;
    }
    // The picture's opaque pixels, every fourth one each way.
    constexpr int kStep = 4;
    std::vector<std::pair<int, int>> opaque;
    for (int y = 0; y < picture->height; y += kStep) {
        picture->GetMaskRow({0, y}, picture->width, row.data());
        for (int x = 0; x < picture->width; x += kStep)
            if (row[static_cast<std::size_t>(x)] > 0x8000) opaque.emplace_back(x, y);
    }
    if (opaque.empty()) return;
    const VQ::TmpPoint<int> centred = picture->offset;
    const auto hidden = [&](int dy) {
        int n = 0;
        for (const auto& [px, py] : opaque) {
            const int x = centred.x + px, y = centred.y + dy + py;
            n += (x < 0 || y < 0 || x >= W || y >= H || covered[static_cast<std::size_t>(y) * W + x]) ? 1 : 0;
        }
        return n;
    };
    int bestDy = 0, best = hidden(0);
    for (int d = kStep; best > 0 && d < H; d += kStep)
        for (const int dy : {-d, d}) {
            const int n = hidden(dy);
            if (n < best) best = n, bestDy = dy;
        }
    picture->SetOffset({centred.x, centred.y + bestDy}, false);
}

}  // namespace text3d_command


namespace text3d_command {

class Text3DCommand final : public CommandGroup {
public:
    explicit Text3DCommand(CMainFrame& frame) : frame_(frame) {}
    std::optional<bool> Answer(int id, CommandAsk ask) override {
        if (id != cmd::kInsert3DText) return std::nullopt;
        switch (ask) {
            case CommandAsk::Run: frame_.OnInsert3DText(); return true;
            case CommandAsk::Enabled: return VQ::RasterCommandEnabled(frame_.CommandState());
            case CommandAsk::Checked: return false;
        }
        return false;
    }
    void FillMenus(FrameMenus& menus) override {
        if (menus.insert) frame_.AddCommand(menus.insert, cmd::kInsert3DText, VQ::Texts::MenuInsert3DText);
    }

private:
    CMainFrame& frame_;
};

}  // namespace text3d_command

std::unique_ptr<CommandGroup> MakeText3DCommand(CMainFrame& frame) {
    return std::make_unique<text3d_command::Text3DCommand>(frame);
}

bool CMainFrame::OnInsert3DText(const std::function<int(Tool3DStringDlg&)>& run) {
    const VQ::LabelCommandState state = CommandState();
    if (!VQ::RasterCommandEnabled(state)) return false;
    Tool3DStringDlg dialog(this);
    const VQ::PictureTargetSize size =
        VQ::GeneratedPictureTargetSize(state, VQ::kText3DDefaultTarget.width, VQ::kText3DDefaultTarget.height);
    dialog.painting = &pinsel_;
    dialog.targetWidth = size.width;
    dialog.targetHeight = size.height;
    dialog.SetFolders(VQ::CurrentFolderPair());
    // The colour pair: the raster colour's drawing and second colours.
    VQ::WRGBColor first, second(0xFFFF, 0xFFFF, 0xFFFF);
    if (commandBar_) {
        first = commandBar_->RasterColour().GetDrawRGB();
        second = commandBar_->RasterColour().GetSecondRGB();
    }
    const std::uint16_t colours[2][4] = {{first.red, first.green, first.blue, 0xFFFF},
                                         {second.red, second.green, second.blue, 0xFFFF}};
    dialog.SetColors(colours[0], colours[1]);
    const int result = run ? run(dialog) : dialog.exec();
    if (result != 1) return false;
    VQ::FBitmap* picture = dialog.RenderOutput();
    if (CLabelBitmap* label = CurrentLabelRecord(); picture && label)
        text3d_command::PlaceWhereSeen(picture, label->tree);
    return VQ::InsertFloatingPicture(state, picture);
}
