#pragma once
// The demo data set ("--seed demo"): companies, users, documents with versions, a template, a
// temporary file, menus and the client installer.
#include <string>

namespace zvs {

class Store;

void seedDemo(Store& store);

// Makes sure an installer archive exists for the client version `version` (e.g. "1.0.0").
void ensureInstaller(Store& store, const std::string& version);

// The client version the service announces before anything else is configured.
inline constexpr const char* kDefaultClientVersion = "1.0.0";

}  // namespace zvs
