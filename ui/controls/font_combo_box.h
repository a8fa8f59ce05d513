#pragma once
// The 3D text dialog's font list: the scalable families of the system
// (never the vertical "@" faces), each row with the scalable-font mark
// (picture 348, magenta transparent) at x 4 and its name at x 20. A stored
// face name that no installed font has stays shown as the edit text.
#include <QComboBox>
#include <QStringList>

class CFontComboBox : public QComboBox {
public:
    explicit CFontComboBox(QWidget* parent = nullptr);

    // The families, sorted without regard to case, with the extra names
    // (the document's own faces, which the font aliases resolve) added.
    static QStringList ScalableFamilies(const QStringList& extra = {});
    void FillFamilies(const QStringList& extra = {});
    // The first family that starts with the name (any case); otherwise no
    // entry and the name as typed. Answers the entry, -1 for none.
    int SelectFace(const QString& name);
    // The mark with its magenta made transparent.
    static QImage MarkImage();
};
