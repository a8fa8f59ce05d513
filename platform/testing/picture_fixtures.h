#pragma once
// The picture files kept under platform/testdata (the tests run in the
// platform folder), one of them kept gzipped.
#include <zlib.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>

namespace platform::testing {

// The fixture's bytes; empty when it is missing.
inline QByteArray PictureFixture(const std::string& name) {
    QFile file(QString::fromStdString("testdata/" + name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The gzipped fixture unpacked; empty when it is missing.
inline QByteArray GunzippedPictureFixture(const std::string& name) {
    QByteArray out;
    gzFile in = gzopen(("testdata/" + name).c_str(), "rb");
    if (!in) return out;
    char chunk[65536];
    for (int got; (got = gzread(in, chunk, sizeof chunk)) > 0;) out.append(chunk, got);
    gzclose(in);
    return out;
}

}  // namespace platform::testing
