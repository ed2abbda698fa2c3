#pragma once
// Finds and reads the deployment settings: the file named on the command line, else the one
// named by $ZORVANE_SETTINGS, else $XDG_CONFIG_HOME/zorvane/settings.ini, else the built-in
// defaults. A file that was asked for by name must exist; the one in the config folder may be
// missing.
#include "core/session/Settings.h"

#include <optional>
#include <string>

namespace zv {

struct SettingsLoadResult {
    std::optional<Settings> settings;
    std::string source;  // the file read, or "built-in defaults"
    std::string error;   // set when settings is empty: names the file and the problem
};

// The built-in local root: the user's XDG data folder + "/Zorvane".
std::string defaultLocalRoot();

SettingsLoadResult loadSettings(const std::optional<std::string>& commandLinePath);

}  // namespace zv
