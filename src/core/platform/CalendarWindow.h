#pragma once
// The "Calendars" window of the calendar import: a list of the user's calendars with a title,
// a type and a check box each, an Import button and a progress line, kept above normal windows.
// Real: src/platform/gtk/GtkCalendarWindow.h. Tests: FakeCalendarWindows.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zv {

struct CalendarWindowRow {
    std::string calendar;  // shown in the "Calendar" column
    std::string type;      // shown in the "Type" column
};

class CalendarWindowDelegate {
  public:
    virtual ~CalendarWindowDelegate() = default;
    // The Import button was pressed.
    virtual void importClicked() = 0;
    // The user asks to close the window: answer whether it may close.
    virtual bool windowShouldClose() = 0;
    // The user closed the window (after windowShouldClose agreed); not called for close().
    virtual void windowClosed() = 0;
};

class CalendarWindow {
  public:
    virtual ~CalendarWindow() = default;
    // Shows the window with its title and rows; every check box starts off.
    virtual void show(const std::string& title, const std::vector<CalendarWindowRow>& rows) = 0;
    // Whether each row's check box is on, in row order.
    virtual std::vector<bool> checked() const = 0;
    // While busy the Import button is disabled and `progress` is shown ("" hides it).
    virtual void setBusy(bool busy, const std::string& progress) = 0;
    // Hides and closes the window without asking the delegate.
    virtual void close() = 0;
};

class CalendarWindows {
  public:
    virtual ~CalendarWindows() = default;
    // A new window reporting to `delegate`, which outlives it.
    virtual std::unique_ptr<CalendarWindow> create(CalendarWindowDelegate& delegate) = 0;
};

}  // namespace zv
