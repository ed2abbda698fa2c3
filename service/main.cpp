// zorvane-service: the reference service on one loopback origin.
//   zorvane-service --listen 127.0.0.1:PORT --data DIR [--seed demo] [--client-settings FILE]
//                   [--auto-login LOGIN] [--pages DIR] [--log-limit N]
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "Identity.h"
#include "Service.h"

namespace {

int usage(const char* message) {
    if (message)
        std::fprintf(stderr, "zorvane-service: %s\n", message);
    std::fprintf(stderr,
                 "usage: zorvane-service --version\n"
                 "usage: zorvane-service --listen HOST:PORT --data DIR [--seed demo]\n"
                 "                       [--client-settings FILE] [--auto-login LOGIN] "
                 "[--pages DIR] [--log-limit N]\n");
    return 2;
}

// The pages installed with the service (PREFIX/share/zorvane/service-pages beside PREFIX/bin),
// or "" when it runs from a build, which serves the pages of its source tree.
std::string installedPagesDir() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    const auto pages = program.parent_path().parent_path() / "share/zorvane/service-pages";
    return std::filesystem::is_directory(pages, error) ? pages.string() : std::string();
}

}  // namespace

int main(int argc, char** argv) {
    zvs::ServiceOptions options;
    options.seedDemo = false;
    std::string listen;
    std::string settingsFile;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h")
            return usage(nullptr);
        if (arg == "--version") {
            std::printf("zorvane-service %s\n", ZV_VERSION);
            return 0;
        }
        if (i + 1 >= argc)
            return usage(("missing value after " + arg).c_str());
        const std::string value = argv[++i];
        if (arg == "--listen")
            listen = value;
        else if (arg == "--data")
            options.dataDir = value;
        else if (arg == "--seed") {
            if (value != "demo")
                return usage("the only seed is \"demo\"");
            options.seedDemo = true;
        } else if (arg == "--client-settings")
            settingsFile = value;
        else if (arg == "--auto-login")
            options.autoLogin = value;
        else if (arg == "--pages")
            options.pagesDir = value;
        else if (arg == "--log-limit") {
            char* end = nullptr;
            const unsigned long long n = std::strtoull(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || n < 1 || n > 10000000)
                return usage("--log-limit takes a count from 1 to 10000000");
            options.logLimit = static_cast<size_t>(n);
        } else
            return usage(("unknown option " + arg).c_str());
    }
    if (listen.empty() || options.dataDir.empty())
        return usage("--listen and --data are required");
    if (options.pagesDir.empty())
        options.pagesDir = installedPagesDir();
    const auto colon = listen.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return usage("--listen takes HOST:PORT");
    options.host = listen.substr(0, colon);
    try {
        options.port = std::stoi(listen.substr(colon + 1));
    } catch (const std::exception&) {
        return usage("--listen takes HOST:PORT");
    }
    if (options.port < 0 || options.port > 65535)
        return usage("the port is out of range");

    // The signals that end the service are taken by this thread alone; the server's threads,
    // created below, inherit the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        zvs::Service service(options);
        service.start();
        if (!settingsFile.empty() &&
            !zvs::writeFileAtomically(settingsFile, service.clientSettingsText(), 0600)) {
            std::fprintf(stderr, "zorvane-service: cannot write %s\n", settingsFile.c_str());
            return 1;
        }
        std::printf("listening on %s\n", service.baseUrl().c_str());
        std::fflush(stdout);
        int received = 0;
        sigwait(&stopSignals, &received);
        service.stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zorvane-service: %s\n", e.what());
        return 1;
    }
    return 0;
}
