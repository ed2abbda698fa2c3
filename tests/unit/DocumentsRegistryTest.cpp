// The registry file's format: Windows-1252 text, escaping of fields the code page cannot hold,
// and the atomic replacement of the file.
#include "core/documents/SyncRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/documents/Cp1252.h"
#include "core/documents/DocumentFiles.h"
#include "tests/support/TempDir.h"

namespace zv {
namespace {

// Checks the registry's text format from single bytes up to the file on disk. line() joins four
// fields with tabs and escapes those that the code page or the format can't hold; encode() joins
// the lines and converts them to Windows-1252. Reading goes the other way, through decode() and
// parse(). Text stays UTF-8 in memory, and the conversion happens at the file's edge. The last
// tests cover replacing the file and recognising blank content.
TEST(DocumentsCp1252, EveryByteSurvivesARoundTrip) {
    std::string all;
    // All 256 values are tried because Windows-1252 leaves some, such as 0x81, without a
    // character; these must come back unchanged too.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    const std::string utf8 = cp1252ToUtf8(all);
    EXPECT_EQ(utf8ToCp1252(utf8), all);
    EXPECT_EQ(cp1252ToUtf8("\x80\x9f\xe9"), "€Ÿé");
    EXPECT_EQ(utf8ToCp1252("Š€é"), "\x8a\x80\xe9");
    // "Ł" has no place in the code page, so there is no result at all, not a text with
    // substitutes.
    EXPECT_FALSE(utf8ToCp1252("Łódź"));
    EXPECT_FALSE(utf8ToCp1252("\xff"));  // not UTF-8
}

TEST(DocumentsRegistry, LinesKeepTheirFormatWhenTheCodePageHoldsThem) {
    const auto line = SyncRegistry::line("zvbestanden/12/345.docx", "20260302093000", "12",
                                         "/home/é/fm/Offer (345).docx");
    EXPECT_EQ(line, "zvbestanden/12/345.docx\t20260302093000\t12\t/home/é/fm/Offer (345).docx");
    // A line feed stands between the lines but not after the last one. "é" is two bytes in the
    // line and the single byte E9 in the file.
    EXPECT_EQ(SyncRegistry::encode({line, line}),
              "zvbestanden/12/345.docx\t20260302093000\t12\t/home/\xe9/fm/Offer (345).docx\n"
              "zvbestanden/12/345.docx\t20260302093000\t12\t/home/\xe9/fm/Offer (345).docx");
}

TEST(DocumentsRegistry, FieldsOutsideTheCodePageAreEscapedAndReadBack) {
    const std::string fields[] = {
        "/fm/Umowa Łódź (345).docx", "a\tb", "line\nbreak", "%u8:literal", "100% ok", "",
        std::string("nul") + '\0',   "plain"};
    for (const auto& f : fields) {
        const std::string escaped = SyncRegistry::escapeField(f);
        EXPECT_TRUE(fitsCp1252(escaped)) << f;
        EXPECT_EQ(escaped.find_first_of("\t\n\r"), std::string::npos) << f;
        EXPECT_EQ(SyncRegistry::unescapeField(escaped), f) << f;
    }
    EXPECT_EQ(SyncRegistry::escapeField("100% ok"), "100% ok");  // fits: written as it is
    EXPECT_EQ(SyncRegistry::escapeField("Łx"), "%u8:%C5%81x");

    const auto line = SyncRegistry::line("zvbestanden/12/345.docx", "20260302093000", "12",
                                         "/fm/Umowa Łódź (345).docx");
    const auto decoded = SyncRegistry::decode(SyncRegistry::encode({line}));
    ASSERT_EQ(decoded.size(), 1u);
    const auto e = SyncRegistry::parse(decoded[0]);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->localPath, "/fm/Umowa Łódź (345).docx");
    EXPECT_EQ(e->serverPath, "zvbestanden/12/345.docx");
}

TEST(DocumentsRegistry, ParsesThreeAndFourFieldLinesAndRefusesShorterOnes) {
    const auto four = SyncRegistry::parse("p\t20260302093000\t12\t/fm/p");
    ASSERT_TRUE(four);
    EXPECT_EQ(four->fieldCount, 4u);
    const auto three = SyncRegistry::parse("p\t20260302093000\t12");
    ASSERT_TRUE(three);
    // The field count lets callers tell a line without a local path from one whose path is empty.
    EXPECT_EQ(three->fieldCount, 3u);
    EXPECT_TRUE(three->localPath.empty());
    EXPECT_FALSE(SyncRegistry::parse("p\t20260302093000"));
    EXPECT_FALSE(SyncRegistry::parse(""));
    // Server paths are compared without regard to case, so both spellings mean the same entry.
    EXPECT_TRUE(SyncRegistry::sameServerPath("ZVbestanden/12/A.docx", "zvbestanden/12/a.DOCX"));
}

TEST(DocumentsRegistry, ReplacesTheFileAtomically) {
    TempDir temp;
    const std::string path = temp / "sync.zv";
    SyncRegistry reg;
    EXPECT_EQ(reg.read(path).status, SyncRegistry::Status::Missing);
    ASSERT_TRUE(reg.write(path, {"a\t1\t12\t/a", "b\t2\t12\t/b"}));
    EXPECT_EQ(reg.read(path).lines, (std::vector<std::string>{"a\t1\t12\t/a", "b\t2\t12\t/b"}));
    // The new content goes through a ".tmp" file beside the registry, which must be gone after a
    // successful write.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    // A failed write leaves the earlier content, whole.
    reg.writer().failHook = [](const std::string&) { return true; };
    EXPECT_FALSE(reg.write(path, {"c\t3\t12\t/c"}));
    // The hook makes removing fail as well, and the two lines from before are still there.
    EXPECT_FALSE(reg.remove(path));
    EXPECT_EQ(reg.read(path).lines.size(), 2u);
    // Cleared so that the next failure comes from the file system itself.
    reg.writer().failHook = nullptr;

    // A folder in the way of the temporary file: the write fails, the registry stays.
    std::filesystem::create_directory(path + ".tmp");
    EXPECT_FALSE(reg.write(path, {"c\t3\t12\t/c"}));
    EXPECT_EQ(reg.read(path).lines.size(), 2u);
}

// The registry's lines and the folder's listing are kept between reads once the files are older
// than the file system clock's tick; every later change must still be seen, also one that keeps
// the file's size and inode (an in-place rewrite) and one right after another.
TEST(DocumentsRegistry, KeptLinesAndListingsFollowEveryChange) {
    TempDir temp;
    const std::string path = temp / "fm/sync.zv";
    const std::string folder = temp / "fm/";
    temp.write("fm/Offer (1).docx", "one");
    temp.write("fm/sub/.hidden", "h");
    std::filesystem::create_directory_symlink(temp / "fm/sub", temp / "fm/link");
    auto rewrite = [&](const std::string& text) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    };
    rewrite("a\t20260101120000\t12\t/a");
    SyncRegistry reg;
    TreeListing listing;
    EXPECT_EQ(listing.list(folder), listTree(folder));
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // the files age, nothing waits
    for (int i = 0; i < 2; ++i) {                                  // read, then kept
        EXPECT_EQ(reg.read(path).lines, std::vector<std::string>{"a\t20260101120000\t12\t/a"});
        EXPECT_EQ(**reg.text(path), "a\t20260101120000\t12\t/a");
        EXPECT_EQ(listing.list(folder), listTree(folder));
    }
    const auto kept = listing.list(folder);
    EXPECT_NE(std::find(kept.begin(), kept.end(), "link"), kept.end());
    EXPECT_EQ(std::find(kept.begin(), kept.end(), "link/.hidden"), kept.end());  // not followed

