#include "platform/gtk/GtkScannerWindow.h"

#include "platform/linux/CallbackGuard.h"

#include <string>

namespace zv {
namespace {

constexpr int kThumbnailHeight = 150;

std::string validText(const std::string& text) {
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return text;
    GCharPtr fixed(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
    return std::string(fixed.view());
}

std::string label(const ScannerInfo& d) {
    std::string text = d.vendor.empty() && d.model.empty() ? d.name : d.vendor + " " + d.model;
    if (!d.type.empty())
        text += " (" + d.type + ")";
    return validText(text) + "\n" + validText(d.name);
}

GtkWidget* labelled(GtkGrid* grid, int row, const char* text, GtkWidget* field) {
    GtkWidget* l = gtk_label_new_with_mnemonic(text);
    gtk_widget_set_halign(l, GTK_ALIGN_END);
    gtk_label_set_mnemonic_widget(GTK_LABEL(l), field);
    gtk_grid_attach(grid, l, 0, row, 1, 1);
    gtk_widget_set_hexpand(field, TRUE);
    gtk_grid_attach(grid, field, 1, row, 1, 1);
    return field;
}

}  // namespace

GtkScannerWindow::GtkScannerWindow(ScannerWindowDelegate& delegate) : delegate_(delegate) {
    window_ = GObjectPtr<GtkWindow>::ref(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
    GtkWindow* w = window_.get();
    gtk_window_set_role(w, kRole);
    gtk_window_set_default_size(w, 760, 520);
    gtk_window_set_position(w, GTK_WIN_POS_CENTER);

    GtkWidget* outer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 10);
    gtk_container_set_border_width(GTK_CONTAINER(outer), 12);
    GtkWidget* top = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_box_pack_start(GTK_BOX(outer), top, TRUE, TRUE, 0);

    // The scanners.
    GtkWidget* left = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_widget_set_size_request(left, 260, -1);
    GtkWidget* heading = gtk_label_new_with_mnemonic("_Scanner");
    gtk_widget_set_halign(heading, GTK_ALIGN_START);
    gtk_box_pack_start(GTK_BOX(left), heading, FALSE, FALSE, 0);
    devices_ = GObjectPtr<GtkListStore>::adopt(gtk_list_store_new(1, G_TYPE_STRING));
    GtkWidget* list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(devices_.get()));
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(list), FALSE);
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(list), -1, "Scanner",
                                                gtk_cell_renderer_text_new(), "text", 0, nullptr);
    gtk_label_set_mnemonic_widget(GTK_LABEL(heading), list);
    GtkWidget* listScroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(listScroll), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(listScroll), list);
    gtk_box_pack_start(GTK_BOX(left), listScroll, TRUE, TRUE, 0);
    GtkWidget* listStatus = gtk_label_new("");
    gtk_label_set_line_wrap(GTK_LABEL(listStatus), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(listStatus), 34);
    gtk_label_set_xalign(GTK_LABEL(listStatus), 0);
    gtk_box_pack_start(GTK_BOX(left), listStatus, FALSE, FALSE, 0);

    // The options.
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 8);
    source_ = GTK_COMBO_BOX_TEXT(labelled(GTK_GRID(grid), 0, "S_ource", gtk_combo_box_text_new()));
    mode_ = GTK_COMBO_BOX_TEXT(labelled(GTK_GRID(grid), 1, "_Mode", gtk_combo_box_text_new()));
    resolution_ =
        GTK_COMBO_BOX_TEXT(labelled(GTK_GRID(grid), 2, "_Resolution", gtk_combo_box_text_new()));
    gtk_box_pack_start(GTK_BOX(left), grid, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(top), left, FALSE, FALSE, 0);

    // The pages scanned so far.
    GtkWidget* pages = gtk_flow_box_new();
    gtk_flow_box_set_selection_mode(GTK_FLOW_BOX(pages), GTK_SELECTION_NONE);
    gtk_flow_box_set_homogeneous(GTK_FLOW_BOX(pages), FALSE);
    gtk_widget_set_valign(pages, GTK_ALIGN_START);
    GtkWidget* pagesScroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(pagesScroll), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(pagesScroll), pages);
    gtk_box_pack_start(GTK_BOX(top), pagesScroll, TRUE, TRUE, 0);

    // Progress, message and buttons.
    GtkWidget* progress = gtk_progress_bar_new();
    gtk_progress_bar_set_show_text(GTK_PROGRESS_BAR(progress), TRUE);
    gtk_progress_bar_set_text(GTK_PROGRESS_BAR(progress), "");
    gtk_box_pack_start(GTK_BOX(outer), progress, FALSE, FALSE, 0);
    GtkWidget* bottom = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    GtkWidget* message = gtk_label_new("");
    gtk_label_set_line_wrap(GTK_LABEL(message), TRUE);
    gtk_label_set_xalign(GTK_LABEL(message), 0);
    gtk_box_pack_start(GTK_BOX(bottom), message, TRUE, TRUE, 0);
    GtkWidget* cancel = gtk_button_new_with_mnemonic("_Cancel scan");
    GtkWidget* scan = gtk_button_new_with_mnemonic("_Scan");
    gtk_widget_set_can_default(scan, TRUE);
    gtk_style_context_add_class(gtk_widget_get_style_context(scan), "suggested-action");
    gtk_box_pack_end(GTK_BOX(bottom), scan, FALSE, FALSE, 0);
    gtk_box_pack_end(GTK_BOX(bottom), cancel, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(outer), bottom, FALSE, FALSE, 0);

    gtk_container_add(GTK_CONTAINER(w), outer);
    gtk_widget_show_all(outer);
    gtk_window_set_default(w, scan);

    list_ = GTK_TREE_VIEW(list);
    selection_ = gtk_tree_view_get_selection(list_);
    gtk_tree_selection_set_mode(selection_, GTK_SELECTION_BROWSE);
    listStatus_ = GTK_LABEL(listStatus);
    pages_ = GTK_FLOW_BOX(pages);
    progress_ = GTK_PROGRESS_BAR(progress);
    message_ = GTK_LABEL(message);
    scan_ = scan;
    cancel_ = cancel;
    updateButtons();
    // The options are offered once a scanner has told which it has.
    for (GtkComboBoxText* combo : {source_, mode_, resolution_})
        gtk_widget_set_sensitive(GTK_WIDGET(combo), FALSE);

    deleteEvent_ =
        SignalConnection(w, g_signal_connect(w, "delete-event", G_CALLBACK(onDeleteEvent), this));
    keyPress_ =
        SignalConnection(w, g_signal_connect(w, "key-press-event", G_CALLBACK(onKeyPress), this));
    selectionChanged_ = SignalConnection(
        selection_, g_signal_connect(selection_, "changed", G_CALLBACK(onSelectionChanged), this));
    rowActivated_ = SignalConnection(
        list, g_signal_connect(list, "row-activated", G_CALLBACK(onRowActivated), this));
    scanClicked_ =
        SignalConnection(scan, g_signal_connect(scan, "clicked", G_CALLBACK(onScanClicked), this));
    cancelClicked_ = SignalConnection(
        cancel, g_signal_connect(cancel, "clicked", G_CALLBACK(onCancelClicked), this));
}

