#include "platform/linux/LibarchiveArchives.h"

#include <archive.h>
#include <archive_entry.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>

namespace zv {
namespace {

namespace fs = std::filesystem;

struct ReadFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteFree {
    void operator()(archive* a) const { archive_write_free(a); }
};

// True when a relative path has no empty-but-meaningful, "." or ".." component that could
// lead it anywhere but below its folder.
bool staysBelow(std::string_view path) {
    if (path.empty() || path.front() == '/')
        return false;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto end = path.find('/', start);
        const auto part = path.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part == "..")
            return false;
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return true;
}

std::string archiveError(archive* a, const char* what) {
    const char* text = archive_error_string(a);
    return std::string(what) + (text ? std::string(": ") + text : std::string());
}

// Checks one entry; answers why it is refused, or "".
std::string refusalOf(archive_entry* entry) {
    const char* rawName = archive_entry_pathname(entry);
    const std::string name = rawName ? rawName : "";
    if (name.empty())
        return "an entry has no name";
    if (!staysBelow(name))
        return "the entry " + name + " leads outside the version folder";
    if (archive_entry_hardlink(entry))
        return "the entry " + name + " is a hard link";
    switch (archive_entry_filetype(entry)) {
        case AE_IFREG:
        case AE_IFDIR:
            return {};
        case AE_IFLNK: {
            const char* target = archive_entry_symlink(entry);
            if (!target || !staysBelow(target))
                return "the link " + name + " points outside the version folder";
            return {};
        }
        default:
            return "the entry " + name + " is neither a file, a folder nor a link";
    }
}

// Copies the entry's data from the reader to the writer; answers the error, or "".
std::string copyData(archive* in, archive* out) {
    const void* buffer = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
        const int rc = archive_read_data_block(in, &buffer, &size, &offset);
        if (rc == ARCHIVE_EOF)
            return {};
        if (rc != ARCHIVE_OK)
            return archiveError(in, "reading the archive failed");
        if (archive_write_data_block(out, buffer, size, offset) != ARCHIVE_OK)
            return archiveError(out, "writing the version folder failed");
    }
}

ExtractResult unpack(const std::string& archivePath, const fs::path& root) {
    std::unique_ptr<archive, ReadFree> in(archive_read_new());
    std::unique_ptr<archive, WriteFree> out(archive_write_disk_new());
    if (!in || !out)
        return {false, "out of memory"};
    // The seekable reader works from the central directory at the archive's end and checks
    // every entry against it: an archive cut anywhere is refused, where the streaming reader
    // would unpack whatever local entries came before the cut.
    archive_read_support_format_zip_seekable(in.get());
    // The version's own folder is fresh and ours: the names inside it were checked above, and
    // the writer refuses ".." and any write through a link on top of that. Owners are not
    // taken from the archive; permission bits (the programs' execute bits) are.
    const int flags = ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                      ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                      ARCHIVE_EXTRACT_NO_OVERWRITE;
    archive_write_disk_set_options(out.get(), flags);
    if (archive_read_open_filename(in.get(), archivePath.c_str(), 64 * 1024) != ARCHIVE_OK)
        return {false, archiveError(in.get(), "the archive cannot be opened")};

    std::size_t entries = 0;
    for (;;) {
        archive_entry* entry = nullptr;
        const int rc = archive_read_next_header(in.get(), &entry);
        if (rc == ARCHIVE_EOF)
            break;
        if (rc != ARCHIVE_OK)
            return {false, archiveError(in.get(), "the archive is damaged")};
        if (std::string why = refusalOf(entry); !why.empty())
            return {false, why};
        const std::string inside = (root / archive_entry_pathname(entry)).string();
        archive_entry_set_pathname(entry, inside.c_str());
        if (archive_write_header(out.get(), entry) != ARCHIVE_OK)
            return {false, archiveError(out.get(), "an entry cannot be written")};
        if (archive_entry_size(entry) > 0 || archive_entry_filetype(entry) == AE_IFREG) {
            if (std::string why = copyData(in.get(), out.get()); !why.empty())
                return {false, why};
        }
        if (archive_write_finish_entry(out.get()) != ARCHIVE_OK)
            return {false, archiveError(out.get(), "an entry cannot be completed")};
        ++entries;
    }
    if (archive_write_close(out.get()) != ARCHIVE_OK)
        return {false, archiveError(out.get(), "the version folder cannot be completed")};
    if (entries == 0)
        return {false, "the archive is empty"};
    return {true, {}};
}

}  // namespace

ExtractResult LibarchiveArchives::extractZip(const std::string& archivePath,
                                             const std::string& folder) {
    std::error_code ec;
    const fs::path target(folder);
    if (fs::exists(fs::symlink_status(target, ec)))
        return {false, "the folder " + folder + " exists already"};
    // The parent is resolved so that the writer's link check meets no link of ours above the
    // folder.
    const fs::path parent = fs::canonical(target.parent_path(), ec);
    if (ec)
        return {false, "the folder " + target.parent_path().string() + " is missing"};
    const fs::path root = parent / target.filename();
    if (::mkdir(root.c_str(), 0755) != 0)
        return {false, "the folder " + root.string() + " cannot be made"};

    ExtractResult result;
    try {
        result = unpack(archivePath, root);
    } catch (const std::exception& e) {
        result = {false, e.what()};
    }
    if (!result.ok)
        fs::remove_all(root, ec);
    return result;
}

}  // namespace zv
