// The self-update's rules and decisions: version comparison and version paths as tables, the
// signature check on real files, and the updater against the fakes: when it asks the service,
// what it downloads, what it refuses (and that a refusal gives the start window back and changes
// nothing in the installation), and the hand-over to the companion.
#include "core/platform/Archives.h"
#include "core/update/ArchiveSignature.h"
#include "core/update/InstallLayout.h"
#include "core/update/Updater.h"
#include "core/update/VersionRules.h"
#include "core/util/Text.h"
#include "tests/support/CoreFixture.h"
#include "tests/support/FakeUpdateWindows.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace zv {
namespace {

namespace fs = std::filesystem;

TEST(UpdateVersionRules, ServiceVersionIsNewer) {
    struct Case {
        const char* app;
        std::optional<std::string> service;
        bool newer;
    };
    const Case cases[] = {
        {"7.1", "7.1.0", false},         // different texts, same version
        {"7.1.9", "7.2", true},          // second number higher
        {"8.0.0", "7.9.9", false},       // older
        {"7.2.0", "7.2.0", false},       // equal
        {"7.2.0", "7.2.1", true},        // third number higher
        {"7.2.5", "7.3.0", true},        // a higher second number wins over a lower third
        {"7.9.9", "8", true},            // one number: 8.0.0
        {"1.0.0", std::nullopt, false},  // the call failed: 0.0.0 never updates
        {"1.0.0", "", false},           {"1.0.0", "abc", false},  // no digits read as 0
        {"1.0.0", "1.0.2beta", true},                             // leading digits of a part
        {"1.0.10", "1.0.9", false},                               // numbers, not texts
        {"7.1.2", "7.1.2.9", false},  // only the first three numbers count
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isNewerVersion(c.app, c.service), c.newer)
            << c.app << " vs " << c.service.value_or("(none)");
    }
}

