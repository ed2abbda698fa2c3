// Closing a document window.
#include "core/app/DocumentController.h"
#include "core/app/MyDocument.h"

namespace zv {

bool MyDocument::shouldClose() {
    const SessionState& s = ctx_.state;
    // After the "hide" command the window ignores close requests until a closing command, a
    // hand-off to the default browser or a new document re-arms it.
    return s.externalUrlOpened || s.closedByCommand || s.windowsClosable;
}

void MyDocument::close() {
    if (!shouldClose()) return;
    // The window tells windowWillClose, which stops the page and hands the document back to its
    // controller.
    if (hasOpenWindow()) window_->close();
}

}  // namespace zv
