#pragma once
// The night auto-close window on GTK 3: the notice, the time left in large digits and the
// keep-working button, above the other windows and modal to the application's windows.
#include "core/platform/CountdownWindow.h"
#include "platform/linux/GObjectPtr.h"

#include <gtk/gtk.h>

namespace zv {

class GtkCountdownWindow final : public CountdownWindow {
  public:
    // The role under which tests and window rules find the window.
    static constexpr const char* kRole = "zv-countdown";

    explicit GtkCountdownWindow(CountdownWindowDelegate& delegate);
    ~GtkCountdownWindow() override;
    GtkCountdownWindow(const GtkCountdownWindow&) = delete;
    GtkCountdownWindow& operator=(const GtkCountdownWindow&) = delete;

    void setTexts(const std::string& noticeText, const std::string& buttonTitle) override;
    void setCountdown(const std::string& text, bool urgent) override;
    void show() override;
    void close() override;
    bool isVisible() const override;

  private:
    static gboolean onDeleteEvent(GtkWidget*, GdkEvent*, gpointer self);
    static void onClicked(GtkButton*, gpointer self);

    CountdownWindowDelegate& delegate_;
    GObjectPtr<GtkWindow> window_;
    GtkLabel* notice_ = nullptr;     // inside the window
    GtkLabel* countdown_ = nullptr;  // likewise
    GtkButton* resume_ = nullptr;    // likewise
    SignalConnection deleteEvent_, clicked_;
    bool closed_ = false;
};

class GtkCountdownWindows final : public CountdownWindows {
  public:
    std::unique_ptr<CountdownWindow> createCountdownWindow(
        CountdownWindowDelegate& delegate) override;
};

}  // namespace zv
