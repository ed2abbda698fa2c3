#include "platform/gtk/GioDesktop.h"
#include "platform/gtk/Toplevels.h"

#include "core/util/Version.h"

#include "core/util/Log.h"
#include "platform/linux/CallbackGuard.h"
#include "platform/linux/GObjectPtr.h"

#include <canberra.h>
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <map>

namespace zv {

// A null context after the first sound means that creating it failed; later calls then stay silent
// and do not try again.
struct GioDesktop::Sound {
    ca_context* context = nullptr;
};

GioDesktop::GioDesktop() = default;

GioDesktop::~GioDesktop() {
    if (sound_) {
        if (sound_->context)
            ca_context_destroy(sound_->context);
        delete sound_;
    }
}

bool GioDesktop::isOpenableUrl(const std::string& url) {
    GCharPtr scheme(g_uri_parse_scheme(url.c_str()));
    if (!scheme.get())
        return false;
    std::string s(scheme.view());
    // The cast parameter is unsigned because std::tolower is undefined for negative char values.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s == "http" || s == "https" || s == "mailto";
}

bool GioDesktop::openUrl(const std::string& url) {
    if (!isOpenableUrl(url)) {
        log("openUrl: not a web or mail address, not opened: {}", url);
        return false;
    }
    GdkDisplay* display = gdk_display_get_default();
    // GDK returns a reference that the caller owns, so it is adopted without adding another. With
    // no display the context stays null, which GIO accepts.
    auto context =
        display
            ? GObjectPtr<GdkAppLaunchContext>::adopt(gdk_display_get_app_launch_context(display))
            : GObjectPtr<GdkAppLaunchContext>();
    GErrorHolder error;
    if (!g_app_info_launch_default_for_uri(url.c_str(), G_APP_LAUNCH_CONTEXT(context.get()),
                                           error.out())) {
        log("openUrl exception: {}", error.message());
        return false;
    }
    return true;
}

bool GioDesktop::openFile(const std::string& path) {
    if (path.empty())
        return false;
    // The default application gets an absolute file URI, whatever the current folder is.
    GCharPtr absolute(g_canonicalize_filename(path.c_str(), nullptr));
    GErrorHolder error;
    GCharPtr uri(g_filename_to_uri(absolute.get(), nullptr, error.out()));
    if (!uri.get()) {
        log("openFile exception: {}", error.message());
        return false;
    }
    GdkDisplay* display = gdk_display_get_default();
    auto context =
        display
            ? GObjectPtr<GdkAppLaunchContext>::adopt(gdk_display_get_app_launch_context(display))
            : GObjectPtr<GdkAppLaunchContext>();
    // A type the desktop has no application for: the user picks one.
    if (display && !hasDefaultApplication(absolute.get()))
        return chooseApplication(absolute.get());
    if (!g_app_info_launch_default_for_uri(uri.get(), G_APP_LAUNCH_CONTEXT(context.get()),
                                           error.out())) {
        log("openFile exception: {}", error.message());
        return false;
    }
    return true;
}

bool GioDesktop::hasDefaultApplication(const std::string& path) {
    auto file = GObjectPtr<GFile>::adopt(g_file_new_for_path(path.c_str()));
    auto info = GObjectPtr<GFileInfo>::adopt(
        g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                          G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    const char* type = info ? g_file_info_get_content_type(info.get()) : nullptr;
    if (!type)
        return true;  // nothing known of it: the default launch says what is wrong
    auto app = GObjectPtr<GAppInfo>::adopt(g_app_info_get_default_for_type(type, FALSE));
    return app.get() != nullptr;
}

namespace {

struct ChooserRequest {
    GObjectPtr<GFile> file;
    GtkWidget* remember = nullptr;
};

void onApplicationChosen(GtkDialog* dialog, gint response, gpointer data) {
    auto* request = static_cast<ChooserRequest*>(data);
    guarded("openWithApplication", [&] {
        GCharPtr name(g_file_get_basename(request->file.get()));
        if (response != GTK_RESPONSE_OK) {
            log("open with: no application chosen for {}; not opened", name.view());
            return;
        }
        auto app =
            GObjectPtr<GAppInfo>::adopt(gtk_app_chooser_get_app_info(GTK_APP_CHOOSER(dialog)));
        if (!app) {
            log("open with: no application chosen for {}; not opened", name.view());
            return;
        }
        if (request->remember &&
            gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(request->remember))) {
            GCharPtr type(gtk_app_chooser_get_content_type(GTK_APP_CHOOSER(dialog)));
            GErrorHolder error;
            if (!g_app_info_set_as_default_for_type(app.get(), type.get(), error.out()))
                log("open with: could not remember {} for {}: {}", g_app_info_get_name(app.get()),
                    type.view(), error.message());
        }
        GList files = {request->file.get(), nullptr, nullptr};
        GdkDisplay* display = gdk_display_get_default();
        auto context =
            GObjectPtr<GdkAppLaunchContext>::adopt(gdk_display_get_app_launch_context(display));
        GErrorHolder error;
        if (!g_app_info_launch(app.get(), &files, G_APP_LAUNCH_CONTEXT(context.get()),
                               error.out())) {
            log("open with {}: {}", g_app_info_get_name(app.get()), error.message());
            return;
        }
        log("opened {} with {}", name.view(), g_app_info_get_name(app.get()));
    });
    delete request;
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

}  // namespace

bool GioDesktop::chooseApplication(const std::string& path) {
    auto* request = new ChooserRequest;
    request->file = GObjectPtr<GFile>::adopt(g_file_new_for_path(path.c_str()));
    GtkWidget* dialog = gtk_app_chooser_dialog_new(largestToplevel(nullptr, true), GTK_DIALOG_MODAL,
                                                   request->file.get());
    GCharPtr name(g_file_get_basename(request->file.get()));
    const std::string heading =
        "No application is set to open \u201c" + std::string(name.view()) + "\u201d. Choose one:";
    gtk_app_chooser_dialog_set_heading(GTK_APP_CHOOSER_DIALOG(dialog), heading.c_str());
    // The choice is for this document only, unless the user asks for it to be kept.
    GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    request->remember =
        gtk_check_button_new_with_mnemonic("_Always use this application for this type");
    gtk_box_pack_end(GTK_BOX(area), request->remember, FALSE, FALSE, 6);
    gtk_widget_show(request->remember);
    g_signal_connect(dialog, "response", G_CALLBACK(onApplicationChosen), request);
    log("open with: {} has no default application; asking the user", name.view());
    gtk_window_present(GTK_WINDOW(dialog));
    return true;
}

std::string GioDesktop::soundEventId(const std::string& name) {
    static const std::map<std::string, std::string> events = {
        {"Pop", "message-new-instant"}, {"Glass", "complete"},
        {"Basso", "dialog-error"},      {"Ping", "message"},
        {"Purr", "dialog-information"}, {"Funk", "dialog-warning"},
    };
    // The lookup is case-sensitive, and a name outside the table is lowercased and used as the
    // event id itself: "Glass" gives "complete", "Tink" gives "tink".
    const auto it = events.find(name);
    if (it != events.end())
        return it->second;
    std::string id = name;
    std::transform(id.begin(), id.end(), id.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return id;
}

void GioDesktop::playSound(const std::string& name) {
    if (!sound_) {
        sound_ = new Sound;
        if (ca_context_create(&sound_->context) != CA_SUCCESS)
            sound_->context = nullptr;
    }
    if (!sound_->context)
        return;
    const std::string id = soundEventId(name);
    // The property list is variadic name and value pairs, so the closing nullptr is required to
    // end it.
    const int rc =
        ca_context_play(sound_->context, 0, CA_PROP_EVENT_ID, id.c_str(), CA_PROP_EVENT_DESCRIPTION,
                        name.c_str(), CA_PROP_APPLICATION_NAME, "Zorvane", nullptr);
    // No sound device or no sound theme is an ordinary state of a desktop; say so once.
    if (rc != CA_SUCCESS && !soundFailureLogged_) {
        soundFailureLogged_ = true;
        log("playSound {}: {}", name, ca_strerror(rc));
    }
}

void GioDesktop::showAboutPanel(const std::string& name, const std::string& version) {
    GtkWidget* about = gtk_about_dialog_new();
    gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(about), name.c_str());
    gtk_about_dialog_set_version(GTK_ABOUT_DIALOG(about), version.c_str());
    gtk_about_dialog_set_logo_icon_name(GTK_ABOUT_DIALOG(about), kApplicationId);
    g_signal_connect(about, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_window_present(GTK_WINDOW(about));
}

void GioDesktop::requestQuit() {
    guarded("applicationShouldTerminate", [&] {
        // The handler may be empty, since main clears it once the loop has ended; a request then
        // does nothing. Whether the program really quits is up to the handler.
        if (quitHandler_)
            quitHandler_();
    });
}

}  // namespace zv
