#include "platform/gtk/GtkMenuBar.h"
#include "platform/gtk/BrowserShortcuts.h"

#include "core/util/Log.h"
#include "core/util/Version.h"
#include "platform/gtk/IconTheme.h"
#include "platform/linux/CallbackGuard.h"

#include <algorithm>
#include <optional>

namespace zv {
namespace {

using Action = std::function<void()>;

// Menu texts come from the service; GTK takes only valid UTF-8.
std::string validText(const std::string& text) {
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return text;
    GCharPtr fixed(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
    return std::string(fixed.view());
}

// An entry's action runs after the menu has closed, from the main loop: the action may rebuild
// the very menu it was chosen from (choosing a GoTo entry selects a tab, and the bar follows
// the tab's module), which must not happen while GTK still delivers the click.
gboolean runDeferred(gpointer data) {
    guarded("menu action", [&] { (*static_cast<Action*>(data))(); });
    // Runs once: removing the source also makes GLib call the destroy function, which deletes the
    // copied action.
    return G_SOURCE_REMOVE;
}

void onItemActivate(GtkMenuItem*, gpointer data) {
    guarded("menu action", [&] {
        // The action is copied because the item, and the copy it owns, may be destroyed before the
        // main loop gets to it. G_PRIORITY_DEFAULT runs it ahead of ordinary idle work.
        g_idle_add_full(G_PRIORITY_DEFAULT, runDeferred, new Action(*static_cast<Action*>(data)),
                        [](gpointer d) { delete static_cast<Action*>(d); });
    });
}

// The item owns a heap copy of the action; the closure's destroy function frees it when the
// handler goes away with the widget.
void connectAction(GtkWidget* item, Action action) {
    g_signal_connect_data(
        item, "activate", G_CALLBACK(onItemActivate), new Action(std::move(action)),
        [](gpointer d, GClosure*) { delete static_cast<Action*>(d); }, GConnectFlags(0));
}

struct Accelerator {
    guint key = 0;
    GdkModifierType mods = GDK_CONTROL_MASK;
};

// The accelerator of a shortcut: one character, taken with Control; a capital letter also
// takes Shift, as it does on the keyboard. Anything else has no accelerator.
std::optional<Accelerator> acceleratorFor(const std::optional<std::string>& shortcut) {
    if (!shortcut || shortcut->empty())
        return std::nullopt;
    const std::string text = validText(*shortcut);
    if (g_utf8_strlen(text.c_str(), -1) != 1)
        return std::nullopt;
    gunichar c = g_utf8_get_char(text.c_str());
    Accelerator a;
    if (g_unichar_isupper(c)) {
        c = g_unichar_tolower(c);
        a.mods = static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK);
    }
    a.key = gdk_unicode_to_keyval(c);
    // The standard keys of the window (find in page, reload, zoom...) come first: a module
    // entry that asks for one of them moves to Ctrl+Alt with the same key.
    if (BrowserShortcuts::isStandardKey(a.key, (a.mods & GDK_SHIFT_MASK) != 0)) {
        a.mods = static_cast<GdkModifierType>(a.mods | GDK_MOD1_MASK);
        log("menu shortcut Ctrl+{} gives way to the standard one and becomes Ctrl+Alt+{}", text,
            text);
    }
    if (!gtk_accelerator_valid(a.key, a.mods))
        return std::nullopt;
    return a;
}

// The theme icon of an entry's named image, or nothing when the desktop has no such image: a
// menu entry without its own picture is better than one with a stand-in.
std::optional<std::string> menuImage(const std::string& name) {
    if (name.empty())
        return std::nullopt;
    const std::string icon = IconTheme::resolve(name);
    // A fallback answer counts as no image, unless the entry asked for the fallback icon by its
    // own name.
    if (icon == IconTheme::kFallbackIcon && name != IconTheme::kFallbackIcon)
        return std::nullopt;
    return icon;
}

GtkWidget* separator(GtkWidget* menu) {
    GtkWidget* s = gtk_separator_menu_item_new();
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), s);
    // GTK 3 widgets start hidden, so each one added to a menu has to be shown.
    gtk_widget_show(s);
    return s;
}

}  // namespace

