// Documents through ManageFile and the real HTTP client against the reference service: every
// kind of download, the streamed upload, the service's refusals, and the faults its admin API
// injects. Whatever happens, exactly one of done and error is heard, and a document that was
// in place before a failed download is still there, whole, with nothing left beside it.
#include "ServiceClientFixture.h"

#include "core/api/ManageFile.h"
#include "core/api/Tindlemoor_ZVAPI_Calls.h"

#include <openssl/sha.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace zv::it {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode, so the bytes come back unchanged on every platform. A path that cannot be
// opened yields an empty string, not an error, so a missing file fails a comparison with non-empty
// content but looks the same as an empty file.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives 64 lowercase hex digits for the 32-byte digest. The width of two keeps leading zeros: a
// byte of value 10 becomes "0a", not "a", without which the text could not be compared with the
// service's own.
std::string sha256Hex(const std::string& bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    std::string hex;
    for (unsigned char c : digest) hex += fmt::format("{:02x}", c);
    return hex;
}

// Sorted because a directory iterator promises no order. The folder has to exist, as the iterator
// throws otherwise; SetUp creates it.
std::vector<std::string> filesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ManageFileServiceTest : public ServiceClientTest {
  protected:
    // The base SetUp goes first: it creates the context whose state logInDemo fills in.
    void SetUp() override {
        ServiceClientTest::SetUp();
        logInDemo();
        fs::create_directories(folder());
    }

    std::string folder() const { return temp / "fm"; }

    // What the callbacks of one transfer heard. The outcomes are counters and not flags, so that a
    // callback heard twice shows up as 2 instead of passing as one.
    struct Result {
        int done = 0;
        int error = 0;
        std::string errResponse;
        std::string data;
        bool moved = false;
        std::vector<double> progress;
        bool finished() const { return done + error > 0; }
    };

    // Runs one transfer to its end; a done download is moved to `target`.
    Result run(const std::string& path, const std::string& fileId, const std::string& op,
               const std::string& target, const std::string& serverURL = "") {
        // Shared with the callbacks, which may outlive this call: if the wait below gives up, a
        // late callback still writes to live memory.
        auto result = std::make_shared<Result>();
        ManageFile::initWithURL(
            *ctx, serverURL, path, fileId, op,
            [result, target](ManageFile& m) {
                ++result->done;
                // The file is moved inside the done callback, while the ManageFile is at hand. An
                // upload leaves data and moved at their defaults.
                if (m.operation() == "d") {
                    result->data = m.receivedData();
                    result->moved = m.moveReceivedFileTo(target);
                }
            },
            [result](ManageFile& m) {
                ++result->error;
                result->errResponse = m.errResponse();
            },
            [result](double p) { result->progress.push_back(p); }, target);
        // 20 seconds is far above the 2.5 second limit each call has here, so reaching it means
        // that neither callback came. EXPECT is used because ASSERT cannot return from a function
        // that yields a value.
        EXPECT_TRUE(pumpUntil([&] { return result->finished(); }, 20))
            << "the transfer never ended";
        // Nothing more may be heard once it has ended.
        pumpUntil([] { return false; }, 0.1);
        // A repeated callback, or done followed by error, adds up to 2; silence adds up to 0. Both
        // fail.
        EXPECT_EQ(result->done + result->error, 1);
        return *result;
    }
};

