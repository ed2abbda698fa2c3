#pragma once
// The update window as data: whether one is open, its texts and the progress it was given.
#include "core/platform/UpdateWindow.h"

#include <memory>
#include <string>
#include <vector>

namespace zv {

class FakeUpdateWindows final : public UpdateWindows {
  public:
    struct State {
        std::string loading, allRights;
        std::vector<double> progress;
        bool open = true;
    };

    std::unique_ptr<UpdateWindow> open(const std::string& loadingText,
                                       const std::string& allRightsText) override {
        auto state = std::make_shared<State>();
        state->loading = loadingText;
        state->allRights = allRightsText;
        opened.push_back(state);
        return std::make_unique<Window>(state);
    }

    bool anyOpen() const {
        for (const auto& s : opened) {
            if (s->open)
                return true;
        }
        return false;
    }

    std::vector<std::shared_ptr<State>> opened;

  private:
    struct Window final : UpdateWindow {
        explicit Window(std::shared_ptr<State> s) : state(std::move(s)) {}
        ~Window() override { state->open = false; }
        void setProgress(double percent) override { state->progress.push_back(percent); }
        void close() override { state->open = false; }
        std::shared_ptr<State> state;
    };
};

}  // namespace zv
