#pragma once
// The process-wide part of the local document workspace: the backups and snapshots and the
// check-in engine, over one connection to the service (CheckinPort). The application owns one
// and hangs it on the context; the start document's timers, the page commands and the close work
// through it.
#include "core/documents/Backups.h"
#include "core/documents/CheckinPort.h"
#include "core/documents/SyncEngine.h"

namespace zv {

struct AppContext;
class InUse;

class DocumentWorkspace {
  public:
    DocumentWorkspace(AppContext& ctx, CheckinPort& service, InUse& inUse, SyncTuning tuning = {})
        : port(service), backups(ctx, service), sync(ctx, service, inUse, backups, tuning) {}
    DocumentWorkspace(const DocumentWorkspace&) = delete;
    DocumentWorkspace& operator=(const DocumentWorkspace&) = delete;

    CheckinPort& port;
    Backups backups;
    SyncEngine sync;

    // The orderly shutdown has begun: a second way into it (another window closing while the
    // first one waits for its uploads) does nothing, and no document is opened any more.
    bool shutdownStarted = false;
};

}  // namespace zv
