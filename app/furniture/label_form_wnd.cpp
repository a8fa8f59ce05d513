/*
 * Shows the current label sheet as a miniature of buttons, together with the label commands.
 * ComputeLayout scales the paper and every label rectangle of the sheet record into a 172×160 box.
 * BuildLabels turns that layout into one CLabelImage per label, drawn as an ellipse, a clipped
 * circle, a rectangle or an outline picture from the shape store. Eight command buttons run
 * beneath the labels. Selection state lives in the label buttons, and a user click reports the
 * label's index through host.selectLabel. Copy keeps a deep copy of the current label's tree in
 * held_ for later pastes. Clear and paste run with the view detached and report a refused change
 * in an info box. layout_ is only refreshed by BuildLabels.
 */
#include "app/furniture/label_form_wnd.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/controls/furniture_hooks.h"
#include "app/furniture/furniture_texts.h"
#include "ui/qt_text.h"
#include "document/detached_view.h"
#include "document/file_refusal.h"
#include "document/label_form.h"
#include "document/label_sheet_model.h"
#include "document/label_sheet_shell.h"
#include "document/sheet_records.h"
#include "document/units.h"
#include "engine/core/vq_global.h"
#include "engine/layers/geometry/document_operations.h"
#include "engine/layers/tree/fbitmap_root.h"
#include "furniture_art/furniture_bitmaps.h"
#include "resources/app_texts.h"

namespace miniature {

// Maps the low byte of a shape code to the button's drawing kind. Kinds 1, 4 and 6 draw an
// ellipse, kind 5 a circle cut by the button, and kind 0 asks for an outline picture; 2, 3 and
// every unknown code fall to the rectangle.
int ShapeKind(int shapeCode) {
    switch (shapeCode & 0xFF) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 3;
    case 3: return 4;
    case 4: return 5;
    case 5: return 6;
    case 6: return 0;
    default: return 2;
    }
}

bool IsOutlineShape(int shapeCode) { return (shapeCode & 0xFF) == 6; }

namespace {

// Rejects NaN, infinities, zero and negative sizes.
bool Usable(float mm) { return std::isfinite(mm) && mm > 0; }

// v' of the layout: millimetres to engine pixels, times the scale, truncated.
int Scaled(float mm, float scale) {
    // The result is clamped to ±1e6 before the int cast, so a huge size cannot overflow the
    // conversion; a non-finite product gives 0.
    const double v = static_cast<double>(MmToDots180(mm)) * scale;
    if (!std::isfinite(v)) return 0;
    return static_cast<int>(std::clamp(v, -1.0e6, 1.0e6));
}

}  // namespace