// The desktop is held by reference and must outlive this object. One accelerator group serves
// every bar built over the object's life and is added to the window that hosts it.
GtkMenuBarImpl::GtkMenuBarImpl(Desktop& desktop)
    : desktop_(desktop), accel_(GObjectPtr<GtkAccelGroup>::adopt(gtk_accel_group_new())) {}

GtkMenuBarImpl::~GtkMenuBarImpl() {
    if (!bar_)
        return;
    // Cut before the bar is destroyed, so that onBarDestroyed does not run while this object is
    // being torn down.
    barDestroyed_.disconnect();
    if (host_ && host_->gtkWindow())
        gtk_window_remove_accel_group(host_->gtkWindow(), accel_.get());
    gtk_widget_destroy(bar_);
    bar_ = nullptr;
}

// The fixed menus are counted even while no bar is shown, so positions mean the same in both
// states.
int GtkMenuBarImpl::menuCount() const {
    return kFirstBuiltMenu + static_cast<int>(built_.size());
}

void GtkMenuBarImpl::removeMenusFrom(int first) {
    // Positions count from the start of the bar, and a lower one is raised to kFirstBuiltMenu, so
    // the fixed menus cannot be removed. kFirstBuiltMenu + 1 keeps one built menu; a position past
    // the end removes nothing.
    const auto keep = static_cast<std::size_t>(std::max(first, kFirstBuiltMenu) - kFirstBuiltMenu);
    while (built_.size() > keep) {
        if (built_.back().widget)
            gtk_widget_destroy(built_.back().widget);
        built_.pop_back();
    }
}

void GtkMenuBarImpl::addMenu(const MenuItem& entry, ChooseHandler choose) {
    Built b{entry, std::make_shared<ChooseHandler>(std::move(choose)), nullptr};
    if (bar_) {
        b.widget = builtEntry(b.entry, b.choose, true);
        gtk_menu_shell_append(GTK_MENU_SHELL(bar_), b.widget);
    }
    built_.push_back(std::move(b));
    logLayout();
}

void GtkMenuBarImpl::setApplicationItemActions(std::function<void()> sixth,
                                               std::function<void()> seventh) {
    // The items do not hold these functions; runFixed reads them when the entry is chosen, so new
    // ones take effect in a bar already on screen.
    sixth_ = std::move(sixth);
    seventh_ = std::move(seventh);
}

void GtkMenuBarImpl::setModuleItem(bool visible, std::function<void()> action) {
    // Remembered even without a bar, since buildFixedMenus applies it to the next one. An empty
    // action leaves the earlier one in place, so a caller can change the visibility alone.
    moduleVisible_ = visible;
    if (action)
        module_ = std::move(action);
    if (moduleItem_)
        gtk_widget_set_visible(moduleItem_, visible);
}

void GtkMenuBarImpl::hostIn(GtkTabStrip& strip) {
    // One bar at a time: a later strip is passed over while the bar has a window, and so is a
    // strip without a window.
    if (bar_ || !strip.gtkWindow())
        return;
    bar_ = gtk_menu_bar_new();
    host_ = &strip;
    // The window owns the bar, so this signal is how the object learns that its widget pointers
    // are no longer usable.
    barDestroyed_ =
        SignalConnection(bar_, g_signal_connect(bar_, "destroy", G_CALLBACK(onBarDestroyed), this));
    gtk_window_add_accel_group(strip.gtkWindow(), accel_.get());
    buildFixedMenus();
    for (auto& b : built_) {
        b.widget = builtEntry(b.entry, b.choose, true);
        gtk_menu_shell_append(GTK_MENU_SHELL(bar_), b.widget);
    }
    strip.setTopBar(bar_);
    logLayout();
}

void GtkMenuBarImpl::onBarDestroyed(GtkWidget*, gpointer data) {
    // The window that showed the bar has closed; the menus stay as data for the next one.
    auto* self = static_cast<GtkMenuBarImpl*>(data);
    self->barDestroyed_.disconnect();
    // All of these belong to the bar that is going. One left set would be used by setModuleItem or
    // removeMenusFrom after its widget was destroyed.
    self->bar_ = nullptr;
    self->host_ = nullptr;
    self->moduleItem_ = nullptr;
    for (auto& b : self->built_) b.widget = nullptr;
}