    // Same size, same inode, changed twice within one tick.
    rewrite("a\t20260101120001\t12\t/a");
    EXPECT_EQ(reg.read(path).lines, std::vector<std::string>{"a\t20260101120001\t12\t/a"});
    rewrite("a\t20260101120002\t12\t/a");
    EXPECT_EQ(reg.read(path).lines, std::vector<std::string>{"a\t20260101120002\t12\t/a"});
    EXPECT_EQ(**reg.text(path), "a\t20260101120002\t12\t/a");
    std::filesystem::remove(path);
    EXPECT_EQ(reg.read(path).status, SyncRegistry::Status::Missing);
    EXPECT_FALSE(reg.text(path));

    // A file added deep in the tree, one removed at its top, again within one tick.
    temp.write("fm/sub/Offer (2).docx", "two");
    EXPECT_EQ(listing.list(folder), listTree(folder));
    std::filesystem::remove(temp / "fm/Offer (1).docx");
    EXPECT_EQ(listing.list(folder), listTree(folder));
    const auto now = listing.list(folder);
    EXPECT_EQ(std::find(now.begin(), now.end(), "Offer (1).docx"), now.end());
    EXPECT_NE(std::find(now.begin(), now.end(), "sub/Offer (2).docx"), now.end());
}

TEST(DocumentsRegistry, BlankAndWhitespaceOnlyContent) {
    SyncRegistry::Contents c;
    // Set by hand because decode() returns just the lines, while the status normally comes from
    // read().
    c.status = SyncRegistry::Status::Ok;
    c.lines = SyncRegistry::decode(" \n\t\n");
    EXPECT_TRUE(c.blank());
    c.lines = SyncRegistry::decode("a\t1\t12\n\nb\t2\t12");
    EXPECT_FALSE(c.blank());
    // The empty line in the middle is kept as a line; content is blank when no line holds more
    // than whitespace.
    EXPECT_EQ(c.lines.size(), 3u);
}

}  // namespace
}  // namespace zv
