#pragma once

#include <QCursor>

// The cursor of a picture preview: 212 moves the picture, 213 sizes it from
// a corner. The program's own drawings when it carries them; Qt's shapes of
// the same meaning otherwise.
QCursor PreviewCursor(int kind);
