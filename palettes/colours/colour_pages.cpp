/*
 * Builds the colour and gradation popup pages on a shared base. Each subclass constructor calls
 * Place once, which makes the grid and the new button and wires a grid choice to Chose and the
 * button to Tell(-1). SetData refills samples_ and sets the selection. Chose stores the chosen
 * value in kept_ and only then tells the owner the index, so the owner can read Kept() when it is
 * told.
 */
#include "palettes/colours/colour_pages.h"

#include <QMouseEvent>
#include <QPushButton>

#include "palettes/palette_texts.h"
#include "ui/qt_text.h"

CColourPageBase::CColourPageBase(int pageId, QWidget* parent) : QWidget(parent), pageId_(pageId) {}

void CColourPageBase::Place(int gridId, QRect grid, int buttonId, const char* buttonText, int cellMode, int columns,
                            int rows) {
    // The ids become object names, which is how the controls can be found. The button sits at y
    // 182 under the grid and matches its left edge and width.
    grid_ = new CcColorSampleList(this);
    grid_->setObjectName(QString::number(gridId));
    grid_->setGeometry(grid);
    grid_->SetCellMode(cellMode, columns, rows);
    grid_->SetChoiceHandler([this] { Chose(); });
    new_ = new QPushButton(UiText(buttonText), this);
    new_->setObjectName(QString::number(buttonId));
    new_->setGeometry(grid.left(), 182, grid.width(), 21);
    connect(new_, &QPushButton::clicked, this, [this] { Tell(-1); });
}

void CColourPageBase::mouseReleaseEvent(QMouseEvent* event) {
    // childAt returns null when the release lands on the page background rather than a control.
    // Only then is the parent popup closed.
    if (event->button() == Qt::LeftButton && childAt(event->position().toPoint()) == nullptr && parentWidget())
        parentWidget()->close();
}

CColorSubDlg::CColorSubDlg(QWidget* parent) : CColourPageBase(kPageId, parent) {
    Place(1322, QRect(6, 5, 231, 171), 1323, VQ::Texts::ColourPageNew, 1, 15, 11);
}

void CColorSubDlg::SetData(const std::vector<PaletteColorEntry>& colours, int index) {
    // An index at or past the count gives -1, no selection. A negative index is passed through
    // unchanged.
    samples_.Clear();
    for (const PaletteColorEntry& c : colours) samples_.AddSimple(c.red, c.green, c.blue);
    grid_->SetData(&samples_);
    samples_.SetCurSel(index < samples_.Count() ? index : -1);
}

void CColorSubDlg::Chose() {
    DataColorParaBase* sample = grid_->GetCurSample();
    // A choice that is not a plain colour is ignored, and the owner is not told.
    if (!sample || sample->GetType() != DataColorParaBase::TypeColour) return;
    const VQ::WRGBColor c = sample->GetDrawRGB();
    kept_ = {c.red, c.green, c.blue, 65535};
    Tell(samples_.GetCurSel());
}

CGradSubDlg::CGradSubDlg(QWidget* parent) : CColourPageBase(kPageId, parent) {
    Place(1478, QRect(6, 5, 222, 168), 1479, VQ::Texts::GradPageNew, 2, 8, 6);
}

void CGradSubDlg::SetData(const std::vector<VQ::VemoGrad>& presets, int index) {
    samples_.Clear();
    for (const VQ::VemoGrad& p : presets) {
        DataColorParaBase::ColorParaBase definition;
        definition.type = DataColorParaBase::TypePreset;
        // Each sample is built from a fresh VemoGrad that holds a copy of the preset's definition.
        definition.preset = new VQ::VemoGrad();
        definition.preset->SetDefinition(p.Definition());
        auto* sample = new DataColorParaBase(DataColorParaBase::TypePreset);
        sample->SetFrom(definition);
        samples_.Add(sample);
    }
    grid_->SetData(&samples_);
    samples_.SetCurSel(index < samples_.Count() ? index : -1);
}

void CGradSubDlg::Chose() {
    DataColorParaBase* sample = grid_->GetCurSample();
    if (!sample || sample->GetType() != DataColorParaBase::TypePreset) return;
    DataColorParaBase::ColorParaBase definition;
    sample->CopyTo(definition);
    // A sample without a preset sets kept_'s definition to null.
    kept_.SetDefinition(definition.preset ? definition.preset->Definition() : nullptr);
    Tell(samples_.GetCurSel());
}
