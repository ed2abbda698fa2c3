#pragma once
// The "Scanners" window on GTK 3: the scanners found (the list fills in while the window is
// already up), the options that matter (source, colour mode, resolution), Scan as the default
// button, a thumbnail per scanned page, progress with Cancel, and a message when there is no
// scanner. Keyboard: the list has focus, Enter scans, Escape or Ctrl+W closes the window.
#include "core/platform/Scanner.h"
#include "platform/linux/GObjectPtr.h"

#include <gtk/gtk.h>

#include <vector>

namespace zv {

class GtkScannerWindow final : public ScannerWindow {
  public:
    // The role under which tests and window rules find the window.
    static constexpr const char* kRole = "zv-scanners";

    explicit GtkScannerWindow(ScannerWindowDelegate& delegate);
    ~GtkScannerWindow() override;
    GtkScannerWindow(const GtkScannerWindow&) = delete;
    GtkScannerWindow& operator=(const GtkScannerWindow&) = delete;

    void show(const std::string& title) override;
    void showSearching() override;
    void setDevices(const std::vector<ScannerInfo>& devices, size_t selected) override;
    void setChoices(const ScannerChoices& choices) override;
    void showMessage(const std::string& text) override;
    void setScanning(bool scanning) override;
    void setProgress(double fraction, const std::string& text) override;
    void addPage(const std::string& imagePath) override;
    void clearPages() override;
    void close() override;

  private:
    static gboolean onDeleteEvent(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean onKeyPress(GtkWidget*, GdkEventKey* event, gpointer self);
    static void onSelectionChanged(GtkTreeSelection*, gpointer self);
    static void onRowActivated(GtkTreeView*, GtkTreePath*, GtkTreeViewColumn*, gpointer self);
    static void onScanClicked(GtkButton*, gpointer self);
    static void onCancelClicked(GtkButton*, gpointer self);

    void requestScan();
    void updateButtons();
    static void fillCombo(GtkComboBoxText* combo, const std::vector<std::string>& values,
                          const std::string& current);

    ScannerWindowDelegate& delegate_;
    GObjectPtr<GtkWindow> window_;
    GObjectPtr<GtkListStore> devices_;
    GObjectPtr<GCancellable> thumbnails_ = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    // Widgets inside the window, valid while it exists.
    GtkTreeView* list_ = nullptr;
    GtkTreeSelection* selection_ = nullptr;
    GtkLabel* listStatus_ = nullptr;
    GtkComboBoxText *source_ = nullptr, *mode_ = nullptr, *resolution_ = nullptr;
    GtkFlowBox* pages_ = nullptr;
    GtkProgressBar* progress_ = nullptr;
    GtkLabel* message_ = nullptr;
    GtkWidget *scan_ = nullptr, *cancel_ = nullptr;
    std::vector<int> resolutions_;
    SignalConnection deleteEvent_, keyPress_, selectionChanged_, rowActivated_, scanClicked_,
        cancelClicked_;
    bool haveDevice_ = false, scanning_ = false, closed_ = false;
};

class GtkScannerWindows final : public ScannerWindows {
  public:
    std::unique_ptr<ScannerWindow> create(ScannerWindowDelegate& delegate) override;
};

}  // namespace zv
