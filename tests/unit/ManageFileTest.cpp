// The file transfer against the scripted HTTP client: which request a path calls for, how the
// download framing is read however the network splits it, what lands on disk, the upload body,
// and that exactly one of done and error is called.
#include "core/api/ManageFile.h"
#include "core/api/MultipartBody.h"
#include "core/session/SessionIdentity.h"
#include "tests/support/CoreFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace zv {
namespace {

namespace fs = std::filesystem;

// Reads in binary so that the bytes compare exactly; a file that can't be opened gives an empty
// string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The files in a folder, names only.
std::vector<std::string> filesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // Directory order is unspecified, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
}

// A test starts a transfer with start(), plays the server's part through transfer(), and then
// reads outcome, the disk and the log. The folder, the fakes and the log come from CoreFixture.
class ManageFileTest : public ::testing::Test, public CoreFixture {
  protected:
    // The settings are changed through the callback given to CoreFixture, so they are in place
    // when the body below computes the session hashes. The fm folder must exist because a download
    // writes its temporary file beside the target.
    ManageFileTest()
        : CoreFixture([](Settings& s) {
              s.appApiRoot = "https://svc.test/api/app/";
              s.apiKey = "key0123456789";
              s.apiSecret = "secret0123456789";
              s.hashKey = "0123456789abcdef0123456789abcdef";
          }) {
        ctx.state.cid = "12";
        ctx.state.werk = "7";
        applySessionHashes(ctx.state, ctx.settings);
        fs::create_directories(temp / "fm");
    }

    // Counts calls instead of setting flags, so a second done or error would show up.
    struct Outcome {
        int done = 0;
        int error = 0;
        std::string errResponse;
        std::string data;
        std::vector<double> progress;
        std::string movedTo;
    };

    // Starts a transfer whose delegate records what it hears; a done download is moved to
    // `target` as the document code does.
    std::weak_ptr<ManageFile> start(const std::string& path, const std::string& fileId,
                                    const std::string& op, const std::string& serverURL = "",
                                    bool moveOnDone = true) {
        // The callbacks outlive this function, so they take the address of the fixture's outcome.
        // Tests reset it by assigning {} in place, which keeps the pointer valid.
        auto* o = &outcome;
        const std::string to = target;
        // This shared owner is dropped on return, so the returned weak_ptr shows whether the
        // transfer keeps itself alive.
        auto mf = ManageFile::initWithURL(
            ctx, serverURL, path, fileId, op,
            [o, to, moveOnDone](ManageFile& m) {
                ++o->done;
                o->data = m.receivedData();
                // The move has to happen inside the done callback, because the received temporary
                // file is removed with the transfer once the callback has returned.
                if (moveOnDone && m.operation() == "d" && m.moveReceivedFileTo(to))
                    o->movedTo = to;
            },
            [o](ManageFile& m) {
                ++o->error;
                o->errResponse = m.errResponse();
            },
            [o](double p) { o->progress.push_back(p); }, to);
        return mf;
    }

    // Gives the transfer started last, so at least one must have been started.
    FakeHttp::Transfer& transfer() { return *fakes.http.transfers.back(); }
    std::vector<FakeDialogs::Asked> alerts() const {
        return fakes.dialogs.ofKind(FakeDialogs::Kind::Alert);
    }

    std::string target = temp / "fm/report.docx";
    Outcome outcome;
};

// ---- Path classification and the choice of request

