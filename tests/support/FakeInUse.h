#pragma once
// Scripted answers of the in-use test: a file is held while `held` says so. Answers come back
// through the main loop, as the real test's do, and every question is recorded.
#include "core/platform/InUse.h"
#include "core/platform/MainLoop.h"

#include <map>
#include <string>
#include <vector>

namespace zv {

class FakeInUse final : public InUse {
  public:
    explicit FakeInUse(MainLoop& loop) : loop_(loop) {}

    void isFileHeld(const std::string& path, std::function<void(bool held)> answer) override {
        asked.push_back(path);
        const auto it = held.find(path);
        const bool result = it != held.end() && it->second;
        reply([answer = std::move(answer), result] { answer(result); });
    }

    void areFilesHeld(const std::vector<std::string>& paths,
                      std::function<void(std::vector<bool>)> answer) override {
        ++scans;
        std::vector<bool> result;
        for (const auto& path : paths) {
            asked.push_back(path);
            const auto it = held.find(path);
            result.push_back(it != held.end() && it->second);
        }
        reply([answer = std::move(answer), result] { answer(result); });
    }

    // While set, answers wait in `waiting` (a slow scan) until releaseAnswers().
    bool holdAnswers = false;
    std::vector<std::function<void()>> waiting;
    void releaseAnswers() {
        for (auto& a : waiting) loop_.post(std::move(a));
        waiting.clear();
    }

    std::map<std::string, bool> held;  // path -> held by another program
    int scans = 0;                     // questions asked through areFilesHeld
    std::vector<std::string> asked;    // every path asked about, in order

  private:
    void reply(std::function<void()> fn) {
        if (holdAnswers) {
            waiting.push_back(std::move(fn));
        } else {
            loop_.post(std::move(fn));
        }
    }
    MainLoop& loop_;
};

}  // namespace zv
