// The desktop client's entry point: reads the settings, builds the real platform seams, starts
// the application (the start window with the login page) and runs the GTK main loop until the
// application asks to terminate.
#include "core/api/StartupLookups.h"
#include "core/app/Application.h"
#include "core/app/DocumentController.h"
#include "core/util/Log.h"
#include "platform/gtk/GioDesktop.h"
#include "platform/gtk/GtkCountdownWindow.h"
#include "platform/gtk/GtkDialogs.h"
#include "platform/gtk/GtkExitWindow.h"
#include "platform/gtk/GtkMenuBar.h"
#include "platform/gtk/GtkPrint.h"
#include "platform/gtk/GtkTabStrip.h"
#include "platform/gtk/GtkWindowSystem.h"
#include "platform/gtk/NotifyNotifications.h"
#include "platform/gtk/PlatformWorkarounds.h"
#include "platform/linux/CallbackGuard.h"
#include "platform/linux/GlibMainLoop.h"
#include "platform/linux/JournalLogSink.h"
#include "platform/linux/KeyFileUserDefaults.h"
#include "platform/linux/LinuxHost.h"
#include "platform/linux/LinuxInUse.h"
#include "platform/linux/LinuxProcesses.h"
#include "platform/linux/SettingsLoader.h"
#include "platform/linux/SoupHttpClient.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

namespace {

constexpr int kUsageError = 2;

void printUsage(std::FILE* to) {
    std::fputs(
        "Usage: zorvane [--settings FILE]\n"
        "\n"
        "The desktop client of the Zorvane service.\n"
        "\n"
        "  --settings FILE  read the deployment settings from FILE; without it the client reads\n"
        "                   $ZORVANE_SETTINGS, else $XDG_CONFIG_HOME/zorvane/settings.ini, else\n"
        "                   uses its built-in settings (a service on this computer)\n"
        "  -h, --help       show this text\n",
        to);
}

struct CommandLine {
    std::optional<std::string> settingsPath;
    bool help = false;
    std::string error;
};

CommandLine parseCommandLine(int argc, char** argv) {
    CommandLine cl;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            cl.help = true;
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

// What a quit request from outside (a signal, the desktop) does: ask the application, and end
// the main loop when it agrees. A second signal while the first is still being answered ends
// the loop regardless, so that a stuck shutdown can always be interrupted.
struct QuitRequests {
    zv::Application* app = nullptr;
    zv::GlibMainLoop* loop = nullptr;
    bool asking = false;

    void request() {
        if (asking) {
            zv::log("second quit request: quitting");
            loop->quit();
            return;
        }
        asking = true;
        bool terminate = true;
        zv::guarded("applicationShouldTerminate",
                    [&] { terminate = app->applicationShouldTerminate(); });
        asking = false;
        if (terminate)
            loop->quit();
    }
};

gboolean onSignal(gpointer data) {
    zv::guarded("signal", [&] { static_cast<QuitRequests*>(data)->request(); });
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLine cl = parseCommandLine(argc, argv);
    if (cl.help) {
        printUsage(stdout);
        return 0;
    }
    if (!cl.error.empty()) {
        std::fprintf(stderr, "zorvane: %s\n\n", cl.error.c_str());
        printUsage(stderr);
        return kUsageError;
    }

    zv::Log::setSink(zv::journalLogSink());
    const zv::SettingsLoadResult loaded = zv::loadSettings(cl.settingsPath);
    if (!loaded.settings) {
        std::fprintf(stderr, "zorvane: %s\n", loaded.error.c_str());
        return kUsageError;
    }
    loaded.settings->registerSecrets();
    zv::log("settings: {}", loaded.source);

    zv::applyPlatformWorkarounds();
    g_set_prgname("zorvane");
    g_set_application_name("Zorvane");
    // GTK's own options (--display and the like) were refused above; it reads the environment.
    int gtkArgc = 1;
    char** gtkArgv = argv;
    if (!gtk_init_check(&gtkArgc, &gtkArgv)) {
        std::fputs("zorvane: cannot open the display (is DISPLAY set?)\n", stderr);
        return 1;
    }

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
        zv::GtkTabStripFactory gtkTabStrips;
        zv::GtkExitWindows exitWindows;
        // The menu bar sits at the top of the tab window.
        zv::GtkMenuBarImpl menus(desktop);
        zv::MenuHostingTabStripFactory tabStrips(gtkTabStrips, menus);
        zv::LinuxProcesses processes;
        zv::LinuxInUse inUse(loop);
        zv::GtkDocumentPrinter printer;
        zv::GtkCountdownWindows countdowns;
        zv::Platform platform{loop,     windows, dialogs,   notifications, desktop,   host,
                              defaults, http,    tabStrips, exitWindows,   menus,     processes,
                              inUse,    printer, countdowns};

        zv::Application app(*loaded.settings, platform);
        QuitRequests quit{&app, &loop};
        desktop.setQuitHandler([&quit] { quit.request(); });
        const guint sigterm = g_unix_signal_add(SIGTERM, onSignal, &quit);
        const guint sigint = g_unix_signal_add(SIGINT, onSignal, &quit);
        const guint sighup = g_unix_signal_add(SIGHUP, onSignal, &quit);

        // The start window asks the service for its size and, when the host has no public
        // address, for the station's external address.
        zv::connectStartUpHooks(app.documents().hooks(), app.context());
        app.start();
        loop.run();

        g_source_remove(sigterm);
        g_source_remove(sigint);
        g_source_remove(sighup);
        desktop.setQuitHandler(nullptr);
    } catch (const std::exception& e) {
        zv::logException("main", e.what());
        status = 1;
    }
    zv::Log::setSink(nullptr);
    return status;
}
