#pragma once
// The calendar import's window: lists the user's calendars, collects the events of the checked
// ones when Import is pressed (off the main thread, with progress in the window; closing the
// window cancels it), asks the user to confirm the number found and hands the records over.
// Questions, the confirmation and the hand-over run on the main thread.
#include "core/platform/CalendarWindow.h"
#include "core/platform/Calendars.h"
#include "core/session/AppContext.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zv {

class CalendarController : public CalendarWindowDelegate {
  public:
    // Runs the collection off the main thread. The default starts a thread of the controller's
    // own, which it waits for when it goes away.
    using Executor = std::function<void(std::function<void()>)>;
    // The confirmed records, for the batched import under "events".
    using HandOver = std::function<void(Json records)>;

    static constexpr double kHandOverDelaySeconds = 0.5;

    CalendarController(AppContext& ctx, Calendars& calendars, CalendarWindows& windows,
                       std::string importKey, HandOver handOver, std::function<void()> closed,
                       Executor executor = {});
    ~CalendarController() override;
    CalendarController(const CalendarController&) = delete;
    CalendarController& operator=(const CalendarController&) = delete;

    // Fills the window's table with the calendars and shows it.
    void windowDidLoad();

    void importClicked() override;
    bool windowShouldClose() override;
    void windowClosed() override;

    bool collecting() const { return collecting_; }
    const std::vector<CalendarInfo>& tableContents() const { return tableContents_; }

  private:
    void prepareImport(std::vector<CalendarInfo> chosen);
    void collectionDone(std::optional<Json> records);
    void startImporting(Json records);
    void doCloseWindow();
    void cancelCollection();
    std::string caption(const std::optional<std::string>& value, const char* fallback) const;

    AppContext& ctx_;
    Calendars& calendars_;
    std::unique_ptr<CalendarWindow> window_;
    std::string importKey_;
    HandOver handOver_;
    std::function<void()> closed_;
    Executor executor_;
    std::vector<CalendarInfo> tableContents_;
    bool collecting_ = false;
    bool windowOpen_ = false;
    std::shared_ptr<std::atomic<bool>> cancel_;
    std::thread worker_;
    std::vector<TimerId> timers_;
    // Work posted to the main loop runs only while this lives.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace zv
