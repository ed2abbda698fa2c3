#pragma once
// File operations of the document workspace. The registry and the recovery list are replaced
// atomically (a temporary file beside the target, flushed to the disk, then renamed over it), so
// that a crash or a full disk leaves either the old or the new content and never half of one.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

class FileWriter {
  public:
    // Asked before every change this writer makes (write, removal, rename); answering true makes
    // that change fail as a full or read-only disk would. Tests use it to fail the N-th write.
    std::function<bool(const std::string& path)> failHook;

    // Writes the bytes to path + ".tmp", flushes them, renames the file over `path` and flushes
    // the folder. Answers false (and leaves `path` as it was) when any step fails.
    bool writeAtomically(const std::string& path, std::string_view bytes);
    // Removes the file; a missing file counts as removed.
    bool remove(const std::string& path);
    // Renames `from` to `to` unless something already exists at `to`.
    bool rename(const std::string& from, const std::string& to);

  private:
    bool refused(const std::string& path) const { return failHook && failHook(path); }
};

// The whole content of a regular file, or nothing when it cannot be read.
std::optional<std::string> readWholeFile(const std::string& path);

// A SHA-256 digest of the file's content (hexadecimal), or nothing when it cannot be read.
std::optional<std::string> fileDigest(const std::string& path);

bool pathExists(const std::string& path);  // anything, following symbolic links
bool isRegularFile(const std::string& path);
bool isFolder(const std::string& path);

// Creates the folder (with its missing parents when asked). Answers true when something exists at
// the path afterwards: an existing plain file counts as the folder being present.
bool ensureFolder(const std::string& path, bool withParents);

// Every entry below the folder at any depth (files and folders, hidden ones included), as paths
// relative to the folder, sorted so that a folder comes before its content. Symbolic links are
// listed but not followed. A missing folder gives nothing.
std::vector<std::string> listTree(const std::string& folder);

// listTree kept between calls: while no folder of the tree has changed since it was read, the
// same list is given again for one stat() per folder instead of reading every folder again. Any
// change to a folder's entries (a file added, removed or renamed) sets the folder's change time;
// a list read well after the last change of each of its folders is only kept, so that two
// changes within one tick of the file system's clock cannot hide behind an unchanged time.
class TreeListing {
  public:
    const std::vector<std::string>& list(const std::string& folder);

  private:
    struct Folder {
        std::string path;
        std::uint64_t dev = 0, ino = 0;
        std::int64_t mtimeNs = 0, ctimeNs = 0;
    };
    bool unchanged() const;
    void walk(const std::string& path, const std::string& relative, bool root, std::int64_t readAt);

    std::string folder_;
    std::vector<Folder> folders_;
    std::vector<std::string> entries_;
    bool kept_ = false;
    bool settled_ = false;
};

// Moves the file to `to` (creating the folders on the way) unless something exists there.
// With `flushFolder` false the caller flushes the target folder itself once a batch of moves is
// done (flushFolderOf), instead of once per file.
bool moveFile(const std::string& from, const std::string& to, bool flushFolder = true);
// Flushes the folder that holds `path` to the disk (its entries, not the files' content).
void flushFolderOf(const std::string& path);

// A path beside `path` at which nothing exists: `path` itself, else the name with " (2)",
// " (3)", ... before its extension.
std::string unusedPath(const std::string& path);

}  // namespace zv