Layout ComputeLayout(const LFBaseData* sheet) {
    Layout layout;
    if (!sheet) return layout;
    const float W = MmToDots180(sheet->paperWidth), H = MmToDots180(sheet->paperHeight);
    // A damaged record may carry a zero or broken paper size: no division by it.
    float scale = 0;
    // The scale is the smaller of the two fits into 172×160. For example, W 1000 and H 2000 give
    // 0.172 and 0.08, so 0.08 is used. A side that is not usable is left out of the choice.
    if (Usable(sheet->paperWidth)) scale = 172 / W;
    if (Usable(sheet->paperHeight) && (scale == 0 || 160 / H < scale)) scale = 160 / H;
    // If neither side is usable, the layout is returned empty with scale 0.
    if (!(scale > 0) || !std::isfinite(scale)) return layout;
    layout.scale = scale;
    const float pw = Usable(sheet->paperWidth) ? W * scale : 0, ph = Usable(sheet->paperHeight) ? H * scale : 0;
    // Centres the paper in the box, whose top-left corner is (8, 26). In the example above, pw is
    // 80 and ph is 160, so the paper sits at (54, 26).
    layout.paper = QRect(static_cast<int>((172 - pw) / 2 + 8), static_cast<int>((160 - ph) / 2 + 26),
                         static_cast<int>(pw), static_cast<int>(ph));
    const int left = layout.paper.left(), top = layout.paper.top();
    // Each label is placed relative to the paper. The right and bottom edges come from scaling the
    // far edge, then subtracting 1, so neighbouring labels share no pixel and rounding does not
    // drift across a row. A hole is only sized when kShapeCdBit is set.
    auto place = [&](int id, float x, float y, const LabelRect& area) {
        const int hole = (area.shape & kShapeCdBit) ? Scaled(area.hole, scale) : 0;
        const QRect r(QPoint(left + Scaled(x, scale), top + Scaled(y, scale)),
                      QPoint(left + Scaled(x + area.width, scale) - 1, top + Scaled(y + area.height, scale) - 1));
        layout.labels.push_back({id, r, ShapeKind(area.shape), hole, &area});
    };
    // Ids are row-major, and each cell is offset by the label size plus the gap.
    if (sheet->layout == kLayoutGrid) {
        const auto* grid = dynamic_cast<const LFChainData*>(sheet);
        // A grid record of another type yields no labels, and grid stays false.
        if (!grid) return layout;
        layout.grid = true;
        // Buttons are commands 900-1900: at most a thousand of them.
        for (int r = 0; r < grid->rows; ++r)
            for (int c = 0; c < grid->columns; ++c) {
                if (static_cast<int>(layout.labels.size()) >= kMaxLabelButtons) return layout;
                place(kFirstLabelId + grid->columns * r + c, grid->left + c * (grid->rect.width + grid->columnGap),
                      grid->top + r * (grid->rect.height + grid->rowGap), grid->rect);
            }
        return layout;
    }
    // Area returns null past the last label, which ends the loop; the cap on button count stops it
    // earlier.
    for (std::int32_t j = 0; const LabelRect* area = sheet->Area(j); ++j) {
        if (j >= kMaxLabelButtons) break;
        place(kFirstLabelId + j, area->x, area->y, *area);
    }
    return layout;
}

// Command ids 32946 to 32953 map in order to the eight prompts; any other id gets null.
const char* LabelCommandPrompt(int id) {
    namespace T = VQ::Texts;
    static const char* const kPrompts[8] = {T::FurnPromptLabelCut,      T::FurnPromptLabelCopy,
                                            T::FurnPromptLabelPaste,    T::FurnPromptLabelClear,
                                            T::FurnPromptLabelPrevious, T::FurnPromptLabelNext,
                                            T::FurnPromptSheetRotate,   T::FurnPromptSheetInfo};
    return id >= 32946 && id <= 32953 ? kPrompts[id - 32946] : nullptr;
}

// Copies the sheet's texts. An unknown placement leaves that field empty. Categories 6, 20, 21 and
// 22 have fixed genre names; any other category takes its folder name from the callback, without a
// two-character prefix ending in an underscore, so "A_Foo" becomes "Foo".
SheetInfoTexts MakeSheetInfo(const LFBaseData& sheet, const std::function<std::string(int)>& categoryFolder) {
    namespace T = VQ::Texts;
    SheetInfoTexts info;
    info.company = sheet.company.Text();
    info.number = sheet.sheetNumber.Text();
    info.paper = sheet.paperName.Text();
    info.use = sheet.usage.Text();
    info.labelCount = sheet.PositionCount();
    switch (sheet.placement) {
    case 0: info.placement = T::FurnPlacement0; break;
    case 1: info.placement = T::FurnPlacement1; break;
    case 2: info.placement = T::FurnPlacement2; break;
    case 3: info.placement = T::FurnPlacement3; break;
    default: break;
    }
    info.kind = sheet.layout == kLayoutGrid ? T::FurnKindGrid : T::FurnKindFree;
    switch (sheet.category) {
    case 6: info.genre = T::FurnGenreUser; break;
    case 20: info.genre = T::FurnGenreStandard; break;
    case 21: info.genre = T::FurnGenreOther; break;
    case 22: info.genre = T::FurnGenreAll; break;
    default: {
        std::string folder = categoryFolder ? categoryFolder(sheet.category) : std::string();
        if (folder.size() > 2 && folder[1] == '_') folder.erase(0, 2);
        info.genre = folder;
        break;
    }
    }
    return info;
}

}  // namespace miniature

