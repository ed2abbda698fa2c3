#include "platform/gtk/GtkUpdateWindow.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace zv {
namespace {

class GtkUpdateWindowImpl final : public UpdateWindow {
  public:
    GtkUpdateWindowImpl(const std::string& loadingText, const std::string& allRightsText) {
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        // The window is ours until close(): a window manager's close does not destroy it.
        g_object_ref_sink(window_);
        g_signal_connect(window_, "delete-event", G_CALLBACK(gtk_true), nullptr);
        gtk_window_set_title(GTK_WINDOW(window_), "Zorvane update");
        gtk_window_set_role(GTK_WINDOW(window_), "zv-update");
        gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
        gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
        gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
        gtk_window_set_default_size(GTK_WINDOW(window_), 380, 120);

        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
        gtk_container_set_border_width(GTK_CONTAINER(box), 24);
        GtkWidget* loading = gtk_label_new(loadingText.c_str());
        progress_ = gtk_progress_bar_new();
        gtk_progress_bar_set_show_text(GTK_PROGRESS_BAR(progress_), TRUE);
        GtkWidget* rights = gtk_label_new(allRightsText.c_str());
        gtk_style_context_add_class(gtk_widget_get_style_context(rights), "dim-label");
        gtk_box_pack_start(GTK_BOX(box), loading, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), progress_, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), rights, FALSE, FALSE, 0);
        gtk_container_add(GTK_CONTAINER(window_), box);
        gtk_widget_show_all(window_);
        gtk_window_present(GTK_WINDOW(window_));
    }

    ~GtkUpdateWindowImpl() override { close(); }

    void setProgress(double percent) override {
        if (!window_)
            return;
        gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(progress_),
                                      std::clamp(percent, 0.0, 100.0) / 100.0);
    }

    void close() override {
        if (!window_)
            return;
        gtk_widget_destroy(window_);
        g_object_unref(window_);
        window_ = nullptr;
        progress_ = nullptr;
    }

  private:
    GtkWidget* window_ = nullptr;
    GtkWidget* progress_ = nullptr;
};

}  // namespace

std::unique_ptr<UpdateWindow> GtkUpdateWindows::open(const std::string& loadingText,
                                                     const std::string& allRightsText) {
    return std::make_unique<GtkUpdateWindowImpl>(loadingText, allRightsText);
}

}  // namespace zv