GtkScannerWindow::~GtkScannerWindow() {
    g_cancellable_cancel(thumbnails_.get());
    deleteEvent_.disconnect();
    keyPress_.disconnect();
    selectionChanged_.disconnect();
    rowActivated_.disconnect();
    scanClicked_.disconnect();
    cancelClicked_.disconnect();
    if (!closed_) {
        closed_ = true;
        gtk_widget_destroy(GTK_WIDGET(window_.get()));
    }
}

void GtkScannerWindow::show(const std::string& title) {
    if (closed_)
        return;
    gtk_window_set_title(window_.get(), validText(title).c_str());
    gtk_widget_show(GTK_WIDGET(window_.get()));
    gtk_window_present(window_.get());
    gtk_widget_grab_focus(GTK_WIDGET(list_));
}

void GtkScannerWindow::showSearching() {
    if (closed_)
        return;
    gtk_label_set_text(listStatus_, "Looking for scanners…");
    gtk_progress_bar_pulse(progress_);
}

void GtkScannerWindow::setDevices(const std::vector<ScannerInfo>& devices, size_t selected) {
    if (closed_)
        return;
    // Filling the list is not the user's choice: the delegate hears only the user's.
    g_signal_handlers_block_by_func(selection_, reinterpret_cast<gpointer>(onSelectionChanged),
                                    this);
    gtk_list_store_clear(devices_.get());
    for (const ScannerInfo& d : devices) {
        GtkTreeIter it;
        gtk_list_store_append(devices_.get(), &it);
        gtk_list_store_set(devices_.get(), &it, 0, label(d).c_str(), -1);
    }
    haveDevice_ = !devices.empty();
    if (selected < devices.size()) {
        GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<gint>(selected), -1);
        gtk_tree_view_set_cursor(list_, path, nullptr, FALSE);
        gtk_tree_path_free(path);
    }
    g_signal_handlers_unblock_by_func(selection_, reinterpret_cast<gpointer>(onSelectionChanged),
                                      this);
    gtk_label_set_text(listStatus_,
                       devices.size() == 1
                           ? "1 scanner found"
                           : (std::to_string(devices.size()) + " scanners found").c_str());
    gtk_progress_bar_set_fraction(progress_, 0);
    gtk_widget_grab_focus(GTK_WIDGET(list_));
    updateButtons();
}

