// Closing a document: a document window (the start window, a popup window), or the start
// document when the tab window takes over.
#include "core/app/DocumentController.h"
#include "core/app/MyDocument.h"
#include "core/util/Log.h"
#include "core/workspace/MyBrowser.h"

#include <cstdint>

namespace zv {
namespace {

// The application's windows that stand for a titled window: every document window that is
// still open (each has a title bar, whatever text a page has put in it so far) and every tab
// window that has not closed, shown or not yet.
std::int64_t titledWindowCount(const DocumentController& documents) {
    std::int64_t n = 0;
    for (const auto& doc : documents.documents()) {
        if (doc->hasOpenWindow())
            ++n;
    }
    if (const auto& b = documents.windows().tabsBrowser) {
        if (!b->isClosed())
            ++n;
        for (const auto& other : b->detachedBrowsers()) {
            if (!other->isClosed())
                ++n;
        }
    }
    return n;
}

}  // namespace

bool MyDocument::shouldClose() {
    // The window's close button: the document decides, and closes its window itself when it
    // may go. The window then has nothing left to do.
    close();
    return !hasOpenWindow();
}

void MyDocument::close() {
    SessionState& s = ctx_.state;
    Window* w = window();
    if (!w && m_wv) {
        // A tab's document: its web view's window is the tab window.
        if (const auto b = getMyBrowser())
            w = &b->window();
    }
    const std::string t = w ? w->title() : "";

    const std::int64_t n = (!s.noNewTabYet && s.mainCaption && t == *s.mainCaption)
                               ? 0
                               : titledWindowCount(controller_);
    // Once tabs came into use, a titled window keeps its place and zoom for the next run.
    if (!s.noNewTabYet && !t.empty() && w)
        saveUserDefault(t, w->isZoomed() ? "1" : "0");

    if (s.loginWindowPending && n == 1) {
        // The start window goes before its login page has even loaded: nothing to keep.
        log("closeApplication");
        closeApplication();
    }
    if (!s.externalUrlOpened && n == 0 && !s.applicationClosing) {
        closeApplication();
        return;
    }
    // After the "hide" command the window ignores close requests until a closing command, a
    // hand-off to the default browser or a new document re-arms it.
    if (!s.externalUrlOpened && !s.closedByCommand && !s.windowsClosable)
        return;

    if (m_wv)
        m_wv->stopLoading();
    // The window tells windowWillClose, which hands the document back to its controller. A
    // tab's document has no window of its own, and the tab window it shows in stays.
    if (hasOpenWindow())
        window()->close();

    const auto popup = windows().popupWindows.find(m_webPage);
    if (popup != windows().popupWindows.end()) {
        log("Removed popup for {}", popup->first);
        windows().popupWindows.erase(popup);
    }
}

}  // namespace zv
