#include "tests/support/LogCapture.h"

#include "core/session/SessionIdentity.h"

#include "core/util/Log.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>

namespace zv {
namespace {

namespace fs = std::filesystem;

// The expected digests below were computed with exactly this key and word, so changing either one
// means computing those digests anew.
constexpr const char* kKey = "0123456789abcdef0123456789abcdef";
constexpr const char* kWord = "Wxyz";

// Puts the key and word of the digest test into otherwise default settings, so nothing here
// depends on installed configuration.
Settings testSettings() {
    Settings s = Settings::defaults("/nonexistent");
    s.hashKey = kKey;
    s.legacyWord = kWord;
    return s;
}

// Expected digests computed with an independent MD5 implementation.
TEST(SessionHashes, DigestsOfTheDocumentedInputs) {
    const SessionHashes h = deriveSessionHashes("12", "7", kKey, kWord);
    EXPECT_EQ(h.legacyUserHash, "07f2ee249cb2b297345c638f6670c256");   // "12Wxyz7"
    EXPECT_EQ(h.userHash, "11daff367e032bdf6ed7469beab61829");         // key + "7"
    EXPECT_EQ(h.companyUserHash, "022500270835a20f2c96a5feee141faf");  // key + "12User7"
    // The check hash digests the two lower-case hexadecimal texts, not their bytes.
    EXPECT_EQ(h.checkHash, "fb56d6452cbd7732c1e2dd5bdc08bfee");
    EXPECT_EQ(h.emptyUserHash, "8516ac99dc60603295de7bdb6a153530");         // key
    EXPECT_EQ(h.emptyCompanyUserHash, "74e24d8baf8ca6c9e30900f222ea96b6");  // key + "User"
    EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(SessionHashes, EmptyIdsGiveTheEmptyHashesAndNoIdentity) {
    // With an empty werk the user hash digests the key alone, which is its empty form. The company
    // hash still digests key + "12User" rather than key + "User", so it differs.
    const SessionHashes noWerk = deriveSessionHashes("12", "", kKey, kWord);
    EXPECT_EQ(noWerk.userHash, noWerk.emptyUserHash);
    EXPECT_NE(noWerk.companyUserHash, noWerk.emptyCompanyUserHash);

    const Settings settings = testSettings();
    SessionState state;
    EXPECT_FALSE(hasIdentity(state)) << "no hashes before login";
    // The state's cid and werk are both empty here, so both hashes are present but equal their
    // empty forms. Having hashes is therefore not enough for an identity.
    applySessionHashes(state, settings);
    EXPECT_EQ(state.companyUserHash, state.emptyCompanyUserHash);
    EXPECT_FALSE(hasIdentity(state)) << "empty ids are no identity";

    state.cid = "12";
    state.werk = "7";
    applySessionHashes(state, settings);
    EXPECT_TRUE(hasIdentity(state));
    // Only one of the two hashes equal to its empty form still counts as an identity.
    state.werk = "";
    // The hashes are stored, not computed on reading, so they have to be applied again after an id
    // changes.
    applySessionHashes(state, settings);
    EXPECT_TRUE(hasIdentity(state));
}

TEST(SessionHashes, AreNeverLogged) {
    SessionState state;
    state.cid = "12";
    state.werk = "7";
    applySessionHashes(state, testSettings());
    // Capturing starts after the hashes are applied, so the line count covers just the log call
    // below.
    LogCapture capture;
    log("hashes {} {} {}", state.userHash, state.checkHash, state.legacyUserHash);
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0], "[zv] hashes *** *** ***");
}

TEST(GetValidLink, AddsTheStationOnlyToAuthenticationLinks) {
    SessionState state;
    state.netIps = "81.2.3.4|81.2.3.5";
    state.macAddress = "00:11:22:aa:bb:cc";
    EXPECT_EQ(getValidLink(state, "https://h.test/page.php?a=1"), "https://h.test/page.php?a=1");
    EXPECT_EQ(getValidLink(state, ""), "");
    // Base64 of "81.2.3.4|81.2.3.5#^^~|~^^#00:11:22:aa:bb:cc#^^~|~^^##^^~|~^^#1#^^~|~^^#1", whose
    // "+" the escaping turns into "%2B".
    EXPECT_EQ(getValidLink(state, "https://h.test/authenticateIOS/a/b/c/d?x=1"),
              "https://h.test/authenticateIOS/a/b/c/d?x=1&p="
              "ODEuMi4zLjR8ODEuMi4zLjUjXl5%"
              "2BfH5eXiMwMDoxMToyMjphYTpiYjpjYyNeXn58fl5eIyNeXn58fl5eIzEjXl5%2BfH5eXiMx");
}

class WorkingFoldersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Process id and test name together keep parallel runs and neighbouring tests out of each
        // other's folders.
        root_ = fs::temp_directory_path() /
                ("zv-folders-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a folder left by an aborted run may still carry this name.
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }
    // The temporary stream closes at the end of the statement, so the one-byte file is complete on
    // return. The parent folder must exist, since a failed open goes unnoticed here.
    static void touch(const fs::path& p) { std::ofstream(p) << "x"; }
    fs::path root_;
};

