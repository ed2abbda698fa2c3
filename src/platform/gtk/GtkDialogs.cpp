/*
 * Runs blocking GTK dialogs on top of the window in use and turns their outcome into plain values.
 * Alerts and questions both go through runMessageDialog, which yields a zero-based button index
 * that question shifts by kFirstButton. The two choosers read the selection through filenames, and
 * both a cancelled dialog and an empty selection come back as nullopt. While a dialog is open GTK
 * runs a nested main loop, so other callbacks of the program can run before the call returns.
 */
#include "platform/gtk/GtkDialogs.h"

#include "core/util/Log.h"
#include "platform/linux/GObjectPtr.h"

#include <gtk/gtk.h>

namespace zv {
namespace {

// The window the user is working in, so that the dialog sits on top of it.
GtkWindow* activeWindow() {
    GtkWindow* found = nullptr;
    GList* list = gtk_window_list_toplevels();
    for (GList* l = list; l; l = l->next) {
        GtkWindow* w = GTK_WINDOW(l->data);
        // Popup windows such as menus and tooltips are in GTK's toplevel list too; only a visible,
        // ordinary window can serve as the parent.
        if (gtk_window_get_window_type(w) != GTK_WINDOW_TOPLEVEL ||
            !gtk_widget_get_visible(GTK_WIDGET(w)))
            continue;
        // The active window wins at once; otherwise the first visible one stays as the fallback,
        // and null means that there is none.
        if (gtk_window_is_active(w)) {
            found = w;
            break;
        }
        if (!found)
            found = w;
    }
    // Only the list itself is the caller's to free; the windows in it are borrowed.
    g_list_free(list);
    return found;
}

// GTK text must be valid UTF-8. Invalid bytes are replaced by U+FFFD, and since the length is
// passed, an embedded NUL counts as invalid too instead of cutting the text short.
std::string validUtf8(const std::string& s) {
    if (g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr))
        return s;
    GCharPtr fixed(g_utf8_make_valid(s.data(), static_cast<gssize>(s.size())));
    return std::string(fixed.view());
}

// Runs a modal message dialog; the answer is the index of the button pressed. Closing the
// dialog without a button (Escape, the window manager) counts as the last button, which is
// the "no" or "cancel" of every question.
std::size_t runMessageDialog(const std::string& title, const std::string& text,
                             const std::vector<std::string>& buttons) {
    // Without a title the text moves up to the primary line and the secondary line is left out, so
    // the heading is not blank.
    const std::string primary = validUtf8(title.empty() ? text : title);
    const std::string secondary = validUtf8(title.empty() ? std::string() : text);
    GtkWindow* parent = activeWindow();
    // The texts are passed as arguments of "%s" because these calls take printf formats; a percent
    // sign in a message would otherwise be read as a conversion.
    GtkWidget* dialog = gtk_message_dialog_new(
        parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE, "%s", primary.c_str());
    if (!secondary.empty()) {
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                                 secondary.c_str());
    }
    gtk_window_set_title(GTK_WINDOW(dialog), primary.c_str());
    gtk_window_set_role(GTK_WINDOW(dialog), GtkDialogs::kAlertRole);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    if (!parent)
        gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    // Each button's response id is its index. GTK's own responses are negative, so the two cannot
    // be confused.
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        gtk_dialog_add_button(GTK_DIALOG(dialog), validUtf8(buttons[i]).c_str(),
                              static_cast<gint>(i));
    }
    // Return presses the first button, as on every desktop's alert.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
    if (GtkWidget* first = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), 0))
        gtk_widget_grab_focus(first);
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    // With three buttons, responses 0 to 2 are returned as they are, while closing the window
    // gives a negative response and so index 2.
    if (response >= 0 && static_cast<std::size_t>(response) < buttons.size())
        return static_cast<std::size_t>(response);
    return buttons.empty() ? 0 : buttons.size() - 1;
}

// Copies the chosen paths, then frees both the strings and the list, which GTK hands over to the
// caller.
std::vector<std::string> filenames(GtkFileChooser* chooser) {
    std::vector<std::string> out;
    GSList* list = gtk_file_chooser_get_filenames(chooser);
    for (GSList* l = list; l; l = l->next) {
        out.emplace_back(static_cast<const char*>(l->data));
        g_free(l->data);
    }
    g_slist_free(list);
    return out;
}

}  // namespace

void GtkDialogs::alert(const std::string& title, const std::string& text,
                       const std::string& okButton) {
    runMessageDialog(title, text, {okButton.empty() ? std::string("OK") : okButton});
}

int GtkDialogs::question(const std::string& title, const std::string& text,
                         const std::vector<std::string>& buttons) {
    // An empty list still needs something to press; with the single OK button the answer is
    // kFirstButton however the dialog ends.
    std::vector<std::string> labels = buttons;
    if (labels.empty())
        labels.push_back("OK");
    return kFirstButton + static_cast<int>(runMessageDialog(title, text, labels));
}

std::optional<std::vector<std::string>> GtkDialogs::chooseFiles(bool allowMultiple) {
    // A native chooser is not a widget that its parent destroys; the adopted reference releases it
    // on every return path.
    auto chooser = GObjectPtr<GtkFileChooserNative>::adopt(gtk_file_chooser_native_new(
        nullptr, activeWindow(), GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr));
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser.get()), allowMultiple);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser.get()), TRUE);
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser.get())) != GTK_RESPONSE_ACCEPT)
        return std::nullopt;
    auto files = filenames(GTK_FILE_CHOOSER(chooser.get()));
    // GTK leaves out files that have no local path, so even an accepted dialog can give an empty
    // list.
    if (files.empty())
        return std::nullopt;
    return files;
}

std::optional<std::string> GtkDialogs::chooseFolder(const std::string& title) {
    auto chooser = GObjectPtr<GtkFileChooserNative>::adopt(
        gtk_file_chooser_native_new(validUtf8(title).c_str(), activeWindow(),
                                    GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr));
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser.get()), TRUE);
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser.get())) != GTK_RESPONSE_ACCEPT)
        return std::nullopt;
    auto files = filenames(GTK_FILE_CHOOSER(chooser.get()));
    if (files.empty())
        return std::nullopt;
    return files.front();
}

}  // namespace zv