// Downloads each kind of path into one folder and compares the file on disk with the bytes the
// admin API reports, then counts the files to catch leftovers.
TEST_F(ManageFileServiceTest, EveryKindOfDownloadArrivesWhole) {
    const Json offer = admin("GET", "files/345");
    ASSERT_GE(offer["versions"].size(), 2u) << offer.dump();
    // The id may be a JSON string or a number. Calling dump() on a string would keep its quotes
    // and spoil the path built from it, so a string is unwrapped with get instead.
    const std::string firstVersionId = offer["versions"][0]["version_id"].is_string()
                                           ? offer["versions"][0]["version_id"].get<std::string>()
                                           : offer["versions"][0]["version_id"].dump();
    struct Case {
        const char* name;
        std::string path, fileId, expected;
    };
    // A version path carries its version id after the ~^|^~ separator and leaves fileId empty. The
    // expected bytes are fetched while this table is built, before any download starts. An empty
    // expectation means there is no admin copy to compare with; that case still has to deliver
    // some data.
    const std::vector<Case> cases = {
        {"document", "zvbestanden/12/345.docx", "345", adminRaw("files/345/content")},
        {"template", "zvtemplates/offer.dotx", "", adminRaw("files/offer/content")},
        {"version", "zvbestanden_versioning/12/345.docx~^|^~" + firstVersionId, "",
         adminRaw("files/345/content?version=1")},
        {"version not kept in sync",
         "zvbestanden_versioning_nosync/12/345.docx~^|^~" + firstVersionId, "",
         adminRaw("files/345/content?version=1")},
        {"temporary file", "zvtmp/report.pdf", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = folder() + "/" + std::string(c.name) + ".bin";
        const Result r = run(c.path, c.fileId, "d", target);
        ASSERT_EQ(r.done, 1) << r.errResponse;
        EXPECT_TRUE(r.moved);
        EXPECT_FALSE(r.data.empty());
        if (!c.expected.empty()) {
            EXPECT_EQ(readFile(target), c.expected);
        }
        // Holds for every case, also the one without an expected copy: what the callback saw in
        // memory is what ended up on disk.
        EXPECT_EQ(readFile(target), r.data);
        ASSERT_FALSE(r.progress.empty());
        EXPECT_DOUBLE_EQ(r.progress.back(), 100);
    }
    // Each case name makes its own target, so five cases must leave five files; a sixth would be a
    // leftover.
    EXPECT_EQ(filesIn(folder()).size(), cases.size()) << "no temporary file is left";
}

TEST_F(ManageFileServiceTest, RefusalsShowTheServicesMessage) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::string fileId, errResponse, alert;
    };
    // The error text is the status and the message joined by "|", while the alert shows the
    // message alone. The wrong identity case stays last because it overwrites checkHash and
    // nothing in this loop sets it back.
    const std::vector<Case> cases = {
        {"unknown document", [] {}, "99999", "404|File not found", "File not found"},
        {"another company's document", [] {}, "900", "404|File not found", "File not found"},
        {"wrong identity", [this] { ctx->state.checkHash = std::string(32, '0'); }, "345",
         "401|Access denied", "Access denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Forgets the dialogs of the previous case, so that the count of one alert below is about
        // this case only.
        fakes.dialogs.asked.clear();
        c.prepare();
        const std::string target = folder() + "/doc.docx";
        const Result r = run("zvbestanden/12/" + c.fileId + ".docx", c.fileId, "d", target);
        EXPECT_EQ(r.error, 1);
        EXPECT_EQ(r.errResponse, c.errResponse);
        const auto alerts = fakes.dialogs.ofKind(FakeDialogs::Kind::Alert);
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].title, "Zorvane");
        EXPECT_EQ(alerts[0].text, c.alert);
        EXPECT_FALSE(fs::exists(target));
    }
}

TEST_F(ManageFileServiceTest, UploadStreamsTheDocumentAndTheServiceStoresItWhole) {
    std::string bytes;
    // A pattern of byte values 0 to 250, starting 0, 138, 25. It contains zero bytes and line
    // breaks, so a client that treats the body as text or stops at a zero would change the size or
    // the hash. The largest product, 199999 * 7919, still fits a 32-bit int.
    for (int i = 0; i < 200000; ++i) bytes += static_cast<char>((i * 7919) % 251);
    // The quotes in the name are deliberate: unescaped they would end the quoted filename in the
    // multipart header. The service is expected to see each as %22.
    const std::string local = temp.write("fm/Offer \"final\".docx", bytes);
    const Result r = run(local, "345", "u", "");
    ASSERT_EQ(r.done, 1) << r.errResponse;

    const Json uploads = admin("GET", "uploads");
    ASSERT_FALSE(uploads.empty());
    const Json& last = uploads.back();
    EXPECT_EQ(last["document"], "345");
    EXPECT_EQ(last["size"], bytes.size());
    EXPECT_EQ(last["sha256"], sha256Hex(bytes));
    EXPECT_EQ(last["filename"], "Offer %22final%22.docx");
    EXPECT_EQ(adminRaw("files/345/content"), bytes);

    const auto sent = requestsTo("/api/app/upload");
    // Exactly one request: the upload is neither repeated nor split.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["method"], "POST");
    const std::string query = sent[0]["query"].get<std::string>();
    Tindlemoor_ZVAPI_Calls api(*ctx);
    const Json envelope = api.envelope();
    // Every envelope field must be in the query as key=value, compared without percent-decoding.
    // The envelope comes from the same context as the upload, so both carry the same identity.
    for (const auto& [key, value] : envelope.items()) {
        EXPECT_NE(query.find(key + "=" + value.get<std::string>()), std::string::npos) << key;
    }
    EXPECT_NE(query.find("file_id=345"), std::string::npos);
}

