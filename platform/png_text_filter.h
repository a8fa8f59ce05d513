#pragma once
// A PNG file as its decoder is given it: the same bytes without the text
// chunks (tEXt, zTXt, iTXt). Qt's reader inflates every compressed text
// into the picture's texts, whatever its size, and the program uses none.
#include <QIODevice>

namespace platform {

// Streams the file from its position (the start of the PNG) as the decoder
// reads, so that the file is read once: a kept chunk is copied, a text
// chunk is skipped when its header comes. An ancillary chunk whose length
// reaches beyond the file ends the stream before it (the file is cut).
// From any other header that does not parse and after the end chunk, the
// bytes are copied as they are for the decoder to judge. Sequential: the
// decoder reads a PNG from its start to its end.
class PngWithoutTexts final : public QIODevice {
public:
    // Over an open file that outlives this device, read only.
    explicit PngWithoutTexts(QIODevice& file, QObject* parent = nullptr);

    bool isSequential() const override { return true; }
    // At most what is left of the file.
    qint64 bytesAvailable() const override { return QIODevice::bytesAvailable() + file_.bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    // At a chunk's start: skips the text chunks there and sets what of the
    // next chunk is to be copied.
    void NextChunk();

    QIODevice& file_;
    const qint64 size_;    // the file's, asked once: a chunk's check costs no system call
    qint64 copyLeft_ = 8;  // the signature first
    bool asItIs_ = false;  // the rest of the file copied as it is
    bool cut_ = false;     // the stream ends before the next chunk
};

}  // namespace platform
