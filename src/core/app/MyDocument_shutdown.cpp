// How the application ends once a session is over.
#include "core/api/Tindlemoor_ZVAPI_Calls.h"
#include "core/app/MyDocument.h"

namespace zv {

void MyDocument::closeApplication() {
    // The session ends with the service, then the application.
    Tindlemoor_ZVAPI_Calls(ctx_).Logout();
    ctx_.platform.loop.quit();
}

}  // namespace zv
