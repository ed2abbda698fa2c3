#include "tests/support/FakeTabStrip.h"

#include <algorithm>
#include <stdexcept>

namespace zv {

void FakeTabStripWindow::close() {
    strip_.closeWindow();
}

WebView& FakeTabStripWindow::webView() {
    WebView* v = strip_.view(strip_.activeIndex());
    if (!v)
        throw std::out_of_range("the tab window has no active tab");
    return *v;
}

int FakeTabStrip::addTab(WebView& v, bool foreground, bool alwaysShow) {
    if (closed) {
        events.push_back("addTab refused: closed");
        return -1;
    }
    tabs.push_back(Tab{&v, "", "", alwaysShow, std::nullopt});
    const int index = count() - 1;
    events.push_back("addTab " + std::to_string(index));
    if (foreground || active < 0)
        setActive(index);
    return index;
}

WebView* FakeTabStrip::view(int index) const {
    if (index < 0 || index >= count())
        return nullptr;
    return tabs[static_cast<size_t>(index)].view;
}

int FakeTabStrip::indexOf(const WebView& v) const {
    for (int i = 0; i < count(); ++i) {
        if (tabs[static_cast<size_t>(i)].view == &v)
            return i;
    }
    return -1;
}

void FakeTabStrip::setActive(int index) {
    if (index == active)
        return;
    active = index;
    if (index < 0)
        return;
    events.push_back("hook:tabActivated " + std::to_string(index));
    delegate_.tabActivated(*this, index);
}

void FakeTabStrip::select(int index) {
    if (index < 0 || index >= count())
        return;
    events.push_back("select " + std::to_string(index));
    setActive(index);
}

void FakeTabStrip::selectLast() {
    select(count() - 1);
}

void FakeTabStrip::moveSelectedRight() {
    events.push_back("moveSelectedRight");
    if (active < 0 || active + 1 >= count())
        return;
    std::swap(tabs[static_cast<size_t>(active)], tabs[static_cast<size_t>(active + 1)]);
    ++active;
}

void FakeTabStrip::removeTab(int index) {
    events.push_back("hook:tabWillClose " + std::to_string(index));
    delegate_.tabWillClose(*this, index);
    WebView* v = tabs[static_cast<size_t>(index)].view;
    const bool wasActive = index == active;
    tabs.erase(tabs.begin() + index);
    if (active > index)
        --active;
    if (wasActive)
        active = -1;
    events.push_back("hook:tabClosed");
    delegate_.tabClosed(*this, *v);
}

bool FakeTabStrip::closeTab(int index) {
    events.push_back("closeTab " + std::to_string(index));
    WebView* v = view(index);
    if (!v)
        return false;
    events.push_back("hook:shouldCloseTab " + std::to_string(index));
    if (!delegate_.shouldCloseTab(*this, index))
        return false;
    // The delegate may have rearranged the strip while it decided.
    index = indexOf(*v);
    if (index < 0)
        return false;
    const bool wasActive = index == active;
    removeTab(index);
    if (tabs.empty()) {
        closeWindow();
    } else if (wasActive) {
        setActive(std::min(index, count() - 1));
    }
    return true;
}

bool FakeTabStrip::closeActive() {
    return closeTab(active);
}

void FakeTabStrip::closeWindow() {
    if (closed)
        return;
    events.push_back("closeWindow");
    while (!tabs.empty()) removeTab(count() - 1);
    active = -1;
    events.push_back("hook:windowWillClose");
    delegate_.windowWillClose(*this);
    closed = true;
    shown = false;
    window_.visible = false;
}

void FakeTabStrip::setTitle(int index, const std::string& t) {
    if (index < 0 || index >= count())
        return;
    tabs[static_cast<size_t>(index)].title = t;
}

std::string FakeTabStrip::title(int index) const {
    if (index < 0 || index >= count())
        return "";
    return tabs[static_cast<size_t>(index)].title;
}

void FakeTabStrip::setIcon(int index, const std::string& imageName) {
    if (index < 0 || index >= count())
        return;
    tabs[static_cast<size_t>(index)].icon = imageName;
}

void FakeTabStrip::setProgress(int index, std::optional<double> fraction) {
    if (index < 0 || index >= count())
        return;
    tabs[static_cast<size_t>(index)].progress = fraction;
}

void FakeTabStrip::setProgressText(int index, const std::string& text,
                                   std::function<void()> cancel) {
    if (index < 0 || index >= count())
        return;
    tabs[static_cast<size_t>(index)].progressText = text;
    tabs[static_cast<size_t>(index)].progressCancel = std::move(cancel);
}

void FakeTabStrip::show() {
    if (closed)
        return;
    events.push_back("show");
    shown = true;
    window_.visible = true;
}

void FakeTabStrip::activate() {
    events.push_back("activate");
    ++activateCalls;
}

void FakeTabStrip::focusActiveContents() {
    events.push_back("focusActiveContents");
    ++focusCalls;
}

void FakeTabStrip::userSelect(int index) {
    select(index);
}

bool FakeTabStrip::userCloseWindow() {
    if (closed)
        return false;
    events.push_back("hook:shouldCloseWindow");
    if (!delegate_.shouldCloseWindow(*this))
        return false;
    closeWindow();
    return true;
}

void FakeTabStrip::userMoveTab(int from, int to) {
    if (from < 0 || from >= count() || to < 0 || to >= count() || from == to)
        return;
    WebView* activeView = view(active);
    Tab moved = tabs[static_cast<size_t>(from)];
    tabs.erase(tabs.begin() + from);
    tabs.insert(tabs.begin() + to, moved);
    if (activeView)
        active = indexOf(*activeView);
    events.push_back("hook:tabMoved " + std::to_string(from) + " " + std::to_string(to));
    delegate_.tabMoved(*this, from, to);
}

bool FakeTabStrip::userDetachTab(int index) {
    if (!tearingAllowed || count() < 2 || index < 0 || index >= count())
        return false;
    WebView* v = view(index);
    events.push_back("hook:tabDetached " + std::to_string(index));
    auto* target = dynamic_cast<FakeTabStrip*>(delegate_.tabDetached(*this, index));
    if (!target || target == this || target->closed)
        return false;
    // The delegate may have rearranged the strip while it decided; the tab is found by its view.
    index = indexOf(*v);
    if (index < 0)
        return false;
    Tab moved = tabs[static_cast<size_t>(index)];
    const bool wasActive = index == active;
    tabs.erase(tabs.begin() + index);
    if (active > index)
        --active;
    if (wasActive) {
        active = -1;
        setActive(std::min(index, count() - 1));
    }
    target->tabs.push_back(moved);
    target->events.push_back("attached " + std::to_string(target->count() - 1));
    target->setActive(target->count() - 1);
    target->show();
    return true;
}

std::vector<std::string> FakeTabStrip::titles() const {
    std::vector<std::string> out;
    for (const auto& t : tabs) out.push_back(t.title);
    return out;
}

std::unique_ptr<TabStrip> FakeTabStripFactory::createTabStrip(TabStripDelegate& delegate) {
    auto strip = std::make_unique<FakeTabStrip>(delegate);
    // A borrowed pointer: the caller owns the strip, and the entry remains after its destruction,
    // so use it only while the owner keeps the strip alive.
    created.push_back(strip.get());
    return strip;
}

}  // namespace zv
