#include "core/app/Splash.h"

#include "core/util/Localized.h"

namespace zv {

void SplashController::showWindow() {
    windows_.showSplash(localizedText("ZV_LNG_1640"), localizedText("ZV_LNG_1712"));
    shown_ = true;
}

void SplashController::closeSplash() {
    if (!shown_)
        return;
    windows_.closeSplash();
    shown_ = false;
}

}  // namespace zv
