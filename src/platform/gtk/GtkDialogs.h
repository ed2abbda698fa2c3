#pragma once
// Modal alerts and questions (GtkMessageDialog) and file choosers (GtkFileChooserNative).
#include "core/platform/Dialogs.h"

namespace zv {

class GtkDialogs final : public Dialogs {
  public:
    // The X window role of every alert and question, so that tests and window rules can find
    // them.
    static constexpr const char* kAlertRole = "zv-alert";

    void alert(const std::string& title, const std::string& text,
               const std::string& okButton) override;
    int question(const std::string& title, const std::string& text,
                 const std::vector<std::string>& buttons) override;
    std::optional<std::vector<std::string>> chooseFiles(bool allowMultiple) override;
    std::optional<std::string> chooseFolder(const std::string& title) override;
};

}  // namespace zv
