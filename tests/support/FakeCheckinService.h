#pragma once
// The service side of check-in, held in memory: every accepted upload is kept as a version of its
// server path, errors can be injected per server path, uploads can be held back to be completed
// later (a transfer in flight), and every call is counted. Completions come back through the main
// loop, as the real transfer's do.
#include "core/documents/CheckinPort.h"
#include "core/documents/DocumentFiles.h"
#include "core/platform/MainLoop.h"

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zv {

class FakeCheckinService final : public CheckinPort {
  public:
    struct LogFileCall {
        std::string fileId, action, checkedout;
    };
    struct Snapshot {
        std::optional<std::string> content;
        std::string files, status;
    };
    struct HeldUpload {
        UploadJob job;
        std::string bytes;
        std::function<void(bool, std::string)> done;
    };

    explicit FakeCheckinService(MainLoop& loop) : loop_(loop) {}

    // ---- What the service holds
    std::map<std::string, std::vector<std::string>> versions;  // server path -> accepted bodies
    std::optional<std::string> latest(const std::string& serverPath) const {
        const auto it = versions.find(serverPath);
        if (it == versions.end() || it->second.empty())
            return std::nullopt;
        return it->second.back();
    }

    // ---- Scripting
    std::map<std::string, std::string> errors;        // server path -> error of its uploads
    std::map<std::string, std::string> descriptions;  // file id -> description
    bool holdUploads = false;                         // uploads wait in `held`

    // Completes the oldest held upload: the service accepts the bytes read when it started.
    bool completeHeld() {
        if (held.empty())
            return false;
        HeldUpload h = std::move(held.front());
        held.pop_front();
        versions[h.job.serverPath].push_back(h.bytes);
        loop_.post([done = std::move(h.done)] { done(true, ""); });
        return true;
    }

    // ---- Counters and records
    std::vector<UploadJob> uploads;  // every upload started
    int failedUploads = 0;
    int resets = 0;
    std::deque<HeldUpload> held;
    std::vector<LogFileCall> logFiles;
    std::vector<Snapshot> snapshots;
    std::vector<std::pair<std::string, std::string>> activities;
    std::vector<std::string> descriptionRequests;

    // ---- CheckinPort
    void upload(const UploadJob& job, std::function<void(bool, std::string)> done) override {
        uploads.push_back(job);
        const std::string bytes = readWholeFile(job.localPath).value_or("");
        std::string error;
        if (bytes.empty())
            error = "no file data";
        if (const auto it = errors.find(job.serverPath); it != errors.end())
            error = it->second;
        if (!error.empty()) {
            ++failedUploads;
            loop_.post([done = std::move(done), error] { done(false, error); });
            return;
        }
        if (holdUploads) {
            held.push_back({job, bytes, std::move(done)});
            return;
        }
        versions[job.serverPath].push_back(bytes);
        loop_.post([done = std::move(done)] { done(true, ""); });
    }
    void logFile(const std::string& fileId, const std::string& action,
                 const std::string& checkedout) override {
        logFiles.push_back({fileId, action, checkedout});
    }
    std::optional<std::string> fileDescription(const std::string& fileId) override {
        descriptionRequests.push_back(fileId);
        const auto it = descriptions.find(fileId);
        if (it == descriptions.end())
            return std::nullopt;
        return it->second;
    }
    void resetAllCheckedout() override { ++resets; }
    void logSyncFile(const std::optional<std::string>& content, const std::string& files,
                     const std::string& status) override {
        snapshots.push_back({content, files, status});
    }
    void logUserActivity(const std::string& action, const std::string& info) override {
        activities.emplace_back(action, info);
    }

    // Check-in reports ("0m" + station) for the file id.
    int checkinsOf(const std::string& fileId) const {
        int n = 0;
        for (const auto& c : logFiles) n += (c.fileId == fileId && c.checkedout == "0") ? 1 : 0;
        return n;
    }

  private:
    MainLoop& loop_;
};

}  // namespace zv
