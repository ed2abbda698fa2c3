// The desktop client's entry point: reads the settings, builds the real platform seams, starts
// the application (the start window with the login page) and runs the GTK main loop until the
// application asks to terminate.
#include "core/api/StartupLookups.h"
#include "core/app/Application.h"
#include "core/app/DocumentController.h"
#include "core/session/TrustedOrigins.h"
#include "core/update/Updater.h"
#include "core/util/Log.h"
#include "core/util/Version.h"
#include "platform/gtk/AppIdentity.h"
#include "platform/gtk/FrameGuard.h"
#include "platform/gtk/GioDesktop.h"
#include "platform/gtk/GtkCalendarWindow.h"
#include "platform/gtk/GtkCountdownWindow.h"
#include "platform/gtk/GtkDialogs.h"
#include "platform/gtk/GtkExitWindow.h"
#include "platform/gtk/GtkMenuBar.h"
#include "platform/gtk/GtkPrint.h"
#include "platform/gtk/GtkScannerWindow.h"
#include "platform/gtk/GtkTabStrip.h"
#include "platform/gtk/GtkUpdateWindow.h"
#include "platform/gtk/GtkWaitNotice.h"
#include "platform/gtk/GtkWindowSystem.h"
#include "platform/gtk/NotifyNotifications.h"
#include "platform/gtk/PlatformWorkarounds.h"
#include "platform/linux/CallbackGuard.h"
#include "platform/linux/EdsAddressBook.h"
#include "platform/linux/EdsCalendars.h"
#include "platform/linux/GlibMainLoop.h"
#include "platform/linux/JournalLogSink.h"
#include "platform/linux/KeyFileUserDefaults.h"
#include "platform/linux/LibarchiveArchives.h"
#include "platform/linux/LinuxHost.h"
#include "platform/linux/LinuxInUse.h"
#include "platform/linux/LinuxPdf.h"
#include "platform/linux/LinuxProcesses.h"
#include "platform/linux/LocalRootLock.h"
#include "platform/linux/LogFile.h"
#include "platform/linux/SaneScanners.h"
#include "platform/linux/SettingsLoader.h"
#include "platform/linux/SoupHttpClient.h"
#include "platform/linux/StartReport.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kUsageError = 2;
constexpr int kLocalRootBusy = 3;
// The shutdown was cut short (its time was up, or a second signal came): what was not checked
// in stays registered on disk and is checked in at the next start.
constexpr int kShutdownCutShort = 4;

// The log file in the user's state folder: a few megabytes, with two older files kept.
constexpr std::uint64_t kLogFileBytes = 4 * 1024 * 1024;
constexpr int kLogFilesKept = 2;

std::string logFilePath() {
    return std::string(g_get_user_state_dir()) + "/zorvane/zorvane.log";
}

// What a report of a problem needs, for "Copy Debug Information". Every secret the log masks is
// masked here too.
std::string debugInformation(const zv::Settings& settings, const std::string& settingsSource,
                             const zv::LogFile& logFile) {
    std::string text = "Zorvane " + zv::buildVersion() + "\n";
    text += "settings: " + settingsSource + "\n";
    text += "service: " + settings.serviceWebRoot + "\n";
    text += "local root: " + settings.localRoot + "\n";
    text += "log file: " + logFile.path() + "\n";
    text += "web engine: WebKitGTK " + std::to_string(webkit_get_major_version()) + "." +
            std::to_string(webkit_get_minor_version()) + "." +
            std::to_string(webkit_get_micro_version()) + "\n";
    text += "GTK: " + std::to_string(gtk_get_major_version()) + "." +
            std::to_string(gtk_get_minor_version()) + "." +
            std::to_string(gtk_get_micro_version()) + "\n";
    const char* desktop = g_getenv("XDG_CURRENT_DESKTOP");
    const char* session = g_getenv("XDG_SESSION_TYPE");
    text += std::string("desktop: ") + (desktop ? desktop : "unknown") + " (" +
            (session ? session : "unknown session type") + ")\n";
    const auto problems = logFile.recentProblems();
    text += "recent problems:";
    text += problems.empty() ? " none\n" : "\n";
    for (const auto& line : problems) text += "  " + line + "\n";
    return zv::Log::mask(text);
}

