#pragma once
// The desktop's services through GIO (default applications), libcanberra (event sounds) and
// GTK (the about dialog). The quit request goes to a handler that main() installs.
#include "core/platform/Desktop.h"

#include <functional>

namespace zv {

class GioDesktop final : public Desktop {
  public:
    GioDesktop();
    ~GioDesktop() override;
    GioDesktop(const GioDesktop&) = delete;
    GioDesktop& operator=(const GioDesktop&) = delete;

    bool openUrl(const std::string& url) override;
    bool openFile(const std::string& path) override;
    void playSound(const std::string& name) override;
    void showAboutPanel(const std::string& name, const std::string& version) override;
    void requestQuit() override;

    void setQuitHandler(std::function<void()> handler) { quitHandler_ = std::move(handler); }

    // The freedesktop sound-theme event for one of the program's sound names ("Pop").
    static std::string soundEventId(const std::string& name);
    // Whether a URL may be handed to the desktop: web and mail addresses only, so that a page
    // cannot start arbitrary URL-scheme handlers or open local files through it.
    static bool isOpenableUrl(const std::string& url);

  private:
    // Whether the desktop names an application for the file's type.
    static bool hasDefaultApplication(const std::string& path);
    // Shows the desktop's application chooser for the file; opens it with the choice.
    static bool chooseApplication(const std::string& path);

    std::function<void()> quitHandler_;
    bool soundFailureLogged_ = false;
    struct Sound;
    Sound* sound_ = nullptr;
};

}  // namespace zv
