#pragma once
// Print requests as a list; every request answers `result`.
#include "core/platform/Print.h"

#include <string>
#include <vector>

namespace zv {

class FakePrinter final : public Printer {
  public:
    PrintResult printFile(const std::string& path) override {
        printed.push_back(path);
        return result;
    }

    PrintResult result{PrintOutcome::Started, ""};
    std::vector<std::string> printed;
};

}  // namespace zv
