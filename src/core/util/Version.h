#pragma once
// The version of this build: the project version given to CMake. The one place it is read;
// SessionState's appVersion, the user agent and the About panel all come from here.
#include <string>

namespace zv {

std::string buildVersion();

}  // namespace zv
