#pragma once
// SessionState: the one record of process-wide values. Owned by the application context and
// passed by reference; every test starts from the values at start given here. Fields are plain
// values used on the main thread, except the ones marked "any thread", which completions of
// asynchronous server calls write. The windows, tabs and documents themselves are in the app
// layer's WindowRegistry.
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/MainLoop.h"
#include "core/util/Queue.h"

namespace zv {

using Json = nlohmann::json;
// JSON whose object members keep the order in which they were read.
using OrderedJson = nlohmann::ordered_json;

// A first-in-first-out queue of remote-operation batches, shared between the heartbeat's
// completion (a worker thread) and the operations timer (the main thread). A batch keeps its
// members in the order the service sent them.
class OperationsQueue {
  public:
    void enqueue(OrderedJson batch) {
        std::lock_guard lock(mutex_);
        batches_.enqueue(std::move(batch));
    }
    std::optional<OrderedJson> dequeue() {
        std::lock_guard lock(mutex_);
        return batches_.dequeue();
    }
    size_t size() const {
        std::lock_guard lock(mutex_);
        return batches_.size();
    }
    void clear() {
        std::lock_guard lock(mutex_);
        batches_.clear();
    }

  private:
    mutable std::mutex mutex_;
    Queue<OrderedJson> batches_;
};

struct SessionState {
    // ---- Identity, station and versions
    std::string cid;
    std::string werk;
    std::string zvZone;  // set from the settings' zone root + "/ZorvT" at start
    std::string laravelZone = "D";
    std::string legacyUserHash, userHash, companyUserHash, checkHash, emptyUserHash,
        emptyCompanyUserHash;
    std::string station;
    std::string macAddress;
    std::string netIps;
    std::string appVersion;
    std::string documentUserAgent;
    bool updating = false;

    // ---- Session parameters
    bool allowTabsTearing = true;
    bool allowBackup = true;
    bool useLaravelEmail = false;
    bool hdMain = false;
    bool isBlocked = false;
    bool useLaravelMegamenu = false;
    bool autocloseDuringNight = false;
    bool syncSnapshot = false;
    std::optional<Json> webPages;  // page key -> page description
    std::optional<std::vector<std::string>> webPagesOrder;
    std::optional<std::vector<std::string>> internalUrls, inlineUrls, externalUrls, popupUrls;
    std::optional<Json> tabsScreens;  // screen id -> initial screen description

    // ---- Captions (built-in texts until the session sends its own; std::nullopt = no value)
    std::optional<std::string> mainCaption = "Zorvane CRM";
    std::optional<std::string> contactsCaption = "CRM";
    std::optional<std::string> draftQuestionCaption = "Save as draft?";
    std::optional<std::string> closeAllTabsCaption = "Do you really want to close all opened tabs?";
    std::optional<std::string> okCaption = "Ok";
    std::optional<std::string> cancelCaption = "Cancel";
    std::optional<std::string> yesCaption = "Yes";
    std::optional<std::string> noCaption = "No";
    std::optional<std::string> homeDashboardCaption = "Home dashboard";
    std::optional<std::string> noEventsCaption =
        "There are no events to import for selected calendars!";
    std::optional<std::string> selectCalendarCaption =
        "Please select at least one calendar to import!";
    std::optional<std::string> importCalendarsCaption = "Import calendar(s)";
    std::optional<std::string> eventsDetectedCaption =
        "Zorvane detected %1 events to be imported. Do you want to continue?";
    std::optional<std::string> stillImportingCaption =
        "You are still importing events...do you confirm you want to close the window?";
    std::optional<std::string> nightCloseNoticeCaption =
        "Click the button below to prevent Zorvane from closing for safety reasons.";
    std::optional<std::string> resumeWorkCaption = "Resume work";
    std::optional<std::string> takeOwnershipQuestion =
        "This document might be open by user '%1'.\n\nDo you want to take the ownership of this "
        "document?";
    std::string loginPageTitle = "Zorvane Login";
    std::optional<std::string> dashboardCaption = "Home Dashboard";
    std::optional<std::string> lastCaption;

