#pragma once
// The application context: the deployment settings, the platform seams and the one SessionState
// of the process. Passed by reference to everything that needs process-wide values; there are no
// mutable globals, so every test builds a fresh context and starts from the values at start.
#include "core/platform/Platform.h"
#include "core/session/SessionState.h"
#include "core/session/Settings.h"
#include "core/util/Lifetime.h"

namespace zv {

class DocumentWorkspace;
class Scanning;
class Imports;

struct AppContext {
    AppContext(Settings s, Platform& p) : settings(std::move(s)), platform(p) {
        state.zvZone = settings.zoneRoot + "/ZorvT";
    }
    // Completions of asynchronous calls still in flight find the context gone and do nothing.
    ~AppContext() { lifetime.end(); }
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    const Settings settings;
    Platform& platform;
    SessionState state;
    // The local document workspace (check-in engine, backups), set by whoever owns it: the
    // application, or a test. Nothing while there is none.
    DocumentWorkspace* workspace = nullptr;
    // Scanning into documents (the scanner window, the scan queue), set by its owner likewise.
    Scanning* scanning = nullptr;
    // The contacts and calendar imports, set by their owner; nothing while there are none.
    Imports* imports = nullptr;
    // Guards every completion that runs on a worker thread and reaches into this context.
    Lifetime lifetime;
};

}  // namespace zv
