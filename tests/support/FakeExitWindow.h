/*
 * Stands in for the exit window and its factory, so a test can act as the user and inspect the
 * result. Each window enters its factory's list when constructed and leaves it when destroyed, so
 * the factory must outlive its windows. Closing is final: it notifies the delegate once, and a
 * later show() has no effect. A closed window stays in the list until its owner destroys it.
 */
#pragma once
// The exit window as plain data: its texts and visibility, and the user's two actions.
#include "core/platform/ExitWindow.h"

#include <string>
#include <vector>

namespace zv {

class FakeExitWindows;

class FakeExitWindow final : public ExitWindow {
  public:
    FakeExitWindow(FakeExitWindows& owner, ExitWindowDelegate& delegate);
    ~FakeExitWindow() override;

    void setTexts(const std::string& notAllowed, const std::string& link) override {
        notAllowedText = notAllowed;
        linkText = link;
    }
    void show() override {
        if (!closed)
            visible = true;
    }
    void close() override {
        if (closed)
            return;
        // Set before the delegate is called, so that a close() from within the callback returns at
        // once instead of notifying again.
        closed = true;
        visible = false;
        delegate_.exitWindowWillClose();
    }
    bool isVisible() const override { return visible; }

    // The user's actions.
    void userClickLink() { delegate_.exitWindowLinkClicked(); }
    void userClose() { close(); }

    std::string notAllowedText, linkText;
    bool visible = false;
    bool closed = false;

  private:
    FakeExitWindows& owner_;
    ExitWindowDelegate& delegate_;
};

class FakeExitWindows final : public ExitWindows {
  public:
    std::unique_ptr<ExitWindow> createExitWindow(ExitWindowDelegate& delegate) override {
        ++created;
        return std::make_unique<FakeExitWindow>(*this, delegate);
    }
    // The window made last while it is alive, else nullptr.
    FakeExitWindow* last() const { return alive.empty() ? nullptr : alive.back(); }

    int created = 0;
    std::vector<FakeExitWindow*> alive;
};

inline FakeExitWindow::FakeExitWindow(FakeExitWindows& owner, ExitWindowDelegate& delegate)
    : owner_(owner), delegate_(delegate) {
    owner_.alive.push_back(this);
}

inline FakeExitWindow::~FakeExitWindow() {
    // Removes by address, so windows may be destroyed in any order and last() falls back to the
    // newest one still alive.
    std::erase(owner_.alive, this);
}

}  // namespace zv
