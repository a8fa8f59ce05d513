#pragma once
// The view's cursors and the application icon, drawn by the program's own
// code (app/art/) and compiled into its resources at build time.
#include <QCursor>
#include <QIcon>

// The cursor of a resource id (203 to 213 and the tool ids); the arrow for
// an unknown id.
QCursor ResourceCursor(int id);
// The cursor for the tool engine's cursor id and the current tool's id.
QCursor CursorForEngineId(int engineCursorId, int toolId);
QIcon AppIcon();