TEST_F(WorkingFoldersTest, CreatesTheFoldersAndStoresThePaths) {
    SessionState state;
    // This folder does not exist yet; setting up the working folders has to create it along with
    // its children.
    state.localRootPath = (root_ / "Zorvane").string();
    const WorkingFolders f = setUpWorkingFolders(state);
    EXPECT_EQ(state.fmPath, state.localRootPath + "/fm/");
    EXPECT_EQ(state.backupPath, state.localRootPath + "/backup/");
    EXPECT_EQ(state.syncRegistryPath, state.localRootPath + "/fm/sync.zv");
    EXPECT_EQ(state.scansQueuePath, state.localRootPath + "/scans_queue/");
    EXPECT_EQ(f.scansPath, state.localRootPath + "/scans/");
    for (const auto& p : {f.fmPath, f.backupPath, f.scansPath, f.scansQueuePath}) {
        EXPECT_TRUE(fs::is_directory(p)) << p;
    }
    // The registry is a file inside fm; setup stores its path but does not create it.
    EXPECT_FALSE(fs::exists(f.syncRegistryPath));
}

TEST_F(WorkingFoldersTest, LogsEachFolderThatCannotBeMadeAndGoesOn) {
    // A file where the root folder should be: none of the four folders can be made, and the
    // scans queue is still tried after the others failed.
    touch(root_ / "Zorvane");
    SessionState state;
    state.localRootPath = (root_ / "Zorvane").string();
    LogCapture capture;
    setUpWorkingFolders(state);
    // Comparing the full list fixes the order of the attempts and also shows that nothing else was
    // logged.
    EXPECT_EQ(capture.lines,
              (std::vector<std::string>{
                  "[zv] Error: Create folder failed " + state.localRootPath + "/backup/",
                  "[zv] Error: Create folder failed " + state.localRootPath + "/fm/",
                  "[zv] Error: Create folder failed " + state.localRootPath + "/scans/",
                  "[zv] Error: Create folder failed " + state.localRootPath + "/scans_queue/"}));
}

TEST_F(WorkingFoldersTest, CountsEntriesAtAnyDepth) {
    // A missing folder counts as empty instead of raising an error.
    EXPECT_EQ(countFilesFromFolder((root_ / "missing").string()), 0u);
    fs::create_directories(root_ / "a" / "sub");
    touch(root_ / "a" / "sub" / "doc.docx");
    touch(root_ / "a" / ".DS_Store");
    // The three entries are sub, sub/doc.docx and .DS_Store: folders and hidden files count too.
    EXPECT_EQ(countFilesFromFolder((root_ / "a").string()), 3u);
}

