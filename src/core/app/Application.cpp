#include "core/app/Application.h"

#include "core/app/DocumentController.h"
#include "core/app/MyDocument.h"

namespace zv {

struct Application::Impl {
    Impl(Settings settings, Platform& platform)
        : ctx(std::move(settings), platform), documents(ctx) {
        ctx.settings.registerSecrets();
    }
    AppContext ctx;
    DocumentController documents;
};

Application::Application(Settings settings, Platform& platform)
    : impl_(std::make_unique<Impl>(std::move(settings), platform)) {}

Application::~Application() = default;

void Application::start() { impl_->documents.openUntitledDocumentAndDisplay(); }

bool Application::applicationShouldTerminate() {
    const SessionState& s = impl_->ctx.state;
    const auto main = s.mainDocument.lock();
    if (!main || main->isLoginScreen() || !s.tabsBrowser) return true;
    // With a tab window: its question whether all tabs may close, then the log-out, come here.
    return true;
}

AppContext& Application::context() { return impl_->ctx; }

DocumentController& Application::documents() { return impl_->documents; }

}  // namespace zv
