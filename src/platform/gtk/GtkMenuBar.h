#pragma once
// The application's menu bar: a GtkMenuBar at the top of the tab window, with the two fixed
// menus and the menus the documents build, and keyboard accelerators (Control plus the entry's
// key). The menus are kept as data, so the bar can be shown again in a later tab window: the
// first tab window made while the bar has no window shows it (MenuHostingTabStripFactory), and
// a bar whose window closed is rebuilt from that data in the next one.
//
// The fixed menus:
//   "Zorvane": About Zorvane, -, Preferences... (there are no preferences of the user's own:
//              the settings come with the deployment), -, Hide Zorvane, Reload menu (6th: the
//              document's reloadMenu), Show contacts (7th: the document's contacts tab), -,
//              Quit Zorvane (Control+Q)
//   "Window":  Minimise, Zoom, -, Next tab, Previous tab, -, Refresh (the module item: the
//              document's page refreshes itself; shown for the screens that have it)
#include "core/platform/Desktop.h"
#include "core/platform/MenuBar.h"
#include "core/platform/TabStrip.h"
#include "platform/gtk/GtkTabStrip.h"
#include "platform/linux/GObjectPtr.h"

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zv {

class GtkMenuBarImpl final : public MenuBar {
  public:
    explicit GtkMenuBarImpl(Desktop& desktop);
    ~GtkMenuBarImpl() override;
    GtkMenuBarImpl(const GtkMenuBarImpl&) = delete;
    GtkMenuBarImpl& operator=(const GtkMenuBarImpl&) = delete;

    int menuCount() const override;
    void removeMenusFrom(int first) override;
    void addMenu(const MenuItem& entry, ChooseHandler choose) override;
    void setApplicationItemActions(std::function<void()> sixth,
                                   std::function<void()> seventh) override;
    void setModuleItem(bool visible, std::function<void()> action) override;

    // Shows the bar at the top of the strip's window, unless it is shown in a window already.
    void hostIn(GtkTabStrip& strip);
    bool isShown() const { return bar_ != nullptr; }

  private:
    struct Built {
        MenuItem entry;
        std::shared_ptr<ChooseHandler> choose;
        GtkWidget* widget = nullptr;  // in the bar while it is shown
    };
    enum class Fixed {
        About,
        Hide,
        Sixth,
        Seventh,
        Quit,
        Minimise,
        Zoom,
        NextTab,
        PreviousTab,
        Module
    };

    void buildFixedMenus();
    GtkWidget* fixedItem(GtkWidget* menu, const char* title, Fixed action);
    GtkWidget* builtEntry(const MenuItem& entry,
                          const std::shared_ptr<ChooseHandler>& choose, bool inBar);
    void runFixed(Fixed action);
    void logLayout() const;
    static void onBarDestroyed(GtkWidget* bar, gpointer self);

    Desktop& desktop_;
    GObjectPtr<GtkAccelGroup> accel_;
    GtkWidget* bar_ = nullptr;  // the window holds it; cleared when it is destroyed
    SignalConnection barDestroyed_;
    GtkTabStrip* host_ = nullptr;  // the strip whose window shows the bar, while it does
    GtkWidget* moduleItem_ = nullptr;
    std::vector<Built> built_;
    std::function<void()> sixth_, seventh_, module_;
    bool moduleVisible_ = false;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);  // expires with this object
};

// A tab-strip factory whose windows show the menu bar: the first window made while the bar has
// no window takes it.
class MenuHostingTabStripFactory final : public TabStripFactory {
  public:
    MenuHostingTabStripFactory(TabStripFactory& strips, GtkMenuBarImpl& menus)
        : strips_(strips), menus_(menus) {}
    std::unique_ptr<TabStrip> createTabStrip(TabStripDelegate& delegate) override;

  private:
    TabStripFactory& strips_;
    GtkMenuBarImpl& menus_;
};

}  // namespace zv