void printUsage(std::FILE* to) {
    std::fputs(
        "Usage: zorvane [--settings FILE] [--new-instance]\n"
        "\n"
        "The desktop client of the Zorvane service.\n"
        "\n"
        "  --settings FILE  read the deployment settings from FILE; without it the client reads\n"
        "                   $ZORVANE_SETTINGS, else $XDG_CONFIG_HOME/zorvane/settings.ini\n"
        "                   (~/.config/zorvane/settings.ini), else uses its built-in settings\n"
        "                   (a service on this computer)\n"
        "  --new-instance   start a client of its own even when one runs already (it needs a\n"
        "                   LocalRoot of its own); without it a second launch raises the\n"
        "                   running client's window and ends\n"
        "  --version        print the version and end\n"
        "  -h, --help       show this text\n"
        "\n"
        "Files: user defaults in $XDG_CONFIG_HOME/zorvane/, local copies, backups and the\n"
        "check-in registry under $XDG_DATA_HOME/Zorvane (the LocalRoot setting); the log goes to\n"
        "standard error, the system journal and $XDG_STATE_HOME/zorvane/zorvane.log.\n",
        to);
}

struct CommandLine {
    std::optional<std::string> settingsPath;
    bool help = false;
    bool version = false;
    bool newInstance = false;
    std::string error;
};

CommandLine parseCommandLine(int argc, char** argv) {
    CommandLine cl;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            cl.help = true;
        } else if (arg == "--version") {
            cl.version = true;
        } else if (arg == "--new-instance") {
            cl.newInstance = true;
        } else if (arg == "--settings") {
            if (i + 1 >= argc) {
                cl.error = "--settings needs a file name";
                return cl;
            }
            cl.settingsPath = argv[++i];
        } else if (arg.rfind("--settings=", 0) == 0) {
            cl.settingsPath = arg.substr(std::strlen("--settings="));
        } else {
            cl.error = "unknown argument: " + arg;
            return cl;
        }
    }
    if (cl.settingsPath && cl.settingsPath->empty())
        cl.error = "--settings needs a file name";
    return cl;
}

// What a quit request from the application's own menu or the desktop does: ask the application,
// and end the main loop when it agrees.
struct QuitRequests {
    zv::Application* app = nullptr;
    zv::GlibMainLoop* loop = nullptr;
    bool asking = false;

    void request() {
        if (asking)
            return;
        asking = true;
        bool terminate = true;
        zv::guarded("applicationShouldTerminate",
                    [&] { terminate = app->applicationShouldTerminate(); });
        asking = false;
        if (terminate)
            loop->quit();
    }
};

// The end of the desktop session (SIGTERM, SIGINT, SIGHUP, the session manager): the orderly
// shutdown without any question, bounded by ShutdownTimeoutSeconds. It runs from an idle
// source rather than from the signal's own source, which GLib does not dispatch again while its
// callback runs. The shutdown's synchronous calls block the main thread, so neither the bound
// nor a second signal can wait for the main loop: the bound is kept by a thread of its own, and
// once the shutdown has begun the signals go to a plain handler that ends the process at once.
// Either way what was not checked in stays registered on disk for the next start.
extern "C" void onSignalDuringShutdown(int) {
    static const char kMessage[] =
        "[zv] a second signal during the shutdown: ending now; documents "
        "not yet checked in are checked in at the next start\n";
    const ssize_t ignored = ::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    static_cast<void>(ignored);
    std::_Exit(kShutdownCutShort);
}

struct SessionEnd {
    zv::Application* app = nullptr;
    zv::GlibMainLoop* loop = nullptr;
    GtkApplication* gapp = nullptr;
    double boundSeconds = 20;
    bool started = false;

    void begin(const char* why) {
        if (started)
            return;  // the plain handler below takes any further signal
        started = true;
        zv::log("{}: the session ends, shutting down", why);
        // The session manager waits for the check-ins (within its own limits) before it logs out.
        if (gapp)
            gtk_application_inhibit(gapp, nullptr, GTK_APPLICATION_INHIBIT_LOGOUT,
                                    "Checking in the documents you changed");
        struct sigaction action {};
        action.sa_handler = onSignalDuringShutdown;
        sigemptyset(&action.sa_mask);
        for (const int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &action, nullptr);
        const double bound = boundSeconds;
        std::thread([bound] {
            std::this_thread::sleep_for(std::chrono::duration<double>(bound));
            zv::log(
                "the shutdown took longer than {} s: ending now; documents not yet checked "
                "in are checked in at the next start",
                bound);
            std::_Exit(kShutdownCutShort);
        }).detach();
        g_idle_add(onRun, this);
    }

    static gboolean onRun(gpointer data) {
        auto* self = static_cast<SessionEnd*>(data);
        zv::guarded("endSession", [&] { self->app->endSession(); });
        zv::log("shutdown done");
        self->loop->quit();
        return G_SOURCE_REMOVE;
    }
};

struct SignalRoute {
    SessionEnd* end;
    const char* name;
};

gboolean onSignal(gpointer data) {
    auto* route = static_cast<SignalRoute*>(data);
    zv::guarded("signal", [&] { route->end->begin(route->name); });
    return G_SOURCE_CONTINUE;
}

