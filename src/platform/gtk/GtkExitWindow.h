#pragma once
// The exit window of a blocked session on GTK 3: a small fixed-size window with the notice and
// a link-styled line that leads to the web version.
#include "core/platform/ExitWindow.h"
#include "platform/linux/GObjectPtr.h"

#include <gtk/gtk.h>

namespace zv {

class GtkExitWindow final : public ExitWindow {
  public:
    // The role under which tests and window rules find the window.
    static constexpr const char* kRole = "zv-exit";

    explicit GtkExitWindow(ExitWindowDelegate& delegate);
    ~GtkExitWindow() override;
    GtkExitWindow(const GtkExitWindow&) = delete;
    GtkExitWindow& operator=(const GtkExitWindow&) = delete;

    void setTexts(const std::string& notAllowedText, const std::string& linkText) override;
    void show() override;
    void close() override;
    bool isVisible() const override;

  private:
    static gboolean onDeleteEvent(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean onActivateLink(GtkLabel*, gchar* uri, gpointer self);

    ExitWindowDelegate& delegate_;
    GObjectPtr<GtkWindow> window_;
    GtkLabel* notAllowed_ = nullptr;  // inside the window
    GtkLabel* link_ = nullptr;        // likewise
    SignalConnection deleteEvent_, activateLink_;
    bool closed_ = false;
};

class GtkExitWindows final : public ExitWindows {
  public:
    std::unique_ptr<ExitWindow> createExitWindow(ExitWindowDelegate& delegate) override;
};

}  // namespace zv
