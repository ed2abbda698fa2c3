#pragma once
// The check-in engine's connection to the service: uploads through the file transfer
// (ManageFile, a multipart form streamed from disk, accepted only when the service says so), the
// reports through the REST client.
//
// The file log call lets only one report travel at a time and drops a report that finds one in
// flight. A check-in report must not be lost that way (the service would keep the document
// checked out on this station), so reports wait here for their turn, in order.
#include <nlohmann/json.hpp>

#include <deque>
#include <memory>
#include <string>

#include "core/documents/CheckinNotices.h"
#include "core/documents/CheckinPort.h"
#include "core/platform/MainLoop.h"

namespace zv {

struct AppContext;

class ServiceCheckinPort final : public CheckinPort {
  public:
    explicit ServiceCheckinPort(AppContext& ctx);
    ~ServiceCheckinPort() override;
    ServiceCheckinPort(const ServiceCheckinPort&) = delete;
    ServiceCheckinPort& operator=(const ServiceCheckinPort&) = delete;

    void upload(const UploadJob& job,
                std::function<void(bool ok, std::string error)> done) override;
    void logFile(const std::string& fileId, const std::string& action,
                 const std::string& checkedout) override;
    std::optional<std::string> fileDescription(const std::string& fileId) override;
    void resetAllCheckedout() override;
    void logSyncFile(const std::optional<std::string>& content, const std::string& files,
                     const std::string& status) override;
    void logUserActivity(const std::string& action, const std::string& info) override;
    bool reportsInFlight() const override;

  private:
    struct Shared;
    struct LogFileCall {
        std::string fileId, action, checkedout;
    };

    void sendWaitingReports();
    // The completion of one report: counts it as answered and gives the next waiting one its turn.
    std::function<void(std::optional<nlohmann::json>)> answered();

    AppContext& ctx_;
    std::shared_ptr<Shared> shared_;
    std::deque<LogFileCall> waiting_;
    TimerId retryTimer_ = 0;
    CheckinNotices notices_;
};

}  // namespace zv