// ---- a label button ---------------------------------------------------------

CLabelImage::CLabelImage(QWidget* parent) : QAbstractButton(parent) { setFocusPolicy(Qt::NoFocus); }

// An unchanged kind returns early, and the hole is then left as it was too.
void CLabelImage::SetShape(int kind, int hole) {
    if (kind == kind_) return;
    kind_ = kind;
    hole_ = hole;
    update();
}

// Repaints only when the selection actually changes.
void CLabelImage::SetSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    update();
}

bool CLabelImage::SetOutlineBitmaps(QImage normal, QImage selected) {
    outline_ = std::move(normal);
    outlineSelected_ = std::move(selected);
    update();
    return true;
}

// A button is drawn lit while pressed or selected. Kind 0 draws only its picture, with no
// background, and draws nothing if the picture is null.
void CLabelImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const bool lit = isDown() || selected_;
    if (kind_ == 0) {
        const QImage& picture = lit ? outlineSelected_ : outline_;
        if (!picture.isNull()) p.drawImage(0, 0, picture);
        return;
    }
    const QRect r = rect();
    p.fillRect(r, Qt::white);
    p.setPen(Qt::black);
    p.setBrush(lit ? QColor(192, 192, 192) : QColor(Qt::white));
    // Shrunk by one pixel so the pen's right and bottom edges stay inside the button.
    const QRect shape = r.adjusted(0, 0, -1, -1);
    switch (kind_) {
    case 1:
    case 4:
    case 6: p.drawEllipse(shape); break;
    case 5: {
        // A circle as wide as the longer side, cut by the button, with the
        // straight edges where the cut meets it.
        p.setClipRect(r);
        const bool wide = r.width() >= r.height();
        const double d = wide ? shape.width() : shape.height();
        const QPointF c = QRectF(shape).center();
        p.drawEllipse(c, d / 2, d / 2);
        const double half = (wide ? shape.height() : shape.width()) / 2.0;
        // Half the length of the chord where the button's edge cuts the circle. For a 40×20
        // button, shape is 39×19, d is 39 and half is 9.5, so the chord is sqrt(380.25 − 90.25),
        // about 17.03. The edge lines then run 17 pixels each side of the centre.
        const double chord = std::sqrt(std::max(0.0, d * d / 4 - half * half));
        if (wide) {
            p.drawLine(QPointF(c.x() - chord, shape.top()), QPointF(c.x() + chord, shape.top()));
            p.drawLine(QPointF(c.x() - chord, shape.bottom()), QPointF(c.x() + chord, shape.bottom()));
        } else {
            p.drawLine(QPointF(shape.left(), c.y() - chord), QPointF(shape.left(), c.y() + chord));
            p.drawLine(QPointF(shape.right(), c.y() - chord), QPointF(shape.right(), c.y() + chord));
        }
        break;
    }
    default: p.drawRect(shape); break;
    }
    // The hole is a white disc of diameter hole_ at the button's centre.
    if (hole_ > 0) {
        p.setBrush(Qt::white);
        const QPointF c = QRectF(r).center();
        p.drawEllipse(c, hole_ / 2.0, hole_ / 2.0);
    }
}

// A right-button release opens the context menu through the callback and never reaches the click
// handling. After a left release, focus goes back to the frame.
void CLabelImage::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        if (onContextMenu) onContextMenu(event->globalPosition().toPoint());
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
    furniture::FocusFrame();
}

// ---- the pane -----------------------------------------------------------------

