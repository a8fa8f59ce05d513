/*
 * Holds the picture-along-outline settings and the dialog that edits them on a private preview
 * copy. BitmapFrameSettings keeps width, height and spacing, plus the ratios that tie height and
 * spacing to width, so one size slider moves all three together. The caller fills settings and
 * calls SetPreviewSource. Showing the dialog runs OnInitDialog, which normalizes the settings,
 * sets the controls and builds the preview engine once. Released sliders and the combo set
 * changed_, and the next timer tick writes the settings into the copy's selected figures and
 * redraws.
 */
#include "dialogs/bitmap_frame_dlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "dialogs/dialog_support.h"
#include "dialogs/dialogs_texts.h"
#include "document/image_access.h"
#include "document/image_buffer.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "document/label_vector_model.h"
#include "document/shell_helpers.h"
#include "engine/layers/records/engine_image_file.h"
#include "engine/tools/aid_path.h"
#include "engine/tools/drafter.h"
#include "engine/vector/edit_actions.h"
#include "engine/vector/fstroke_bitmap.h"
#include "ui/cache_view_pinsel.h"
#include "ui/cache_view_widget.h"
#include "ui/controls/custom_slider.h"
#include "ui/wdc.h"

// ---- settings ----

void BitmapFrameSettings::Open() {
    // Width is checked first because a bad height falls back to the width: a NaN width with a zero
    // height gives 30 and 30.
    if (!std::isfinite(width) || width < 1.0) width = 30.0;
    if (!std::isfinite(height) || height < 1.0) height = width;
    if (!std::isfinite(spacing) || spacing < 0.0) spacing = 0.0;
    // Any nonzero turn counts as 1.
    turn = turn != 0 ? 1 : 0;
    // The slider position is the width clamped to 2..300 and truncated, so 40.7 gives 40; the
    // width itself is not clamped.
    size = static_cast<std::int32_t>(std::clamp(width, 2.0, 300.0));
    // Width is at least 1 here, so both ratios stay finite; the defaults 30, 30 and 20 give 1.0
    // and about 0.667.
    heightRatio = height / width;
    spacingRatio = spacing / width;
}

int BitmapFrameSettings::SpacingSliderPosition() const {
    // Spacing as a percent of width, truncated and clamped to 0..100: ratio 0.667 gives 66, and a
    // spacing wider than the picture gives 100.
    return static_cast<int>(std::clamp(spacingRatio * 100.0, 0.0, 100.0));
}

// Width follows the slider, and height and spacing are rescaled by the stored ratios, which stay
// unchanged. Width 40, height 20 and spacing 10 released at 100 give height 50 and spacing 25.
void BitmapFrameSettings::SizeReleased(int position) {
    size = position;
    width = position;
    height = width * heightRatio;
    // Height is held at one pixel by widening back through the ratio. Width 100 and height 10
    // (ratio 0.1) released at 2 would give height 0.2, so height becomes 1 and width 10, while
    // size stays 2.
    if (height < 1.0) {
        height = 1.0;
        width = heightRatio > 0.0 ? 1.0 / heightRatio : 1.0;
    }
    // Spacing is scaled after the width correction, so it keeps its ratio to the width actually
    // used.
    spacing = spacingRatio * width;
}

void BitmapFrameSettings::SpacingReleased(int position) {
    // Position 10 with width 100 gives ratio 0.1 and spacing 10.
    spacingRatio = position * 0.01;
    spacing = spacingRatio * width;
}

// ---- dialog ----

namespace {

// Takes two grid rows: the title across three columns, then the low label, the slider and the high
// label. Every widget is parented to the dialog, which owns them.
FCustomSimpleSlider* AddSlider(QWidget* dialog, QGridLayout* grid, int row, const char* title, const char* low,
                               const char* high, int id) {
    grid->addWidget(new QLabel(dialogs::Text(title), dialog), row, 0, 1, 3);
    auto* slider = new FCustomSimpleSlider(dialog);
    slider->setMinimumSize(120, 22);
    dialogs::SetControlId(slider, id);
    grid->addWidget(new QLabel(dialogs::Text(low), dialog), row + 1, 0);
    grid->addWidget(slider, row + 1, 1);
    grid->addWidget(new QLabel(dialogs::Text(high), dialog), row + 1, 2);
    return slider;
}

}  // namespace

