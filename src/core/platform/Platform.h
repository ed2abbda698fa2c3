#pragma once
// The seams the logic reaches the desktop through, gathered so that one reference can be
// passed around. Each member is owned by whoever builds the Platform (main, or a test fixture).
#include "core/platform/AddressBook.h"
#include "core/platform/CalendarWindow.h"
#include "core/platform/Calendars.h"
#include "core/platform/CountdownWindow.h"
#include "core/platform/Desktop.h"
#include "core/platform/Dialogs.h"
#include "core/platform/ExitWindow.h"
#include "core/platform/Host.h"
#include "core/platform/Http.h"
#include "core/platform/InUse.h"
#include "core/platform/MainLoop.h"
#include "core/platform/MenuBar.h"
#include "core/platform/Notifications.h"
#include "core/platform/Pdf.h"
#include "core/platform/Print.h"
#include "core/platform/Processes.h"
#include "core/platform/Scanner.h"
#include "core/platform/TabStrip.h"
#include "core/platform/UserDefaults.h"
#include "core/platform/Windows.h"

namespace zv {

struct Platform {
    MainLoop& loop;
    WindowSystem& windows;
    Dialogs& dialogs;
    Notifications& notifications;
    Desktop& desktop;
    Host& host;
    UserDefaults& defaults;
    HttpClient& http;
    TabStripFactory& tabStrips;
    ExitWindows& exitWindows;
    MenuBar& menus;
    Processes& processes;
    InUse& inUse;
    Printer& printer;
    Scanners& scanners;
    ScannerWindows& scannerWindows;
    PdfTools& pdf;
    CountdownWindows& countdownWindows;
    // The user's address books and calendars; nothing where the desktop has none (the imports
    // then find nothing to send).
    AddressBook* addressBook = nullptr;
    Calendars* calendars = nullptr;
    CalendarWindows* calendarWindows = nullptr;
};

}  // namespace zv