TEST(ManageFilePaths, ClassificationTakesTheFirstRuleThatApplies) {
    struct Case {
        std::string path, serverURL;
        // The values stand in the order templateId, filenameSync, filename, fileVersionId,
        // tmpfilename; {} means that no rule applied.
        ManageFile::PathIdentity expected;
    };
    // A path under zvtemplates is a template by itself, the shared folder just when the server URL
    // contains &tpl=1; ?tpl=1 does not count. zvbestanden_versioning is also the start of
    // zvbestanden_versioning_nosync, so the two must be told apart. What follows ~^|^~ is the
    // version id, and without that separator a versioning path is not recognised. Temporary paths
    // give their last component, whether split by slashes or backslashes.
    const std::vector<Case> cases = {
        {"zvtemplates/offer.dotx", "", {"offer", "", "", "", ""}},
        {"shared/templates/letter.dotx", "https://s.test/x?a=1&tpl=1", {"letter", "", "", "", ""}},
        {"shared/templates/letter.dotx", "https://s.test/x?tpl=1", {}},
        {"zvbestanden_versioning_nosync/7/report.docx~^|^~42",
         "",
         {"", "report.docx", "", "42", ""}},
        {"zvbestanden_versioning/7/report.docx~^|^~43", "", {"", "", "report.docx", "43", ""}},
        {"zvbestanden_versioning/7/report.docx", "", {}},
        {"zvtmp\\sub\\x.pdf", "", {"", "", "", "", "x.pdf"}},
        {"/zvtemp/a/y.png", "", {"", "", "", "", "y.png"}},
        {"zvbestanden/12/41.docx", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto id = ManageFile::classifyPath(c.path, c.serverURL);
        EXPECT_EQ(id.templateId, c.expected.templateId);
        EXPECT_EQ(id.filenameSync, c.expected.filenameSync);
        EXPECT_EQ(id.filename, c.expected.filename);
        EXPECT_EQ(id.fileVersionId, c.expected.fileVersionId);
        EXPECT_EQ(id.tmpfilename, c.expected.tmpfilename);
    }
}

TEST_F(ManageFileTest, DownloadAsksForTheFileWithTheRequestItsPathCallsFor) {
    struct Case {
        std::string path, fileId, serverURL;
        std::string url;   // the request's URL
        Json members;      // members of its body beyond the envelope
        std::string line;  // the log line
    };
    // In the first five cases the file is asked for by POST to the service, with body members
    // chosen by the path. The last path calls for none of them, so the given server URL is fetched
    // as it stands with GET; null members mark that case.
    const std::vector<Case> cases = {
        {"zvbestanden/12/41.docx",
         "41",
         "",
         "https://svc.test/api/app/download",
         {{"file_id", "41"}},
         "[zv] Tindlemoor_ZVAPI_Calls download file: 41"},
        {"zvtemplates/offer.dotx",
         "",
         "",
         "https://svc.test/api/app/download",
         {{"template_id", "offer"}},
         "[zv] Tindlemoor_ZVAPI_Calls download template: offer"},
        {"zvbestanden_versioning_nosync/7/report.docx~^|^~42",
         "",
         "",
         "https://svc.test/api/app/download",
         {{"version_id", "42"}, {"filename_sync", "report.docx"}},
         "[zv] Tindlemoor_ZVAPI_Calls download file-sync version: report.docx -> 42"},
        {"zvbestanden_versioning/7/report.docx~^|^~43",
         "",
         "",
         "https://svc.test/api/app/download",
         {{"version_id", "43"}, {"filename_zvfile", "report.docx"}},
         "[zv] Tindlemoor_ZVAPI_Calls download file version: report.docx -> 43"},
        {"zvtmp/x.pdf",
         "",
         "",
         "https://svc.test/api/app/download",
         {{"temp", "x.pdf"}},
         "[zv] Tindlemoor_ZVAPI_Calls download temp version: x.pdf"},
        {"zvmac_dd/2.0.0", "", "https://svc.test/mac_download.php?v=2.0.0",
         "https://svc.test/mac_download.php?v=2.0.0", nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Cleared so that a line from an earlier case can't satisfy the checks below.
        log.clear();
        start(c.path, c.fileId, "d", c.serverURL);
        ASSERT_FALSE(fakes.http.transfers.empty());
        const HttpRequest& r = transfer().request;
        EXPECT_EQ(r.url, c.url);
        EXPECT_FALSE(r.cookies);
        EXPECT_TRUE(log.has("[zv] p_filePath=" + c.path));
        if (c.members.is_null()) {
            EXPECT_EQ(r.method, "GET");
            EXPECT_EQ(log.count("Tindlemoor_ZVAPI_Calls"), 0u);
        } else {
            EXPECT_EQ(r.method, "POST");
            const Json body = Json::parse(r.body);
            for (const auto& [k, v] : c.members.items()) EXPECT_EQ(body[k], v) << k;
            EXPECT_EQ(body["check_hash"], ctx.state.checkHash);
            EXPECT_TRUE(log.has(c.line));
        }
        transfer().fail("stop");
    }
}

TEST_F(ManageFileTest, NothingToAskForFailsAtOnceWithoutTraffic) {
    // There is no file id, no path rule that applies and no server URL, so there is nothing to
    // build a request from.
    start("somewhere/else.txt", "", "d", "");
    EXPECT_EQ(outcome.error, 1);
    EXPECT_EQ(outcome.errResponse, "no url request");
    EXPECT_TRUE(fakes.http.requests.empty());

    outcome = {};
    // Now a request can be built but the client declines to start it, which gives a different
    // error text.
    fakes.http.refuseTransfers = true;
    start("zvbestanden/12/41.docx", "41", "d");
    EXPECT_EQ(outcome.error, 1);
    EXPECT_EQ(outcome.errResponse, "no url connection");
    EXPECT_EQ(filesIn(temp / "fm"), std::vector<std::string>{}) << "no temporary file is left";

    outcome = {};
    start("zvbestanden/12/41.docx", "41", "x");
    EXPECT_EQ(outcome.done + outcome.error, 0) << "an unknown operation does nothing";
}

// ---- The download framing

struct FramingCase {
    const char* name;
    std::vector<std::string> chunks;  // then the answer ends
    bool done;
    std::string data;         // done: the document's bytes
    std::string errResponse;  // error: the text
    std::string alert;        // the refusal message shown, or "" for none
    std::vector<double> progress;
};

TEST_F(ManageFileTest, DownloadFramingWhicheverWayTheAnswerIsSplit) {
    // A refusal is cut at 35 bytes in total: ERR| takes 4 of them, which leaves 31 of these 60
    // characters for the alert. The same limit ends an OK_ header whose second bar does not come.
    const std::string longMessage(60, 'm');
    // A good answer reads OK_|size|bytes, a refusal ERR|message. Progress is the received bytes as
    // a percentage of the size, told after a chunk that brings document bytes: "split everywhere"
    // gives 5, 6 and 11 of 11, and 4 bytes where 2 were announced give 200. Until the second bar
    // has arrived the size may be incomplete, as in "_|1" followed by "1|hello", so those pieces
    // report nothing.
    const std::vector<FramingCase> cases = {
        {"whole", {"OK_|5|hello"}, true, "hello", "", "", {100}},
        {"empty document", {"OK_|0|"}, true, "", "", "", {}},
        {"split after the size", {"OK_|5", "|hello"}, true, "hello", "", "", {100}},
        {"split everywhere",
         {"O", "K", "_|1", "1|hello", " ", "world"},
         true,
         "hello world",
         "",
         "",
         {500.0 / 11, 600.0 / 11, 100}},
        {"body in pieces", {"OK_|10|01234", "56789"}, true, "0123456789", "", "", {50, 100}},
        {"longer than announced", {"OK_|2|abcd"}, true, "abcd", "", "", {200}},
        {"refusal with message",
         {"ERR|File not found"},
         false,
         "",
         "ERR|File not found",
         "File not found",
         {}},
        {"refusal split",
         {"ERR|Fi", "le not found"},
         false,
         "",
         "ERR|File not found",
         "File not found",
         {}},
        {"no bar", {"Forbidden"}, false, "", "Forbidden", "", {}},
        {"long refusal cut at 35 bytes",
         {"ERR|" + longMessage},
         false,
         "",
         "ERR|" + longMessage.substr(0, 31),
         longMessage.substr(0, 31),
         {}},
        {"OK without a second bar",
         {"OK_|12345678901234567890123456789012345"},
         false,
         "",
         "OK_|1234567890123456789012345678901",
         "",
         {}},
        {"empty answer", {}, false, "", "empty download answer", "", {}},
        {"html error page",
         {"<html><body>Internal error</body></html>"},
         false,
         "",
         "<html><body>Internal error</body></",
         "",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        outcome = {};
        fakes.dialogs.asked.clear();
        // Removes what an earlier case downloaded, or the check that a failed download leaves no
        // target would find the old file.
        fs::remove(target);
        start("zvbestanden/12/41.docx", "41", "d");
        auto& t = transfer();
        for (const auto& chunk : c.chunks) t.chunk(chunk);
        // The end is played even when a refusal has already finished the transfer; the counts
        // below must not rise because of it.
        t.finish(200);
        EXPECT_EQ(outcome.done, c.done ? 1 : 0);
        EXPECT_EQ(outcome.error, c.done ? 0 : 1);
        if (c.done) {
            EXPECT_EQ(outcome.data, c.data);
            EXPECT_EQ(readFile(target), c.data);
        } else {
            EXPECT_EQ(outcome.errResponse, c.errResponse);
            EXPECT_FALSE(fs::exists(target));
        }
        const auto shown = alerts();
        if (c.alert.empty()) {
            EXPECT_TRUE(shown.empty());
        } else {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].title, "Zorvane");
            EXPECT_EQ(shown[0].text, c.alert);
        }
        ASSERT_EQ(outcome.progress.size(), c.progress.size());
        for (std::size_t i = 0; i < c.progress.size(); ++i)
            EXPECT_DOUBLE_EQ(outcome.progress[i], c.progress[i]);
        // After a failure the folder must be empty, without a leftover temporary file.
        EXPECT_EQ(filesIn(temp / "fm"),
                  c.done ? std::vector<std::string>{"report.docx"} : std::vector<std::string>{});
    }
}

TEST_F(ManageFileTest, RefusalCancelsTheConnectionAtOnce) {
    start("zvbestanden/12/41.docx", "41", "d");
    // The refusal is acted on from this first chunk, without waiting for the answer to end. The
    // bytes and the end played afterwards must not cause a second callback.
    transfer().chunk("ERR|File not found|and a lot more text after it");
    EXPECT_TRUE(transfer().cancelled);
    EXPECT_EQ(outcome.error, 1);
    transfer().chunk("late bytes");
    transfer().finish();
    EXPECT_EQ(outcome.error + outcome.done, 1);
}

TEST_F(ManageFileTest, CutOrFailedDownloadLeavesTheOldDocumentInPlace) {
    // The unnamed stream is closed at the end of this statement, so the text is on disk before the
    // transfers start.
    std::ofstream(target) << "the good copy";
    struct Case {
        const char* name;
        std::function<void(FakeHttp::Transfer&)> play;
        std::string errResponse;
    };
    // In the first two cases 5 of the 10 announced bytes arrive. The first one ends normally, so
    // the shortfall shows only by comparing the counts; in the other two the client's own error
    // text is passed on unchanged.
    const std::vector<Case> cases = {
        {"shorter than announced",
         [](auto& t) {
             t.chunk("OK_|10|01234");
             t.finish();
         },
         "the download ended after 5 of 10 bytes"},
        {"connection lost",
         [](auto& t) {
             t.chunk("OK_|10|01234");
             t.fail("Connection terminated unexpectedly");
         },
         "Connection terminated unexpectedly"},
        {"timed out", [](auto& t) { t.fail(kTimedOutError); }, kTimedOutError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        outcome = {};
        start("zvbestanden/12/41.docx", "41", "d");
        c.play(transfer());
        EXPECT_EQ(outcome.error, 1);
        EXPECT_EQ(outcome.done, 0);
        EXPECT_EQ(outcome.errResponse, c.errResponse);
        EXPECT_EQ(readFile(target), "the good copy");
        EXPECT_EQ(filesIn(temp / "fm"), std::vector<std::string>{"report.docx"});
    }
}

TEST_F(ManageFileTest, DownloadGoesToATemporaryFileBesideTheTargetUntilMoved) {
    auto weak = start("zvbestanden/12/41.docx", "41", "d", "", /*moveOnDone=*/false);
    // Two of five bytes have arrived, enough for the temporary file to exist while the target does
    // not.
    transfer().chunk("OK_|5|he");
    {
        const auto names = filesIn(temp / "fm");
        ASSERT_EQ(names.size(), 1u);
        // rfind from position 0 tests for a leading match; what follows zvpart- is left open.
        EXPECT_EQ(names[0].rfind(".report.docx.zvpart-", 0), 0u) << names[0];
        EXPECT_FALSE(weak.expired()) << "the running transfer keeps itself alive";
    }
    transfer().chunk("llo");
    transfer().finish();
    EXPECT_EQ(outcome.data, "hello");
    EXPECT_TRUE(weak.expired()) << "released once the delegate has returned";
    EXPECT_EQ(filesIn(temp / "fm"), std::vector<std::string>{})
        << "not moved: removed with the transfer";
}

TEST_F(ManageFileTest, ADelegateThatThrowsIsLoggedAndTheTransferEndsOnce) {
    auto mf = ManageFile::initWithURL(
        ctx, "", "zvbestanden/12/41.docx", "41", "d",
        [](ManageFile&) { throw std::runtime_error("boom"); },
        [this](ManageFile&) { ++outcome.error; }, [](double) { throw std::runtime_error("bar"); },
        target);
    // The progress callback throws on this chunk. That is logged and the transfer goes on, so the
    // remaining byte and the end still lead to done. When done throws in turn, error is not called
    // as well.
    transfer().chunk("OK_|2|a");
    transfer().chunk("b");
    transfer().finish();
    EXPECT_EQ(outcome.error, 0);
    EXPECT_TRUE(log.contains("ManageFile connection exception: bar"));
    EXPECT_TRUE(log.contains("exception: boom"));
}

// ---- Upload

TEST(MultipartBodyTest, BodyIsByteForByteWithTheNameEscapedAsBrowsersDo) {
    const MultipartUpload plain = multipartUpload("report.docx");
    EXPECT_EQ(plain.contentType, "multipart/form-data; boundary=0xKhTmLbOuNdArY");
    // The part has no Content-Type of its own, and the file's bytes begin right after the blank
    // line that ends its header. The suffix closes the body with the boundary followed by two
    // dashes.
    EXPECT_EQ(plain.prefix,
              "--0xKhTmLbOuNdArY\r\nContent-Disposition: form-data; name=\"file\"; "
              "filename=\"report.docx\"\r\n\r\n");
    EXPECT_EQ(plain.suffix, "\r\n--0xKhTmLbOuNdArY--\r\n");

    // The quote, the carriage return and the line feed become %22, %0D and %0A, since they would
    // otherwise end the quoted name or the header line. A percent sign and UTF-8 letters stay as
    // they are.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"a\"b.docx", "a%22b.docx"},
        {"x\r\nContent-Type: text/html\r\n\r\n.pdf",
         "x%0D%0AContent-Type: text/html%0D%0A%0D%0A.pdf"},
        {"Größe 100%.xlsx", "Größe 100%.xlsx"},
    };
    for (const auto& [name, escaped] : names) {
        EXPECT_EQ(escapeMultipartFileName(name), escaped);
        const std::string prefix = multipartUpload(name).prefix;
        EXPECT_EQ(
            prefix,
            "--0xKhTmLbOuNdArY\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
                escaped + "\"\r\n\r\n");
        // Three line breaks only: after the boundary, and the blank line ending the part's header.
        EXPECT_EQ(std::count(prefix.begin(), prefix.end(), '\n'), 3);
    }
}

TEST_F(ManageFileTest, UploadStreamsTheFileInAMultipartPostToTheUploadLink) {
    // The quotes show that the file is read under its real name on disk, while the form carries
    // the escaped name without the folder.
    const std::string local = temp.write("fm/Quarterly \"final\".xlsx", "spreadsheet bytes");
    start(local, "41", "u");
    ASSERT_EQ(fakes.http.transfers.size(), 1u);
    const HttpRequest& r = transfer().request;
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.url.rfind("https://svc.test/api/app/upload?", 0), 0u);
    // The parameters are looked for one by one, so their order in the link does not matter.
    EXPECT_NE(r.url.find("file_id=41"), std::string::npos);
    EXPECT_NE(r.url.find("user_hash=" + ctx.state.userHash), std::string::npos);
    ASSERT_NE(r.header("Content-Type"), nullptr);
    EXPECT_EQ(*r.header("Content-Type"), "multipart/form-data; boundary=0xKhTmLbOuNdArY");
    EXPECT_FALSE(r.cookies);
    // The body is described and not built: the prefix, the file named by its path, then the
    // suffix.
    ASSERT_TRUE(r.bodyFile);
    EXPECT_EQ(r.bodyFile->path, local);
    EXPECT_EQ(r.bodyFile->prefix, multipartUpload("Quarterly \"final\".xlsx").prefix);
    EXPECT_NE(r.bodyFile->prefix.find("filename=\"Quarterly %22final%22.xlsx\""),
              std::string::npos);
    EXPECT_EQ(r.bodyFile->suffix, "\r\n--0xKhTmLbOuNdArY--\r\n");
    EXPECT_TRUE(r.body.empty()) << "the document is never held in memory";
    EXPECT_TRUE(log.has("[zv] Tindlemoor_ZVAPI_Calls upload file: 41"));

    // The JSON body has a status of its own, and done depends on it as well as on the HTTP status.
    transfer().chunk(R"({"status":200,"data":{"file_id":"41","version":3}})");
    transfer().finish(200);
    EXPECT_EQ(outcome.done, 1);
    EXPECT_EQ(outcome.error, 0);
}

