#include "core/schedule/NightCountdown.h"

#include "core/api/Tindlemoor_ZVAPI_Calls.h"
#include "core/util/Log.h"
#include "core/util/Time.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace zv {

CountdownController::CountdownController(AppContext& ctx, std::function<void()> closeApplication)
    : ctx_(ctx), closeApplication_(std::move(closeApplication)) {}

CountdownController::~CountdownController() {
    stopTimer();
}

std::string CountdownController::nowText() const {
    return localDateTimeText(ctx_.platform.loop.now(), ctx_.platform.host.timeZoneOffsetSeconds());
}

int CountdownController::hourNow() const {
    return localHour(ctx_.platform.loop.now(), ctx_.platform.host.timeZoneOffsetSeconds());
}

void CountdownController::logActivity(const std::string& action, const std::string& info) {
    // Fire and forget: the service's activity log changes nothing here.
    try {
        Tindlemoor_ZVAPI_Calls(ctx_).LogUserActivityAsync(action, info);
    } catch (const std::exception& e) {
        logException("LogUserActivityAsync", e.what());
    }
}

void CountdownController::stopTimer() {
    if (timerCountdown != 0) {
        ctx_.platform.loop.cancelTimer(timerCountdown);
        timerCountdown = 0;
    }
}

void CountdownController::init(const std::string& cid, const std::string& md5) {
    const SessionState& s = ctx_.state;
    m_cid = cid;
    m_md5 = md5;
    m_countdown_Seconds = s.countdownMinutes * 60;
    m_countdown_Minute = s.countdownMinutes;
    m_countdown_1stTime = true;
    m_IS_MODAL_DISPLAYED = true;
    m_nightClosing_CANCELLED = false;
    m_wrongHourLogAdded = false;
    logActivity("Starting auto-close app countdown", nowText());

    window = ctx_.platform.countdownWindows.createCountdownWindow(*this);
    window->setTexts(captionText(s.nightCloseNoticeCaption), captionText(s.resumeWorkCaption));
    window->setCountdown(countdownText(m_countdown_Seconds), false);
    std::weak_ptr<CountdownController> weak = weak_from_this();
    timerCountdown = ctx_.platform.loop.addTimer(1.0, true, [weak] {
        if (const auto self = weak.lock()) {
            try {
                self->countdown();
            } catch (const std::exception& e) {
                logException("countdown", e.what());
            }
        }
    });
    window->show();
}

std::string CountdownController::countdownText(std::int32_t seconds) {
    const std::int64_t a = std::llabs(static_cast<long long>(seconds));
    const std::int64_t minutes = a / 60;
    const std::int64_t secs = a % 60;
    return fmt::format("{}{}:{}{}", a < 600 ? "0" : "", minutes, secs < 10 ? "0" : "", secs);
}

void CountdownController::countdown() {
    SessionState& s = ctx_.state;
    const Clock::time_point now = ctx_.platform.loop.now();
    if (m_countdown_1stTime) {
        m_countdown_1stTime = false;
        m_countdown_timestamp = now;
    }
    const double elapsed = std::chrono::duration<double>(now - m_countdown_timestamp).count();
    const auto remaining =
        static_cast<std::int32_t>(std::lround(-elapsed)) + s.countdownMinutes * 60;
    m_countdown_Seconds = remaining;

    const std::int32_t a = std::abs(remaining);
    const std::int32_t minutes = a / 60;
    // Once below a minute the text stays red, also should the clock move back afterwards.
    if (a < 60)
        urgentShown_ = true;
    if (window)
        window->setCountdown(countdownText(remaining), urgentShown_);

    const int hour = hourNow();
    if (!m_wrongHourLogAdded && hour != s.countdownHour && hour != s.countdownHour + 1) {
        m_wrongHourLogAdded = true;
        logActivity("Wrong hour for countdown?", nowText());
    }
    if (minutes != m_countdown_Minute) {
        m_countdown_Minute = minutes;
        log("Countdown minute: {}", minutes);
        logActivity("Countdown minute", fmt::format("{}", minutes));
    }
    if (remaining < 1) {
        stopTimer();
        s.autoClosing = true;
        s.forceCloseScreen = true;
        logActivity("Auto-close app", "Due of INACTIVITY (Mac)");
        m_IS_MODAL_DISPLAYED = false;
        // The window would otherwise stay modal over the tab window during the check-ins.
        if (window)
            window->close();
        if (closeApplication_)
            closeApplication_();
        return;
    }
    if (m_countdown_Minute > s.countdownMinutes) {
        stopTimer();
        m_nightClosing_CANCELLED = true;
        s.nightCountdownOpen = false;
        s.autoClosing = false;
        logActivity(fmt::format("Auto-cancelled countdown, minute {}!", m_countdown_Minute),
                    "Auto-cancel");
        doCloseWindow();
    }
}

void CountdownController::btnResumeClicked() {
    if (m_nightClosing_CANCELLED)
        return;
    SessionState& s = ctx_.state;
    m_nightClosing_CANCELLED = true;
    stopTimer();
    s.nightCountdownOpen = false;
    s.autoClosing = false;
    logActivity(fmt::format("User manually cancelled countdown, minute {}!", m_countdown_Minute),
                "Pressed Resume button (Mac)");
    doCloseWindow();
}

void CountdownController::doCloseWindow() {
    // After the current event: the button's own click handler is still running.
    std::weak_ptr<CountdownController> weak = weak_from_this();
    ctx_.platform.loop.post([weak] {
        const auto self = weak.lock();
        if (!self)
            return;
        self->m_IS_MODAL_DISPLAYED = false;
        if (self->window)
            self->window->close();
    });
}

std::shared_ptr<CountdownController> updateTimerNightCountdown(
    AppContext& ctx, TimerId& nightTimer, std::function<void()> closeApplication) {
    SessionState& s = ctx.state;
    if (s.nightCountdownOpen || s.autoClosing)
        return nullptr;
    const Clock::time_point now = ctx.platform.loop.now();
    const long offset = ctx.platform.host.timeZoneOffsetSeconds();
    if (localHour(now, offset) != s.countdownHour)
        return nullptr;
    const std::string today = localDayText(now, offset);
    if (today == s.lastCountdownDay)
        return nullptr;

    try {
        Tindlemoor_ZVAPI_Calls(ctx).LogUserActivityAsync("Open countdown to auto-close app",
                                                         localDateTimeText(now, offset));
    } catch (const std::exception& e) {
        logException("LogUserActivityAsync", e.what());
    }
    s.lastCountdownDay = today;
    s.nightCountdownOpen = true;
    if (nightTimer != 0) {
        ctx.platform.loop.cancelTimer(nightTimer);
        nightTimer = 0;
    }
    auto controller = std::make_shared<CountdownController>(ctx, std::move(closeApplication));
    controller->init(s.cid, s.legacyUserHash);
    return controller;
}

}  // namespace zv
