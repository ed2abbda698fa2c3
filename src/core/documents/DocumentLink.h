#pragma once
// The analysis of a server path for a transfer: its link kind, the local path of its copy (with
// the service's description in the file name), its file id and extension, and the address of the
// legacy file endpoint that names it. Downloads and uploads use the same analysis, so that an
// upload finds the copy that its download wrote.
#include <functional>
#include <optional>
#include <string>

#include "core/documents/LocalFolders.h"

namespace zv {

struct AppContext;
struct SessionState;

struct DocumentLink {
    LocalTarget target;
    std::string localPath;  // after the display name rule
    // What the current-transfer field of the server path becomes; nothing for a version link
    // that is not a restore link (the field keeps its value).
    std::optional<std::string> currentServerPath;
    std::string url;  // the legacy transfer address
};

// The service's description of a file id, or nothing.
using DescribeFile = std::function<std::optional<std::string>(const std::string& fileId)>;

// Analyses the server path for the operation ("d" download, "u" upload). Nothing when the path
// names no file the client may write (an empty last component, "." or "..", a NUL character).
std::optional<DocumentLink> analyseDocumentLink(AppContext& ctx, const std::string& serverPath,
                                                const std::string& operation, bool forTimestamp,
                                                const DescribeFile& describe);

// Sets the current-transfer fields (currentLocalPath, currentServerPath, currentFileId,
// currentFileExt, currentIsTemplate) from the analysis.
void applyToCurrentTransfer(SessionState& state, const DocumentLink& link);

}  // namespace zv
