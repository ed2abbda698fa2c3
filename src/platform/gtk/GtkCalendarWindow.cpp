#include "platform/gtk/GtkCalendarWindow.h"

namespace zv {
namespace {

enum Column { kCalendar = 0, kType = 1, kImport = 2 };

std::string validText(const std::string& text) {
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return text;
    GCharPtr fixed(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
    return std::string(fixed.view());
}

}  // namespace

GtkCalendarWindow::GtkCalendarWindow(CalendarWindowDelegate& delegate) : delegate_(delegate) {
    window_ = GObjectPtr<GtkWindow>::ref(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
    GtkWindow* w = window_.get();
    gtk_window_set_role(w, kRole);
    gtk_window_set_default_size(w, 480, 360);
    gtk_window_set_position(w, GTK_WIN_POS_CENTER);
    // Above normal windows, like a panel.
    gtk_window_set_keep_above(w, TRUE);
    gtk_window_set_type_hint(w, GDK_WINDOW_TYPE_HINT_DIALOG);

    store_ = GObjectPtr<GtkListStore>::adopt(
        gtk_list_store_new(3, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_BOOLEAN));
    GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store_.get()));
    auto addText = [&](const char* title, int column) {
        GtkCellRenderer* r = gtk_cell_renderer_text_new();
        GtkTreeViewColumn* c =
            gtk_tree_view_column_new_with_attributes(title, r, "text", column, nullptr);
        gtk_tree_view_column_set_expand(c, column == kCalendar);
        gtk_tree_view_append_column(GTK_TREE_VIEW(view), c);
    };
    addText("Calendar", kCalendar);
    addText("Type", kType);
    GtkCellRenderer* toggle = gtk_cell_renderer_toggle_new();
    gtk_tree_view_append_column(
        GTK_TREE_VIEW(view),
        gtk_tree_view_column_new_with_attributes("Import", toggle, "active", kImport, nullptr));

    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    gtk_container_add(GTK_CONTAINER(scroller), view);

    progress_ = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(progress_), 0);
    gtk_label_set_ellipsize(GTK_LABEL(progress_), PANGO_ELLIPSIZE_END);
    button_ = gtk_button_new_with_mnemonic("_Import");
    GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_box_pack_start(GTK_BOX(bar), progress_, TRUE, TRUE, 0);
    gtk_box_pack_end(GTK_BOX(bar), button_, FALSE, FALSE, 0);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_container_set_border_width(GTK_CONTAINER(box), 12);
    gtk_box_pack_start(GTK_BOX(box), scroller, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(w), box);
    gtk_widget_show_all(box);

    deleteEvent_ =
        SignalConnection(w, g_signal_connect(w, "delete-event", G_CALLBACK(onDeleteEvent), this));
    toggled_ =
        SignalConnection(toggle, g_signal_connect(toggle, "toggled", G_CALLBACK(onToggled), this));
    // Enter or a double click on a row also turns its check box over.
    rowActivated_ = SignalConnection(
        view, g_signal_connect(view, "row-activated", G_CALLBACK(onRowActivated), this));
    view_ = view;
    clicked_ =
        SignalConnection(button_, g_signal_connect(button_, "clicked", G_CALLBACK(onImport), this));
}

GtkCalendarWindow::~GtkCalendarWindow() {
    destroy();
}

void GtkCalendarWindow::destroy() {
    deleteEvent_.disconnect();
    toggled_.disconnect();
    rowActivated_.disconnect();
    clicked_.disconnect();
    if (!closed_) {
        closed_ = true;
        gtk_widget_destroy(GTK_WIDGET(window_.get()));
    }
}

void GtkCalendarWindow::show(const std::string& title, const std::vector<CalendarWindowRow>& rows) {
    if (closed_)
        return;
    gtk_window_set_title(window_.get(), validText(title).c_str());
    gtk_list_store_clear(store_.get());
    for (const CalendarWindowRow& row : rows) {
        GtkTreeIter it;
        gtk_list_store_append(store_.get(), &it);
        gtk_list_store_set(store_.get(), &it, kCalendar, validText(row.calendar).c_str(), kType,
                           validText(row.type).c_str(), kImport, FALSE, -1);
    }
    if (!rows.empty()) {
        GtkTreePath* first = gtk_tree_path_new_first();
        gtk_tree_view_set_cursor(GTK_TREE_VIEW(view_), first, nullptr, FALSE);
        gtk_tree_path_free(first);
    }
    gtk_widget_grab_focus(view_);
    gtk_widget_show(GTK_WIDGET(window_.get()));
    gtk_window_present(window_.get());
}

std::vector<bool> GtkCalendarWindow::checked() const {
    std::vector<bool> out;
    GtkTreeModel* model = GTK_TREE_MODEL(store_.get());
    GtkTreeIter it;
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &it); ok;
         ok = gtk_tree_model_iter_next(model, &it)) {
        gboolean on = FALSE;
        gtk_tree_model_get(model, &it, kImport, &on, -1);
        out.push_back(on != FALSE);
    }
    return out;
}

void GtkCalendarWindow::setBusy(bool busy, const std::string& progress) {
    if (closed_)
        return;
    gtk_widget_set_sensitive(button_, !busy);
    gtk_label_set_text(GTK_LABEL(progress_), validText(progress).c_str());
}

void GtkCalendarWindow::close() {
    if (closed_)
        return;
    gtk_window_iconify(window_.get());
    gtk_widget_hide(GTK_WIDGET(window_.get()));
    destroy();
}

gboolean GtkCalendarWindow::onDeleteEvent(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkCalendarWindow*>(data);
    bool mayClose = false;
    guarded("calendarWindow delete", [&] { mayClose = self->delegate_.windowShouldClose(); });
    if (mayClose) {
        gtk_widget_hide(GTK_WIDGET(self->window_.get()));
        // The delegate may let go of this window from here on; it is destroyed by then.
        guarded("calendarWindow closed", [&] { self->delegate_.windowClosed(); });
    }
    return TRUE;  // the window is destroyed by its owner, never by the default handler
}

void GtkCalendarWindow::toggle(GtkTreeIter* it) {
    gboolean on = FALSE;
    gtk_tree_model_get(GTK_TREE_MODEL(store_.get()), it, kImport, &on, -1);
    gtk_list_store_set(store_.get(), it, kImport, !on, -1);
}

void GtkCalendarWindow::onToggled(GtkCellRendererToggle*, gchar* path, gpointer data) {
    auto* self = static_cast<GtkCalendarWindow*>(data);
    GtkTreeIter it;
    if (gtk_tree_model_get_iter_from_string(GTK_TREE_MODEL(self->store_.get()), &it, path))
        self->toggle(&it);
}

void GtkCalendarWindow::onRowActivated(GtkTreeView*, GtkTreePath* path, GtkTreeViewColumn*,
                                       gpointer data) {
    auto* self = static_cast<GtkCalendarWindow*>(data);
    GtkTreeIter it;
    if (gtk_tree_model_get_iter(GTK_TREE_MODEL(self->store_.get()), &it, path))
        self->toggle(&it);
}

void GtkCalendarWindow::onImport(GtkButton*, gpointer data) {
    auto* self = static_cast<GtkCalendarWindow*>(data);
    guarded("btnImportClicked", [&] { self->delegate_.importClicked(); });
}

std::unique_ptr<CalendarWindow> GtkCalendarWindows::create(CalendarWindowDelegate& delegate) {
    return std::make_unique<GtkCalendarWindow>(delegate);
}

}  // namespace zv
