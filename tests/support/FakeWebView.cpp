#include "FakeWebView.h"

namespace zv {

int FakeWebView::raiseAlert(const std::string& message, const std::string& frameUrl) {
    if (!delegate)
        return 0;
    int completions = 0;
    delegate->webViewAlert(*this, message, frameUrl, [&completions] { ++completions; });
    return completions;
}

ScriptQuestion FakeWebView::raiseScriptQuestion(const std::string& frameUrl) {
    if (!delegate)
        return {};
    return delegate->webViewScriptQuestion(*this, frameUrl);
}

std::optional<bool> FakeWebView::raiseNavigation(const std::string& url, bool mainFrame) {
    decisionCalls = 0;
    if (!delegate)
        return std::nullopt;
    std::optional<bool> decision;
    delegate->webViewDecidePolicy(*this, NavigationAction{url, mainFrame},
                                  [this, &decision](bool allow) {
                                      ++decisionCalls;
                                      decision = allow;
                                  });
    return decision;
}

void FakeWebView::raiseCreateWindow(const std::string& url) {
    if (delegate)
        delegate->webViewCreateWindow(*this, NavigationAction{url, true});
}

void FakeWebView::finishLoad(const std::string& title, const std::string& url) {
    pageTitle = title;
    if (!url.empty())
        currentUrl = url;
    if (delegate)
        delegate->webViewLoadFinished(*this);
}

void FakeWebView::raiseScriptMessage(const std::string& handler, const nlohmann::json& body) {
    if (delegate)
        delegate->webViewScriptMessage(*this, handler, body.dump());
}

FakeWebView::FileChoice FakeWebView::raiseChooseFiles(bool allowMultiple) {
    FileChoice choice;
    if (!delegate)
        return choice;
    delegate->webViewChooseFiles(*this, allowMultiple,
                                 [&choice](std::optional<std::vector<std::string>> files) {
                                     ++choice.answers;
                                     choice.files = std::move(files);
                                 });
    return choice;
}

}  // namespace zv
