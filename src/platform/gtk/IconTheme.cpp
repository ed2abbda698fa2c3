#include "platform/gtk/IconTheme.h"

#include <map>

namespace zv {
namespace {

using Candidates = std::vector<std::string>;

// The named images the client and the service's page descriptions use. Several entries end in a
// symbolic icon because the themes that ship no full-colour icon for the idea still have that.
const std::map<std::string, Candidates, std::less<>>& table() {
    static const std::map<std::string, Candidates, std::less<>> t = {
        // Screens and modules.
        {"contacts", {"x-office-address-book", "contact-new"}},
        {"contact", {"avatar-default", "x-office-address-book"}},
        {"inbox", {"mail-read", "mail-send-receive"}},
        {"agenda", {"x-office-calendar", "appointment-new"}},
        {"dashboard", {"go-home", "user-home"}},
        {"home_dashboard", {"go-home", "user-home"}},
        {"projects", {"folder"}},
        {"files", {"document-open", "folder-documents"}},
        {"search", {"edit-find", "system-search"}},
        {"tasks", {"task-due", "view-list-symbolic"}},
        {"getting_started", {"help-about"}},
        // E-mail forms.
        {"email", {"mail-unread", "mail-read"}},
        {"new_email", {"mail-message-new"}},
        {"email_re", {"mail-reply-sender"}},
        {"email_re_all", {"mail-reply-all"}},
        {"email_fw", {"mail-forward"}},
        // Actions.
        {"action_call", {"call-start"}},
        {"memo", {"accessories-text-editor", "x-office-document"}},
        // Help menu entries.
        {"tm_qas", {"help-faq"}},
        {"tm_support_chapter", {"help-contents"}},
        {"tm_extra_help_main", {"help-browser"}},
        // The keys of the initial screens: contacts, dashboard, inbox, agenda, tasks, the tasks
        // dashboard and the contact list.
        {"C", {"x-office-address-book"}},
        {"D", {"go-home", "user-home"}},
        {"I", {"mail-read", "mail-send-receive"}},
        {"A", {"x-office-calendar", "appointment-new"}},
        {"T", {"task-due", "view-list-symbolic"}},
        {"W", {"view-grid-symbolic", "task-due"}},
        {"L", {"x-office-address-book", "contact-new"}},
    };
    return t;
}

GtkIconTheme* currentTheme() {
    // The default theme needs a screen; without a display there is none to ask.
    return gdk_screen_get_default() ? gtk_icon_theme_get_default() : nullptr;
}

}  // namespace

const std::vector<std::string>& IconTheme::candidates(std::string_view imageName) {
    static const Candidates none;
    const auto& t = table();
    const auto it = t.find(imageName);
    return it == t.end() ? none : it->second;
}

std::string IconTheme::resolve(std::string_view imageName) {
    const Candidates& c = candidates(imageName);
    GtkIconTheme* theme = currentTheme();
    if (!theme)
        return c.empty() ? kFallbackIcon : c.front();
    for (const auto& name : c) {
        if (gtk_icon_theme_has_icon(theme, name.c_str()))
            return name;
    }
    // A name from a page description is only ever a theme icon name, never a file.
    const std::string own(imageName);
    if (!own.empty() && own.find('/') == std::string::npos &&
        gtk_icon_theme_has_icon(theme, own.c_str())) {
        return own;
    }
    return kFallbackIcon;
}

void IconTheme::apply(GtkImage* image, std::string_view imageName, GtkIconSize size) {
    if (!image)
        return;
    gtk_image_set_from_icon_name(image, resolve(imageName).c_str(), size);
}

}  // namespace zv
