#pragma once
// What a window shows while the main thread waits for the service: a busy cursor over the
// application's windows at once and, once the wait is long, a "waiting for the service" line
// in the title of the window that is waiting. The main thread does not turn its loop during the
// wait, so every change is flushed to the display straight away.
#include "platform/linux/SoupHttpClient.h"

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace zv {

class GtkWaitNotice final : public SoupHttpClient::WaitNotice {
  public:
    static constexpr const char* kWaitingSuffix = " — waiting for the service…";

    GtkWaitNotice() = default;
    ~GtkWaitNotice() override;
    GtkWaitNotice(const GtkWaitNotice&) = delete;
    GtkWaitNotice& operator=(const GtkWaitNotice&) = delete;

    void waitBegins() override;
    void waitIsLong() override;
    void waitEnds() override;

  private:
    struct Titled {
        GtkWindow* window;  // kept alive by a reference while the title is changed
        std::string title;
    };
    std::vector<GdkWindow*> busy_;  // referenced while the cursor is shown
    std::vector<Titled> titled_;
};

}  // namespace zv
