#include "core/imports/CalendarController.h"

#include "core/imports/EventRecords.h"
#include "core/session/Utils.h"
#include "core/util/Log.h"

#include <fmt/format.h>

#include <chrono>

namespace zv {

CalendarController::CalendarController(AppContext& ctx, Calendars& calendars,
                                       CalendarWindows& windows, std::string importKey,
                                       HandOver handOver, std::function<void()> closed,
                                       Executor executor)
    : ctx_(ctx),
      calendars_(calendars),
      importKey_(std::move(importKey)),
      handOver_(std::move(handOver)),
      closed_(std::move(closed)),
      executor_(std::move(executor)) {
    window_ = windows.create(*this);
}

CalendarController::~CalendarController() {
    alive_.reset();
    cancelCollection();
    if (worker_.joinable())
        worker_.join();
    for (const TimerId id : timers_) ctx_.platform.loop.cancelTimer(id);
    if (window_ && windowOpen_) {
        windowOpen_ = false;
        window_->close();
    }
}

std::string CalendarController::caption(const std::optional<std::string>& value,
                                        const char* fallback) const {
    return value.value_or(fallback);
}

void CalendarController::windowDidLoad() {
    tableContents_ = calendars_.calendars();
    std::vector<CalendarWindowRow> rows;
    for (const CalendarInfo& c : tableContents_)
        rows.push_back({c.title, events::calendarTypeName(c.kind)});
    std::string names;
    for (const CalendarWindowRow& row : rows) names += (names.empty() ? "" : "|") + row.calendar;
    log("import_calendar: calendars: {}", names);
    windowOpen_ = true;
    window_->show("Calendars", rows);
}

void CalendarController::importClicked() {
    if (collecting_)
        return;
    const std::string title = caption(ctx_.state.importCalendarsCaption, "Import calendar(s)");
    std::vector<CalendarInfo> chosen;
    const std::vector<bool> checked = window_->checked();
    for (std::size_t i = 0; i < tableContents_.size() && i < checked.size(); ++i)
        if (checked[i])
            chosen.push_back(tableContents_[i]);
    if (chosen.empty()) {
        Utils::alert(ctx_,
                     caption(ctx_.state.selectCalendarCaption,
                             "Please select at least one calendar to import!"),
                     title);
        return;
    }
    if (!calendars_.requestAccess()) {
        log("import_calendar: access to the calendars refused");
        return;
    }
    prepareImport(std::move(chosen));
}

void CalendarController::prepareImport(std::vector<CalendarInfo> chosen) {
    collecting_ = true;
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    window_->setBusy(true, "Collecting events…");
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         ctx_.platform.loop.now().time_since_epoch())
                         .count();
    const long offset = ctx_.platform.host.timeZoneOffsetSeconds();
    MainLoop& loop = ctx_.platform.loop;
    std::weak_ptr<int> alive = alive_;
    auto work = [this, &loop, alive, cancel = cancel_, chosen = std::move(chosen), now, offset] {
        // On the worker: only the calendars, the cancel flag and the main loop are touched.
        auto records = events::collect(
            calendars_, chosen, now, offset, *cancel,
            [&loop, alive, this](const events::CollectProgress& p) {
                loop.post([alive, this, p] {
                    if (alive.lock() && collecting_)
                        window_->setBusy(true, fmt::format("Collecting events… {} found ({}%)",
                                                           p.records, p.step * 100 / p.steps));
                });
            });
        loop.post([alive, this, cancel, records = std::move(records)]() mutable {
            if (!alive.lock() || *cancel)
                return;
            collectionDone(std::move(records));
        });
    };
    if (executor_) {
        executor_(std::move(work));
    } else {
        if (worker_.joinable())
            worker_.join();
        worker_ = std::thread(std::move(work));
    }
}

void CalendarController::collectionDone(std::optional<Json> records) {
    collecting_ = false;
    window_->setBusy(false, "");
    if (!records)
        return;
    const std::string title = caption(ctx_.state.importCalendarsCaption, "Import calendar(s)");
    if (records->empty()) {
        Utils::alert(ctx_,
                     caption(ctx_.state.noEventsCaption,
                             "There are no events to import for selected calendars!"),
                     title);
        return;
    }
    std::string question = caption(ctx_.state.eventsDetectedCaption,
                                   "Zorvane detected %1 events to be imported. Do you want to "
                                   "continue?");
    if (const auto pos = question.find("%1"); pos != std::string::npos)
        question.replace(pos, 2, std::to_string(records->size()));
    if (Utils::confirm(ctx_, question, title) != 1000)
        return;
    timers_.push_back(ctx_.platform.loop.addTimer(
        kHandOverDelaySeconds, false,
        [this, records = std::move(*records)]() mutable { startImporting(std::move(records)); }));
}

void CalendarController::startImporting(Json records) {
    timers_.push_back(
        ctx_.platform.loop.addTimer(kHandOverDelaySeconds, false, [this] { doCloseWindow(); }));
    if (handOver_)
        handOver_(std::move(records));
}

void CalendarController::doCloseWindow() {
    if (!windowOpen_)
        return;
    windowOpen_ = false;
    window_->close();
    windowClosed();
}

bool CalendarController::windowShouldClose() {
    const std::string title = caption(ctx_.state.importCalendarsCaption, "Import calendar(s)");
    const bool close =
        Utils::confirm(ctx_,
                       caption(ctx_.state.stillImportingCaption,
                               "You are still importing events...do you confirm you want to "
                               "close the window?"),
                       title) == 1000;
    if (close)
        cancelCollection();
    return close;
}

void CalendarController::windowClosed() {
    windowOpen_ = false;
    cancelCollection();
    if (closed_) {
        auto closed = std::move(closed_);
        closed_ = {};
        closed();  // may let go of this controller: nothing follows
    }
}

void CalendarController::cancelCollection() {
    if (cancel_)
        *cancel_ = true;
    collecting_ = false;
}

}  // namespace zv