namespace {

struct CommandButtonPlace {
    int id, x;
    const char* tip;
};

// The buttons sit 23 pixels apart. Rotate (1060) comes before info (1059). buttons_ follows this
// order, and HelpHitTest and CommandButton rely on that.
const CommandButtonPlace kCommandButtons[] = {
    {1053, 1, VQ::Texts::FurnLabelCut},      {1054, 24, VQ::Texts::FurnLabelCopy},
    {1055, 47, VQ::Texts::FurnLabelPaste},   {1056, 70, VQ::Texts::FurnLabelClear},
    {1057, 93, VQ::Texts::FurnLabelPrevious}, {1058, 116, VQ::Texts::FurnLabelNext},
    {1060, 139, VQ::Texts::FurnSheetRotate}, {1059, 162, VQ::Texts::FurnSheetInfo},
};

CLabelFormData* MiniatureModel() {
    LabelSheetShell* shell = GetLabelSheetShell();
    return shell ? shell->LabelSheet() : nullptr;
}

const LFBaseData* MiniatureSheet() {
    CLabelFormData* model = MiniatureModel();
    if (!model) return nullptr;
    // The placed sheet wins over the plain sheet record when both exist.
    return model->placedSheet ? model->placedSheet : model->sheet;
}

// The shape store's outline picture of a label at the button's size, plain
// (black line) or filled with RGB(192, 192, 192); null without a store.
QImage OutlineImage(const LabelRect& area, int w, int h, bool filled) {
    CLabelForm::OutlineRequest request;
    request.rect = &area;
    request.outWidth = request.extentWidth = w;
    request.outHeight = request.extentHeight = h;
    request.filled = filled;
    // 0xC0C0 in a 16-bit channel becomes 192 after the shift to 8 bits below, which matches the
    // fill colour.
    request.value = filled ? 0xC0C0u : 0u;
    std::unique_ptr<VQ::FBitmap> layer(GetLabelOutline(request));
    // A missing layer, or one of the wrong size, gives a null image so that BuildLabels falls back
    // to a rectangle.
    if (!layer || layer->width != w || layer->height != h) return {};
    QImage image(w, h, QImage::Format_RGB32);
    VQ::ChannelValues pixel;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            layer->GetPixel({x, y}, pixel);
            const int n = pixel.count;
            // The channel index is clamped to the last channel, so a one-channel layer gives grey.
            // The shift by 8 takes a 16-bit value down to 0–255.
            auto channel = [&](int i) { return pixel.values[std::min(i, std::max(0, n - 1))] >> 8; };
            image.setPixel(x, y, qRgb(channel(0), channel(1), channel(2)));
        }
    return image;
}

CLabelBitmap* MiniatureLabel() {
    LabelSheetShell* shell = GetLabelSheetShell();
    CLabelFormData* model = MiniatureModel();
    // shell is only dereferenced when model is non-null, and model is only non-null when a shell
    // exists.
    return model ? model->GetLabel(shell->CurrentLabel()) : nullptr;
}

}  // namespace

void CLabelFormWnd::TreeDeleter::operator()(VQ::FBitmapRoot* tree) const { delete tree; }

// Each command button is 22×19 at y 193 and dispatches by its table id when clicked.
CLabelFormWnd::CLabelFormWnd(QWidget* parent) : QWidget(parent) {
    for (std::size_t i = 0; i < 8; ++i) {
        const CommandButtonPlace& place = kCommandButtons[i];
        auto* button = new CCmdButton(this);
        button->setGeometry(place.x, 193, 22, 19);
        // Commands, not choices: they never stay selected.
        button->SetBitmapId(place.id);
        button->SetEnableSelect(false);
        button->SetDisabledImage(true);
        button->setToolTip(UiText(place.tip));
        const int id = place.id;
        QObject::connect(button, &QAbstractButton::clicked, this, [this, id] {
            switch (id) {
            case 1053: CutLabel(); break;
            case 1054: CopyLabel(); break;
            case 1055: PasteLabel(); break;
            case 1056: ClearLabel(); break;
            case 1057: PreviousLabel(); break;
            case 1058: NextLabel(); break;
            case 1059: ShowSheetInfo(); break;
            case 1060: RotateSheet(); break;
            default: break;
            }
        });
        buttons_[i] = button;
    }
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    // A fixed pale blue fills the pane's background behind the drawn frames.
    palette.setColor(QPalette::Window, QColor(193, 211, 225));
    setPalette(palette);
}

CLabelFormWnd::~CLabelFormWnd() = default;

