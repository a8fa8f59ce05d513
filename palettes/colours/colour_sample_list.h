#pragma once
// Grids of colour samples: the sample set with its stored form
// (CcColorSampleListPara), the grid control that shows and selects them
// (CcColorSampleList) and the single swatch (CcColorFrame).
#include <cstdint>
#include <functional>
#include <memory>

#include <QWidget>

#include "engine/core/array.h"
#include "palettes/records/colour_data.h"

class CColorBase;
class CPopupColorDlg;
class QTimer;
namespace VQ {
class ARCBase;
}

class CcColorSampleListPara {
public:
    CcColorSampleListPara();
    virtual ~CcColorSampleListPara();
    CcColorSampleListPara(const CcColorSampleListPara&) = delete;
    CcColorSampleListPara& operator=(const CcColorSampleListPara&) = delete;

    // Top row, selection, count, then the tagged colour records.
    virtual bool Save(VQ::ARCBase& archive) const;
    // Reads top row and selection and appends the samples; a record that
    // fails ends the load with false, keeping those appended before it.
    virtual bool Load(VQ::ARCBase& archive);
    // The same form; the stored top row and selection are ignored.
    virtual bool Append(VQ::ARCBase& archive);
    virtual bool SetCurSel(std::int32_t index) {
        selection = index;
        return true;
    }
    virtual std::int32_t GetCurSel() const { return selection; }
    // The sample at an index, the current sample for -1, null otherwise.
    virtual DataColorParaBase* GetSample(std::int32_t index);
    // An index outside the samples means the last; false with none. The
    // selected sample leaves its colour in the current one.
    virtual bool RemoveAt(std::int32_t index);
    virtual void Clear();
    virtual void SetCurrentFrom(const DataColorParaBase::ColorParaBase* definition);

    // Takes the record; a selection of -1 becomes 0.
    void Add(DataColorParaBase* sample);
    void AddSimple(std::uint16_t red, std::uint16_t green, std::uint16_t blue);
    std::int32_t Count() const { return samples.Count(); }

    VQ::Array<DataColorParaBase*> samples{0, 16};
    DataColorParaBase current;
    std::int32_t topRow = 0;
    std::int32_t selection = -1;
    std::int32_t pressed = -1;
    std::int32_t tracking = -1;
    std::uint8_t changed = 0;

private:
    bool ReadSamples(VQ::ARCBase& archive, bool takePlace);
};

class CcColorSampleList : public QWidget {
public:
    explicit CcColorSampleList(QWidget* parent = nullptr);
    ~CcColorSampleList() override;

    void SetData(CcColorSampleListPara* set);
    CcColorSampleListPara* Data() const { return set_; }
    // Cell mode 0: 12 px cells at 13, 1: 14 at 15, else 26 at 27.
    void SetCellMode(int mode, int columnCount, int rowCount);
    bool SetCurSel(std::int32_t index);
    DataColorParaBase* GetCurSample();
    // The visible cell under a client point, -1 on a grid line or outside.
    int HitCell(QPoint at) const;
    // The sample under a client point, -1 for none.
    int HitSample(QPoint at) const;
    QRect CellRect(int visible) const;
    int CellStep() const { return cellMode == 0 ? 13 : cellMode == 1 ? 15 : 27; }
    int CellSize() const { return CellStep() - 1; }
    // Called after a click that ends on a sample (the grid's code 1).
    void SetChoiceHandler(std::function<void()> handler) { chosen_ = std::move(handler); }

    // The detail popup while shown, else null.
    CPopupColorDlg* Popup() const { return popup_; }
    bool HoverTimerRunning() const;

    int cellMode = 0;
    int columns = 15;
    int rows = 8;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void DrawSample(QPainter& painter, DataColorParaBase* sample, const QRect& cell);
    void HoverFired();
    void PopupCheck();
    void ClosePopup();
    bool PointerAtHoverPoint() const;

    CcColorSampleListPara* set_ = nullptr;
    bool captured_ = false;
    std::function<void()> chosen_;
    QPoint hoverPoint_;
    QTimer* hoverTimer_ = nullptr;  // 300 ms: the pointer rests
    QTimer* popupTimer_ = nullptr;  // 100 ms: the pointer left
    CPopupColorDlg* popup_ = nullptr;
};

// Draws one colour definition into a cell as the grids show it.
void DrawColourSample(QPainter& painter, const DataColorParaBase::ColorParaBase& definition, const QRect& cell);

class CcColorFrame : public QWidget {
public:
    explicit CcColorFrame(QWidget* parent = nullptr);
    ~CcColorFrame() override;

    void SetSimpleColor(std::uint16_t red, std::uint16_t green, std::uint16_t blue, std::uint16_t alpha);
    void SetColor(const VQ::WRGBColor& colour) { SetSimpleColor(colour.red, colour.green, colour.blue, 65535); }
    void SetFill(std::unique_ptr<CColorBase> fill);
    void SetState(std::uint8_t on);
    CColorBase* Fill() const { return fill_.get(); }

    bool switchable = false;
    bool tile = false;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<CColorBase> fill_;
    bool on_ = false;
};
