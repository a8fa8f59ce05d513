#pragma once
// The two pages the palette's popups show: the colour page (155), a grid of
// the palette's colours, and the gradation page (229), a grid of its
// gradation presets; each with a button that asks for a new entry. A choice
// or the button is told to the owner with the page's id and the chosen
// index (-1: make a new one).
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include <QWidget>

#include "palettes/bar/palette_state.h"
#include "palettes/colours/colour_sample_list.h"

class QPushButton;

class CColourPageBase : public QWidget {
public:
    using Notify = std::function<void(int pageId, int code)>;
    void SetOwner(Notify owner) { owner_ = std::move(owner); }
    CcColorSampleList* Grid() const { return grid_; }
    QPushButton* NewButton() const { return new_; }
    CcColorSampleListPara& Samples() { return samples_; }

protected:
    CColourPageBase(int pageId, QWidget* parent);
    void Place(int gridId, QRect grid, int buttonId, const char* buttonText, int cellMode, int columns, int rows);
    void Tell(int code) {
        if (owner_) owner_(pageId_, code);
    }
    virtual void Chose() = 0;
    // A release on the page itself, outside its controls, closes the popup.
    void mouseReleaseEvent(QMouseEvent* event) override;

    CcColorSampleListPara samples_;
    CcColorSampleList* grid_ = nullptr;
    QPushButton* new_ = nullptr;

private:
    int pageId_;
    Notify owner_;
};

class CColorSubDlg : public CColourPageBase {
public:
    static constexpr int kPageId = 155;
    explicit CColorSubDlg(QWidget* parent = nullptr);
    void SetData(const std::vector<PaletteColorEntry>& colours, int index);
    // The colour of the last choice: red, green, blue, 65535.
    std::array<std::uint16_t, 4> Kept() const { return kept_; }

private:
    void Chose() override;
    std::array<std::uint16_t, 4> kept_{0, 0, 0, 65535};
};

class CGradSubDlg : public CColourPageBase {
public:
    static constexpr int kPageId = 229;
    explicit CGradSubDlg(QWidget* parent = nullptr);
    void SetData(const std::vector<VQ::VemoGrad>& presets, int index);
    // The preset of the last choice.
    const VQ::VemoGrad& Kept() const { return kept_; }

private:
    void Chose() override;
    VQ::VemoGrad kept_;
};
