#pragma once
// The version of this program: the one place it is read; SessionState's appVersion, the user
// agent and the About panel all come from here. It is the project version given to CMake, unless
// the installation stamps another one: an installed version folder holds its version in
// share/zorvane/version beside bin/ (scripts/package-update packs a build as a given version).
#include <string>

namespace zv {

std::string buildVersion();

// The application's reverse-DNS id: the GApplication id, the name of its desktop entry,
// AppStream component and icon, and its windows' class. Set once, in the top-level CMake file.
#ifndef ZV_APP_ID
#define ZV_APP_ID "app.zorvane.Desktop"
#endif
inline constexpr const char* kApplicationId = ZV_APP_ID;

}  // namespace zv
