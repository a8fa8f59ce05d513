#pragma once
// Where windows and dialogs come back: the application's one store of dialog
// state ("DialogPos.DAT", see document/dialog_pos_store.h) keyed by id, with
// the window's top-left screen corner and the dialog's settings blob.
//
// The application object installs its store at start-up; every operation
// without an explicit store uses the installed one and does nothing (or
// answers false) while none is installed.
#include <cstdint>

#include "document/dialog_pos_store.h"

class QRect;
class QWidget;

// The store that the operations below use; null uninstalls it.
void SetDialogPosStore(DialogPosStore* store);
DialogPosStore* GetDialogPosStore();

// Moves the window to its stored top-left corner, size and stacking kept.
// It stays there only when its frame then lies wholly on one screen; without
// a record, without a stored position or off every screen it is centred on
// its parent (on the screen without one). Call it before the window shows.
void RestoreWindowPosition(DialogPosStore& store, QWidget* window, std::int32_t id);
void RestoreWindowPosition(QWidget* window, std::int32_t id);
// Stores the window's current top-left screen corner (frame included),
// creating the record without a blob when missing.
void SaveWindowPosition(DialogPosStore& store, const QWidget* window, std::int32_t id);
void SaveWindowPosition(const QWidget* window, std::int32_t id);

// Forgets every stored position and settings blob, as the reset of the
// tool settings asks; nothing while no store is installed.
void ForgetDialogStates(DialogPosStore& store);
void ForgetDialogStates();

// The dialog's blob: handed to RestoreSettings when the record has one
// (true whatever the dialog answers), and replaced by what StoreSettings
// writes (see DialogPosStore).
bool RestoreDialogSettings(DialogSettings& dialog, std::int32_t id);
void SaveDialogSettings(DialogSettings& dialog, std::int32_t id);

// A fixed-layout blob (such as the main frame's record 128): copies it into
// out only when the record holds exactly size bytes; a record of another
// length is ignored and out is left as it was.
bool ReadExactSettings(const DialogPosStore& store, std::int32_t id, void* out, std::int32_t size);
bool ReadExactSettings(std::int32_t id, void* out, std::int32_t size);

// Puts the window's frame, decoration included, at the rectangle (screen
// pixels); call it before the window shows. A window manager frames the
// window only once it shows, so the client size follows the decoration then
// and the frame keeps the rectangle's size (also when the window comes back
// from maximised).
void PlaceWindowFrame(QWidget* window, const QRect& frame);
// The window's frame rectangle when it is neither maximised, minimised nor
// full screen: the current one while it is so, else the last one seen since
// PlaceWindowFrame, else the normal geometry grown by the decoration.
QRect NormalFrameGeometry(const QWidget* window);

// The window is centred on its parent's frame, or on its screen without a
// parent; the size is kept.
void CentreOnParent(QWidget* window);