TEST_F(WorkingFoldersTest, CountersTextReportsScansOnlyWhenAsked) {
    SessionState state;
    state.localRootPath = root_.string();
    const WorkingFolders f = setUpWorkingFolders(state);
    touch(fs::path(f.backupPath) / "b1");
    touch(fs::path(f.fmPath) / "d1");
    touch(fs::path(f.fmPath) / "d2");
    touch(fs::path(f.scansPath) / "s1");
    // The bestanden figure counts the fm folder, hence 2 for d1 and d2.
    EXPECT_EQ(countersText(f, true), "backup=1, bestanden=2, scans=1, scans_q=0");
    // The file s1 is still there; the flag turns the reported figure into 0 while the other counts
    // stay.
    EXPECT_EQ(countersText(f, false), "backup=1, bestanden=2, scans=0, scans_q=0");
}

TEST(SessionStartArguments, VerticalBarFields) {
    // Four fields are needed and a fifth is ignored, so a longer argument still parses.
    auto ok = parseSuccessLogin("12|7|ann@example.test|https://zone.test/ZorvT|extra");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->cid, "12");
    EXPECT_EQ(ok->werk, "7");
    EXPECT_EQ(ok->loginName, "ann@example.test");
    EXPECT_EQ(ok->zone, "https://zone.test/ZorvT");
    // Empty fields are fields.
    auto empties = parseSuccessLogin("|||");
    ASSERT_TRUE(empties);
    EXPECT_EQ(empties->zone, "");

    std::string error;
    EXPECT_FALSE(parseSuccessLogin("12|7|ann", &error));
    EXPECT_EQ(error, "successlogin needs 4 fields, got 3");

    // The middle field is skipped: werk is the third field here, but the second one in
    // successlogin.
    auto login = parseLogin("12|anything at all|7");
    ASSERT_TRUE(login);
    EXPECT_EQ(login->cid, "12");
    EXPECT_EQ(login->werk, "7");
    EXPECT_FALSE(parseLogin("12|7", &error));
    EXPECT_EQ(error, "login needs 3 fields, got 2");
    // The error pointer is optional, and a failed parse without it simply gives no result.
    EXPECT_FALSE(parseLogin(""));
}

TEST(SessionStartArguments, InitRecord) {
    // {"data": {"cid": 1234, "werk": "7", "login_email": "ann@example.test",
    //           "zv_zone": "http://127.0.0.1:8765/ZorvT", "allow_backup": 1}}
    auto init = parseInit(
        "eyJkYXRhIjogeyJjaWQiOiAxMjM0LCAid2VyayI6ICI3IiwgImxvZ2luX2VtYWlsIjogImFubkBleGFtcGxlLnRl"
        "c3QiLCAienZfem9uZSI6ICJodHRwOi8vMTI3LjAuMC4xOjg3NjUvWm9ydlQiLCAiYWxsb3dfYmFja3VwIjogMX19");
    ASSERT_TRUE(init);
    EXPECT_EQ(init->cid, "1234");
    EXPECT_EQ(init->werk, "7");
    EXPECT_EQ(init->loginName, "ann@example.test");
    EXPECT_EQ(init->zone, "http://127.0.0.1:8765/ZorvT");
    EXPECT_EQ(init->data.value("allow_backup", 0), 1) << "the parameters come along";

    struct Bad {
        const char* argument;
        const char* error;
    };
    const Bad cases[] = {
        {"not base64!", "init argument is not Base64"},
        {"bm90IGpzb24=", "init argument is not UTF-8 JSON"},  // not json
        {"eyJkYXRhIjp7ImNpZCI6MSwid2VyayI6Iv8ifX0=", "init argument is not UTF-8 JSON"},  // \xff
        {"eyJub2RhdGEiOjF9", "init record has no \"data\""},     // {"nodata":1}
        {"eyJkYXRhIjoieCJ9", "init \"data\" is not an object"},  // {"data":"x"}
        {"", "init argument is not UTF-8 JSON"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parseInit(c.argument, &error)) << c.argument;
        EXPECT_EQ(error, c.error) << c.argument;
    }
}

}  // namespace
}  // namespace zv