void onQueryEnd(GtkApplication*, gpointer data) {
    zv::guarded("query-end",
                [&] { static_cast<SessionEnd*>(data)->begin("end of the desktop session"); });
}

// A second launch handed its command line over: the running client raises its window.
int onCommandLine(GApplication*, GApplicationCommandLine* cmdline, gpointer) {
    zv::guarded("command-line", [&] {
        gint argc = 0;
        gchar** argv = g_application_command_line_get_arguments(cmdline, &argc);
        std::string args;
        for (gint i = 1; i < argc; ++i) args += std::string(" ") + argv[i];
        g_strfreev(argv);
        zv::log("a second launch handed over its command line:{}", args);
        zv::presentMainWindow();
    });
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLine cl = parseCommandLine(argc, argv);
    if (cl.help) {
        printUsage(stdout);
        return 0;
    }
    if (cl.version && cl.error.empty()) {
        std::printf("zorvane %s\n", zv::buildVersion().c_str());
        return 0;
    }
    // Taken before anything is started, so that no other program inherits the descriptor.
    zv::StartReport startReport;
    if (!cl.error.empty()) {
        std::fprintf(stderr, "zorvane: %s\n\n", cl.error.c_str());
        printUsage(stderr);
        return kUsageError;
    }

    // Every line goes to standard error, the journal and the user's own log file.
    auto logFile = std::make_shared<zv::LogFile>(logFilePath(), kLogFileBytes, kLogFilesKept);
    zv::Log::setSink([journal = zv::journalLogSink(), logFile](const std::string& line) {
        journal(line);
        logFile->write(line);
    });
    if (!logFile->openError().empty())
        zv::log("the log file {} cannot be written: {}", logFile->path(), logFile->openError());
    const zv::SettingsLoadResult loaded = zv::loadSettings(cl.settingsPath);
    if (!loaded.settings) {
        std::fprintf(stderr, "zorvane: %s\n", loaded.error.c_str());
        return kUsageError;
    }
    loaded.settings->registerSecrets();
    zv::log("settings: {}", loaded.source);

    zv::applyPlatformWorkarounds();
    // The program name gives the windows their class, which docks match with the desktop entry.
    g_set_prgname(zv::kApplicationId);
    g_set_application_name("Zorvane");
    // GTK's own options (--display and the like) were refused above; it reads the environment.
    int gtkArgc = 1;
    char** gtkArgv = argv;
    if (!gtk_init_check(&gtkArgc, &gtkArgv)) {
        std::fputs("zorvane: cannot open the display (is DISPLAY set?)\n", stderr);
        return 1;
    }

    // One client per user and local root: a second launch hands its command line to the running
    // one, which raises its window. --new-instance, or a local root other than the usual one,
    // makes a client of its own (the local root's lock still keeps two off the same folders).
    const bool ownInstance = cl.newInstance || loaded.settings->localRoot != zv::defaultLocalRoot();
    GApplicationFlags flags = G_APPLICATION_HANDLES_COMMAND_LINE;
    if (ownInstance)
        flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
    zv::GObjectPtr<GtkApplication> gapp =
        zv::GObjectPtr<GtkApplication>::adopt(gtk_application_new(zv::kApplicationId, flags));
    g_object_set(gapp.get(), "register-session", TRUE, nullptr);
    GError* regError = nullptr;
    if (!g_application_register(G_APPLICATION(gapp.get()), nullptr, &regError)) {
        zv::log("application registration failed: {}", regError ? regError->message : "?");
        g_clear_error(&regError);
    } else if (g_application_get_is_remote(G_APPLICATION(gapp.get()))) {
        zv::log("a client runs already: handing over to it");
        const int status = g_application_run(G_APPLICATION(gapp.get()), argc, argv);
        zv::Log::setSink(nullptr);
        return status;
    }

    const zv::LocalRootLock lock(loaded.settings->localRoot);
    if (!lock.ok()) {
        std::fprintf(stderr, "zorvane: %s\n", lock.error().c_str());
        zv::log("{}", lock.error());
        zv::Log::setSink(nullptr);
        return kLocalRootBusy;
    }
    zv::installApplicationIdentity(gapp.get());

    // Frames inside the service's pages are told apart before the first web view exists.
    std::vector<std::string> trustedOrigins;
    const zv::TrustedOrigins origins(*loaded.settings);
    for (const auto& o : origins.origins()) trustedOrigins.push_back(o.text());
    zv::installFrameGuard(trustedOrigins);

    int status = 0;
    try {
        zv::GlibMainLoop loop;
        zv::GtkWindowSystem windows;
        zv::GtkDialogs dialogs;
        zv::NotifyNotifications notifications("Zorvane");
        zv::GioDesktop desktop;
        zv::LinuxHost host;
        zv::KeyFileUserDefaults defaults;
        zv::SoupHttpClient http;
        // A call the user waits on shows a busy cursor, and a notice once it lasts.
        zv::GtkWaitNotice waitNotice;
        http.setWaitNotice(&waitNotice);
        zv::GtkTabStripFactory gtkTabStrips;
        zv::GtkExitWindows exitWindows;
        // The menu bar sits at the top of the tab window.
        zv::GtkMenuBarImpl menus(desktop);
        menus.setHelp(logFile->path(), [&loaded, logFile] {
            return debugInformation(*loaded.settings, loaded.source, *logFile);
        });
        zv::MenuHostingTabStripFactory tabStrips(gtkTabStrips, menus);
        zv::LinuxProcesses processes;
        zv::LinuxInUse inUse(loop);
        zv::GtkDocumentPrinter printer;
        // SANE runs in the helper installed beside the client, never in the client itself.
        zv::SaneScanners scanners(loop, processes.companionProgram("zorvane-scan"));
        zv::GtkScannerWindows scannerWindows;
        zv::LinuxPdf pdf;
        zv::GtkCountdownWindows countdowns;
        zv::Platform platform{loop,     windows, dialogs,   notifications,  desktop, host,
                              defaults, http,    tabStrips, exitWindows,    menus,   processes,
                              inUse,    printer, scanners,  scannerWindows, pdf,     countdowns};
        zv::EdsAddressBook addressBook;
        platform.addressBook = &addressBook;
        zv::EdsCalendars calendars;
        platform.calendars = &calendars;
        zv::GtkCalendarWindows calendarWindows;
        platform.calendarWindows = &calendarWindows;

        zv::Application app(*loaded.settings, platform);
        QuitRequests quit{&app, &loop};
        desktop.setQuitHandler([&quit] { quit.request(); });
        SessionEnd sessionEnd{&app, &loop, gapp.get(), loaded.settings->shutdownTimeoutSeconds};
        SignalRoute routes[] = {
            {&sessionEnd, "SIGTERM"}, {&sessionEnd, "SIGINT"}, {&sessionEnd, "SIGHUP"}};
        const guint sigterm = g_unix_signal_add(SIGTERM, onSignal, &routes[0]);
        const guint sigint = g_unix_signal_add(SIGINT, onSignal, &routes[1]);
        const guint sighup = g_unix_signal_add(SIGHUP, onSignal, &routes[2]);
        const gulong queryEnd =
            g_signal_connect(gapp.get(), "query-end", G_CALLBACK(onQueryEnd), &sessionEnd);
        const gulong commandLine =
            g_signal_connect(gapp.get(), "command-line", G_CALLBACK(onCommandLine), nullptr);

        // The start window asks the service for its size and, when the host has no public
        // address, for the station's external address.
        zv::connectStartUpHooks(app.documents().hooks(), app.context());
        // The self-update: the start-up check, "direct_download", and the report to the update
        // companion that this client came up.
        zv::GtkUpdateWindows updateWindows;
        zv::LibarchiveArchives archives;
        std::vector<std::string> relaunchArguments;
        if (cl.settingsPath)
            relaunchArguments = {"--settings",
                                 std::filesystem::absolute(*cl.settingsPath).string()};
        const auto updater = zv::Updater::create(
            app.context(), updateWindows, archives,
            zv::detectInstallLayout(processes.applicationPath()), std::move(relaunchArguments));
        zv::StartUpHooks& hooks = app.documents().hooks();
        hooks.checkForUpdate = [&updater](std::function<void()> failed) {
            updater->checkAtStartUp(std::move(failed));
        };
        hooks.downloadVersion = [&updater](const std::string& path, std::function<void()> failed) {
            updater->downloadVersion(path, std::move(failed));
        };
        hooks.startWindowLoaded = [&startReport] { startReport.reportStarted(); };
        app.start();
        loop.run();

        hooks.checkForUpdate = nullptr;
        hooks.downloadVersion = nullptr;
        hooks.startWindowLoaded = nullptr;
        g_signal_handler_disconnect(gapp.get(), queryEnd);
        g_signal_handler_disconnect(gapp.get(), commandLine);
        g_source_remove(sigterm);
        g_source_remove(sigint);
        g_source_remove(sighup);
        desktop.setQuitHandler(nullptr);
        http.setWaitNotice(nullptr);
    } catch (const std::exception& e) {
        zv::logException("main", e.what());
        status = 1;
    }
    zv::Log::setSink(nullptr);
    return status;
}
