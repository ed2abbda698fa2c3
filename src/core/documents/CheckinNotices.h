#pragma once
// What the user hears of the save-back of an edited document: a quiet confirmation when the
// service has the edit (a notification, unless the user's "CheckinConfirmation" default is
// "none"), and, once per document until it succeeds again, a message that says what failed
// and that the edit is kept and sent again.
#include <set>
#include <string>

namespace zv {

class Notifications;
class UserDefaults;

class CheckinNotices {
  public:
    CheckinNotices(Notifications& notifications, UserDefaults& defaults)
        : notifications_(notifications), defaults_(defaults) {}

    // The upload of the copy at `localPath` has ended.
    void uploaded(const std::string& localPath, bool ok, const std::string& error);

    // The user default that chooses the confirmation: "notification" (the default) or "none".
    static constexpr const char* kConfirmationKey = "CheckinConfirmation";

  private:
    Notifications& notifications_;
    UserDefaults& defaults_;
    std::set<std::string> failing_;  // copies whose last upload failed and were told of
};

}  // namespace zv
