#include "platform/gtk/PlatformWorkarounds.h"

#include "core/util/Log.h"

#include <glib.h>

#include <cstdlib>
#include <filesystem>

namespace zv {
namespace {

bool hasRenderNode() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
        if (entry.path().filename().string().rfind("renderD", 0) == 0)
            return true;
    }
    return false;
}

}  // namespace

void applyPlatformWorkarounds() {
    // WebKitGTK's DMA-BUF renderer needs a GPU render node. Without one (an X virtual frame
    // buffer in a container or a VM with no GPU passed through) pages stay blank or the web
    // process fails; the shared-memory renderer works everywhere. Remove this when WebKitGTK
    // falls back by itself. A value the user has set is left alone.
    if (!std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER") && !hasRenderNode()) {
        g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
        log("no GPU render node: WebKit renders without DMA-BUF");
    }
}

}  // namespace zv
