#include "platform/gtk/GtkExitWindow.h"
#include "platform/gtk/AppIdentity.h"

#include "platform/linux/CallbackGuard.h"

#include <string>

namespace zv {
namespace {

constexpr int kWidth = 460;
constexpr int kHeight = 150;

// Labels take only valid UTF-8; bytes that are not are replaced, and valid text is returned
// unchanged.
std::string validText(const std::string& text) {
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return text;
    GCharPtr fixed(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
    return std::string(fixed.view());
}

}  // namespace

GtkExitWindow::GtkExitWindow(ExitWindowDelegate& delegate) : delegate_(delegate) {
    // GTK keeps toplevels in its own list; this object takes a reference of its own.
    window_ = GObjectPtr<GtkWindow>::ref(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
    joinApplication(window_.get());
    GtkWindow* w = window_.get();
    gtk_window_set_title(w, "Zorvane");
    gtk_window_set_role(w, kRole);
    gtk_window_set_resizable(w, FALSE);
    gtk_window_set_deletable(w, TRUE);
    gtk_window_set_default_size(w, kWidth, kHeight);
    gtk_window_set_position(w, GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(w, TRUE);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 18);
    gtk_container_set_border_width(GTK_CONTAINER(box), 28);
    GtkWidget* notAllowed = gtk_label_new("");
    gtk_label_set_line_wrap(GTK_LABEL(notAllowed), TRUE);
    gtk_label_set_justify(GTK_LABEL(notAllowed), GTK_JUSTIFY_CENTER);
    GtkWidget* link = gtk_label_new("");
    gtk_label_set_track_visited_links(GTK_LABEL(link), FALSE);
    gtk_box_pack_start(GTK_BOX(box), notAllowed, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), link, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(w), box);
    gtk_widget_show_all(box);
    notAllowed_ = GTK_LABEL(notAllowed);
    link_ = GTK_LABEL(link);

    deleteEvent_ =
        SignalConnection(w, g_signal_connect(w, "delete-event", G_CALLBACK(onDeleteEvent), this));
    activateLink_ = SignalConnection(
        link, g_signal_connect(link, "activate-link", G_CALLBACK(onActivateLink), this));
}

GtkExitWindow::~GtkExitWindow() {
    // The handlers go first, so that destroying the window cannot call back into an object that is
    // being torn down.
    deleteEvent_.disconnect();
    activateLink_.disconnect();
    if (!closed_) {
        closed_ = true;
        gtk_widget_destroy(GTK_WIDGET(window_.get()));
    }
}

void GtkExitWindow::setTexts(const std::string& notAllowedText, const std::string& linkText) {
    if (closed_)
        return;
    // Set as plain text, so "&" and "<" need no escaping here, unlike in the link below.
    gtk_label_set_text(notAllowed_, validText(notAllowedText).c_str());
    // The link's target is the client's business (it opens the web login page itself); the
    // label only draws the text as a link. The text is escaped, never read as markup.
    GCharPtr escaped(g_markup_escape_text(validText(linkText).c_str(), -1));
    // A link text "A & B" goes into the anchor as "A &amp; B". The href only makes GTK draw and
    // activate a link; onActivateLink ignores its value.
    const std::string markup = std::string("<a href=\"zv:web\">") + escaped.get() + "</a>";
    gtk_label_set_markup(link_, markup.c_str());
}

void GtkExitWindow::show() {
    if (closed_)
        return;
    gtk_widget_show(GTK_WIDGET(window_.get()));
    gtk_window_present(window_.get());
}

void GtkExitWindow::close() {
    if (closed_)
        return;
    // Set before the delegate is called, so that a close() made from inside the callback returns
    // at once.
    closed_ = true;
    deleteEvent_.disconnect();
    activateLink_.disconnect();
    gtk_widget_hide(GTK_WIDGET(window_.get()));
    // The window is already hidden when the delegate hears of it. The delegate must not delete
    // this object here, because the next statement still uses window_.
    guarded("exitWindowWillClose", [&] { delegate_.exitWindowWillClose(); });
    gtk_widget_destroy(GTK_WIDGET(window_.get()));
}

bool GtkExitWindow::isVisible() const {
    return !closed_ && gtk_widget_get_visible(GTK_WIDGET(window_.get()));
}

gboolean GtkExitWindow::onDeleteEvent(GtkWidget*, GdkEvent*, gpointer data) {
    // The window closes through close(), so that the delegate hears it exactly once.
    guarded("exitWindow delete", [&] { static_cast<GtkExitWindow*>(data)->close(); });
    // TRUE stops GTK's default handling, which would destroy the window by itself.
    return TRUE;
}

gboolean GtkExitWindow::onActivateLink(GtkLabel*, gchar* /*uri*/, gpointer data) {
    auto* self = static_cast<GtkExitWindow*>(data);
    guarded("exitWindowLinkClicked", [&] { self->delegate_.exitWindowLinkClicked(); });
    return TRUE;  // never handed to the desktop by the label itself
}

std::unique_ptr<ExitWindow> GtkExitWindows::createExitWindow(ExitWindowDelegate& delegate) {
    return std::make_unique<GtkExitWindow>(delegate);
}

}  // namespace zv