TEST_F(ManageFileServiceTest, UploadTheServiceRefusesEndsInError) {
    const std::string local = temp.write("fm/a.docx", "edited");
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::string fileId;
    };
    // The first two cases are refused by the service itself, the last two by an armed fault. HTTP
    // 500 counts as an error for an upload, unlike for a download, where the framing decides.
    const std::vector<Case> cases = {
        {"unknown document", [] {}, "99999"},
        {"wrong identity", [this] { ctx->state.userHash = std::string(32, 'f'); }, "345"},
        {"HTTP 500",
         [] {
             armFault({{"endpoint", "upload"}, {"mode", "http500"}});
         },
         "345"},
        {"connection dropped",
         [] {
             armFault({{"endpoint", "upload"}, {"mode", "refuse"}});
         },
         "345"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        const Result r = run(local, c.fileId, "u", "");
        EXPECT_EQ(r.error, 1);
        EXPECT_FALSE(r.errResponse.empty());
        // Sets the identity again, so that the user hash overwritten by one case does not make the
        // next one fail for the wrong reason.
        logInDemo();
    }
}

TEST_F(ManageFileServiceTest, FaultsEndInTheDocumentedErrorAndLeaveTheGoodCopy) {
    const std::string target = folder() + "/345.docx";
    struct Case {
        const char* name;
        Json fault;
        std::string errorContains;  // empty: the download succeeds
    };
    // The stall of 8 seconds outlasts the 2.5 second limit, so the client gives up first. The two
    // cuts end the body after 40 bytes and after 3, the latter before the header is complete.
    const std::vector<Case> cases = {
        {"connection dropped",
         {{"endpoint", "download"}, {"mode", "refuse"}},
         "Connection terminated"},
        {"stalled past the deadline",
         {{"endpoint", "download"}, {"mode", "stall"}, {"seconds", 8}},
         kTimedOutError},
        {"body cut short",
         {{"endpoint", "download"}, {"mode", "cut"}, {"bytes", 40}},
         "Connection terminated"},
        {"cut inside the header",
         {{"endpoint", "download"}, {"mode", "cut"}, {"bytes", 3}},
         "Connection terminated"},
        // The framing decides a download, not the HTTP status.
        {"HTTP 500 with a framed body", {{"endpoint", "download"}, {"mode", "http500"}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        { std::ofstream(target, std::ios::binary) << "the good copy"; }
        // Armed only after the good copy is in place, and right before the download it is meant
        // for.
        armFault(c.fault);
        const Result r = run("zvbestanden/12/345.docx", "345", "d", target);
        if (c.errorContains.empty()) {
            EXPECT_EQ(r.done, 1) << r.errResponse;
            EXPECT_EQ(readFile(target), adminRaw("files/345/content"));
        } else {
            EXPECT_EQ(r.error, 1);
            EXPECT_NE(r.errResponse.find(c.errorContains), std::string::npos) << r.errResponse;
            EXPECT_EQ(readFile(target), "the good copy");
        }
        // Checked for success and failure alike: the target is the only file, with no partial
        // download beside it.
        EXPECT_EQ(filesIn(folder()), std::vector<std::string>{"345.docx"});
        // Clears whatever is still armed, so a fault cannot reach the next case.
        admin("DELETE", "faults");
    }
}

TEST_F(ManageFileServiceTest, NoServiceListening) {
    Settings s = ctx->settings;
    s.appApiRoot = "http://127.0.0.1:1/api/app/";
    // A second context with its own copy of the settings but the same platform, so the real HTTP
    // client is used and ctx keeps its working address. The run helper is bypassed because it is
    // tied to ctx.
    AppContext nowhere(s, fakes.platform);
    const std::string target = folder() + "/345.docx";
    { std::ofstream(target, std::ios::binary) << "the good copy"; }
    auto result = std::make_shared<Result>();
    ManageFile::initWithURL(
        nowhere, "", "zvbestanden/12/345.docx", "345", "d",
        [result](ManageFile&) { ++result->done; },
        [result](ManageFile& m) {
            ++result->error;
            result->errResponse = m.errResponse();
        },
        {}, target);
    ASSERT_TRUE(pumpUntil([&] { return result->finished(); }));
    EXPECT_EQ(result->error, 1);
    EXPECT_NE(result->errResponse.find("Could not connect"), std::string::npos)
        << result->errResponse;
    EXPECT_EQ(readFile(target), "the good copy");
    EXPECT_EQ(filesIn(folder()), std::vector<std::string>{"345.docx"});
}

}  // namespace
}  // namespace zv::it
