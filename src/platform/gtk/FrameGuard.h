#pragma once
// The guard of the frames inside a page. WebKitGTK tells the UI process neither which frame
// raised an alert nor which one posted a script message, so the client loads a web process
// extension (zorvane-frame-guard, src/platform/webext/) that sees every frame as its script
// starts:
//  - in every frame but the main frame, alert() is replaced by one that puts a mark and the
//    frame's address in front of the text; GtkWebViewImpl takes them off again and hands the
//    address to the delegate, which answers only frames of the service's origins;
//  - in every frame but the main frame whose origin is not one of the trusted origins given
//    here, window.webkit.messageHandlers (the way to "zv" and "print") is taken away.
// Install it once, before the first web view is made.
#include <string>
#include <vector>

namespace zv {

// `trustedOrigins`: "scheme://host:port" texts. Logs and carries on without the guard when the
// extension cannot be found (frames then count as their page, see docs/architecture.md).
void installFrameGuard(const std::vector<std::string>& trustedOrigins);

// Whether the guard's extension was found and handed to the web context.
bool frameGuardInstalled();

// When `message` carries the guard's mark (an alert raised in a frame), removes the mark and the
// frame's address from it and answers the address; otherwise answers "" and leaves it alone.
std::string takeFrameMark(std::string& message);

}  // namespace zv
