#pragma once
// "変形" (642): the text unit's mesh deformation. A list of the 80 preset
// patterns as thumbnails (four a row), an amount slider, deform or not, and
// a preview of the chosen pattern at the chosen amount. After OK the command
// reads the result pattern (-1 without deformation) and the result amount.
#include <cstdint>

#include <QAbstractScrollArea>
#include <QImage>
#include <QWidget>

#include "dialogs/mesh_pattern_model.h"
#include "ui/tov_dialog.h"

class QRadioButton;
class FCustomSimpleSlider;

class MeshPtnList : public QAbstractScrollArea {
public:
    explicit MeshPtnList(QWidget* parent);

    // Builds the cells and both thumbnail pictures, once.
    void LayoutThumbnails();
    void EnableList(bool enabled);
    // Selects and scrolls into view without telling OnPatternChange.
    void SelectPattern(int index);
    int Selected() const { return selected_; }
    bool ListEnabled() const { return enabled_; }
    const MeshListGeometry& Geometry() const { return geometry_; }

protected:
    // A click changed the selection.
    virtual void OnPatternChange(int) {}

    void paintEvent(QPaintEvent*) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent*) override {}
    void mouseDoubleClickEvent(QMouseEvent*) override {}
    void keyPressEvent(QKeyEvent*) override {}
    void focusInEvent(QFocusEvent*) override {}

private:
    QImage normal_, pale_;
    bool laidOut_ = false;
    bool enabled_ = true;
    int selected_ = 0;
    MeshListGeometry geometry_;
};

// The preview: the outline filled green on white inside a black frame.
class MeshPreview : public QWidget {
public:
    explicit MeshPreview(QWidget* parent) : QWidget(parent) {}
    void Show(int entry, float amount);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int entry_ = -1;
    float amount_ = 1.0f;
};

class MeshPtnDlg : public CTovDialog {
public:
    enum Control { kList = 6030, kPreview = 6031, kAmount = 6032, kDeform = 6033, kNoDeform = 6034 };
    static constexpr std::int32_t kDialogId = 642;

    class MyMeshPtnList : public MeshPtnList {
    public:
        MyMeshPtnList(MeshPtnDlg* dialog, QWidget* parent) : MeshPtnList(parent), dialog_(dialog) {}

    protected:
        void OnPatternChange(int index) override;

    private:
        MeshPtnDlg* dialog_;
    };

    explicit MeshPtnDlg(QWidget* parent = nullptr);

    MeshPtnSettings settings;
    std::int32_t ResultPattern() const { return settings.resultPattern; }
    float ResultAmount() const { return settings.resultAmount; }

    bool RestoreSettings(const std::uint8_t* data, std::int32_t size) override { return settings.Restore(data, size); }
    std::int32_t GetSettingsSize() override { return MeshPtnSettings::kRecordSize; }
    bool StoreSettings(std::uint8_t* buffer, std::int32_t size) override { return settings.Store(buffer, size); }
    void accept() override;

protected:
    void OnInitDialog() override;

private:
    void DeformChosen(bool deform);
    void UpdatePreview();

    MyMeshPtnList* list_;
    MeshPreview* preview_;
    FCustomSimpleSlider* slider_;
    QRadioButton* deform_;
    QRadioButton* noDeform_;
};
