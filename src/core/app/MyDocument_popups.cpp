// Popup windows: the fixed-size popups that pages open (one per page that is shown only once).
// The window geometry's bodies are in workspace/GeometryCommands; the arithmetic and the
// decisions are the pure functions of core/workspace/Geometry.h.
#include "core/app/DocumentController.h"
#include "core/app/MyDocument.h"
#include "core/util/JsEscape.h"
#include "core/util/Log.h"
#include "core/workspace/Geometry.h"
#include "core/workspace/GeometryCommands.h"
#include "core/workspace/MyBrowser.h"

#include <exception>

namespace zv {
namespace {

// The window of the document whose window loaded last (a popup right after it opened), or
// nullptr when it has none any more.
Window* lastDocumentWindow(const WindowRegistry& windows) {
    const auto last = windows.lastDocWindowController.lock();
    return last && last->hasOpenWindow() ? last->window() : nullptr;
}

}  // namespace

GeometryCommands MyDocument::geometry() {
    return GeometryCommands(ctx_, windows(), *this, window(),
                            [registry = &windows()] { return lastDocumentWindow(*registry); });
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
        log("is master zoomed? {}",
            windows().tabsBrowser && windows().tabsBrowser->window().isZoomed() ? 1 : 0);
    }
    if (w)
        w->setZoomButtonEnabled(false);

    if (popup) {
        if (Window* pw = popup->window())
            pw->makeKeyAndOrderFront();
    }
}

Rect MyDocument::getPopupRect(double w, double h) const {
    return GeometryCommands::getPopupRect(ctx_, w, h);
}

void MyDocument::setwndsize(const std::string& text) {
    geometry().setwndsize(text);
}

void MyDocument::maximizeScreen(const std::string& p, bool minimiseFirst) {
    geometry().maximizeScreen(p, minimiseFirst);
}

void MyDocument::setUserDefault(const std::string& screenKey) {
    geometry().setUserDefault(screenKey);
}

void MyDocument::saveUserDefault(const std::string& title, const std::string& zoom) {
    geometry().saveUserDefault(title, zoom);
}

void MyDocument::selected_screen() {
    geometry().selected_screen();
}

void MyDocument::disableFullScreen() {
    geometry().disableFullScreen();
}

void MyDocument::disableLoginFullScreen() {
    geometry().disableLoginFullScreen();
}

void MyDocument::hide_closeButton() {
    geometry().hide_closeButton();
}

void MyDocument::resizeFromPage(const std::optional<std::string>& name,
                                const std::optional<std::string>& title, double width,
                                double height) {
    geometry().resizeFromPage(name, title, width, height);
}

}  // namespace zv
