#pragma once
// The view's cursors and the application icon, drawn by the program itself
// (no picture files): each resource cursor id has its own small drawing.
#include <QCursor>
#include <QIcon>

// The cursor of a resource id (203 to 213 and the tool ids); the arrow for
// an unknown id.
QCursor ResourceCursor(int id);
// The cursor for the tool engine's cursor id and the current tool's id.
QCursor CursorForEngineId(int engineCursorId, int toolId);
// The application icon at the size asked (a sheet of labels).
QImage DrawAppIcon(int side);
QIcon AppIcon();
