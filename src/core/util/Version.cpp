/*
 * Returns the version text compiled in through the ZV_VERSION macro.
 */
#include "core/util/Version.h"

namespace zv {

std::string buildVersion() { return ZV_VERSION; }

}  // namespace zv