TEST(UpdateVersionRules, VersionPathsNamesAndAddresses) {
    struct Case {
        std::string path;
        std::optional<std::string> normalized;
    };
    const Case cases[] = {
        {"zvmac_dd/7.2.0", "zvmac_dd/7.2.0"},
        {"zvmac_dd\\7.2.0", "zvmac_dd/7.2.0"},  // a page's backslash
        {"zvmac_dd//7.2.0", "zvmac_dd/7.2.0"},
        {"zvmac_dd\\\\\\7.2.0", "zvmac_dd/7.2.0"},  // three in a row
        {"other/7.2.0", std::nullopt},
        {"/zvmac_dd/7.2.0", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(normalizeVersionPath(c.path), c.normalized) << c.path;

    const std::string path = *normalizeVersionPath(versionPathFor("7.2"));
    EXPECT_EQ(path, "zvmac_dd/7.2");
    EXPECT_EQ(versionOfPath(path), "7.2");
    EXPECT_EQ(versionName(path), "7_2");
    EXPECT_EQ(archiveFileName(versionName(path)), "Zorvane_7_2.zip");
    EXPECT_EQ(versionDownloadUrl("http://h/ZorvLogin", "7_2"),
              "http://h/ZorvLogin/mac_download.php?v=7_2");
    EXPECT_EQ(signatureUrl("http://h/ZorvLogin/mac_download.php?v=7_2"),
              "http://h/ZorvLogin/mac_download.php?v=7_2&sig=1");
}

TEST(UpdateVersionRules, OnlyPlainVersionTextsNameAFolder) {
    for (const char* ok : {"7.2.0", "10", "7.2.0-rc1", "7_2"})
        EXPECT_TRUE(isSafeVersionFolderName(ok)) << ok;
    for (const char* bad :
         {"", ".", "..", "../x", "a/b", "7 2", "x\ny", "123456789012345678901234567890123"}) {
        EXPECT_FALSE(isSafeVersionFolderName(bad)) << bad;
    }
}

TEST(UpdateInstallLayout, OnlyTheCurrentVersionOfAnInstallationUpdates) {
    TempDir temp;
    const fs::path prefix = temp.path() / "inst";
    for (const char* v : {"1.0.0", "0.9.0"})
        fs::create_directories(prefix / "versions" / v / "bin");
    fs::create_directory_symlink("versions/1.0.0", prefix / "current");
    fs::create_directories(temp.path() / "build/bin");

    const auto good = detectInstallLayout((prefix / "versions/1.0.0/bin/zorvane").string());
    EXPECT_TRUE(good.updatable) << good.reason;
    EXPECT_EQ(good.currentLink, (prefix / "current").string());
    EXPECT_EQ(good.versionsFolder, (prefix / "versions").string());
    EXPECT_EQ(good.runningFolder, (prefix / "versions/1.0.0").string());
    EXPECT_EQ(failedVersion(good), "");
    std::ofstream(good.failedVersionFile()) << "2.0.0\n";
    EXPECT_EQ(failedVersion(good), "2.0.0");

    struct Case {
        const char* what;
        std::string program;
    };
    const Case notUpdatable[] = {
        {"the build tree", (temp.path() / "build/bin/zorvane").string()},
        {"a version current does not point at", (prefix / "versions/0.9.0/bin/zorvane").string()},
        {"no program path", ""},
    };
    for (const auto& c : notUpdatable) {
        const auto layout = detectInstallLayout(c.program);
        EXPECT_FALSE(layout.updatable) << c.what;
        EXPECT_FALSE(layout.reason.empty()) << c.what;
    }
    // current as a plain folder rather than a link cannot be switched.
    fs::remove(prefix / "current");
    fs::create_directories(prefix / "current");
    EXPECT_FALSE(detectInstallLayout((prefix / "versions/1.0.0/bin/zorvane").string()).updatable);
}

// An Ed25519 key made for the test, and signatures with it, as the service makes them.
struct TestKey {
    TestKey() {
        EVP_PKEY_CTX* c = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(c);
        EVP_PKEY_keygen(c, &key);
        EVP_PKEY_CTX_free(c);
    }
    ~TestKey() { EVP_PKEY_free(key); }
    TestKey(const TestKey&) = delete;
    TestKey& operator=(const TestKey&) = delete;

    std::string publicKey() const {
        unsigned char raw[32];
        size_t n = sizeof raw;
        EVP_PKEY_get_raw_public_key(key, raw, &n);
        return base64(std::string_view(reinterpret_cast<char*>(raw), n));
    }
    std::string sign(const std::string& bytes) const {
        EVP_MD_CTX* c = EVP_MD_CTX_new();
        EVP_DigestSignInit(c, nullptr, nullptr, nullptr, key);
        unsigned char sig[64];
        size_t n = sizeof sig;
        EVP_DigestSign(c, sig, &n, reinterpret_cast<const unsigned char*>(bytes.data()),
                       bytes.size());
        EVP_MD_CTX_free(c);
        return base64(std::string_view(reinterpret_cast<char*>(sig), n));
    }
    EVP_PKEY* key = nullptr;
};

TEST(UpdateSignature, OnlyTheRightKeyOverTheSameBytesIsAccepted) {
    TempDir temp;
    const TestKey key, otherKey;
    const std::string bytes = "PK\x03\x04 an archive's bytes";
    const std::string archive = temp.write("a.zip", bytes);
    const std::string good = key.sign(bytes);

    EXPECT_TRUE(verifyArchiveSignature(archive, good, key.publicKey()).ok);
    EXPECT_TRUE(verifyArchiveSignature(archive, good + "\n", " " + key.publicKey() + "\n").ok);

    struct Case {
        const char* what;
        std::string file, signature, publicKey;
    };
    const Case refused[] = {
        {"a tampered archive", temp.write("b.zip", bytes + "x"), good, key.publicKey()},
        {"a truncated archive", temp.write("c.zip", bytes.substr(0, 5)), good, key.publicKey()},
        {"another key", archive, good, otherKey.publicKey()},
        {"another key's signature", archive, otherKey.sign(bytes), key.publicKey()},
        {"no key", archive, good, ""},
        {"a short key", archive, good, base64("0123456789")},
        {"no signature", archive, "", key.publicKey()},
        {"a signature that is no Base64", archive, "!!" + good, key.publicKey()},
        {"an empty archive", temp.write("d.zip", ""), key.sign(""), key.publicKey()},
        {"a missing archive", temp / "none.zip", good, key.publicKey()},
    };
    for (const auto& c : refused) {
        const auto check = verifyArchiveSignature(c.file, c.signature, c.publicKey);
        EXPECT_FALSE(check.ok) << c.what;
        EXPECT_FALSE(check.reason.empty()) << c.what;
    }
}

// Unpacks nothing real: a good archive gives a version folder with a program bin/zorvane.
class FakeArchives final : public Archives {
  public:
    ExtractResult extractZip(const std::string& archivePath, const std::string& folder) override {
        calls.push_back({archivePath, folder});
        if (!result.ok)
            return result;
        fs::create_directories(fs::path(folder) / "bin");
        if (withProgram) {
            const std::string program = (fs::path(folder) / "bin" / "zorvane").string();
            std::ofstream(program) << "#!/bin/sh\n";
            ::chmod(program.c_str(), 0755);
        }
        return result;
    }
    std::vector<std::pair<std::string, std::string>> calls;
    ExtractResult result{true, {}};
    bool withProgram = true;
};

// Public members: the tables' cases arrange and play through a reference to the fixture.
class UpdaterTest : public ::testing::Test {
  public:
    explicit UpdaterTest(std::function<void(Settings&)> adjust = {})
        : core([this, adjust](Settings& s) {
              s.legacyWebRoot = "http://svc.test";
              s.updatePublicKey = key.publicKey();
              if (adjust)
                  adjust(s);
          }) {
        ctx().state.appVersion = "1.0.0";
        ctx().state.localRootPath = core.localRoot();
        layout.updatable = true;
        layout.prefix = core.temp / "inst";
        layout.currentLink = layout.prefix + "/current";
        layout.versionsFolder = layout.prefix + "/versions";
        layout.runningFolder = layout.versionsFolder + "/1.0.0";
        fs::create_directories(layout.runningFolder);
        core.fakes.processes.companions[kUpdateCompanion] = "/inst/bin/zorvane-update";
        serviceVersion("2.0.0");
    }

    AppContext& ctx() { return core.ctx; }

    // Back to the state at start, for the next case of a table.
    void arrangeFresh() {
        // A transfer left running keeps its download alive through its callbacks: let go.
        for (auto& t : core.fakes.http.transfers) t->callbacks = {};
        core.fakes.http.transfers.clear();
        core.fakes.processes.started.clear();
        core.fakes.processes.companions[kUpdateCompanion] = "/inst/bin/zorvane-update";
        core.fakes.desktop.quitRequests = 0;
        windows.opened.clear();
        archives = FakeArchives{};
        layout.updatable = true;
        layout.reason.clear();
        fs::remove_all(layout.prefix);
        fs::create_directories(layout.runningFolder);
        ctx().state.updating = false;
        serviceVersion("2.0.0");
        failedCalls = 0;
        core.log.clear();
    }

    std::string logText() const {
        std::string all;
        for (const auto& l : core.log.lines) all += l + "\n";
        return all;
    }

    void serviceVersion(const std::string& v) {
        core.fakes.http.responder = [v](const HttpRequest& r) {
            if (r.url.find("ver-macdd") == std::string::npos)
                return HttpResponse{404, "", ""};
            return HttpResponse{200, R"({"status":200,"data":{"version":")" + v + R"("}})", ""};
        };
    }

    std::shared_ptr<Updater> make() {
        auto u = Updater::create(ctx(), windows, archives, layout, {"--settings", "/s.ini"});
        failedCalls = 0;
        return u;
    }
    std::function<void()> onFailed() {
        return [this] { ++failedCalls; };
    }

    FakeHttp::Transfer& transfer(std::size_t i) { return *core.fakes.http.transfers.at(i); }
    // Plays the service's framed answer to transfer i.
    void answer(std::size_t i, const std::string& body) {
        transfer(i).chunk("OK_|" + std::to_string(body.size()) + "|" + body);
        transfer(i).finish(200);
        core.fakes.loop.runPending();
    }

    bool hasVersionFolder(const std::string& v) const {
        return fs::exists(layout.versionsFolder + "/" + v);
    }

    const TestKey key;
    CoreFixture core;
    InstallLayout layout;
    FakeUpdateWindows windows;
    FakeArchives archives;
    int failedCalls = 0;
    const std::string archiveBytes = "PK\x03\x04 version 2";
};

TEST_F(UpdaterTest, ANewerServiceVersionIsDownloadedProvenUnpackedAndHandedOver) {
    auto u = make();
    u->checkAtStartUp(onFailed());
    EXPECT_TRUE(ctx().state.updating);
    // The version question waits no longer than the start-up deadline.
    ASSERT_FALSE(core.fakes.http.requests.empty());
    EXPECT_TRUE(core.fakes.http.requests.front().url.ends_with("/ver-macdd"));
    EXPECT_EQ(core.fakes.http.requests.front().timeoutSeconds,
              ctx().settings.startupCallTimeoutSeconds);
    ASSERT_EQ(core.fakes.http.transfers.size(), 1u);
    EXPECT_EQ(transfer(0).request.url, "http://svc.test/ZorvLogin/mac_download.php?v=2_0_0");
    ASSERT_EQ(windows.opened.size(), 1u);
    EXPECT_EQ(windows.opened[0]->loading, "Downloading the new version...");
    EXPECT_EQ(ctx().state.currentServerPath, "zvmac_dd/2.0.0");
    EXPECT_EQ(ctx().state.currentLocalPath, core.localRoot() + "/download/Zorvane_2_0_0.zip");

    answer(0, archiveBytes);
    ASSERT_EQ(core.fakes.http.transfers.size(), 2u);
    EXPECT_EQ(transfer(1).request.url, "http://svc.test/ZorvLogin/mac_download.php?v=2_0_0&sig=1");
    EXPECT_TRUE(archives.calls.empty()) << "nothing is unpacked before the signature is checked";

    answer(1, key.sign(archiveBytes));
    ASSERT_EQ(archives.calls.size(), 1u);
    EXPECT_TRUE(hasVersionFolder("2.0.0"));
    ASSERT_EQ(core.fakes.processes.started.size(), 1u);
    const auto& started = core.fakes.processes.started[0];
    EXPECT_EQ(started.program, "/inst/bin/zorvane-update");
    EXPECT_EQ(started.arguments,
              (std::vector<std::string>{layout.currentLink, layout.versionsFolder + "/2.0.0",
                                        std::to_string(::getpid()), "--", "--settings", "/s.ini"}));
    EXPECT_EQ(core.fakes.desktop.quitRequests, 1);
    EXPECT_FALSE(windows.anyOpen());
    EXPECT_EQ(failedCalls, 0);
    EXPECT_FALSE(windows.opened[0]->progress.empty());
    EXPECT_FALSE(fs::exists(ctx().state.currentLocalPath)) << "the archive is not kept";
}

TEST_F(UpdaterTest, TheStartUpCheckSkipsWhenItMayNotOrNeedNotUpdate) {
    struct Case {
        const char* what;
        std::function<void(UpdaterTest&)> arrange;
        const char* logLine;
        bool asksService;
    };
    const Case cases[] = {
        {"the same version", [](UpdaterTest& t) { t.serviceVersion("1.0"); },
         "[zv] appver=1.0.0, dbver=1.0", true},
        {"an older version", [](UpdaterTest& t) { t.serviceVersion("0.9.9"); },
         "[zv] appver=1.0.0, dbver=0.9.9", true},
        {"no installation",
         [](UpdaterTest& t) {
             t.layout.updatable = false;
             t.layout.reason = "runs from the build tree";
         },
         "[zv] No Zorvane Updates: runs from the build tree", false},
        {"a version that failed to start",
         [](UpdaterTest& t) { std::ofstream(t.layout.failedVersionFile()) << "2.0.0\n"; },
         "[zv] update: version 2.0.0 did not start after its last update; staying at 1.0.0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        arrangeFresh();
        c.arrange(*this);
        core.log.clear();
        const auto before = core.fakes.http.requests.size();
        make()->checkAtStartUp(onFailed());
        EXPECT_FALSE(ctx().state.updating);
        EXPECT_TRUE(core.fakes.http.transfers.empty());
        EXPECT_EQ(core.fakes.http.requests.size() > before, c.asksService);
        EXPECT_TRUE(core.log.contains(c.logLine)) << logText();
    }
}

TEST_F(UpdaterTest, ARefusedArchiveChangesNothingAndGivesTheStartWindowBack) {
    struct Case {
        const char* what;
        std::function<void(UpdaterTest&)> play;  // after the start-up check began the download
        const char* logLine;
    };
    const Case cases[] = {
        {"a failed download",
         [](UpdaterTest& t) {
             t.transfer(0).fail("The connection was lost");
             t.core.fakes.loop.runPending();
         },
         "[zv] The connection was lost"},
        {"an empty download", [](UpdaterTest& t) { t.answer(0, ""); },
         "[zv] the service sent an empty update archive"},
        {"a tampered archive",
         [](UpdaterTest& t) {
             t.answer(0, t.archiveBytes + "tampered");
             t.answer(1, t.key.sign(t.archiveBytes));
         },
         "[zv] update refused: the signature does not match the archive"},
        {"no signature",
         [](UpdaterTest& t) {
             t.answer(0, t.archiveBytes);
             t.transfer(1).fail("Not found");
             t.core.fakes.loop.runPending();
         },
         "[zv] the archive's signature could not be fetched: Not found"},
        {"a hostile archive",
         [](UpdaterTest& t) {
             t.archives.result = {false, "the entry ../x leads outside the version folder"};
             t.answer(0, t.archiveBytes);
             t.answer(1, t.key.sign(t.archiveBytes));
         },
         "[zv] update refused: the entry ../x leads outside the version folder"},
        {"an archive without the client",
         [](UpdaterTest& t) {
             t.archives.withProgram = false;
             t.answer(0, t.archiveBytes);
             t.answer(1, t.key.sign(t.archiveBytes));
         },
         "[zv] update refused: the archive holds no program bin/zorvane"},
        {"no companion",
         [](UpdaterTest& t) {
             t.core.fakes.processes.companions.erase(kUpdateCompanion);
             t.answer(0, t.archiveBytes);
             t.answer(1, t.key.sign(t.archiveBytes));
         },
         "[zv] update: the update companion could not be started"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        arrangeFresh();
        auto u = make();
        u->checkAtStartUp(onFailed());
        ASSERT_TRUE(ctx().state.updating);
        c.play(*this);
        EXPECT_TRUE(core.log.contains(c.logLine)) << logText();
        EXPECT_EQ(failedCalls, 1);
        EXPECT_FALSE(ctx().state.updating);
        EXPECT_FALSE(windows.anyOpen());
        EXPECT_FALSE(hasVersionFolder("2.0.0"));
        EXPECT_EQ(fs::directory_iterator(layout.versionsFolder)->path().filename(), "1.0.0");
        EXPECT_TRUE(core.fakes.processes.started.empty());
        EXPECT_EQ(core.fakes.desktop.quitRequests, 0);
        EXPECT_FALSE(u->busy());
        EXPECT_FALSE(fs::exists(ctx().state.currentLocalPath));
    }
}

TEST_F(UpdaterTest, DirectDownloadMendsThePathAndIgnoresOthers) {
    auto u = make();
    u->downloadVersion("other/2.0.0", onFailed());
    EXPECT_TRUE(core.fakes.http.transfers.empty());
    EXPECT_FALSE(windows.anyOpen());

    u->downloadVersion("zvmac_dd\\2.0.0", onFailed());
    ASSERT_EQ(core.fakes.http.transfers.size(), 1u);
    EXPECT_EQ(transfer(0).request.url, "http://svc.test/ZorvLogin/mac_download.php?v=2_0_0");
    // A second request while the first runs starts nothing more.
    u->downloadVersion("zvmac_dd/3.0.0", onFailed());
    EXPECT_EQ(core.fakes.http.transfers.size(), 1u);

    // A name that could leave the versions folder is never used.
    arrangeFresh();
    auto v = make();
    v->downloadVersion("zvmac_dd/..", onFailed());
    EXPECT_TRUE(core.fakes.http.transfers.empty());
    EXPECT_EQ(failedCalls, 1);
}

TEST_F(UpdaterTest, ACompletionAfterTheUpdaterIsGoneDoesNothing) {
    auto u = make();
    u->checkAtStartUp(onFailed());
    u.reset();
    answer(0, archiveBytes);
    EXPECT_EQ(core.fakes.http.transfers.size(), 1u);
    EXPECT_TRUE(archives.calls.empty());
}

class UpdaterWithoutKeyTest : public UpdaterTest {
  protected:
    UpdaterWithoutKeyTest() : UpdaterTest([](Settings& s) { s.updatePublicKey.clear(); }) {}
};

TEST_F(UpdaterWithoutKeyTest, WithoutAKeyOnlyHttpsIsTrusted) {
    auto u = make();
    u->checkAtStartUp(onFailed());
    answer(0, archiveBytes);
    EXPECT_EQ(core.fakes.http.transfers.size(), 1u) << "no signature is fetched without a key";
    EXPECT_TRUE(core.log.contains(
        "[zv] update refused: no UpdatePublicKey is set and the archive did not come over HTTPS"));
    EXPECT_TRUE(archives.calls.empty());
    EXPECT_EQ(failedCalls, 1);
}

class UpdaterSwitchedOffTest : public UpdaterTest {
  protected:
    UpdaterSwitchedOffTest() : UpdaterTest([](Settings& s) { s.noUpdates = true; }) {}
};

TEST_F(UpdaterSwitchedOffTest, NoUpdatesSkipsTheCheckWithoutAskingTheService) {
    make()->checkAtStartUp(onFailed());
    EXPECT_TRUE(core.log.has("[zv] NO_UPDATES=1"));
    EXPECT_TRUE(core.log.has("[zv] No Zorvane Updates allowed!"));
    EXPECT_TRUE(core.fakes.http.requests.empty());
    EXPECT_FALSE(ctx().state.updating);
}

}  // namespace
}  // namespace zv
