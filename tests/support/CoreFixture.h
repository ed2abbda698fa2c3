#pragma once
// The fakes of every seam gathered into a Platform, and an application context built on them
// with the built-in settings and a local root inside a temporary folder. Use CoreFixture as a
// member, or CoreTest as the base of a TEST_F fixture.
#include "FakeAddressBook.h"
#include "FakeCalendarWindows.h"
#include "FakeCalendars.h"
#include "FakeCountdownWindow.h"
#include "FakeDesktop.h"
#include "FakeDialogs.h"
#include "FakeExitWindow.h"
#include "FakeHost.h"
#include "FakeHttp.h"
#include "FakeInUse.h"
#include "FakeMainLoop.h"
#include "FakeMenuBar.h"
#include "FakeNotifications.h"
#include "FakePrinter.h"
#include "FakeProcesses.h"
#include "FakeScanners.h"
#include "FakeTabStrip.h"
#include "FakeUserDefaults.h"
#include "FakeWindowSystem.h"
#include "LogCapture.h"
#include "TempDir.h"

#include "core/session/AppContext.h"

#include <gtest/gtest.h>

#include <functional>

namespace zv {

struct FakePlatform {
    FakeMainLoop loop;
    FakeWindowSystem windows;
    FakeDialogs dialogs;
    FakeNotifications notifications;
    FakeDesktop desktop;
    FakeHost host;
    FakeUserDefaults defaults;
    FakeHttp http;
    FakeTabStripFactory tabStrips;
    FakeExitWindows exitWindows;
    FakeMenuBar menus;
    FakeProcesses processes;
    FakeInUse inUse{loop};
    FakePrinter printer;
    FakeScanners scanners{loop};
    FakeScannerWindows scannerWindows;
    FakePdf pdf;
    FakeCountdownWindows countdowns;
    FakeAddressBook addressBook;
    FakeCalendars calendars;
    FakeCalendarWindows calendarWindows;
    Platform platform{
        loop,         windows,    dialogs,         notifications,  desktop, host,
        defaults,     http,       tabStrips,       exitWindows,    menus,   processes,
        inUse,        printer,    scanners,        scannerWindows, pdf,     countdowns,
        &addressBook, &calendars, &calendarWindows};
};

// The built-in settings with LocalRoot = `localRoot`.
Settings testSettings(const std::string& localRoot);

class CoreFixture {
  public:
    CoreFixture() : CoreFixture(std::function<void(Settings&)>{}) {}
    // `adjust` may change the settings before the context is made.
    explicit CoreFixture(const std::function<void(Settings&)>& adjust);

    // The local root the settings name: temp / "Zorvane" (not created).
    std::string localRoot() const { return temp / "Zorvane"; }

    LogCapture log;  // first, so that it sees everything the others log
    TempDir temp;
    FakePlatform fakes;
    AppContext ctx;
};

class CoreTest : public ::testing::Test, public CoreFixture {};

}  // namespace zv
