// The session start of a document: the three session-start commands of the login page, the
// session's identity and folders, the tab window, and what the session parameter record sets
// going (the exit window of a blocked session, the background timers, the initial screen tabs).
#include "core/api/Tindlemoor_ZVAPI_Calls.h"
#include "core/app/DocumentController.h"
#include "core/app/ExitController.h"
#include "core/app/MyDocument.h"
#include "core/session/SessionIdentity.h"
#include "core/session/SessionParameters.h"
#include "core/session/TrustedOrigins.h"
#include "core/util/Log.h"
#include "core/workspace/MyBrowser.h"
#include "core/workspace/MyTabContents.h"

#include <exception>
#include <stdexcept>
#include <string_view>

namespace zv {
namespace {

// The handler of each background timer, in the order the timers are created. A row whose
// handler is nullptr belongs to a part of the client that does not run yet: its timer does not
// start. Put the handler in once its part is there.
struct TimerRow {
    SessionTimer timer;
    TimerId MyDocument::*field;
    void (MyDocument::*handler)();
    std::string_view name;
};

const TimerRow kTimerRows[] = {
    {SessionTimer::SyncFiles, &MyDocument::timerSyncFiles, &MyDocument::updateTimerSyncFiles,
     "updateTimerSyncFiles"},
    {SessionTimer::MainTimerOperations, &MyDocument::timerMainTimerOperations,
     &MyDocument::updateTimerMainTimerOperations, "updateTimerMainTimerOperations"},
    {SessionTimer::MainTimerFast, &MyDocument::timerMainTimerFast,
     &MyDocument::updateTimerMainTimerFast, "updateTimerMainTimerFast"},
    {SessionTimer::MainTimerLong, &MyDocument::timerMainTimerLong,
     &MyDocument::updateTimerMainTimerLong, "updateTimerMainTimerLong"},
    {SessionTimer::Scans, &MyDocument::timerScans, &MyDocument::updateTimerScans,
     "updateTimerScans"},
    {SessionTimer::Backup, &MyDocument::timerBackup, &MyDocument::updateTimerBackup,
     "updateTimerBackup"},
    {SessionTimer::Snapshot, &MyDocument::timerSnapshot, &MyDocument::updateTimerSnapshot,
     "updateTimerSnapshot"},
    {SessionTimer::NightCountdown, &MyDocument::timerNightCountdown,
     &MyDocument::updateTimerNightCountdown, "updateTimerNightCountdown"},
};

const TimerRow* timerRow(SessionTimer timer) {
    for (const auto& row : kTimerRows) {
        if (row.timer == timer)
            return &row;
    }
    return nullptr;
}

// Starts the session's repeating timers on `doc` (the start document, which the timers keep
// working through after its window has gone).
void startTimers(MyDocument& doc) {
    AppContext& ctx = doc.context();
    std::weak_ptr<MyDocument> weak = doc.weak_from_this();
    for (const SessionTimerEntry& entry : sessionTimers(ctx.state)) {
        const TimerRow* row = timerRow(entry.timer);
        if (!row || !row->handler)
            continue;
        TimerId& field = doc.*(row->field);
        if (field != 0)
            continue;  // a session starts once: so do its timers
        const auto handler = row->handler;
        const std::string_view name = row->name;
        field = ctx.platform.loop.addTimer(entry.intervalSeconds, true, [weak, handler, name] {
            const auto d = weak.lock();
            if (!d)
                return;
            try {
                ((*d).*handler)();
            } catch (const std::exception& e) {
                logException(name, e.what());
            }
        });
    }
}

// One initial screen tab in the foreground with always-show set, its caption and icon final.
void openInitialTab(WindowRegistry& windows, const InitialScreenTab& planned) {
    const auto& b = windows.tabsBrowser;
    if (!b)
        return;
    const auto tab = b->addBlankTabInForeground(true, true);
    if (!tab)
        return;
    tab->m_isPopup = false;
    tab->setTitle(planned.title);
    tab->setIcon(planned.key);
    tab->m_alreadySetTitle = true;
    tab->m_key = planned.key;
    tab->m_key2 = planned.key2;
    tab->m_key3 = planned.key3;
    tab->setRequest(planned.link);
    windows.urlTabs[planned.link] = tab;
}

}  // namespace

// ---- The session-start commands

void MyDocument::successLogin(const std::string& p) {
    SessionState& s = ctx_.state;
    if (!s.onLoginScreen)
        return;
    std::string error;
    const auto args = parseSuccessLogin(p, &error);
    if (!args)
        throw std::invalid_argument(error);
    s.cid = args->cid;
    s.werk = args->werk;
    setLastZVUser(args->loginName);
    acceptZone(args->zone);
    if (!initZorvane())
        return;

    // The scans are not counted for this command: the service reads "scans=0".
    const std::string counters = countersText(workingFolders(s.localRootPath), false);
    log("init params>>>");
    processInitParams(Tindlemoor_ZVAPI_Calls(ctx_).Init(counters));
}

void MyDocument::init(const std::string& p) {
    SessionState& s = ctx_.state;
    if (!s.onLoginScreen)
        return;
    std::string error;
    auto args = parseInit(p, &error);
    if (!args) {
        log("init ignored: {}", error);
        return;
    }
    s.cid = args->cid;
    s.werk = args->werk;
    if (args->loginName)
        setLastZVUser(*args->loginName);
    if (args->zone)
        acceptZone(*args->zone);
    if (!initZorvane())
        return;
    // The page delivers the session parameters itself: no init-mac call.
    processInitParams(std::move(args->data));
}

void MyDocument::login(const std::string& p) {
    SessionState& s = ctx_.state;
    if (!s.onLoginScreen)
        return;
    std::string error;
    const auto args = parseLogin(p, &error);
    if (!args)
        throw std::invalid_argument(error);
    s.cid = args->cid;
    s.werk = args->werk;
    applySessionHashes(s, ctx_.settings);
    s.onLoginScreen = false;
    const WorkingFolders folders = setUpWorkingFolders(s);

    // No tab window yet: the first page that asks for a new window makes it.
    const std::string counters = countersText(folders, true);
    log("init params>>>");
    processInitParams(Tindlemoor_ZVAPI_Calls(ctx_).Init(counters));
}

bool MyDocument::initZorvane() {
    SessionState& s = ctx_.state;
    if (!s.onLoginScreen)
        return false;
    s.zorvaneInitDone = true;
    applySessionHashes(s, ctx_.settings);
    s.onLoginScreen = false;
    setUpWorkingFolders(s);

    // The tab window exists from here on; it shows once the initial tabs are in it.
    auto browser = MyBrowser::create(ctx_, controller_);
    browser->disableNewTabButton();
    windows().tabsBrowser = std::move(browser);
    return true;
}

void MyDocument::setLastZVUser(const std::string& name) {
    ctx_.platform.defaults.set("LastZVUser", name);
}

std::string MyDocument::getValidLink(const std::string& /*screenId*/,
                                     const std::string& link) const {
    return zv::getValidLink(ctx_.state, link);
}

void MyDocument::setZvVersionZone(const std::string& /*version*/, const std::string& zone) {
    acceptZone(zone);
}

bool MyDocument::acceptZone(const std::string& zone) {
    // The legacy file requests carry the user's legacy hash and "werk" to the zone: it may only
    // be a host of the service's own domain.
    if (!zoneInServiceDomain(zone, ctx_.settings)) {
        log("zone refused, not in the service domain: {}", zone);
        return false;
    }
    ctx_.state.zvZone = zone;
    return true;
}

void MyDocument::forceexit() {
    ctx_.platform.desktop.requestQuit();
}

// ---- The session parameter record

void MyDocument::processInitParams(const std::optional<nlohmann::json>& record) {
    SessionState& s = ctx_.state;
    if (applyInitParams(s, record) == InitParamsOutcome::Blocked) {
        // Only the exit window: no timers, no tabs. Closing it ends the application.
        auto exit = std::make_shared<ExitController>(ctx_, controller_);
        m_exitController = exit;
        exit->showWindow();
        return;
    }

    // Documents left by an earlier run (a registry, copies kept by the last close) are checked
    // in before the check-in timer may start.
    resumeLeftoverCheckins();
    s.syncRegistryWriting = false;
    s.syncTimerEnabled = true;
    AddSync_SNAPSHOT("start");
    startTimers(*this);
    if (!hasInitialTabs(s))
        return;  // no tab window to show: the start window stays

    for (const InitialScreenTab& tab : planInitialTabs(s)) openInitialTab(windows(), tab);
    const InitialTabsFinish finish = finishInitialTabs(s);
    const auto b = windows().tabsBrowser;
    if (b && finish.tab0) {
        if (const auto tab0 = b->tabAtIndex(0)) {
            tab0->setTitle(finish.tab0->title);
            tab0->setIcon(finish.tab0->icon);
        }
    }
    if (finish.positionMainTab)
        positionMainTab(*finish.positionMainTab);
    if (finish.startDocumentScreenKey)
        m_webPageTitle = *finish.startDocumentScreenKey;
    if (b) {
        b->selectTabAtIndex(0);
        if (const auto tab0 = b->tabAtIndex(0))
            tab0->setActive();
    }
    controller_.postSplashScreenClose();
    if (finish.closeStartWindow) {
        if (const auto main = windows().mainDocument.lock())
            main->close();
    }
    if (b)
        b->showWindow();
}

}  // namespace zv
