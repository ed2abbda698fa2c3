#pragma once
// Small operations on local paths: renaming with a prefix, deleting, creating folders, and the
// containment test that keeps outside input inside the client's own folders. Opening a file
// with its default application goes through the desktop seam (openFile in
// core/session/Utils.h).
#include <filesystem>
#include <optional>
#include <string>

namespace zv {

// Moves the file to prefix + its name without extension + "." + its extension, in the same
// folder, and returns the new path: also when the move failed (it is logged), so that the
// caller goes on with the name it asked for. A name without extension gets no trailing ".".
std::string renameByAddingPrefix(const std::string& path, const std::string& prefix);

// Removes the file at the path, first clearing its immutable and append-only attributes. A
// missing file is no error; a failed removal is logged "can't delete file: ...". Folders are
// removed only when empty.
void delfile(const std::string& path);

// True when something exists at the path afterwards; a missing folder is created with all its
// missing parents.
bool createFolderIfNotExists(const std::string& path);

// The path with "." and ".." and the symbolic links of its folders resolved, when it names an
// entry strictly below `folder` (itself resolved the same way); nothing for a relative or empty
// path, a path ending in "/", "." or "..", or one that leads outside. The last component is not
// followed: a symbolic link there names the link itself.
std::optional<std::filesystem::path> resolveInsideFolder(const std::string& path,
                                                         const std::string& folder);

}  // namespace zv
