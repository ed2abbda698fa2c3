/*
 * Answers questions about installed programs from plain fields and starts nothing: a start request
 * is only noted in a list, and its outcome is whatever the test has set beforehand.
 */
#pragma once
// Programs started, as a list: startDetached() records the program and its arguments.
#include "core/platform/Processes.h"

#include <map>
#include <string>
#include <vector>

namespace zv {

class FakeProcesses final : public Processes {
  public:
    struct Started {
        std::string program;
        std::vector<std::string> arguments;
    };

    std::string applicationPath() const override { return application; }
    std::string companionProgram(const std::string& name) const override {
        const auto it = companions.find(name);
        // An unknown name gives an empty path, so a test removes an entry from companions to play
        // a missing program.
        return it == companions.end() ? std::string() : it->second;
    }
    bool startDetached(const std::string& program,
                       const std::vector<std::string>& arguments) override {
        // Recorded before the result is given, so refused starts appear in the list too.
        started.push_back({program, arguments});
        return startResult;
    }

    std::string application = "/opt/zorvane/bin/zorvane";
    // The installed companion programs by name.
    std::map<std::string, std::string> companions{
        {"zorvane-utils", "/opt/zorvane/bin/zorvane-utils"}};
    bool startResult = true;
    std::vector<Started> started;
};

}  // namespace zv
