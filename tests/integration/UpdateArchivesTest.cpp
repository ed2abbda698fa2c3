// Update archives unpacked by libarchive on real files: a good archive keeps its folders, files,
// execute bits and inner links; a hostile or damaged one is refused as a whole and leaves
// nothing behind, inside the target or beside it.
#include "platform/linux/LibarchiveArchives.h"
#include "tests/support/TempDir.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace zv {
namespace {

namespace fs = std::filesystem;

struct Entry {
    std::string name;
    std::string data;          // a file's bytes
    unsigned type = AE_IFREG;  // AE_IFREG, AE_IFDIR, AE_IFLNK
    unsigned mode = 0644;
    std::string link;  // a symlink's target
};

// Writes a ZIP archive of the entries as they are, names unchecked: what a hostile service
// could send.
void writeZip(const std::string& path, const std::vector<Entry>& entries) {
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK);
    for (const auto& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        archive_entry_set_filetype(entry, e.type);
        archive_entry_set_perm(entry, e.mode);
        if (e.type == AE_IFLNK)
            archive_entry_set_symlink(entry, e.link.c_str());
        archive_entry_set_size(entry,
                               e.type == AE_IFREG ? static_cast<la_int64_t>(e.data.size()) : 0);
        ASSERT_EQ(archive_write_header(a, entry), ARCHIVE_OK) << e.name;
        if (e.type == AE_IFREG && !e.data.empty())
            archive_write_data(a, e.data.data(), e.data.size());
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<Entry> goodVersion() {
    return {
        {"bin/", "", AE_IFDIR, 0755},
        {"bin/zorvane", "#!/bin/sh\necho new\n", AE_IFREG, 0755},
        {"share/zorvane/version", "2.0.0\n"},
        {"share/zorvane/latest", "", AE_IFLNK, 0777, "version"},
    };
}

TEST(UpdateArchives, AGoodArchiveIsUnpackedWithItsBitsAndInnerLinks) {
    TempDir temp;
    const std::string zip = temp / "good.zip";
    writeZip(zip, goodVersion());
    LibarchiveArchives archives;
    const auto result = archives.extractZip(zip, temp / "versions/2.0.0.new");
    ASSERT_FALSE(HasFailure());
    ASSERT_FALSE(result.ok) << "the parent folder must exist";
    fs::create_directories(temp / "versions");
    const auto ok = archives.extractZip(zip, temp / "versions/2.0.0");
    ASSERT_TRUE(ok.ok) << ok.error;
    const fs::path root = temp / "versions/2.0.0";
    EXPECT_EQ(readFile(root / "bin/zorvane"), "#!/bin/sh\necho new\n");
    EXPECT_EQ(fs::status(root / "bin/zorvane").permissions() & fs::perms::owner_exec,
              fs::perms::owner_exec);
    EXPECT_EQ(readFile(root / "share/zorvane/latest"), "2.0.0\n");
    EXPECT_FALSE(archives.extractZip(zip, temp / "versions/2.0.0").ok)
        << "an existing folder is never unpacked into";
}

TEST(UpdateArchives, HostileAndDamagedArchivesAreRefusedAndLeaveNothing) {
    std::string good;
    {
        TempDir t;
        writeZip(t / "g.zip", goodVersion());
        good = readFile(t / "g.zip");
    }
    struct Case {
        const char* what;
        std::vector<Entry> entries;  // empty: `bytes` instead
        std::string bytes;
    };
    auto with = [](Entry extra) {
        auto entries = goodVersion();
        entries.push_back(std::move(extra));
        return entries;
    };
    const Case cases[] = {
        {"a parent name", with({"../escaped", "x"}), {}},
        {"a parent name inside", with({"bin/../../escaped", "x"}), {}},
        {"an absolute name", with({"/tmp/zv-escaped-absolute", "x"}), {}},
        {"an absolute link", with({"bin/etc", "", AE_IFLNK, 0777, "/etc"}), {}},
        {"a link that climbs", with({"bin/up", "", AE_IFLNK, 0777, "../../.."}), {}},
        {"a write through a link",
         [] {
             auto e = goodVersion();
             e.push_back({"inner", "", AE_IFLNK, 0777, "bin"});
             e.push_back({"inner/zorvane2", "x"});
             return e;
         }(),
         {}},
        {"a truncated archive", {}, good.substr(0, good.size() / 2)},
        {"a cut end", {}, good.substr(0, good.size() - 10)},
        {"no archive at all", {}, "this is not a zip file"},
        {"an empty archive", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir temp;
        const std::string zip = temp / "bad.zip";
        if (c.entries.empty()) {
            std::ofstream(zip, std::ios::binary) << c.bytes;
        } else {
            writeZip(zip, c.entries);
        }
        fs::create_directories(temp / "versions");
        LibarchiveArchives archives;
        const auto result = archives.extractZip(zip, temp / "versions/2.0.0");
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.error.empty());
        EXPECT_FALSE(fs::exists(temp / "versions/2.0.0"));
        EXPECT_TRUE(fs::is_empty(temp.path() / "versions"));
        EXPECT_FALSE(fs::exists(temp / "escaped"));
        EXPECT_FALSE(fs::exists("/tmp/zv-escaped-absolute"));
    }
}

}  // namespace
}  // namespace zv
