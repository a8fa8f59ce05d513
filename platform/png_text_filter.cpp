#include "platform/png_text_filter.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

bool IsText(const unsigned char* type) {
    return std::memcmp(type, "tEXt", 4) == 0 || std::memcmp(type, "zTXt", 4) == 0 || std::memcmp(type, "iTXt", 4) == 0;
}

}  // namespace

PngWithoutTexts::PngWithoutTexts(QIODevice& file, QObject* parent) : QIODevice(parent), file_(file), size_(file.size()) {
    open(QIODevice::ReadOnly);
}

void PngWithoutTexts::NextChunk() {
    for (;;) {
        unsigned char head[8];
        if (file_.peek(reinterpret_cast<char*>(head), 8) != 8) break;
        const qint64 length = qint64(head[0]) << 24 | qint64(head[1]) << 16 | qint64(head[2]) << 8 | head[3];
        if (length > size_ - file_.pos() - 12) {
            // An ancillary chunk (its type's first letter lower case) longer
            // than the file: the file is cut there, and the decoder would
            // make room for and skip a length of up to 2 GB first.
            cut_ = (head[4] & 0x20) != 0;
            break;
        }
        if (!IsText(head + 4)) {
            copyLeft_ = 12 + length;
            asItIs_ = std::memcmp(head + 4, "IEND", 4) == 0;  // whatever follows, as it is
            return;
        }
        // Skipped within the file's buffer where it can be: a seek is a
        // system call, and a file may hold a text chunk every 12 bytes.
        if (file_.skip(12 + length) != 12 + length) break;
    }
    asItIs_ = true;
}

qint64 PngWithoutTexts::readData(char* data, qint64 maxSize) {
    qint64 done = 0;
    while (done < maxSize) {
        if (copyLeft_ == 0 && !asItIs_) NextChunk();
        if (cut_) return done > 0 ? done : -1;
        const qint64 want = copyLeft_ > 0 ? std::min(maxSize - done, copyLeft_) : maxSize - done;
        const qint64 got = file_.read(data + done, want);
        if (got <= 0) break;
        done += got;
        if (copyLeft_ > 0) copyLeft_ -= got;
    }
    return done > 0 ? done : (maxSize > 0 && file_.atEnd() ? -1 : 0);
}

}  // namespace platform
