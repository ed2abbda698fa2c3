#include "platform/gtk/GtkCountdownWindow.h"
#include "platform/gtk/AppIdentity.h"
#include "platform/gtk/Toplevels.h"

#include "platform/linux/CallbackGuard.h"

#include <string>

namespace zv {
namespace {

constexpr int kWidth = 420;
constexpr int kHeight = 200;

std::string validText(const std::string& text) {
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return text;
    GCharPtr fixed(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
    return std::string(fixed.view());
}

// The application's visible top-level window that the countdown belongs to: the tab window when
// there is one (the largest visible window), else any visible one.
GtkWindow* ownerWindow(GtkWindow* self) {
    return largestToplevel(self);
}

}  // namespace

GtkCountdownWindow::GtkCountdownWindow(CountdownWindowDelegate& delegate) : delegate_(delegate) {
    // GTK keeps toplevels in its own list; this object takes a reference of its own.
    window_ = GObjectPtr<GtkWindow>::ref(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
    joinApplication(window_.get());
    GtkWindow* w = window_.get();
    gtk_window_set_title(w, "Countdown");
    gtk_window_set_role(w, kRole);
    gtk_window_set_resizable(w, FALSE);
    // Only the button ends it: the window manager's close would leave the countdown running
    // without a window.
    gtk_window_set_deletable(w, FALSE);
    gtk_window_set_default_size(w, kWidth, kHeight);
    gtk_window_set_position(w, GTK_WIN_POS_CENTER_ON_PARENT);
    gtk_window_set_keep_above(w, TRUE);
    gtk_window_set_type_hint(w, GDK_WINDOW_TYPE_HINT_DIALOG);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 14);
    gtk_container_set_border_width(GTK_CONTAINER(box), 24);
    GtkWidget* notice = gtk_label_new("");
    gtk_label_set_line_wrap(GTK_LABEL(notice), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(notice), 44);
    gtk_label_set_justify(GTK_LABEL(notice), GTK_JUSTIFY_CENTER);
    GtkWidget* countdown = gtk_label_new("");
    GtkWidget* resume = gtk_button_new_with_label("");
    gtk_widget_set_halign(resume, GTK_ALIGN_CENTER);
    gtk_widget_set_can_default(resume, TRUE);
    gtk_box_pack_start(GTK_BOX(box), notice, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), countdown, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), resume, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(w), box);
    gtk_widget_show_all(box);
    gtk_window_set_default(w, resume);
    notice_ = GTK_LABEL(notice);
    countdown_ = GTK_LABEL(countdown);
    resume_ = GTK_BUTTON(resume);

    deleteEvent_ =
        SignalConnection(w, g_signal_connect(w, "delete-event", G_CALLBACK(onDeleteEvent), this));
    clicked_ =
        SignalConnection(resume, g_signal_connect(resume, "clicked", G_CALLBACK(onClicked), this));
}

GtkCountdownWindow::~GtkCountdownWindow() {
    close();
}

void GtkCountdownWindow::setTexts(const std::string& noticeText, const std::string& buttonTitle) {
    if (closed_)
        return;
    gtk_label_set_text(notice_, validText(noticeText).c_str());
    gtk_button_set_label(resume_, validText(buttonTitle).c_str());
}

void GtkCountdownWindow::setCountdown(const std::string& text, bool urgent) {
    if (closed_)
        return;
    GCharPtr escaped(g_markup_escape_text(validText(text).c_str(), -1));
    const std::string markup = std::string("<span size=\"xx-large\" weight=\"bold\"") +
                               (urgent ? " foreground=\"#d01010\"" : "") + ">" + escaped.get() +
                               "</span>";
    gtk_label_set_markup(countdown_, markup.c_str());
}

void GtkCountdownWindow::show() {
    if (closed_)
        return;
    GtkWindow* w = window_.get();
    if (GtkWindow* owner = ownerWindow(w))
        gtk_window_set_transient_for(w, owner);
    gtk_window_set_modal(w, TRUE);
    gtk_widget_show(GTK_WIDGET(w));
    gtk_window_present(w);
    gtk_widget_grab_focus(GTK_WIDGET(resume_));
}

void GtkCountdownWindow::close() {
    if (closed_)
        return;
    closed_ = true;
    deleteEvent_.disconnect();
    clicked_.disconnect();
    gtk_window_set_modal(window_.get(), FALSE);
    gtk_widget_destroy(GTK_WIDGET(window_.get()));
}

bool GtkCountdownWindow::isVisible() const {
    return !closed_ && gtk_widget_get_visible(GTK_WIDGET(window_.get()));
}

gboolean GtkCountdownWindow::onDeleteEvent(GtkWidget*, GdkEvent*, gpointer) {
    return TRUE;  // stays until the button or the countdown ends it
}

void GtkCountdownWindow::onClicked(GtkButton*, gpointer data) {
    auto* self = static_cast<GtkCountdownWindow*>(data);
    guarded("countdownResumeClicked", [&] { self->delegate_.countdownResumeClicked(); });
}

std::unique_ptr<CountdownWindow> GtkCountdownWindows::createCountdownWindow(
    CountdownWindowDelegate& delegate) {
    return std::make_unique<GtkCountdownWindow>(delegate);
}

}  // namespace zv
