#pragma once
// The desktop data imports of the application: the contacts import ("import_ab") and the calendar
// import ("import_calendar"), both sent through the one batched import of the process. The user
// learns how each import ended from a desktop notification; the page is not told.
#include "core/imports/CalendarController.h"
#include "core/imports/ImportController.h"
#include "core/imports/ImportRequests.h"
#include "core/session/AppContext.h"

#include <memory>
#include <string>
#include <thread>

namespace zv {

class Imports {
  public:
    explicit Imports(AppContext& ctx);
    ~Imports();
    Imports(const Imports&) = delete;
    Imports& operator=(const Imports&) = delete;

    // Reads every person of the user's address books (off the main thread) and sends them under
    // "contacts".
    void import_ab(const std::string& importKey);
    // Asks for access to the calendars and shows the window in which the user chooses them.
    void import_calendar(const std::string& importKey);
    // Sends ready-made event records under "events" (the calendar window's hand-over).
    void importEvents(const std::string& importKey, Json records);

    ImportController& controller() { return controller_; }
    // Where the address-book read and the calendar collection run (tests run them in place);
    // default: a thread of their own.
    void setBackgroundExecutor(CalendarController::Executor executor) {
        executor_ = std::move(executor);
    }
    // The open calendar window's controller, or nullptr.
    CalendarController* calendarController() { return calendar_.get(); }

    // The notification text of an outcome.
    static std::string outcomeText(const ImportOutcome& outcome);

  private:
    void announce(const ImportOutcome& outcome);

    AppContext& ctx_;
    ImportRequests requests_;
    ImportController controller_;
    std::unique_ptr<CalendarController> calendar_;
    CalendarController::Executor executor_;
    std::thread contactsWorker_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace zv
