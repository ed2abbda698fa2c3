// The night auto-close of the start document: the night timer opens the countdown, whose end
// runs the orderly shutdown.
#include "core/app/MyDocument.h"
#include "core/schedule/NightCountdown.h"

namespace zv {

void MyDocument::updateTimerNightCountdown() {
    std::weak_ptr<MyDocument> weak = weak_from_this();
    auto controller = zv::updateTimerNightCountdown(ctx_, timerNightCountdown, [weak] {
        if (const auto doc = weak.lock())
            doc->closeApplication();
    });
    if (controller)
        m_countdownController = std::move(controller);
}

}  // namespace zv
