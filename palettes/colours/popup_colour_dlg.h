#pragma once
// The colour detail popup (dialog 183) a sample grid shows while the pointer
// rests on a sample: a plain colour as a swatch with its levels and hex
// code, a gradation, texture or preset as a picture of itself.
#include <QRect>
#include <QString>
#include <QWidget>

#include "palettes/records/colour_data.h"

class CPopupColorDlg : public QWidget {
public:
    explicit CPopupColorDlg(QWidget* parent = nullptr);

    // Places the popup at a screen point for the sample and shows it without
    // taking the focus; nothing for no sample or a kind it cannot show.
    void Show(int x, int y, const DataColorParaBase* sample);
    // The size of a sample's popup; empty for a kind it cannot show.
    static QSize SizeFor(const DataColorParaBase::ColorParaBase& definition);
    // The rectangle at (x + 1, y + 1), moved to end at x or y where it would
    // pass the screen's right or bottom, and never above or left of it.
    static QRect Place(int x, int y, QSize size, const QRect& screen);
    // The four lines of a plain colour.
    static QString DetailText(std::uint16_t red, std::uint16_t green, std::uint16_t blue, int line);
    const DataColorParaBase::ColorParaBase& Shown() const { return shown_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DataColorParaBase::ColorParaBase shown_;
};
