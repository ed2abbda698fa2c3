#include "core/documents/CheckinNotices.h"

#include "core/platform/Notifications.h"
#include "core/platform/UserDefaults.h"
#include "core/util/Log.h"

namespace zv {
namespace {

std::string nameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void CheckinNotices::uploaded(const std::string& localPath, bool ok, const std::string& error) {
    const std::string name = nameOf(localPath);
    if (ok) {
        const bool wasFailing = failing_.erase(localPath) > 0;
        const auto choice = defaults_.get(kConfirmationKey).value_or("notification");
        if (choice == "none" && !wasFailing)
            return;
        Notification n;
        n.title = "Saved to Zorvane";
        n.body = wasFailing ? "\u201c" + name + "\u201d has reached the service after all."
                            : "Your changes to \u201c" + name + "\u201d are on the service.";
        notifications_.deliver(n);
        return;
    }
    if (!failing_.insert(localPath).second)
        return;  // told already; the next pass tries again
    log("the edit of {} could not be saved: {}", name, error);
    Notification n;
    n.title = "\u201c" + name + "\u201d could not be saved";
    n.body = (error.empty() ? std::string("The service did not take it.") : error + ".") +
             " Your edit is kept on this computer and is sent again shortly.";
    notifications_.deliver(n);
}

}  // namespace zv
