#include "platform/png_text_filter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace platform {
namespace {

bool IsText(const unsigned char* type) {
    return std::memcmp(type, "tEXt", 4) == 0 || std::memcmp(type, "zTXt", 4) == 0 || std::memcmp(type, "iTXt", 4) == 0;
}

}  // namespace

PngWithoutTexts::PngWithoutTexts(QIODevice& file, QObject* parent) : QIODevice(parent), file_(file) {
    const qint64 start = file.pos(), end = file.size();
    qint64 at = 8;  // past the signature
    qint64 kept = 0;  // where the run of kept bytes began
    unsigned char head[8];
    while (at <= end - 12 && file.seek(at) && file.read(reinterpret_cast<char*>(head), 8) == 8) {
        const qint64 length = qint64(head[0]) << 24 | qint64(head[1]) << 16 | qint64(head[2]) << 8 | head[3];
        if (length > end - 12 - at) break;
        if (IsText(head + 4)) {
            Keep(kept, at - kept);
            kept = at + 12 + length;
        }
        at += 12 + length;
        if (std::memcmp(head + 4, "IEND", 4) == 0) break;
    }
    Keep(kept, end - kept);
    file.seek(start);
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

void PngWithoutTexts::Keep(qint64 from, qint64 length) {
    if (length <= 0) return;
    pieces_.push_back({size_, from, length});
    size_ += length;
}

bool PngWithoutTexts::seek(qint64 pos) {
    if (pos < 0 || pos > size_) return false;
    pos_ = pos;
    return QIODevice::seek(pos);
}

qint64 PngWithoutTexts::readData(char* data, qint64 maxSize) {
    qint64 done = 0;
    auto piece = std::upper_bound(pieces_.begin(), pieces_.end(), pos_,
                                  [](qint64 pos, const Piece& p) { return pos < p.at; });
    if (piece != pieces_.begin()) --piece;
    for (; done < maxSize && piece != pieces_.end(); ++piece) {
        const qint64 into = pos_ - piece->at;
        if (into < 0 || into >= piece->length) continue;
        const qint64 want = std::min(maxSize - done, piece->length - into);
        const qint64 from = piece->from + into;
        if (file_.pos() != from && !file_.seek(from)) break;
        const qint64 got = file_.read(data + done, want);
        if (got <= 0) break;
        done += got;
        pos_ += got;
        if (got < want) break;
    }
    return done;
}

}  // namespace platform
