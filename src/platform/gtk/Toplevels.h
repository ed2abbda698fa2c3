#pragma once
// Finding the client's own windows among GTK's visible top-level windows.
#include <gtk/gtk.h>

namespace zv {

// The active window when `preferActive` and one is active; otherwise the largest visible one
// (the tab window, or the start window before it), leaving out `except`. Nothing when no window
// is shown.
GtkWindow* largestToplevel(GtkWindow* except = nullptr, bool preferActive = false);

// The geometry of the monitor the window is on (the primary one, or the first, before it is
// shown); 1024x768 when the display names none.
GdkRectangle monitorGeometryFor(GtkWindow* window);

}  // namespace zv
