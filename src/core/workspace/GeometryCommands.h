#pragma once
// The window geometry of one document: centred sizing of the last loaded document window, the
// tab window's default and full size, the remembered geometry of the main screen, full-screen
// suppression. Made for one call by the document, which keeps the operation names; it names the
// document's own window (nullptr for a tab's) and how to find the last loaded document window.
#include "core/platform/Windows.h"
#include "core/session/AppContext.h"

#include <functional>
#include <optional>
#include <string>

namespace zv {

class TabDocument;
struct TabRegistry;

class GeometryCommands {
  public:
    GeometryCommands(AppContext& ctx, TabRegistry& tabs, TabDocument& doc, Window* ownWindow,
                     std::function<Window*()> lastWindow)
        : ctx_(ctx),
          tabs_(tabs),
          doc_(doc),
          ownWindow_(ownWindow),
          lastWindow_(std::move(lastWindow)) {}

    // A w x h frame centred on the main screen.
    static Rect getPopupRect(AppContext& ctx, double w, double h);
    void setwndsize(const std::string& text);
    void maximizeScreen(const std::string& p, bool minimiseFirst);
    void setUserDefault(const std::string& screenKey);
    void saveUserDefault(const std::string& title, const std::string& zoom);
    void selected_screen();
    void disableFullScreen();
    void disableLoginFullScreen();
    void hide_closeButton();
    void resizeFromPage(const std::optional<std::string>& name,
                        const std::optional<std::string>& title, double width, double height);

  private:
    AppContext& ctx_;
    TabRegistry& tabs_;
    TabDocument& doc_;
    Window* ownWindow_;
    std::function<Window*()> lastWindow_;
};

}  // namespace zv
