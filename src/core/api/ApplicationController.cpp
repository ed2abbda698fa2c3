/*
 * Chooses the heartbeat endpoint by company id: "15000" stays legacy, "15001" uses REST.
 */
#include "core/api/ApplicationController.h"

#include "core/api/ApiText.h"

namespace zv {

bool ApplicationController::allowLaravelMainTimerLong(const std::string& cid) {
    return cid == "8379" || api::leadingInteger(cid) > 15000;
}

}  // namespace zv
