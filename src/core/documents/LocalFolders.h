#pragma once
// The local folders under the local root and the mapping of a server path (the service's name
// of a document) to the local path at which the client keeps it, together with the file id,
// file name and extension derived from it. Pure string rules, apart from creating the folders.
//
// Outside input never decides where a file lands outside these folders: a server path whose
// last component could name a folder ("" , "." or "..") or that holds a NUL character is
// refused, a description used in a file name is reduced to text that cannot add folders, and an
// export name from a page is reduced to one file name.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

struct AppContext;

enum class LinkKind { Document, Version, Restore, Template, Temporary, Installer };

// What the mapping derives from a normalised server path.
struct LocalTarget {
    LinkKind kind = LinkKind::Document;
    std::string serverPath;  // the normalised server path
    std::string
        documentServerPath;  // restore links: the document's own server path; else serverPath
    std::string localPath;   // before the display name rule
    std::string fileId;
    std::string extension;       // lower case
    bool extensionKnown = true;  // false for a version link whose name holds no separator
    std::vector<std::string> versionParts;  // the "~^|^~" parts of a version link
};

class LocalFolders {
  public:
    static constexpr const char* kProductName = "Zorvane";
    static constexpr const char* kVersionSeparator = "~^|^~";

    explicit LocalFolders(AppContext& ctx) : ctx_(ctx) {}

    // Sets localRootPath from the LocalRoot setting and creates the folder with its parents.
    void createRoot();
    // Sets fmPath, backupPath, syncRegistryPath and scansQueuePath and creates the backup,
    // documents, scans and scans-queue folders.
    void createSessionFolders();
    // "backup=%d, bestanden=%d, scans=%d, scans_q=%d" for the session's first call.
    std::string folderCountsText() const;

    // The folders that are not kept in the session state.
    std::string scansPath() const;     // localRootPath + "/scans/"
    std::string recoveryPath() const;  // localRootPath + "/recovery/": copies kept at the close

    // Number of entries below the folder at any depth; 0 for a missing folder.
    static int CountFilesFromFolder(const std::string& folder);

    // Backslashes become "/", then every "//" becomes "/" in one left-to-right pass.
    static std::string normaliseServerPath(std::string_view serverPath);
    static LinkKind classify(std::string_view normalised);

    // The local path of a normalised server path or a version copy name; nothing when its last
    // component is empty, "." or "..", or when it holds a NUL character.
    std::optional<std::string> GetFullLocalPath(const std::string& text) const;

    // The local target of a normalised server path (nothing when GetFullLocalPath refuses it).
    std::optional<LocalTarget> deriveLocalTarget(const std::string& normalised,
                                                 const std::string& cid) const;

    // Puts the description into the last component of the local path: every occurrence of the
    // file id becomes "DESCRIPTION (FILEID)". A missing or empty description, or an empty file id,
    // leaves the path as it is.
    static std::string applyDisplayName(const std::string& localPath, const std::string& fileId,
                                        const std::optional<std::string>& description);

    // The description as it may stand in a file name: "/", NUL and other control characters
    // become "_", a leading "." becomes "_", and it is shortened so that the name stays within
    // the file system's 255 bytes.
    static std::string safeDescription(std::string_view description, size_t maxBytes = 200);

    // The name an exported file gets in the folder the user chose: NAME.EXT (or NAME when the
    // extension is empty), reduced to one file name; nothing when no usable name is left.
    static std::optional<std::string> exportFileName(std::string_view name, std::string_view ext);

    // View-only types: never reported as checked out and never backed up (also: no extension).
    static bool isViewOnlyType(std::string_view lowerExtension);

    // The text after the last "/"; its extension (after the last "." of it, "" if none); the
    // path without that extension.
    static std::string lastPathComponent(std::string_view path);
    static std::string pathExtension(std::string_view path);
    static std::string deletingPathExtension(std::string_view path);

  private:
    AppContext& ctx_;
};

}  // namespace zv
