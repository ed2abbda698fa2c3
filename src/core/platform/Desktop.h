#pragma once
// The desktop's services: default applications, sounds, the about panel, quitting.
#include <string>

namespace zv {

class Desktop {
  public:
    virtual ~Desktop() = default;
    // Opens a URL in the user's default browser (or mail client for mailto:). Returns false
    // when the desktop could not hand it over.
    virtual bool openUrl(const std::string& url) = 0;
    // Opens a local file with the default application for its type.
    virtual bool openFile(const std::string& path) = 0;
    // Plays a named event sound of the desktop's sound theme; silent where there is none.
    virtual void playSound(const std::string& name) = 0;
    virtual void showAboutPanel(const std::string& name, const std::string& version) = 0;
    // Asks the application to terminate; the application delegate decides (quit request).
    virtual void requestQuit() = 0;
};

}  // namespace zv
