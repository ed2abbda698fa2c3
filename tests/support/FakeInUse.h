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
        loop_.post([answer = std::move(answer), result] { answer(result); });
    }

    std::map<std::string, bool> held;  // path -> held by another program
    std::vector<std::string> asked;    // every path asked about, in order

private:
    MainLoop& loop_;
};

}  // namespace zv