void GtkScannerWindow::fillCombo(GtkComboBoxText* combo, const std::vector<std::string>& values,
                                 const std::string& current) {
    gtk_combo_box_text_remove_all(combo);
    int active = values.empty() ? -1 : 0;
    for (size_t i = 0; i < values.size(); ++i) {
        gtk_combo_box_text_append_text(combo, validText(values[i]).c_str());
        if (values[i] == current)
            active = static_cast<int>(i);
    }
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), active);
    gtk_widget_set_sensitive(GTK_WIDGET(combo), !values.empty());
}

void GtkScannerWindow::setChoices(const ScannerChoices& c) {
    if (closed_)
        return;
    fillCombo(source_, c.sources, c.source);
    fillCombo(mode_, c.modes, c.mode);
    resolutions_ = c.resolutions;
    std::vector<std::string> texts;
    for (int r : c.resolutions) texts.push_back(std::to_string(r) + " dpi");
    // The scanner's own resolution, or the nearest offered one, is chosen first.
    std::string current;
    int best = -1;
    for (int r : c.resolutions) {
        if (best < 0 || std::abs(r - c.resolution) < std::abs(best - c.resolution))
            best = r;
    }
    if (best >= 0)
        current = std::to_string(best) + " dpi";
    fillCombo(resolution_, texts, current);
}

void GtkScannerWindow::showMessage(const std::string& text) {
    if (closed_)
        return;
    // Without a scanner the message stands where the scanners would be listed.
    if (!haveDevice_ && !text.empty()) {
        gtk_label_set_text(listStatus_, validText(text).c_str());
        gtk_label_set_text(message_, "");
        gtk_progress_bar_set_fraction(progress_, 0);
        return;
    }
    gtk_label_set_text(message_, validText(text).c_str());
}

void GtkScannerWindow::setScanning(bool scanning) {
    if (closed_)
        return;
    scanning_ = scanning;
    updateButtons();
}

void GtkScannerWindow::setProgress(double fraction, const std::string& text) {
    if (closed_)
        return;
    gtk_progress_bar_set_fraction(progress_, fraction < 0 ? 0 : fraction > 1 ? 1 : fraction);
    gtk_progress_bar_set_text(progress_, validText(text).c_str());
}

void GtkScannerWindow::addPage(const std::string& imagePath) {
    if (closed_)
        return;
    // The thumbnail is decoded off the main thread: a page scanned at a high resolution takes a
    // moment to read, and the window stays responsive meanwhile.
    GtkWidget* image = gtk_image_new_from_icon_name("image-x-generic", GTK_ICON_SIZE_DIALOG);
    gtk_widget_set_tooltip_text(image, validText(imagePath).c_str());
    gtk_widget_show(image);
    gtk_container_add(GTK_CONTAINER(pages_), image);
    GObjectPtr<GFile> file = GObjectPtr<GFile>::adopt(g_file_new_for_path(imagePath.c_str()));
    GErrorHolder error;
    GObjectPtr<GFileInputStream> stream =
        GObjectPtr<GFileInputStream>::adopt(g_file_read(file.get(), nullptr, error.out()));
    if (!stream)
        return;
    gdk_pixbuf_new_from_stream_at_scale_async(
        G_INPUT_STREAM(stream.get()), -1, kThumbnailHeight, TRUE, thumbnails_.get(),
        [](GObject*, GAsyncResult* result, gpointer data) {
            // The image is held until here; it may have left the window meanwhile.
            GObjectPtr<GtkImage> target = GObjectPtr<GtkImage>::adopt(static_cast<GtkImage*>(data));
            GErrorHolder loadError;
            GObjectPtr<GdkPixbuf> thumb = GObjectPtr<GdkPixbuf>::adopt(
                gdk_pixbuf_new_from_stream_finish(result, loadError.out()));
            if (thumb)
                gtk_image_set_from_pixbuf(target.get(), thumb.get());
        },
        g_object_ref(image));
}