// Label buttons are checked first, then command buttons, which give the command help base plus the
// button's id. Inside the sheet frame, the sheet help is returned; anywhere else, the pane help.
std::uint32_t CLabelFormWnd::HelpHitTest(const QPoint& local) const {
    for (const auto& label : labels_)
        if (label->isVisible() && label->geometry().contains(local)) return kSheetHelp;
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i] && buttons_[i]->isVisible() && buttons_[i]->geometry().contains(local))
            return help_route::kCommandHelpBase + static_cast<std::uint32_t>(kCommandButtons[i].id);
    return QRect(1, 2, 182, 167).contains(local) ? kSheetHelp : kPaneHelp;
}

// A linear search of the table; returns null for any id not in it.
CCmdButton* CLabelFormWnd::CommandButton(int id) const {
    for (std::size_t i = 0; i < 8; ++i)
        if (kCommandButtons[i].id == id) return buttons_[i];
    return nullptr;
}

// Popping the buttons destroys them. New buttons stay hidden until all are built, then they are
// shown together.
void CLabelFormWnd::BuildLabels() {
    while (!labels_.empty()) labels_.pop_back();
    layout_ = miniature::ComputeLayout(MiniatureSheet());
    for (const miniature::LabelPlace& place : layout_.labels) {
        auto button = std::make_unique<CLabelImage>(this);
        button->hide();
        button->setGeometry(place.rect);
        int kind = place.kind;
        if (kind == 0) {
            // Free outline: pictures at the button's size; an empty button
            // (a very narrow label) asks for none and shows a rectangle.
            kind = 2;
            const int w = place.rect.width(), h = place.rect.height();
            if (w > 0 && h > 0 && place.area) {
                // A host-supplied outlineImages replaces the shape store, which lets tests inject
                // pictures.
                auto [plain, filled] = host.outlineImages
                                           ? host.outlineImages(*place.area, w, h)
                                           : std::pair{OutlineImage(*place.area, w, h, false),
                                                       OutlineImage(*place.area, w, h, true)};
                if (!plain.isNull() && !filled.isNull()) {
                    kind = 0;
                    button->SetOutlineBitmaps(std::move(plain), std::move(filled));
                }
            }
        }
        // A fresh button holds kind 0: set both for every other kind.
        button->SetShape(kind, place.hole);
        const int id = place.id;
        CLabelImage* raw = button.get();
        QObject::connect(raw, &QAbstractButton::clicked, this, [this, id] { OnSelectLabel(id); });
        raw->onContextMenu = [this](QPoint global) { OpenContextMenu(global); };
        // In a grid, every label is selected and disabled. After the loop, only the first is
        // enabled again, and previous and next are disabled.
        if (layout_.grid) {
            raw->setEnabled(false);
            raw->SetSelected(true);
        }
        labels_.push_back(std::move(button));
    }
    for (auto& button : labels_) button->show();
    if (layout_.grid) {
        CommandButton(1057)->setEnabled(false);
        CommandButton(1058)->setEnabled(false);
        if (!labels_.empty()) labels_.front()->setEnabled(true);
    } else {
        // Previous and next need at least two labels to step between.
        CommandButton(1057)->setEnabled(labels_.size() >= 2);
        CommandButton(1058)->setEnabled(labels_.size() >= 2);
    }
    if (!labels_.empty()) labels_.front()->SetSelected(true);
    update();
}

// Out-of-range indexes are ignored. Unlike OnSelectLabel, this does not call host.selectLabel, so
// a selection made by the frame is not echoed back to it.
void CLabelFormWnd::SelectLabel(int index) {
    if (index < 0 || index >= LabelButtonCount()) return;
    for (int i = 0; i < LabelButtonCount(); ++i) LabelButton(i)->SetSelected(layout_.grid || i == index);
}

// Grids ignore the click. Clicking the label that is already selected returns early, so the host
// is not told twice.
void CLabelFormWnd::OnSelectLabel(int id) {
    if (layout_.grid) return;
    const int index = id - miniature::kFirstLabelId;
    if (index < 0 || index >= LabelButtonCount()) return;
    if (LabelButton(index)->IsSelected()) return;
    for (int i = 0; i < LabelButtonCount(); ++i) LabelButton(i)->SetSelected(i == index);
    if (host.selectLabel) host.selectLabel(index);
}

