#pragma once
// A web view as plain data: it records what the client asks of it (loads, scripts, the user
// agent) and lets a test act as the page (alerts, navigations, new-window requests, finished
// loads, script messages, file inputs).
#include "core/platform/WebView.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zv {

class FakeWebView final : public WebView {
  public:
    explicit FakeWebView(WebViewConfig viewConfig = {}) : config(std::move(viewConfig)) {}
    ~FakeWebView() override {
        if (onDestroyed)
            onDestroyed(this);
    }

    void setDelegate(WebViewDelegate* d) override { delegate = d; }
    void load(const std::string& url) override {
        loads.push_back(url);
        currentUrl = url;
    }
    void runScript(const std::string& script) override { scripts.push_back(script); }
    void setCustomUserAgent(const std::string& ua) override { customUserAgent = ua; }
    void stopLoading() override { ++stopCalls; }
    std::string title() const override { return pageTitle; }
    std::string url() const override { return currentUrl; }
    std::string documentUrl() const override { return currentUrl; }
    void print() override { ++printCalls; }

    // ---- The page's side. Each answers 0 / nothing when no delegate is set.
    // Raises alert(message) in the main frame's document, or in a frame of another origin at
    // `frameUrl`; answers how many times the delegate completed it.
    int raiseAlert(const std::string& message, const std::string& frameUrl = {});
    // A page's confirm() or prompt(): what the delegate decides the view does with it.
    ScriptQuestion raiseScriptQuestion(const std::string& frameUrl = {});
    // A navigation of the main frame (or a subframe); answers the decision, or nothing when the
    // delegate never decided. decisionCalls counts the decisions of this navigation.
    std::optional<bool> raiseNavigation(const std::string& url, bool mainFrame = true);
    void raiseCreateWindow(const std::string& url);
    // Sets the page's title and URL, then tells the delegate the page has loaded.
    void finishLoad(const std::string& title, const std::string& url = {});
    void raiseScriptMessage(const std::string& handler, const nlohmann::json& body);
    struct FileChoice {
        int answers = 0;  // how many times the delegate answered (must be 1)
        std::optional<std::vector<std::string>> files;
    };
    FileChoice raiseChooseFiles(bool allowMultiple);

    WebViewConfig config;
    WebViewDelegate* delegate = nullptr;
    std::vector<std::string> loads;
    std::vector<std::string> scripts;
    std::string customUserAgent;
    std::string pageTitle;
    std::string currentUrl;
    int stopCalls = 0;
    int printCalls = 0;
    int decisionCalls = 0;
    std::function<void(FakeWebView*)> onDestroyed;  // used by FakeWindowSystem's registry
};

}  // namespace zv