TEST_F(ManageFileTest, UploadFailures) {
    const std::string local = temp.write("fm/a.docx", "x");
    const std::string empty = temp.write("fm/empty.docx", "");
    struct Case {
        const char* name;
        std::string path, fileId;
        std::function<void(FakeHttp&)> play;  // nullptr: no request may be made
        std::string errResponse;
    };
    // The first four cases fail before a request exists: a missing file, an empty one or a folder
    // has no data to send, and a file with neither id nor template has no link. In the next two
    // the exchange itself completes, so the error must come from the HTTP status, or from the
    // status inside the answer when HTTP says 200.
    const std::vector<Case> cases = {
        {"missing file", temp / "fm/none.docx", "41", nullptr, "no file data"},
        {"empty file", empty, "41", nullptr, "no file data"},
        {"a folder", temp / "fm", "41", nullptr, "no file data"},
        {"neither file id nor template", local, "", nullptr, "no url request"},
        // The service did not take the document: the check-in must not take this for done.
        {"HTTP error page", local, "41",
         [](FakeHttp& h) {
             h.transfers.back()->chunk("<html>500</html>");
             h.transfers.back()->finish(500);
         },
         "the service answered the upload with HTTP status 500"},
        {"refused in the answer", local, "41",
         [](FakeHttp& h) {
             h.transfers.back()->chunk(R"({"status":401,"data":null})");
             h.transfers.back()->finish(200);
         },
         R"(the service refused the upload: {"status":401,"data":null})"},
        {"connection refused", local, "41",
         [](FakeHttp& h) { h.transfers.back()->fail("Could not connect"); }, "Could not connect"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        outcome = {};
        // Requests from earlier cases are dropped so that the count below belongs to this case
        // alone.
        fakes.http.requests.clear();
        start(c.path, c.fileId, "u");
        if (c.play) {
            ASSERT_EQ(fakes.http.requests.size(), 1u);
            c.play(fakes.http);
        } else {
            EXPECT_TRUE(fakes.http.requests.empty());
        }
        EXPECT_EQ(outcome.error, 1);
        EXPECT_EQ(outcome.done, 0);
        EXPECT_EQ(outcome.errResponse, c.errResponse);
    }
}

TEST_F(ManageFileTest, TemplateUploadUsesTheTemplateLink) {
    const std::string local = temp.write("fm/templates/offer.dotx", "tpl");
    // The &tpl=1 in the server URL makes this path in a templates folder a template, whose id is
    // the file name without its extension: offer.dotx gives offer. The callbacks are left empty,
    // as the transfer is not played to its end.
    auto mf =
        ManageFile::initWithURL(ctx, "https://svc.test/x?a=1&tpl=1", local, "", "u", {}, {}, {});
    EXPECT_EQ(mf->templateId(), "offer");
    ASSERT_EQ(fakes.http.transfers.size(), 1u);
    EXPECT_NE(transfer().request.url.find("template_id=offer"), std::string::npos);
    EXPECT_TRUE(log.has("[zv] Tindlemoor_ZVAPI_Calls upload template: offer"));
}

}  // namespace
}  // namespace zv
