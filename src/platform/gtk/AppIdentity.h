#pragma once
// The application's identity on the desktop: every top-level window belongs to the one
// GtkApplication (so that docks and the overview group them under its id) and carries the
// application's icon.
#include <gtk/gtk.h>

namespace zv {

// Call once, after the application has registered: the icon named after the application id
// becomes every window's default icon, and joinApplication() adds windows to `app`. The icon is
// looked up in the icon theme, which also searches the share/icons folder next to the executable's
// bin/ (a build tree or an installed prefix).
void installApplicationIdentity(GtkApplication* app);

// Makes `window` one of the application's windows (before it is realized, so that the desktop
// sees the application's id on it). Nothing before installApplicationIdentity().
void joinApplication(GtkWindow* window);

// Raises the application's main window: the largest visible top-level window (the tab window
// when there is one, else the start window).
void presentMainWindow();

}  // namespace zv
