#pragma once
// The desktop's services as recorded requests. With failWith set, every call throws a
// std::runtime_error with that text, as a failing platform call would.
#include "core/platform/Desktop.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zv {

class FakeDesktop final : public Desktop {
  public:
    bool openUrl(const std::string& url) override {
        fail();
        openedUrls.push_back(url);
        return openResult;
    }
    bool openFile(const std::string& path) override {
        fail();
        openedFiles.push_back(path);
        return openResult;
    }
    void playSound(const std::string& name) override {
        fail();
        sounds.push_back(name);
    }
    void showAboutPanel(const std::string& name, const std::string& version) override {
        fail();
        aboutPanels.emplace_back(name, version);
    }
    void requestQuit() override {
        fail();
        ++quitRequests;
        if (onQuitRequest)
            onQuitRequest();
    }

    bool openResult = true;  // what openUrl and openFile answer
    std::optional<std::string> failWith;
    std::function<void()> onQuitRequest;

    std::vector<std::string> openedUrls;
    std::vector<std::string> openedFiles;
    std::vector<std::string> sounds;
    std::vector<std::pair<std::string, std::string>> aboutPanels;  // name, version
    int quitRequests = 0;

  private:
    void fail() const {
        if (failWith)
            throw std::runtime_error(*failWith);
    }
};

}  // namespace zv
