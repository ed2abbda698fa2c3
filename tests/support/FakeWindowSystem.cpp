#include "FakeWindowSystem.h"

#include <algorithm>
#include <stdexcept>

namespace zv {

FakeWindow::FakeWindow(FakeWindowSystem* system, WebViewConfig config)
    : view(std::move(config)), system_(system) {}

FakeWindow::~FakeWindow() {
    if (system_)
        system_->forget(this);
}

void FakeWindow::close() {
    if (closed)
        return;
    closed = true;
    visible = false;
    if (delegate)
        delegate->windowWillClose();
}

bool FakeWindow::userClose() {
    if (closed)
        return true;
    if (delegate && !delegate->windowShouldClose())
        return false;
    close();
    return true;
}

FakeWindowSystem::~FakeWindowSystem() {
    // Windows and views that outlive the system must not report back to it.
    for (FakeWindow* w : windows) w->system_ = nullptr;
    for (FakeWebView* v : webViews) v->onDestroyed = nullptr;
}

std::unique_ptr<Window> FakeWindowSystem::createDocumentWindow(const WebViewConfig& config) {
    documentWindowConfigs.push_back(config);
    if (failWindowCreation)
        throw std::runtime_error(*failWindowCreation);
    auto window = std::make_unique<FakeWindow>(this, config);
    windows.push_back(window.get());
    return window;
}

std::unique_ptr<WebView> FakeWindowSystem::createWebView(const WebViewConfig& config) {
    webViewConfigs.push_back(config);
    auto view = std::make_unique<FakeWebView>(config);
    view->onDestroyed = [this](FakeWebView* v) { std::erase(webViews, v); };
    webViews.push_back(view.get());
    return view;
}

std::vector<std::string> FakeWindowSystem::windowTitles() const {
    std::vector<std::string> titles;
    for (const FakeWindow* w : windows) {
        if (!w->closed)
            titles.push_back(w->windowTitle);
    }
    return titles;
}

void FakeWindowSystem::showSplash(const std::string& loadingText, const std::string& rightsText) {
    splashShown = true;
    splashLoadingText = loadingText;
    splashRightsText = rightsText;
    ++splashShowCalls;
}

void FakeWindowSystem::closeSplash() {
    splashShown = false;
    ++splashCloseCalls;
}

void FakeWindowSystem::forget(FakeWindow* window) {
    std::erase(windows, window);
}

}  // namespace zv
