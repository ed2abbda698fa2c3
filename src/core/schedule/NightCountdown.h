#pragma once
// The night auto-close. A client left running overnight closes itself: the half-hourly night
// check opens, in the night hour (countdownHour), a window with a ten-minute countdown and a
// button to keep working; when nobody presses it the client ends as if the user had quit it
// (documents checked in, log-off). Every step goes to the service's activity log.
//
// The countdown follows the wall clock (MainLoop::now), not the number of ticks: a machine that
// sleeps past its end closes on its first tick after waking, and a clock moved back by a minute
// or more cancels the countdown.
#include "core/platform/CountdownWindow.h"
#include "core/session/AppContext.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zv {

class CountdownController final : public CountdownWindowDelegate,
                                  public std::enable_shared_from_this<CountdownController> {
  public:
    // `closeApplication` is the start document's orderly shutdown; it runs when the countdown
    // reaches zero.
    CountdownController(AppContext& ctx, std::function<void()> closeApplication);
    ~CountdownController() override;
    CountdownController(const CountdownController&) = delete;
    CountdownController& operator=(const CountdownController&) = delete;

    // Sets the countdown up (the window with its texts, the 1-second timer) and shows the window.
    void init(const std::string& cid, const std::string& md5);

    // One 1-second tick.
    void countdown();
    // The keep-working button.
    void btnResumeClicked();
    void countdownResumeClicked() override { btnResumeClicked(); }
    // Takes the window off the screen after the current event.
    void doCloseWindow();
    bool isModalDisplayed() const { return m_IS_MODAL_DISPLAYED; }

    // "MM:SS" of `seconds` left (its absolute value): 600 is "10:00", 599 is "09:59".
    static std::string countdownText(std::int32_t seconds);

    bool cancelled() const { return m_nightClosing_CANCELLED; }
    std::int32_t secondsLeft() const { return m_countdown_Seconds; }
    std::int32_t minuteShown() const { return m_countdown_Minute; }

  private:
    void logActivity(const std::string& action, const std::string& info);
    void stopTimer();
    std::string nowText() const;
    int hourNow() const;

    AppContext& ctx_;
    std::function<void()> closeApplication_;
    std::unique_ptr<CountdownWindow> window;
    TimerId timerCountdown = 0;
    bool m_countdown_1stTime = true;
    std::int32_t m_countdown_Seconds = 0;
    std::int32_t m_countdown_Minute = 0;
    Clock::time_point m_countdown_timestamp{};
    std::string m_md5;
    std::string m_cid;
    bool m_IS_MODAL_DISPLAYED = false;
    bool m_wrongHourLogAdded = false;
    bool m_nightClosing_CANCELLED = false;
    bool urgentShown_ = false;  // the countdown label has turned red
};

// The night check (every nightCountdownCheckInterval seconds while autocloseDuringNight is set).
// Opens the countdown in the night hour, once a day: then it stops `nightTimer` (and clears it),
// so that no further check runs in this process, and answers the controller, which the caller
// keeps until the process ends. Answers nullptr when nothing opened.
std::shared_ptr<CountdownController> updateTimerNightCountdown(
    AppContext& ctx, TimerId& nightTimer, std::function<void()> closeApplication);

}  // namespace zv
