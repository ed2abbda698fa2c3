#pragma once
// The application's identity on the desktop: every top-level window belongs to the one
// GtkApplication (so that docks and the overview group them under its id) and carries the
// application's icon.
#include <gtk/gtk.h>

namespace zv {

// Call once, after the application has registered: from then on every top-level window made
// joins `app` when it is realized, and the icon named after the application id is every
// window's default icon. The icon is looked up in the icon theme, which also searches the
// share/icons folder next to the executable's bin/ (a build tree or an installed prefix).
void installApplicationIdentity(GtkApplication* app);

// Raises the application's main window: the largest visible top-level window (the tab window
// when there is one, else the start window).
void presentMainWindow();

}  // namespace zv
