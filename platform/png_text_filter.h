#pragma once
// A PNG file as its decoder is given it: the same bytes without the text
// chunks (tEXt, zTXt, iTXt). Qt's reader inflates every compressed text
// into the picture's texts, whatever its size, and the program uses none.
#include <QIODevice>

#include <vector>

namespace platform {

class PngWithoutTexts final : public QIODevice {
public:
    // Over an open file that outlives this device, read only. The chunks
    // are found by their headers; from a header that does not parse (a
    // length beyond the file) to the end the bytes are kept as they are.
    explicit PngWithoutTexts(QIODevice& file, QObject* parent = nullptr);

    bool isSequential() const override { return false; }
    qint64 size() const override { return size_; }
    bool seek(qint64 pos) override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    // A run of kept bytes: at in this device, from in the file.
    struct Piece {
        qint64 at, from, length;
    };
    void Keep(qint64 from, qint64 length);

    QIODevice& file_;
    std::vector<Piece> pieces_;
    qint64 size_ = 0;
    qint64 pos_ = 0;
};

}  // namespace platform
