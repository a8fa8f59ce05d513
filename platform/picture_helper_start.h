#pragma once
// When the program starts its picture helper (picture_process.h): once its
// window has been drawn and the program waits for the user, so that the
// helper's own start (loading Qt's image readers, some tens of milliseconds
// of processor time) never delays the window. A picture asked for sooner
// starts a helper itself.
class QWidget;

namespace platform {

// Starts the picture helper the first time the event loop waits after a
// widget of window has been painted. Call once the window is shown.
void StartPictureHelperOnceDrawn(QWidget* window);

}  // namespace platform
