#pragma once
// A JPEG picture file decoded with libjpeg as Qt's reader decodes it with
// automatic turns (the same pixel formats, CMYK taken as inverted, the
// density, the EXIF turn, a scaled size reached by libjpeg's eighths and a
// smooth scale), but with its work bounded where it is done: libjpeg itself
// counts the scans it reads, so no shape of the markers can hide scans from
// the limit. Every scan is a pass over all the picture's blocks, data or not.
#include <QImage>
#include <QSize>

class QIODevice;

namespace platform {

enum class JpegPictureRead {
    Read,
    Damaged,       // not a JPEG libjpeg decodes, or of components Qt's reader takes none of
    TooManyScans,  // stopped on reading more scans than kMaxJpegScans
};

// Decodes the JPEG that starts at the device's position. scaledSize, when
// valid, is the size of the picture wanted before the turn. image may hold a
// picture the caller wants written: one of the decoded size and format
// (Format_RGB32, or Format_Grayscale8 for a grey JPEG) is filled in place,
// else replaced.
JpegPictureRead ReadJpegPicture(QIODevice& file, const QSize& scaledSize, QImage* image);

}  // namespace platform
