#include "core/imports/Imports.h"

#include "core/imports/ContactRecords.h"
#include "core/util/Log.h"

#include <fmt/format.h>

namespace zv {

Imports::Imports(AppContext& ctx) : ctx_(ctx), requests_(ctx), controller_(ctx, requests_) {}

void Imports::import_ab(const std::string& importKey) {
    // Reading tens of thousands of cards and building their records takes seconds: it runs off
    // the main thread, which stays responsive; the records are handed to the import on the main
    // thread. A read still running is waited for first (imports replace each other in order).
    if (contactsWorker_.joinable())
        contactsWorker_.join();
    AddressBook* book = ctx_.platform.addressBook;
    const long offset = ctx_.platform.host.timeZoneOffsetSeconds();
    MainLoop& loop = ctx_.platform.loop;
    std::weak_ptr<int> alive = alive_;
    auto work = [this, book, offset, &loop, alive, importKey] {
        std::vector<std::string> vcards;
        if (book) {
            try {
                AddressBookContents contents = book->readAll();
                if (!contents.readable)
                    log("import_ab: the address books could not be read");
                vcards = std::move(contents.vcards);
            } catch (const std::exception& e) {
                logException("import_ab", e.what());
            }
        }
        // An address book that cannot be read, or holds nobody, still gives an (empty) import.
        auto records =
            std::make_shared<Json>(contacts::buildContactRecords(vcards, importKey, offset));
        loop.post([this, alive, importKey, records] {
            if (!alive.lock())
                return;
            log("import_ab: {} contacts", records->size());
            controller_.initWithParams("contacts", importKey, std::move(*records),
                                       [this](const ImportOutcome& o) { announce(o); });
        });
    };
    if (executor_)
        executor_(std::move(work));
    else
        contactsWorker_ = std::thread(std::move(work));
}

Imports::~Imports() {
    calendar_.reset();
    alive_.reset();
    if (contactsWorker_.joinable())
        contactsWorker_.join();
}

void Imports::import_calendar(const std::string& importKey) {
    Calendars* calendars = ctx_.platform.calendars;
    CalendarWindows* windows = ctx_.platform.calendarWindows;
    if (!calendars || !windows) {
        log("import_calendar: no calendars on this desktop");
        return;
    }
    if (!calendars->requestAccess()) {
        log("import_calendar: access to the calendars refused");
        return;
    }
    // One window at a time: a new import replaces the window of the previous one.
    calendar_.reset();
    std::weak_ptr<int> alive = alive_;
    calendar_ = std::make_unique<CalendarController>(
        ctx_, *calendars, *windows, importKey,
        [this, importKey](Json records) { importEvents(importKey, std::move(records)); },
        [this, alive] {
            // Let go of the controller after the window's own callback has returned.
            CalendarController* closing = calendar_.get();
            ctx_.platform.loop.post([this, alive, closing] {
                if (alive.lock() && calendar_.get() == closing)
                    calendar_.reset();
            });
        },
        executor_);
    calendar_->windowDidLoad();
}

void Imports::importEvents(const std::string& importKey, Json records) {
    controller_.initWithParams("events", importKey, std::move(records),
                               [this](const ImportOutcome& o) { announce(o); });
}

std::string Imports::outcomeText(const ImportOutcome& o) {
    if (o.succeeded())
        return fmt::format("{} {} sent.", o.itemsAccepted, o.kind);
    if (!o.announceAccepted)
        return fmt::format("0 of {} {} sent: the service did not accept the import.", o.items,
                           o.kind);
    const std::size_t failed = o.batchesFailed + o.batchesRefused;
    if (failed > 0)
        return fmt::format("{} of {} {} sent; {} of {} batches failed.", o.itemsAccepted, o.items,
                           o.kind, failed, o.batches);
    return fmt::format("{} {} sent, but the service did not close the import.", o.itemsAccepted,
                       o.kind);
}

void Imports::announce(const ImportOutcome& outcome) {
    Notification n;
    n.title = "Zorvane";
    n.subtitle = outcome.kind == "events" ? "Calendar import" : "Contacts import";
    n.body = outcomeText(outcome);
    log("{}: {}", n.subtitle, n.body);
    ctx_.platform.notifications.deliver(n);
}

}  // namespace zv