namespace {

// A label copy, paste or clear that met a damaged block (or ran out of
// memory): nothing changed, and the user is told why. A copy replaces
// nothing, so its cause is the label's damage itself.
void TellRefused(VQ::Err error, FileRefusal (*cause)(VQ::Err) = InstallRefusalOf) {
    VQ::VQGlobal::InfoBox(RefusalMessage({}, VQ::Texts::CommandFailed, cause(error)).c_str());
}

}  // namespace

// held_ is only replaced when the copy succeeds and is a root. A copy of any other type is freed
// by the unique_ptr.
void CLabelFormWnd::CopyLabel() {
    CLabelBitmap* label = MiniatureLabel();
    if (!label || !label->tree) return;
    std::unique_ptr<VQ::FBitmap> copy;
    try {
        copy.reset(label->tree->DeepCopy({}, nullptr));
    } catch (const VQ::Err& error) {
        TellRefused(error, StepRefusalOf);
        return;
    }
    auto* root = dynamic_cast<VQ::FBitmapRoot*>(copy.get());
    if (!root) return;
    copy.release();
    held_.reset(root);
}

void CLabelFormWnd::CutLabel() {
    CLabelBitmap* label = MiniatureLabel();
    if (!label || !label->tree) return;
    // A design that could not be copied is not cleared either (a new copy
    // is made before the one held goes, so it is always another).
    const VQ::FBitmapRoot* before = held_.get();
    CopyLabel();
    // Comparing against the previous pointer tells whether a new copy was really taken.
    if (held_ && held_.get() != before) ClearLabel();
}

void CLabelFormWnd::ClearLabel() {
    LabelSheetShell* shell = GetLabelSheetShell();
    CLabelFormData* model = MiniatureModel();
    if (!shell || !model) return;
    // The detached view lasts until the function returns, including when an error is caught.
    DetachedView<LabelSheetShell> detached(shell);
    try {
        model->ClearLabel(shell->CurrentLabel(), true);
    } catch (const VQ::Err& error) {
        TellRefused(error);
    }
}

// held_ is copied again on each paste, so the same design can be pasted many times.
void CLabelFormWnd::PasteLabel() {
    LabelSheetShell* shell = GetLabelSheetShell();
    CLabelFormData* model = MiniatureModel();
    if (!held_ || !shell || !model) return;
    CLabelBitmap* label = model->GetLabel(shell->CurrentLabel());
    if (!label) return;
    // Pasted or refused, the view shows the label as it then is.
    DetachedView<LabelSheetShell> detached(shell);
    try {
        std::unique_ptr<VQ::FBitmap> copy(held_->DeepCopy({}, nullptr));
        auto* root = dynamic_cast<VQ::FBitmapRoot*>(copy.get());
        if (!root) return;
        if (label->tree && (label->tree->width != root->width || label->tree->height != root->height)) {
            // Centred on a label of another size; the canvas change is not undone by itself.
            const int w = label->tree->width, h = label->tree->height;
            // For example, a 200×100 copy on a 400×300 label is offset by (100, 100). The object
            // ChangeCanvas returns is deleted straight away.
            delete VQ::ChangeCanvas(root, w, h, {(w - root->width) / 2, (h - root->height) / 2}, true, true, false,
                                    nullptr);
        }
        // A paste refused on the way leaves the label and its undo history as they were.
        if (model->SetLabelBitmap(shell->CurrentLabel(), root, true, true, false, true)) copy.release();
    } catch (const VQ::Err& error) {
        TellRefused(error);
    }
}

// Wraps around: with 5 labels and the first selected, (0 + 4) % 5 gives the last. If nothing is
// selected, it counts from 0. Going through OnSelectLabel means grids do nothing.
void CLabelFormWnd::PreviousLabel() {
    const int n = LabelButtonCount();
    if (n < 2) return;
    int current = 0;
    for (int i = 0; i < n; ++i)
        if (LabelButton(i)->IsSelected()) {
            current = i;
            break;
        }
    OnSelectLabel(layout_.labels[static_cast<std::size_t>((current + n - 1) % n)].id);
}