GtkWidget* GtkMenuBarImpl::fixedItem(GtkWidget* menu, const char* title, Fixed action) {
    GtkWidget* item = gtk_menu_item_new_with_label(title);
    // The action may run from the main loop after this object is gone. life_ holds the strong
    // reference, so the weak one expires with the object and this is not touched.
    std::weak_ptr<int> alive = life_;
    connectAction(item, [this, alive, action] {
        if (!alive.expired())
            runFixed(action);
    });
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    gtk_widget_show(item);
    return item;
}

void GtkMenuBarImpl::buildFixedMenus() {
    auto topMenu = [this](const char* title) {
        GtkWidget* top = gtk_menu_item_new_with_label(title);
        GtkWidget* menu = gtk_menu_new();
        gtk_menu_set_accel_group(GTK_MENU(menu), accel_.get());
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
        gtk_menu_shell_append(GTK_MENU_SHELL(bar_), top);
        gtk_widget_show(top);
        return menu;
    };

    GtkWidget* app = topMenu("Zorvane");
    fixedItem(app, "About Zorvane", Fixed::About);
    separator(app);
    GtkWidget* preferences = gtk_menu_item_new_with_label("Preferences\u2026");
    gtk_widget_set_sensitive(preferences, FALSE);
    gtk_menu_shell_append(GTK_MENU_SHELL(app), preferences);
    gtk_widget_show(preferences);
    separator(app);
    fixedItem(app, "Hide Zorvane", Fixed::Hide);
    fixedItem(app, "Reload menu", Fixed::Sixth);
    fixedItem(app, "Show contacts", Fixed::Seventh);
    separator(app);
    if (!logPath_.empty())
        fixedItem(app, "Show Log", Fixed::ShowLog);
    if (debugInformation_)
        fixedItem(app, "Copy Debug Information", Fixed::CopyDebugInformation);
    if (!logPath_.empty() || debugInformation_)
        separator(app);
    GtkWidget* quit = fixedItem(app, "Quit Zorvane", Fixed::Quit);
    gtk_widget_add_accelerator(quit, "activate", accel_.get(), GDK_KEY_q, GDK_CONTROL_MASK,
                               GTK_ACCEL_VISIBLE);

    GtkWidget* window = topMenu("Window");
    fixedItem(window, "Minimise", Fixed::Minimise);
    fixedItem(window, "Zoom", Fixed::Zoom);
    separator(window);
    fixedItem(window, "Next tab", Fixed::NextTab);
    fixedItem(window, "Previous tab", Fixed::PreviousTab);
    separator(window);
    moduleItem_ = fixedItem(window, "Refresh", Fixed::Module);
    gtk_widget_set_visible(moduleItem_, moduleVisible_);
}

void GtkMenuBarImpl::setHelp(std::string logPath, std::function<std::string()> debugInformation) {
    logPath_ = std::move(logPath);
    debugInformation_ = std::move(debugInformation);
}

void GtkMenuBarImpl::showDebugInformation(GtkWindow* parent) {
    const std::string text = debugInformation_();
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(),
                           static_cast<gint>(text.size()));
    GtkWidget* dialog = gtk_message_dialog_new(
        parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_INFO, GTK_BUTTONS_CLOSE, "%s", "The debug information is on the clipboard");
    gtk_message_dialog_format_secondary_text(
        GTK_MESSAGE_DIALOG(dialog), "%s",
        "Paste it into your report of the problem. It holds no password or key.");
    GtkWidget* view = gtk_text_view_new();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
    gtk_text_view_set_monospace(GTK_TEXT_VIEW(view), TRUE);
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), text.c_str(),
                             static_cast<gint>(text.size()));
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(scroll), 220);
    gtk_scrolled_window_set_min_content_width(GTK_SCROLLED_WINDOW(scroll), 520);
    gtk_container_add(GTK_CONTAINER(scroll), view);
    gtk_box_pack_start(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))),
                       scroll, TRUE, TRUE, 0);
    gtk_widget_show_all(scroll);
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_window_present(GTK_WINDOW(dialog));
    log("debug information copied to the clipboard");
}