// Grid rows 0–1 hold size, 2–3 spacing and 4–5 the placement combo. No settings are read here;
// that waits for the first show.
CBitmapFrameDlg::CBitmapFrameDlg(QWidget* parent) : QDialog(parent) {
    namespace T = VQ::Texts;
    setWindowTitle(dialogs::Text(T::FrameTitle));
    setFont(VQ::UiFont());
    auto* outer = new QHBoxLayout(this);
    preview_ = new VQ::CDlgCacheViewFrame(this);
    preview_->setFixedSize(220, 220);
    dialogs::SetControlId(preview_, kPreview);
    outer->addWidget(preview_);
    auto* right = new QVBoxLayout;
    outer->addLayout(right);
    auto* grid = new QGridLayout;
    right->addLayout(grid);
    sizeSlider_ = AddSlider(this, grid, 0, T::FrameSize, T::FrameSmall, T::FrameLarge, kSize);
    spacingSlider_ = AddSlider(this, grid, 2, T::FrameSpacing, T::FrameNarrow, T::FrameWide, kSpacing);
    sizeSlider_->SetRange(2, 300);
    spacingSlider_->SetRange(0, 100);
    grid->addWidget(new QLabel(dialogs::Text(T::FramePlacement), this), 4, 0, 1, 3);
    turnCombo_ = new QComboBox(this);
    // Item 0 stands for turn 1 and item 1 for turn 0; the handler, OnInitDialog and accept all map
    // the index this way.
    turnCombo_->addItem(dialogs::Text(T::FrameTurn));
    turnCombo_->addItem(dialogs::Text(T::FrameUpright));
    dialogs::SetControlId(turnCombo_, kTurn);
    grid->addWidget(turnCombo_, 5, 0, 1, 3);
    choose_ = new QPushButton(dialogs::Text(T::FrameChoose), this);
    dialogs::SetControlId(choose_, kChoose);
    right->addWidget(choose_);
    right->addStretch(1);
    dialogs::AddOkCancel(this, right);

    // A setting changes when a slider's button is released; every other
    // notification only asks for a preview update.
    // A key has no release: its change counts at once.
    for (FCustomSimpleSlider* slider : {sizeSlider_, spacingSlider_}) {
        // One lambda serves both sliders and tells them apart by the captured pointer; value[0] is
        // thumb 0's position.
        slider->SetNotifyHandler([this, slider](const SliderNotifyRecord& n) {
            const SliderChange change = ReadSliderChange(*slider, n.code);
            if (change == SliderChange::kNone) return;
            changed_ = true;
            if (change != SliderChange::kFinished) return;
            if (slider == sizeSlider_) settings.SizeReleased(slider->value[0]);
            else settings.SpacingReleased(slider->value[0]);
        });
    }
    connect(turnCombo_, &QComboBox::currentIndexChanged, this, [this](int item) {
        settings.turn = item == 0 ? 1 : 0;
        changed_ = true;
    });
    connect(choose_, &QPushButton::clicked, this, [this] { ChoosePicture(); });
    // Only OnInitDialog starts the timer, so nothing is applied before the dialog shows.
    timer_.setInterval(kTimerMs);
    connect(&timer_, &QTimer::timeout, this, [this] { TimerTick(); });
}

// The order matters. The timer stops so no tick uses the engine, the preview lets go of the tree,
// and the engine drops its links into the tree before the tree is freed.
CBitmapFrameDlg::~CBitmapFrameDlg() {
    timer_.stop();
    preview_->SetRoot(nullptr);
    ReleaseEngine();
    tree_.reset();
}

// The engine lets go of its command, its target and its edit context's
// figures before it goes; the command goes after it.
void CBitmapFrameDlg::ReleaseEngine() {
    if (engine_) {
        engine_->SetCommand(nullptr, 0);
        if (VQ::FStroke::Drafter* drafter = engine_->drafter) {
            VQ::FStroke::Basis* layer = drafter->layer;
            // The listener is cleared only while it still points at this drafter.
            if (layer && layer->listener == drafter) layer->listener = nullptr;
            drafter->layer = nullptr;
        }
    }
    engine_.reset();
    editCommand_.reset();
}

void CBitmapFrameDlg::SetPreviewSource(VQ::FBitmap* tree) {
    // The old engine goes first because its drafter points into the old copy; the next show builds
    // a new one. A null tree leaves no copy, and then no engine is built.
    preview_->SetRoot(nullptr);
    ReleaseEngine();
    tree_.reset(tree ? tree->DeepCopy({}, nullptr) : nullptr);
    // Child 4 is hidden in the copy only; trees with four or fewer children keep every layer
    // visible.
    if (tree_ && tree_->GetChildCount() > 4) tree_->GetChild(4)->SetVisible(false);
}

void CBitmapFrameDlg::setVisible(bool visible) {
    // Runs only on the hidden-to-visible step, before the window shows. Showing again resets the
    // controls but keeps the engine.
    if (visible && !isVisible()) OnInitDialog();
    QDialog::setVisible(visible);
}