void CLabelFormWnd::NextLabel() {
    const int n = LabelButtonCount();
    if (n < 2) return;
    int current = 0;
    for (int i = 0; i < n; ++i)
        if (LabelButton(i)->IsSelected()) {
            current = i;
            break;
        }
    // Wraps from the last label back to the first.
    OnSelectLabel(layout_.labels[static_cast<std::size_t>((current + 1) % n)].id);
}

void CLabelFormWnd::RotateSheet() {
    if (host.rotateSheet) host.rotateSheet();
}

void CLabelFormWnd::ShowSheetInfo() {
    const LFBaseData* sheet = MiniatureSheet();
    if (!sheet || !host.showSheetInfo) return;
    host.showSheetInfo(miniature::MakeSheetInfo(*sheet, host.categoryFolder));
}

// The context menu uses these command ids, which differ from the button ids.
void CLabelFormWnd::RunCommand(int command) {
    switch (command) {
    case 57635: CutLabel(); break;
    case 57634: CopyLabel(); break;
    case 57637: PasteLabel(); break;
    case 57632: ClearLabel(); break;
    case 32944: RotateSheet(); break;
    case 32945: ShowSheetInfo(); break;
    default: break;
    }
}

void CLabelFormWnd::OpenContextMenu(QPoint global) {
    namespace T = VQ::Texts;
    // Any previous menu is deleted and a new one built for each opening.
    delete menu_;
    menu_ = new QMenu(this);
    const std::pair<int, const char*> items[] = {{57635, T::FurnLabelCut},
                                                 {57634, T::FurnLabelCopy},
                                                 {57637, T::FurnLabelPaste},
                                                 {57632, T::FurnLabelClear},
                                                 {0, nullptr},
                                                 {32944, T::FurnSheetRotate},
                                                 {32945, T::FurnSheetInfo}};
    for (const auto& [command, text] : items) {
        if (!text) {
            menu_->addSeparator();
            continue;
        }
        QAction* action = menu_->addAction(UiText(text));
        action->setData(command);
        const int id = command;
        QObject::connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
    }
    menu_->popup(global);
}

void CLabelFormWnd::mouseReleaseEvent(QMouseEvent* event) {
    // Only a right-click inside the sheet frame opens the menu; other releases go to QWidget.
    if (event->button() == Qt::RightButton && QRect(QPoint(3, 22), QPoint(178, 182)).contains(event->position().toPoint())) {
        OpenContextMenu(event->globalPosition().toPoint());
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void CLabelFormWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor grey(230, 230, 230);
    const QPalette& pal = palette();
    auto sunken = [&p](QRect r, const QColor& topLeft, const QColor& bottomRight) {
        p.setPen(topLeft);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(bottomRight);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
    };
    p.fillRect(QRect(2, 3, 181, 15), grey);
    sunken(QRect(1, 2, 183, 17), pal.color(QPalette::Dark), pal.color(QPalette::Light));
    // The paper is drawn before the frame lines, so the sunken edges overlay it.
    p.fillRect(QRect(3, 22, 179, 165), grey);
    if (!layout_.paper.isEmpty()) {
        p.setPen(Qt::black);
        p.setBrush(Qt::white);
        p.drawRect(layout_.paper.adjusted(0, 0, -1, -1));
    }
    sunken(QRect(1, 20, 183, 169), pal.color(QPalette::Dark), pal.color(QPalette::Light));
    sunken(QRect(2, 21, 181, 167), pal.color(QPalette::Shadow), pal.color(QPalette::Midlight));
    if (const LFBaseData* sheet = MiniatureSheet()) {
        p.setPen(Qt::black);
        p.setFont(QApplication::font());
        // The title is the company and the sheet number, separated by a space.
        const QString title = UiText(sheet->company.Text()) + ' ' + UiText(sheet->sheetNumber.Text());
        p.drawText(QRect(4, 3, 178, 15), Qt::AlignLeft | Qt::AlignVCenter, title);
    }
}