GtkWidget* GtkMenuBarImpl::builtEntry(const MenuItem& entry,
                                      const std::shared_ptr<ChooseHandler>& choose, bool inBar) {
    GtkWidget* item = gtk_menu_item_new();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    if (const auto image = menuImage(entry.icon); image && !inBar) {
        gtk_box_pack_start(GTK_BOX(box),
                           gtk_image_new_from_icon_name(image->c_str(), GTK_ICON_SIZE_MENU), FALSE,
                           FALSE, 0);
    }
    GtkWidget* label = gtk_accel_label_new(validText(entry.title).c_str());
    gtk_label_set_use_underline(GTK_LABEL(label), FALSE);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_widget_set_hexpand(label, TRUE);
    gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), item);
    gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(item), box);
    gtk_widget_show_all(item);

    if (entry.hasSubmenu) {
        GtkWidget* menu = gtk_menu_new();
        gtk_menu_set_accel_group(GTK_MENU(menu), accel_.get());
        for (const auto& sub : entry.submenu) {
            if (sub.separatorBefore)
                separator(menu);
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), builtEntry(sub, choose, false));
        }
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
    } else if (entry.tag >= 0) {
        const int tag = entry.tag;
        connectAction(item, [choose, tag] {
            if (*choose)
                (*choose)(tag);
        });
        if (auto a = acceleratorFor(entry.shortcut)) {
            // The GoTo entries take the Control key where the desktop the service was first
            // written for keeps its editing shortcuts on another key. Here Control is the editing
            // key (Control+C copies, Control+A selects all inside the pages), so the GoTo
            // entries take Control+Alt and leave the pages' own shortcuts alone.
            if (entry.controlModifier)
                a->mods = static_cast<GdkModifierType>(a->mods | GDK_MOD1_MASK);
            gtk_widget_add_accelerator(item, "activate", accel_.get(), a->key, a->mods,
                                       GTK_ACCEL_VISIBLE);
        }
    }
    return item;
}

void GtkMenuBarImpl::runFixed(Fixed action) {
    GtkWindow* window = host_ ? host_->gtkWindow() : nullptr;
    switch (action) {
        case Fixed::About:
            desktop_.showAboutPanel("Zorvane", buildVersion());
            break;
        case Fixed::Hide:
        case Fixed::Minimise:
            if (window)
                gtk_window_iconify(window);
            break;
        case Fixed::Zoom:
            if (window) {
                if (gtk_window_is_maximized(window)) {
                    gtk_window_unmaximize(window);
                } else {
                    gtk_window_maximize(window);
                }
            }
            break;
        case Fixed::NextTab:
            if (host_ && host_->notebook())
                gtk_notebook_next_page(host_->notebook());
            break;
        case Fixed::PreviousTab:
            if (host_ && host_->notebook())
                gtk_notebook_prev_page(host_->notebook());
            break;
        case Fixed::Sixth:
            if (sixth_)
                sixth_();
            break;
        case Fixed::Seventh:
            if (seventh_)
                seventh_();
            break;
        case Fixed::Module:
            if (moduleVisible_ && module_)
                module_();
            break;
        case Fixed::Quit:
            desktop_.requestQuit();
            break;
        case Fixed::ShowLog:
            if (!desktop_.openFile(logPath_))
                log("the log could not be shown: {}", logPath_);
            break;
        case Fixed::CopyDebugInformation:
            if (debugInformation_)
                showDebugInformation(window);
            break;
    }
}

void GtkMenuBarImpl::logLayout() const {
    // Built menus titled "File" and "GoTo" give "menu bar: Zorvane | Window | File | GoTo".
    std::string text = "Zorvane | Window";
    for (const auto& b : built_) text += " | " + b.entry.title;
    log("menu bar{}: {}", bar_ ? "" : " (not shown)", text);
}

std::unique_ptr<TabStrip> MenuHostingTabStripFactory::createTabStrip(TabStripDelegate& delegate) {
    auto strip = strips_.createTabStrip(delegate);
    // Only a GTK strip has a window that can carry the bar; another kind is returned as it is.
    // hostIn decides whether the bar is free.
    if (auto* gtkStrip = dynamic_cast<GtkTabStrip*>(strip.get()))
        menus_.hostIn(*gtkStrip);
    return strip;
}

}  // namespace zv
