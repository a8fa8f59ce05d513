#pragma once
// The program's own pictures: the view's cursors and the application icon,
// drawn with QPainter. make_app_art renders them at build time into the Qt
// resources (":/art/cursor_ID.png", ":/art/icon_SIDE.png").
#include <QImage>

inline constexpr int kCursorSide = 32;
inline constexpr int kCursorHotSpot = 10;
// The resource cursor ids the view uses: 203 to 213 and the tool ids.
inline constexpr int kCursorIds[] = {203,  204,  205,  206,  208,  211,  212,  213,  2587, 2588, 2600, 2602,
                                     2603, 2609, 2610, 2611, 2771, 2773, 2781, 2783, 2784, 2790, 2791, 2792, 2793, 2794};
inline constexpr int kIconSides[] = {16, 32, 48, 64, 128};

QImage DrawCursorImage(int id);
// The file dialogs' preview cursors (":/art/preview_cursor_ID.png"): 212 a
// four-headed arrow (hot spot 15, 16), 213 four arrows to the corners (15, 15).
inline constexpr int kPreviewCursorIds[] = {212, 213};
QImage DrawPreviewCursor(int id);
// A label sheet: a white page with a disc label and two rectangles.
QImage DrawAppIcon(int side);
