// Window geometry: centred sizing of the last loaded document window, the tab window's default
// and full size, the remembered geometry of the main screen, full-screen suppression. The
// arithmetic and the decisions are the pure functions of core/workspace/Geometry.h.
#include "core/workspace/GeometryCommands.h"

#include "core/util/JsEscape.h"
#include "core/util/Log.h"
#include "core/workspace/Geometry.h"
#include "core/workspace/MyBrowser.h"
#include "core/workspace/TabCommands.h"
#include "core/workspace/TabDocument.h"
#include "core/workspace/TabRegistry.h"

#include <exception>

#include <fmt/format.h>

namespace zv {
namespace {

// A frame as the window system writes rectangles in its preferences: "{{x, y}, {w, h}}".
std::string rectText(const Rect& r) {
    return fmt::format("{{{{{:g}, {:g}}}, {{{:g}, {:g}}}}}", r.x, r.y, r.width, r.height);
}

}  // namespace

Rect GeometryCommands::getPopupRect(AppContext& ctx, double w, double h) {
    const std::vector<Rect> screens = ctx.platform.windows.screenFrames();
    const Rect main = screens.empty() ? Rect{} : screens.front();
    workspace::logPopupPlacement(main, screens, w, h);
    return workspace::getPopupRect(main, w, h);
}

void GeometryCommands::setwndsize(const std::string& text) {
    const auto size = workspace::parseWindowSizeText(text);
    if (!size)
        return;
    Window* w = lastWindow_();
    if (!w)
        return;
    w->setFrame(getPopupRect(ctx_, size->width, size->height), false);
    w->center();
}

void GeometryCommands::maximizeScreen(const std::string& p, bool minimiseFirst) {
    SessionState& s = ctx_.state;
    const std::vector<Rect> screens = ctx_.platform.windows.screenFrames();
    const Rect primary = screens.empty() ? Rect{} : screens.front();
    const auto size = workspace::tabWindowSize(p, s, primary);
    const Rect frame = getPopupRect(ctx_, size.width, size.height);
    if (!tabs_.tabsBrowser || tabs_.tabsBrowser->isClosed())
        return;
    Window& w = tabs_.tabsBrowser->window();
    if (minimiseFirst)
        w.miniaturize();
    w.setFrame(frame, false);
    w.center();
    if (minimiseFirst)
        w.deminiaturize();
}

void GeometryCommands::setUserDefault(const std::string& /*screenKey*/) {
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

void GeometryCommands::saveUserDefault(const std::string& /*title*/, const std::string& zoom) {
    // The key is the document's screen key, whatever title the caller names.
    const std::string key = doc_.m_webPageTitle.value_or("");
    Window* w = ownWindow_;
    std::shared_ptr<MyBrowser> b;
    if (!w) {
        // A tab's document: its window is the tab window.
        b = TabCommands::activeBrowser(tabs_, doc_.m_wv);
        if (b && !b->isClosed())
            w = &b->window();
    }
    if (w)
        ctx_.platform.defaults.set(workspace::rectDefaultsKey(key), rectText(w->frame()));
    ctx_.platform.defaults.set(workspace::zoomDefaultsKey(key), zoom);
}

void GeometryCommands::selected_screen() {
    doc_.InvokeJavaScript(jsCall("selected_screen", {doc_.m_webPageTitle.value_or("")}));
}

void GeometryCommands::disableFullScreen() {
    try {
        const auto& b = tabs_.tabsBrowser;
        if (b && !b->isClosed())
            b->window().setFullScreenAllowed(false);
    } catch (const std::exception& e) {
        log("disableFullScreen exception: {}", e.what());
    }
}

void GeometryCommands::disableLoginFullScreen() {
    try {
        if (Window* w = lastWindow_())
            w->setFullScreenAllowed(false);
    } catch (const std::exception& e) {
        log("disableLoginFullScreen exception: {}", e.what());
    }
}

void GeometryCommands::hide_closeButton() {
    if (Window* w = lastWindow_())
        w->setStyle(kStyleTitled);
}

void GeometryCommands::resizeFromPage(const std::optional<std::string>& name,
                                      const std::optional<std::string>& title, double width,
                                      double height) {
    SessionState& s = ctx_.state;
    s.popupWidth = width;
    s.popupHeight = height;
    Window* w = lastWindow_();
    if (w)
        w->setFrame(getPopupRect(ctx_, width, height), true);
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
