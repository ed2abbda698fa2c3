#pragma once
// Modal alerts, questions and choosers. Results of the questions are the modal response codes
// 1000, 1001 and 1002 for the first, second and third button.
#include <optional>
#include <string>
#include <vector>

namespace zv {

constexpr int kFirstButton = 1000;
constexpr int kSecondButton = 1001;
constexpr int kThirdButton = 1002;

class Dialogs {
  public:
    virtual ~Dialogs() = default;
    // `title` is the bold message, `text` the informative text; buttons left to right.
    virtual void alert(const std::string& title, const std::string& text,
                       const std::string& okButton) = 0;
    virtual int question(const std::string& title, const std::string& text,
                         const std::vector<std::string>& buttons) = 0;
    virtual std::optional<std::vector<std::string>> chooseFiles(bool allowMultiple) = 0;
    virtual std::optional<std::string> chooseFolder(const std::string& title) = 0;
};

}  // namespace zv
