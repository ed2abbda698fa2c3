#include "core/app/Application.h"

#include "core/api/Tindlemoor_ZVAPI_Calls.h"
#include "core/app/DocumentController.h"
#include "core/app/MyDocument.h"
#include "core/documents/DocumentWorkspace.h"
#include "core/documents/ServiceCheckinPort.h"
#include "core/imports/Imports.h"
#include "core/scanning/Scanning.h"
#include "core/workspace/MyBrowser.h"

namespace zv {

struct Application::Impl {
    Impl(Settings settings, Platform& platform)
        : ctx(std::move(settings), platform),
          checkin(ctx),
          workspace(ctx, checkin, platform.inUse),
          scanning(ctx),
          imports(ctx),
          documents(ctx) {
        ctx.workspace = &workspace;
        ctx.scanning = &scanning;
        ctx.imports = &imports;
        ctx.settings.registerSecrets();
    }
    ~Impl() {
        ctx.imports = nullptr;
        ctx.scanning = nullptr;
        ctx.workspace = nullptr;
    }
    AppContext ctx;
    // The document workspace lives as long as the application: the start document's timers,
    // the page commands and the close reach it through the context.
    ServiceCheckinPort checkin;
    DocumentWorkspace workspace;
    Scanning scanning;
    Imports imports;
    DocumentController documents;
};

Application::Application(Settings settings, Platform& platform)
    : impl_(std::make_unique<Impl>(std::move(settings), platform)) {}

Application::~Application() = default;

void Application::start() {
    impl_->documents.openUntitledDocumentAndDisplay();
}

bool Application::applicationShouldTerminate() {
    const SessionState& s = impl_->ctx.state;
    const auto main = impl_->documents.windows().mainDocument.lock();
    if (!main || main->isLoginScreen())
        return true;
    const auto browser = main->getMyBrowser();
    if (!browser)
        return true;
    // With tabs open the user may be asked whether all of them are to close; a "no" keeps
    // everything as it is.
    if (!browser->shouldCloseAllTabs())
        return false;
    // A quit while the session runs ends it in order: the documents it checked out are checked
    // in before the application goes (this logs out too). After the orderly shutdown only the
    // log-out is repeated.
    if (!s.applicationClosing) {
        main->closeApplicationSteps();
        return true;
    }
    Tindlemoor_ZVAPI_Calls(impl_->ctx).Logout();
    return true;
}

void Application::endSession() {
    SessionState& s = impl_->ctx.state;
    // Nobody is there to answer: tabs close without asking, drafts included.
    s.autoClosing = true;
    s.forceCloseScreen = true;
    const auto main = impl_->documents.windows().mainDocument.lock();
    if (!main || main->isLoginScreen() || s.applicationClosing)
        return;
    main->closeApplicationSteps();
}

AppContext& Application::context() {
    return impl_->ctx;
}

DocumentController& Application::documents() {
    return impl_->documents;
}

}  // namespace zv
