#pragma once
// Modal dialogs answered from a script. Every dialog shown is recorded in `asked`. A question
// with no scripted answer fails the running test (a question nobody expected is a fault); file
// and folder choosers without a scripted answer are cancelled.
#include "core/platform/Dialogs.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace zv {

class FakeDialogs final : public Dialogs {
  public:
    enum class Kind { Alert, Question, ChooseFiles, ChooseFolder };
    struct Asked {
        Kind kind;
        std::string title;
        std::string text;
        std::vector<std::string> buttons;
        bool allowMultiple = false;
    };

    void alert(const std::string& title, const std::string& text,
               const std::string& okButton) override {
        asked.push_back({Kind::Alert, title, text, {okButton}});
    }

    int question(const std::string& title, const std::string& text,
                 const std::vector<std::string>& buttons) override {
        asked.push_back({Kind::Question, title, text, buttons});
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question: " << title << " / " << text;
            return kFirstButton;
        }
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::optional<std::vector<std::string>> chooseFiles(bool allowMultiple) override {
        asked.push_back({Kind::ChooseFiles, "", "", {}, allowMultiple});
        return next(fileAnswers);
    }

    std::optional<std::string> chooseFolder(const std::string& title) override {
        asked.push_back({Kind::ChooseFolder, title, "", {}});
        return next(folderAnswers);
    }

    // The dialogs of one kind, in order.
    std::vector<Asked> ofKind(Kind kind) const {
        std::vector<Asked> out;
        for (const auto& a : asked) {
            if (a.kind == kind)
                out.push_back(a);
        }
        return out;
    }

    std::deque<int> answers;  // kFirstButton, kSecondButton or kThirdButton, in order
    std::deque<std::optional<std::vector<std::string>>> fileAnswers;
    std::deque<std::optional<std::string>> folderAnswers;
    std::vector<Asked> asked;

  private:
    template <typename T>
    static std::optional<T> next(std::deque<std::optional<T>>& q) {
        if (q.empty())
            return std::nullopt;
        // swap() rather than a move: GCC 12 warns (-Wmaybe-uninitialized) on the move of an
        // optional vector here in some translation units.
        std::optional<T> v;
        v.swap(q.front());
        q.pop_front();
        return v;
    }
};

}  // namespace zv