void CBitmapFrameDlg::OnInitDialog() {
    settings.Open();
    // Signals are blocked so setting the combo does not fire its handler and rewrite turn or
    // changed_.
    turnCombo_->blockSignals(true);
    sizeSlider_->SetThumbValue(0, settings.SizeSliderPosition());
    spacingSlider_->SetThumbValue(0, settings.SpacingSliderPosition());
    turnCombo_->setCurrentIndex(settings.turn == 1 ? 0 : 1);
    turnCombo_->blockSignals(false);
    // The engine is built once per copy on child 2, the figure layer. The drafter and the content
    // are linked both ways, which ReleaseEngine undoes.
    if (tree_ && !engine_) {
        VQ::FBitmap* figures = tree_->GetChild(2);
        engine_ = std::make_unique<VQ::CCacheViewPinsel>(figures, nullptr);
        VQ::FStroke::Basis* content = figures ? VectorContent(figures) : nullptr;
        if (engine_->drafter && content) {
            engine_->drafter->layer = content;
            content->listener = engine_->drafter;
        }
        // The maker receives the engine already stored in engine_; a null command leaves the
        // engine without one.
        if (makeEditCommand) {
            editCommand_ = makeEditCommand(*engine_);
            if (editCommand_) engine_->SetCommand(editCommand_.get(), kEditTool);
        }
    }
    preview_->SetRoot(tree_.get());
    // Cleared so the first tick only draws.
    changed_ = false;
    timer_.start();
}

void CBitmapFrameDlg::ApplySettings() {
    // Does nothing until the engine has a drafter tied to a layer, for example when there is no
    // preview source.
    if (!engine_ || !engine_->drafter || !engine_->drafter->layer) return;
    VQ::FStroke::Basis* layer = engine_->drafter->layer;
    // The returned frame record is owned here; null means the selected figures carry no frame, and
    // nothing is written.
    std::unique_ptr<VQ::FStroke::AttrBitmapFrame> copy(layer->GetFrameInfo());
    if (!copy) return;
    copy->turn = settings.turn;
    copy->pictureWidth = static_cast<float>(settings.width);
    copy->pictureHeight = static_cast<float>(settings.height);
    copy->gap = static_cast<float>(settings.spacing);
    // The preview keeps no undo.
    delete layer->SetFrameInfo(copy.get(), false);
}

void CBitmapFrameDlg::TimerTick() {
    if (changed_) {
        // Cleared before applying, so a change made during the apply is caught on the next tick;
        // drawing happens on every tick.
        changed_ = false;
        ApplySettings();
    }
    preview_->DrawPreview();
}

void CBitmapFrameDlg::ChoosePicture() {
    if (!choosePicture) return;
    const std::string path = choosePicture();
    if (path.empty()) return;
    // Readers are tried in turn: the engine image file, the bitmap file, then the generic image
    // loader.
    std::unique_ptr<VQ::FBitmap> picture(ReadEngineImageFile(path.c_str(), nullptr, false));
    if (!picture) picture.reset(LoadEngineBitmapFile(path, 0));
    if (!picture) {
        std::unique_ptr<ImageBuffer> buffer(FImageAccess::LoadImageFile(path));
        if (buffer && buffer->layer) {
            // Ownership of the layer moves to picture, and the buffer's field is cleared so only
            // picture holds it.
            picture.reset(buffer->layer);
            buffer->layer = nullptr;
        }
    }
    if (!picture) return;  // unreadable: the former picture stays chosen
    if (engine_) {
        // The current settings go in the seven-value order the tests use, where {1, 40, 20, 30,
        // 10, 0, 0} gives turn 1, width 40, height 20 and spacing 10.
        const float values[7] = {static_cast<float>(settings.turn), static_cast<float>(settings.width),
                                 static_cast<float>(settings.height), 30.0f, static_cast<float>(settings.spacing),
                                 0.0f, 0.0f};
        // The aid runs on the preview engine, so only the copy changes; without an engine the
        // picture is still kept for the caller.
        engine_->RunAid(new VQ::AidPathSetBitmapFrame(
                            nullptr, new VQ::FStroke::AidSetBitmapFrame(nullptr, nullptr, picture.get(), values,
                                                                         false, nullptr, 0)),
                        0);
    }
    // Replacing chosen_ frees a picture chosen earlier and not taken.
    chosen_ = std::move(picture);
    preview_->SetRoot(tree_.get());
}

void CBitmapFrameDlg::accept() {
    timer_.stop();
    // Turn is read again from the combo, so it matches the choice shown at OK.
    settings.turn = turnCombo_->currentIndex() == 0 ? 1 : 0;
    QDialog::accept();
}

void CBitmapFrameDlg::reject() {
    // Settings keep whatever the released sliders wrote; nothing is restored.
    timer_.stop();
    QDialog::reject();
}
