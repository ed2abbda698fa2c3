#pragma once
// Desktop notifications through libnotify. A click on a notification arrives as its "default"
// action, on the main loop; the notification object is kept until the server closes it, because
// libnotify delivers the action only to a living object.
#include "core/platform/Notifications.h"
#include "platform/linux/GObjectPtr.h"

#include <deque>
#include <memory>

typedef struct _NotifyNotification NotifyNotification;

namespace zv {

class NotifyNotifications final : public Notifications {
  public:
    explicit NotifyNotifications(std::string applicationName);
    ~NotifyNotifications() override;
    NotifyNotifications(const NotifyNotifications&) = delete;
    NotifyNotifications& operator=(const NotifyNotifications&) = delete;

    void setClickHandler(ClickHandler handler) override { clickHandler_ = std::move(handler); }
    void deliver(const Notification& notification) override;

  private:
    struct Entry;
    static void onAction(NotifyNotification* n, char* action, gpointer self);
    static void onClosed(NotifyNotification* n, gpointer self);
    void forgetLater(NotifyNotification* n);
    void forget(NotifyNotification* n);

    std::string applicationName_;
    bool initialised_ = false;
    ClickHandler clickHandler_;
    std::deque<std::unique_ptr<Entry>> entries_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace zv
