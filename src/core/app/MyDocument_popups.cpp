// Popup windows and window geometry: the fixed-size popups that pages open (one per page that is
// shown only once), centred sizing of the last loaded document window, the tab window's default
// and full size, the remembered geometry of the main screen, full-screen suppression. The
// arithmetic and the decisions are the pure functions of core/workspace/Geometry.h.
#include "core/app/DocumentController.h"
#include "core/app/MyDocument.h"
#include "core/util/JsEscape.h"
#include "core/util/Log.h"
#include "core/workspace/Geometry.h"
#include "core/workspace/MyBrowser.h"

#include <exception>

#include <fmt/format.h>

namespace zv {
namespace {

// The window of the document whose window loaded last (a popup right after it opened), or
// nullptr when it has none any more.
Window* lastDocumentWindow(const WindowRegistry& windows) {
    const auto last = windows.lastDocWindowController.lock();
    return last && last->hasOpenWindow() ? last->window() : nullptr;
}

// A frame as the window system writes rectangles in its preferences: "{{x, y}, {w, h}}".
std::string rectText(const Rect& r) {
    return fmt::format("{{{{{:g}, {:g}}}, {{{:g}, {:g}}}}}", r.x, r.y, r.width, r.height);
}

}  // namespace

Rect MyDocument::getPopupRect(double w, double h) const {
    const std::vector<Rect> screens = ctx_.platform.windows.screenFrames();
    const Rect main = screens.empty() ? Rect{} : screens.front();
    workspace::logPopupPlacement(main, screens, w, h);
    return workspace::getPopupRect(main, w, h);
}

void MyDocument::displayAsFixedSizePopup(bool minimizable) {
    SessionState& s = ctx_.state;

    // The popups open so far, with whether each still has its window: one whose window has gone
    // is never brought forward.
    std::vector<workspace::PopupEntry> entries;
    std::vector<std::shared_ptr<MyDocument>> open;
    for (const auto& [key, weak] : windows().popupWindows) {
        auto doc = weak.lock();
        entries.push_back({key, doc && doc->hasOpenWindow()});
        open.push_back(std::move(doc));
    }
    const auto plan =
        workspace::planFixedSizePopup(m_webPage, m_isModalPopup, m_displayAsTab, entries, s);

    if (plan.removeLastEmptyTab)
        removeLastEmptyTab();

    if (plan.open == workspace::PopupOpen::Existing) {
        try {
            if (Window* w = open[*plan.existing]->window())
                w->makeKeyAndOrderFront();
        } catch (const std::exception& e) {
            log("makeKeyAndOrderFront exception: {}", e.what());
        }
    }

    std::shared_ptr<MyDocument> popup;
    if (plan.open == workspace::PopupOpen::New) {
        // Shown once it has its size and style, so that it never flashes at another size.
        popup = controller_.openUntitledDocumentAndDisplay(false);
        popup->m_isModalPopup = true;
        popup->m_displayAsTab = false;
        if (Window* w = popup->window())
            w->setTitle("Zorvane");
        log("popup origRequest= {}", m_origRequest);
        if (popup->m_wv)
            popup->m_wv->load(m_origRequest);
        if (const auto size = workspace::popupSizeFor(m_webPage, s.popupSizes)) {
            s.popupWidth = size->width;
            s.popupHeight = size->height;
        }
        windows().popupWindows[m_webPage] = popup;
    }

    Window* w = lastDocumentWindow(windows());
    if (plan.styleWindow) {
        if (plan.resize) {
            if (const auto chat = workspace::chatPopupSize(m_webPage, s)) {
                s.popupWidth = chat->width;
                s.popupHeight = chat->height;
            }
            try {
                const Rect frame = getPopupRect(s.popupWidth, s.popupHeight);
                log("try resize...");
                if (w)
                    w->setFrame(frame, true);
                log("DONE resize...");
            } catch (const std::exception& e) {
                log("resize popup exception: {}", e.what());
            }
        }
        if (w)
            w->setStyle(kStyleTitled | kStyleClosable | (minimizable ? kStyleMiniaturizable : 0u));
        disableFullScreen();
        log("is master zoomed? {}", windows().tabsBrowser && windows().tabsBrowser->window().isZoomed() ? 1 : 0);
    }
    if (w)
        w->setZoomButtonEnabled(false);

    if (popup) {
        if (Window* pw = popup->window())
            pw->makeKeyAndOrderFront();
    }
}

void MyDocument::setwndsize(const std::string& text) {
    const auto size = workspace::parseWindowSizeText(text);
    if (!size)
        return;
    Window* w = lastDocumentWindow(windows());
    if (!w)
        return;
    w->setFrame(getPopupRect(size->width, size->height), false);
    w->center();
}

void MyDocument::maximizeScreen(const std::string& p, bool minimiseFirst) {
    SessionState& s = ctx_.state;
    const std::vector<Rect> screens = ctx_.platform.windows.screenFrames();
    const Rect primary = screens.empty() ? Rect{} : screens.front();
    const auto size = workspace::tabWindowSize(p, s, primary);
    const Rect frame = getPopupRect(size.width, size.height);
    if (!windows().tabsBrowser || windows().tabsBrowser->isClosed())
        return;
    Window& w = windows().tabsBrowser->window();
    if (minimiseFirst)
        w.miniaturize();
    w.setFrame(frame, false);
    w.center();
    if (minimiseFirst)
        w.deminiaturize();
}

void MyDocument::setUserDefault(const std::string& /*screenKey*/) {
    SessionState& s = ctx_.state;
    const UserDefaults& defaults = ctx_.platform.defaults;
    const auto step = workspace::storedGeometryStep(
        s, defaults.get(workspace::rectDefaultsKey("crm")).has_value(),
        defaults.get(workspace::zoomDefaultsKey("crm")));
    switch (step) {
        case workspace::StoredGeometryStep::DefaultSizeAndRemember:
            maximizeScreen("0", false);
            saveUserDefault(captionText(s.lastCaption), "1");
            break;
        case workspace::StoredGeometryStep::DefaultSize:
            maximizeScreen("0", false);
            break;
        case workspace::StoredGeometryStep::Nothing:
            break;
    }
}

void MyDocument::saveUserDefault(const std::string& /*title*/, const std::string& zoom) {
    // The key is the document's screen key, whatever title the caller names.
    const std::string key = m_webPageTitle.value_or("");
    Window* w = window();
    std::shared_ptr<MyBrowser> b;
    if (!w) {
        // A tab's document: its window is the tab window.
        b = getMyBrowser();
        if (b && !b->isClosed())
            w = &b->window();
    }
    if (w)
        ctx_.platform.defaults.set(workspace::rectDefaultsKey(key), rectText(w->frame()));
    ctx_.platform.defaults.set(workspace::zoomDefaultsKey(key), zoom);
}

void MyDocument::selected_screen() {
    InvokeJavaScript(jsCall("selected_screen", {m_webPageTitle.value_or("")}));
}

void MyDocument::disableFullScreen() {
    try {
        const auto& b = windows().tabsBrowser;
        if (b && !b->isClosed())
            b->window().setFullScreenAllowed(false);
    } catch (const std::exception& e) {
        log("disableFullScreen exception: {}", e.what());
    }
}

void MyDocument::disableLoginFullScreen() {
    try {
        if (Window* w = lastDocumentWindow(windows()))
            w->setFullScreenAllowed(false);
    } catch (const std::exception& e) {
        log("disableLoginFullScreen exception: {}", e.what());
    }
}

void MyDocument::hide_closeButton() {
    if (Window* w = lastDocumentWindow(windows()))
        w->setStyle(kStyleTitled);
}

void MyDocument::resizeFromPage(const std::optional<std::string>& name,
                                const std::optional<std::string>& title, double width,
                                double height) {
    SessionState& s = ctx_.state;
    s.popupWidth = width;
    s.popupHeight = height;
    Window* w = lastDocumentWindow(windows());
    if (w)
        w->setFrame(getPopupRect(width, height), true);
    if (title) {
        s.lastCaption = *title;
        if (w)
            w->setTitle(*title);
    }
    // The first size a popup asks for is the one it opens with next time.
    if (name && s.popupSizes.count(*name) == 0) {
        s.popupSizes[*name] = workspace::formatPopupSize(width, height);
    }
}

}  // namespace zv
