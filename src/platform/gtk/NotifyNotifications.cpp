#include "platform/gtk/NotifyNotifications.h"

#include "core/util/Version.h"

#include "core/util/Log.h"
#include "platform/linux/CallbackGuard.h"

#include <libnotify/notify.h>

#include <algorithm>

namespace zv {
namespace {

// Notifications the server never closes (some servers keep them in a history) are let go
// after this many newer ones; their click then does nothing, as the server has long hidden them.
constexpr std::size_t kKeptNotifications = 64;

}  // namespace

struct NotifyNotifications::Entry {
    GObjectPtr<NotifyNotification> object;
    Notification notification;
    // Declared last so that it is destroyed first, while object still holds its reference.
    SignalConnection closed;
};

NotifyNotifications::NotifyNotifications(std::string applicationName)
    : applicationName_(std::move(applicationName)) {}

NotifyNotifications::~NotifyNotifications() {
    // The notification objects have to go before the library is shut down.
    entries_.clear();
    if (initialised_)
        notify_uninit();
}

void NotifyNotifications::deliver(const Notification& notification) {
    if (!initialised_) {
        initialised_ = notify_init(applicationName_.c_str());
        if (!initialised_) {
            log("notification: the notification library could not start");
            return;
        }
    }
    // The notification protocol has a summary and a body; the subtitle leads the body.
    std::string body = notification.subtitle;
    if (!body.empty() && !notification.body.empty())
        body += "\n";
    body += notification.body;
    auto object = GObjectPtr<NotifyNotification>::adopt(notify_notification_new(
        notification.title.c_str(), body.empty() ? nullptr : body.c_str(), nullptr));
    notify_notification_set_app_name(object.get(), applicationName_.c_str());
    // The notification server shows the application's icon and name from its desktop entry.
    notify_notification_set_hint_string(object.get(), "desktop-entry", kApplicationId);
    notify_notification_add_action(object.get(), "default", "Open", onAction, this, nullptr);

    GErrorHolder error;
    if (!notify_notification_show(object.get(), error.out())) {
        log("notification not shown: {}", error.message());
        return;
    }
    auto entry = std::make_unique<Entry>();
    entry->closed = SignalConnection(
        object.get(), g_signal_connect(object.get(), "closed", G_CALLBACK(onClosed), this));
    entry->object = std::move(object);
    entry->notification = notification;
    entries_.push_back(std::move(entry));
    while (entries_.size() > kKeptNotifications) entries_.pop_front();
}

void NotifyNotifications::onAction(NotifyNotification* n, char* action, gpointer data) {
    auto* self = static_cast<NotifyNotifications*>(data);
    guarded("didActivateNotification", [&] {
        if (!action || std::string(action) != "default")
            return;
        const auto it = std::find_if(self->entries_.begin(), self->entries_.end(),
                                     [n](const auto& e) { return e->object.get() == n; });
        // An entry already dropped from the queue has no notification to report, so the click is
        // ignored.
        if (it == self->entries_.end())
            return;
        // The handler gets a copy because it may deliver more notifications or destroy this
        // object, and either can remove the entry.
        const Notification copy = (*it)->notification;
        std::weak_ptr<int> alive = self->life_;
        // Without a handler, the clicked notification is removed.
        const bool remove = self->clickHandler_ ? self->clickHandler_(copy) : true;
        if (alive.expired())
            return;
        if (remove) {
            notify_notification_close(n, nullptr);
            // The close may also lead to onClosed and a second request for the same object;
            // forget() then finds no match and changes nothing.
            self->forgetLater(n);
        }
    });
}

void NotifyNotifications::onClosed(NotifyNotification* n, gpointer data) {
    guarded("notificationClosed", [&] { static_cast<NotifyNotifications*>(data)->forgetLater(n); });
}

void NotifyNotifications::forgetLater(NotifyNotification* n) {
    // libnotify is still inside the object's own signal; it is dropped once that has returned.
    struct Later {
        // Checked before self is used, since this object may be destroyed before the idle callback
        // runs.
        std::weak_ptr<int> alive;
        NotifyNotifications* self;
        NotifyNotification* n;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer p) -> gboolean {
            auto* later = static_cast<Later*>(p);
            if (!later->alive.expired())
                later->self->forget(later->n);
            return G_SOURCE_REMOVE;
        },
        new Later{life_, this, n}, +[](gpointer p) { delete static_cast<Later*>(p); });
}

void NotifyNotifications::forget(NotifyNotification* n) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [n](const auto& e) { return e->object.get() == n; }),
                   entries_.end());
}

}  // namespace zv
