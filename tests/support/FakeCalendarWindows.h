#pragma once
// The Calendars window as data: the rows shown, check boxes the test sets, the busy state, and
// the user's clicks played through the delegate.
#include "core/platform/CalendarWindow.h"

#include <memory>
#include <vector>

namespace zv {

class FakeCalendarWindows : public CalendarWindows {
  public:
    struct State {
        CalendarWindowDelegate* delegate = nullptr;
        std::string title;
        std::vector<CalendarWindowRow> rows;
        std::vector<bool> checks;
        bool shown = false;
        bool closed = false;
        bool busy = false;
        std::string progress;
    };
    std::vector<std::shared_ptr<State>> made;

    std::unique_ptr<CalendarWindow> create(CalendarWindowDelegate& delegate) override {
        auto state = std::make_shared<State>();
        state->delegate = &delegate;
        made.push_back(state);
        return std::make_unique<Window>(state);
    }
    State& last() { return *made.back(); }

    // The user presses Import, or the close button (the window closes when the delegate agrees).
    void pressImport() { last().delegate->importClicked(); }
    bool userClose() {
        State& s = last();
        if (!s.delegate->windowShouldClose())
            return false;
        s.closed = true;
        s.delegate->windowClosed();
        return true;
    }

  private:
    struct Window : CalendarWindow {
        explicit Window(std::shared_ptr<State> s) : state(std::move(s)) {}
        void show(const std::string& title, const std::vector<CalendarWindowRow>& rows) override {
            state->title = title;
            state->rows = rows;
            state->checks.assign(rows.size(), false);
            state->shown = true;
        }
        std::vector<bool> checked() const override { return state->checks; }
        void setBusy(bool busy, const std::string& progress) override {
            state->busy = busy;
            state->progress = progress;
        }
        void close() override { state->closed = true; }
        std::shared_ptr<State> state;
    };
};

}  // namespace zv
