#pragma once
// Loading the furniture pictures from the program's resources.
#include <QImage>
#include <QPalette>

namespace furniture {

// The picture of a resource id, its three grey shades (0x808080, 0xC0C0C0,
// 0xDFDFDF) replaced with the palette's shadow, button face and light
// colours when map3d is set; a null image for an unknown id.
QImage Bitmap(int id, bool map3d = true);
// Frame index of a strip of equal frames of the given width; a null image
// when the strip has no such frame.
QImage Frame(int id, int index, int frameWidth, bool map3d = true);
// The replacement itself, for tests and callers with their own palette.
QImage Map3DColours(const QImage& image, const QPalette& palette);

}  // namespace furniture
