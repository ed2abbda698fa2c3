#pragma once
// Desktop notifications as a list: deliver() appends, click() plays the user's click through the
// handler the client installed.
#include "core/platform/Notifications.h"

#include <stdexcept>
#include <vector>

namespace zv {

class FakeNotifications final : public Notifications {
  public:
    void setClickHandler(ClickHandler h) override {
        handler = std::move(h);
        ++handlerSets;
    }
    void deliver(const Notification& n) override {
        delivered.push_back(n);
        removed.push_back(false);
    }

    // The user clicks delivered notification `index`. Answers whether the client let it be
    // removed (then it is marked in `removed`).
    bool click(std::size_t index) {
        if (index >= delivered.size())
            throw std::out_of_range("no such notification");
        const bool remove = handler && handler(delivered[index]);
        if (remove)
            removed[index] = true;
        return remove;
    }

    ClickHandler handler;
    int handlerSets = 0;
    std::vector<Notification> delivered;
    std::vector<bool> removed;
};

}  // namespace zv