void GtkScannerWindow::clearPages() {
    if (closed_)
        return;
    GList* children = gtk_container_get_children(GTK_CONTAINER(pages_));
    for (GList* c = children; c; c = c->next) gtk_widget_destroy(GTK_WIDGET(c->data));
    g_list_free(children);
}

void GtkScannerWindow::close() {
    if (closed_)
        return;
    closed_ = true;
    deleteEvent_.disconnect();
    keyPress_.disconnect();
    selectionChanged_.disconnect();
    rowActivated_.disconnect();
    scanClicked_.disconnect();
    cancelClicked_.disconnect();
    gtk_widget_hide(GTK_WIDGET(window_.get()));
    guarded("scannerWindowWillClose", [&] { delegate_.scannerWindowWillClose(); });
    gtk_widget_destroy(GTK_WIDGET(window_.get()));
}

void GtkScannerWindow::requestScan() {
    if (closed_ || scanning_ || !haveDevice_)
        return;
    ScanSettings s;
    if (gchar* t = gtk_combo_box_text_get_active_text(source_)) {
        s.source = t;
        g_free(t);
    }
    if (gchar* t = gtk_combo_box_text_get_active_text(mode_)) {
        s.mode = t;
        g_free(t);
    }
    const int r = gtk_combo_box_get_active(GTK_COMBO_BOX(resolution_));
    if (r >= 0 && static_cast<size_t>(r) < resolutions_.size())
        s.resolution = resolutions_[static_cast<size_t>(r)];
    delegate_.scannerWindowScan(s);
}

void GtkScannerWindow::updateButtons() {
    gtk_widget_set_sensitive(scan_, haveDevice_ && !scanning_);
    gtk_widget_set_sensitive(cancel_, scanning_);
    gtk_widget_set_sensitive(GTK_WIDGET(list_), !scanning_);
}

gboolean GtkScannerWindow::onDeleteEvent(GtkWidget*, GdkEvent*, gpointer data) {
    // The window closes through close(), so that the delegate hears it exactly once.
    guarded("scannerWindow delete", [&] { static_cast<GtkScannerWindow*>(data)->close(); });
    return TRUE;
}

gboolean GtkScannerWindow::onKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<GtkScannerWindow*>(data);
    const guint mods = event->state & gtk_accelerator_get_default_mod_mask();
    const bool escape = event->keyval == GDK_KEY_Escape && mods == 0;
    const bool ctrlW =
        (event->keyval == GDK_KEY_w || event->keyval == GDK_KEY_W) && mods == GDK_CONTROL_MASK;
    if (!escape && !ctrlW)
        return FALSE;
    guarded("scannerWindow close key", [&] { self->close(); });
    return TRUE;
}

void GtkScannerWindow::onSelectionChanged(GtkTreeSelection* selection, gpointer data) {
    auto* self = static_cast<GtkScannerWindow*>(data);
    GtkTreeModel* model = nullptr;
    GtkTreeIter it;
    if (!gtk_tree_selection_get_selected(selection, &model, &it))
        return;
    GtkTreePath* path = gtk_tree_model_get_path(model, &it);
    const int index = gtk_tree_path_get_indices(path)[0];
    gtk_tree_path_free(path);
    guarded("scannerWindowSelected",
            [&] { self->delegate_.scannerWindowSelected(static_cast<size_t>(index)); });
}

void GtkScannerWindow::onRowActivated(GtkTreeView*, GtkTreePath*, GtkTreeViewColumn*,
                                      gpointer data) {
    // Enter in the list does what the default button does.
    guarded("scannerWindowScan", [&] { static_cast<GtkScannerWindow*>(data)->requestScan(); });
}

void GtkScannerWindow::onScanClicked(GtkButton*, gpointer data) {
    guarded("scannerWindowScan", [&] { static_cast<GtkScannerWindow*>(data)->requestScan(); });
}

void GtkScannerWindow::onCancelClicked(GtkButton*, gpointer data) {
    guarded("scannerWindowCancel",
            [&] { static_cast<GtkScannerWindow*>(data)->delegate_.scannerWindowCancel(); });
}

std::unique_ptr<ScannerWindow> GtkScannerWindows::create(ScannerWindowDelegate& delegate) {
    return std::make_unique<GtkScannerWindow>(delegate);
}

}  // namespace zv
