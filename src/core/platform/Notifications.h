#pragma once
// Desktop notifications with a click action. Real: libnotify ("default" action).
#include <functional>
#include <map>
#include <string>

namespace zv {

struct Notification {
    std::string title;
    std::string subtitle;
    std::string body;
    std::map<std::string, std::string> userInfo;
};

class Notifications {
  public:
    virtual ~Notifications() = default;
    // Called on the main thread when the user clicks a delivered notification. Answer whether
    // the notification may be removed (it stays when the click could not be handled).
    using ClickHandler = std::function<bool(const Notification&)>;
    virtual void setClickHandler(ClickHandler handler) = 0;
    // Shows the notification at once. A failure (no notification service) is logged, never thrown.
    virtual void deliver(const Notification& notification) = 0;
};

}  // namespace zv