    // ---- Application and window lifecycle
    bool onLoginScreen = true;
    bool zorvaneInitDone = false;
    bool startWindowSetupPending = true;
    bool loginWindowPending = true;
    bool firstNavigationPending = true;
    bool noNewTabYet = true;
    bool applicationClosing = false;
    bool autoClosing = false;
    bool closedByCommand = false;
    bool windowsClosable = false;
    bool externalUrlOpened = false;
    std::string lastNewTabUrl;
    int loginWindowWidth = 850, loginWindowHeight = 345;
    double popupWidth = 0, popupHeight = 0;
    int chatPopupWidth = 680, chatPopupHeight = 540;
    int defaultWindowWidth = 1400, defaultWindowHeight = 950;
    std::map<std::string, std::string> popupSizes;

    // ---- Tab window
    std::int64_t openTabCount = 0;
    std::int64_t closingTabIndex = -1;
    bool closeQuestionAsked = false;
    bool closingAllTabs = false;
    bool forceCloseScreen = false;
    std::int64_t rememberedTabIndex = 0;
    std::string rememberedTabTitle;
    bool loadingInitialTabs = true;
    int initialTabCounter = 1;
    std::int64_t mainTabIndex = -1;
    std::map<std::string, std::string> screenOrdinals;
    std::map<std::string, std::string> menuCaptions;
    std::map<std::string, Json> moduleMenus;
    std::string currentModule;

    // ---- Local documents and transfers
    std::string localRootPath, fmPath, backupPath, syncRegistryPath, scansQueuePath;
    std::map<std::string, Clock::time_point> lastBackupDates;
    bool transferBusy = false;
    std::string forceUploadId;
    bool syncRegistryWriting = false;
    int syncNextLine = 1;
    bool syncForceAll = false;
    bool syncTimerEnabled = false;
    // The most recent transfer's analysis (the check-in engine, the scans and the update read
    // it); what a download is asked to do travels in its DocumentRequest.
    std::string currentFileId, currentFileExt, currentLocalPath, currentServerPath;
    bool currentIsTemplate = false;

    // ---- Schedule and server calls (the atomics: any thread)
    OperationsQueue operationsQueue;
    std::atomic<bool> mainTimerFastReady{true};
    std::atomic<bool> mainTimerLongReady{true};
    std::atomic<bool> mainTimerLongFirstTime{true};
    std::optional<Clock::time_point> lastMainTimerFast, lastMainTimerLong;
    int mainTimerFastMinInterval = 5;
    int mainTimerLongMinInterval = 120;
    int nightCountdownCheckInterval = 1800;
    std::atomic<bool> resetAllCheckedoutReady{true};
    std::atomic<bool> logFileReady{true};
    std::atomic<bool> logSyncFileReady{true};

    // ---- Batched import (one import at a time; importBatchesDone: any thread, the batch
    // answers complete on worker threads)
    int importBatchSize = 500;
    std::string importKind;  // "contacts" or "events"
    std::string importKey;
    Json importItems = Json::array();
    std::size_t importItemsCount = 0;
    std::string importItemsCountText;
    std::size_t importBatchCount = 0;
    std::atomic<std::size_t> importBatchesDone{0};
    // The caller of the most recent import request: its done and error operations. Each new
    // request replaces them.
    std::function<void()> importDone;
    std::function<void()> importError;

    // ---- Night auto-close
    int countdownHour = 2;
    int countdownMinutes = 10;
    std::string lastCountdownDay;
    bool nightCountdownOpen = false;

    // ---- Update
    std::string downloadFolder;
};

// A caption's text, or "" when the session left the field without a value.
inline const std::string& captionText(const std::optional<std::string>& caption) {
    static const std::string empty;
    return caption ? *caption : empty;
}

}  // namespace zv
