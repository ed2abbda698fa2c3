#pragma once
// The "Calendars" window of the calendar import on GTK 3: a list with the calendar's title, its
// type and a check box per calendar, a progress line and an Import button, kept above normal
// windows.
#include "core/platform/CalendarWindow.h"
#include "platform/linux/CallbackGuard.h"
#include "platform/linux/GObjectPtr.h"

#include <gtk/gtk.h>

namespace zv {

class GtkCalendarWindow final : public CalendarWindow {
  public:
    // The role under which tests and window rules find the window.
    static constexpr const char* kRole = "zv-calendars";

    explicit GtkCalendarWindow(CalendarWindowDelegate& delegate);
    ~GtkCalendarWindow() override;
    GtkCalendarWindow(const GtkCalendarWindow&) = delete;
    GtkCalendarWindow& operator=(const GtkCalendarWindow&) = delete;

    void show(const std::string& title, const std::vector<CalendarWindowRow>& rows) override;
    std::vector<bool> checked() const override;
    void setBusy(bool busy, const std::string& progress) override;
    void close() override;

  private:
    static gboolean onDeleteEvent(GtkWidget*, GdkEvent*, gpointer self);
    static void onToggled(GtkCellRendererToggle*, gchar* path, gpointer self);
    static void onImport(GtkButton*, gpointer self);
    static void onRowActivated(GtkTreeView*, GtkTreePath*, GtkTreeViewColumn*, gpointer self);
    void toggle(GtkTreeIter* it);
    void destroy();

    CalendarWindowDelegate& delegate_;
    GObjectPtr<GtkWindow> window_;
    GObjectPtr<GtkListStore> store_;
    GtkWidget* progress_ = nullptr;  // inside the window
    GtkWidget* button_ = nullptr;    // likewise
    GtkWidget* view_ = nullptr;      // likewise
    SignalConnection deleteEvent_, toggled_, clicked_, rowActivated_;
    bool closed_ = false;
};

class GtkCalendarWindows final : public CalendarWindows {
  public:
    std::unique_ptr<CalendarWindow> create(CalendarWindowDelegate& delegate) override;
};

}  // namespace zv
