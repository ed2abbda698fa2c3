// Where navigations go and what a finished page does. Every page may navigate freely for now;
// requests for new windows are logged and nothing opens.
#include "core/app/MyDocument.h"
#include "core/util/Log.h"

namespace zv {

bool MyDocument::decidePolicyForNavigationAction(const NavigationAction& /*action*/) {
    return true;
}

void MyDocument::createWebViewWithConfiguration(const NavigationAction& action) {
    log("navigation url={}", action.url);
}

void MyDocument::didFinishNavigation() {}

}  // namespace zv
