#pragma once
// The application context: the deployment settings, the platform seams and the one SessionState
// of the process. Passed by reference to everything that needs process-wide values; there are no
// mutable globals, so every test builds a fresh context and starts from the values at start.
#include "core/session/SessionState.h"
#include "core/session/Settings.h"
#include "core/platform/Platform.h"

namespace zv {

class DocumentWorkspace;

struct AppContext {
    AppContext(Settings s, Platform& p) : settings(std::move(s)), platform(p) {
        state.zvZone = settings.zoneRoot + "/ZorvT";
    }
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    const Settings settings;
    Platform& platform;
    SessionState state;
    // The local document workspace (check-in engine, backups), set by whoever owns it: the
    // application, or a test. Nothing while there is none.
    DocumentWorkspace* workspace = nullptr;
};

}  // namespace zv
