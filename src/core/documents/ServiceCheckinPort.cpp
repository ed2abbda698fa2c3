#include "core/documents/ServiceCheckinPort.h"

#include <atomic>
#include <exception>

#include "core/api/ManageFile.h"
#include "core/api/Tindlemoor_ZVAPI_Calls.h"
#include "core/documents/DocumentLink.h"
#include "core/session/AppContext.h"
#include "core/util/Log.h"

namespace zv {
namespace {

// How soon a waiting report tries again when another part of the client holds the file log call.
constexpr double kReportRetrySeconds = 0.5;

}  // namespace

struct ServiceCheckinPort::Shared {
    std::atomic<int> inFlight{0};
    ServiceCheckinPort* owner = nullptr;  // main thread only; cleared when the port goes
};

ServiceCheckinPort::ServiceCheckinPort(AppContext& ctx)
    : ctx_(ctx),
      shared_(std::make_shared<Shared>()),
      notices_(ctx.platform.notifications, ctx.platform.defaults) {
    shared_->owner = this;
}

ServiceCheckinPort::~ServiceCheckinPort() {
    shared_->owner = nullptr;
    if (retryTimer_)
        ctx_.platform.loop.cancelTimer(retryTimer_);
}

void ServiceCheckinPort::upload(const UploadJob& job, std::function<void(bool, std::string)> done) {
    // The file endpoint's address names the document as its download did; the transfer takes the
    // REST upload request for a file id or a template id from it.
    const auto link = analyseDocumentLink(ctx_, job.serverPath, "u", false, {});
    // The user hears how it went; the port may be gone by then.
    std::weak_ptr<Shared> weak = shared_;
    auto tell = [weak, path = job.localPath](bool ok, const std::string& error) {
        const auto s = weak.lock();
        if (s && s->owner)
            s->owner->notices_.uploaded(path, ok, error);
    };
    ManageFile::initWithURL(
        ctx_, link ? link->url : std::string(), job.localPath, job.fileId, "u",
        [done, tell](ManageFile&) {
            tell(true, "");
            done(true, "");
        },
        [done, tell](ManageFile& transfer) {
            tell(false, transfer.errResponse());
            done(false, transfer.errResponse());
        });
}

std::function<void(std::optional<nlohmann::json>)> ServiceCheckinPort::answered() {
    shared_->inFlight.fetch_add(1);
    std::weak_ptr<Shared> weak = shared_;
    MainLoop& loop = ctx_.platform.loop;
    // Runs on a worker thread: only the counter is touched there, the rest on the main thread.
    return [weak, &loop](std::optional<nlohmann::json>) {
        const auto shared = weak.lock();
        if (!shared)
            return;
        shared->inFlight.fetch_sub(1);
        loop.post([weak] {
            const auto s = weak.lock();
            if (s && s->owner)
                s->owner->sendWaitingReports();
        });
    };
}

void ServiceCheckinPort::logFile(const std::string& fileId, const std::string& action,
                                 const std::string& checkedout) {
    waiting_.push_back({fileId, action, checkedout});
    sendWaitingReports();
}

void ServiceCheckinPort::sendWaitingReports() {
    if (waiting_.empty())
        return;
    // Only the main thread closes the gate, so an open gate here means the call is sent.
    if (!ctx_.state.logFileReady.load()) {
        if (!retryTimer_) {
            std::weak_ptr<Shared> weak = shared_;
            retryTimer_ = ctx_.platform.loop.addTimer(kReportRetrySeconds, false, [weak] {
                const auto s = weak.lock();
                if (!s || !s->owner)
                    return;
                s->owner->retryTimer_ = 0;
                s->owner->sendWaitingReports();
            });
        }
        return;
    }
    const LogFileCall call = waiting_.front();
    waiting_.pop_front();
    try {
        Tindlemoor_ZVAPI_Calls(ctx_).LogFileAsync(call.fileId, call.action, call.checkedout,
                                                  answered());
    } catch (const std::exception& e) {
        logException("LogFileAsync", e.what());
    }
}

std::optional<std::string> ServiceCheckinPort::fileDescription(const std::string& fileId) {
    const auto payload = Tindlemoor_ZVAPI_Calls(ctx_).GetFileDesc(fileId);
    if (!payload || !payload->is_object())
        return std::nullopt;
    const auto it = payload->find("desc");
    if (it == payload->end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

void ServiceCheckinPort::resetAllCheckedout() {
    Tindlemoor_ZVAPI_Calls api(ctx_);
    if (!ctx_.state.resetAllCheckedoutReady.load() || !api.hasIdentity()) {
        api.ResetAllCheckedoutAsync();
        return;
    }
    api.ResetAllCheckedoutAsync(answered());
}

void ServiceCheckinPort::logSyncFile(const std::optional<std::string>& content,
                                     const std::string& files, const std::string& status) {
    Tindlemoor_ZVAPI_Calls api(ctx_);
    if (!ctx_.state.logSyncFileReady.load()) {
        api.LogSyncFileAsync(content.value_or(""), files, status);
        return;
    }
    api.LogSyncFileAsync(content.value_or(""), files, status, answered());
}

void ServiceCheckinPort::logUserActivity(const std::string& action, const std::string& info) {
    Tindlemoor_ZVAPI_Calls api(ctx_);
    if (!api.hasIdentity())
        return;
    api.LogUserActivityAsync(action, info, answered());
}

bool ServiceCheckinPort::reportsInFlight() const {
    return !waiting_.empty() || shared_->inFlight.load() > 0;
}

}  // namespace zv
