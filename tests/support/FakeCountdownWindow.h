#pragma once
// The night auto-close window as plain data: its texts, what it shows, and the user's button.
#include "core/platform/CountdownWindow.h"

#include <algorithm>
#include <string>
#include <vector>

namespace zv {

class FakeCountdownWindows;

class FakeCountdownWindow final : public CountdownWindow {
  public:
    FakeCountdownWindow(FakeCountdownWindows& owner, CountdownWindowDelegate& delegate);
    ~FakeCountdownWindow() override;

    void setTexts(const std::string& notice, const std::string& button) override {
        noticeText = notice;
        buttonTitle = button;
    }
    void setCountdown(const std::string& text, bool isUrgent) override {
        countdownText = text;
        urgent = isUrgent;
        shown.push_back(text);
    }
    void show() override {
        if (!closed)
            visible = true;
    }
    void close() override {
        closed = true;
        visible = false;
    }
    bool isVisible() const override { return visible; }

    void userPressResume() { delegate_.countdownResumeClicked(); }

    std::string noticeText, buttonTitle, countdownText;
    std::vector<std::string> shown;  // every text set, in order
    bool urgent = false;
    bool visible = false;
    bool closed = false;

  private:
    FakeCountdownWindows& owner_;
    CountdownWindowDelegate& delegate_;
};

class FakeCountdownWindows final : public CountdownWindows {
  public:
    std::unique_ptr<CountdownWindow> createCountdownWindow(
        CountdownWindowDelegate& delegate) override {
        ++created;
        return std::make_unique<FakeCountdownWindow>(*this, delegate);
    }
    // The window made last while it is alive, else nullptr.
    FakeCountdownWindow* last() const { return alive.empty() ? nullptr : alive.back(); }

    int created = 0;
    std::vector<FakeCountdownWindow*> alive;
};

inline FakeCountdownWindow::FakeCountdownWindow(FakeCountdownWindows& owner,
                                                CountdownWindowDelegate& delegate)
    : owner_(owner), delegate_(delegate) {
    owner_.alive.push_back(this);
}

inline FakeCountdownWindow::~FakeCountdownWindow() {
    std::erase(owner_.alive, this);
}

}  // namespace zv
