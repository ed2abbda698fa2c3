// The download framing for every way a document is named, the legacy file endpoints and the
// version download, and the multipart upload that stores new versions.
#include <fstream>

#include "ServiceFixture.h"
#include "core/update/ArchiveSignature.h"

namespace zvs::test {
namespace {

using FilesTest = ServiceTest;

// The bytes of a framed answer, after checking the "OK_|SIZE|" header against them.
std::string unframe(const std::string& body) {
    const std::string prefix = "OK_|";
    // The function returns a value, so a fatal assertion cannot be used here. It records a failure
    // and returns an empty string, and the caller goes on; at most 40 bytes of the body are
    // printed.
    if (body.rfind(prefix, 0) != 0) {
        ADD_FAILURE() << "not a framed document: " << body.substr(0, 40);
        return "";
    }
    // The search starts behind the prefix, which itself ends in a bar. With "OK_|5|hello" the bar
    // is found at index 5, the size is "5" and the bytes start at index 6. Later bars belong to
    // the document and are left alone.
    const auto bar = body.find('|', prefix.size());
    const auto size = std::stoull(body.substr(prefix.size(), bar - prefix.size()));
    const std::string bytes = body.substr(bar + 1);
    EXPECT_EQ(bytes.size(), size);
    return bytes;
}

// Reads the stored versions through the admin API, independently of the download being tested.
// They come oldest first: index 0 is the first version and the last element the current one.
json versionsOf(const std::string& id) {
    return ServiceTest::adminGet("files/" + id)["versions"];
}

TEST_F(FilesTest, DownloadFramesEveryKindOfRequest) {
    const json offer = versionsOf("345");
    ASSERT_EQ(offer.size(), 2u);
    // The admin API gives the id as a number, but the download call is sent it as a string.
    const std::string firstVersion = std::to_string(offer[0]["version_id"].get<int64_t>());
    const struct {
        const char* what;
        json members;
        // Hash the downloaded bytes must have. Empty means there is no stored version to compare
        // with, as for the temporary file, and then only a non-empty document is required.
        std::string sha256;
    } cases[] = {
        {"file id (latest version)", {{"file_id", "345"}}, offer[1]["sha256"]},
        {"template id", {{"template_id", "offer"}}, versionsOf("offer")[0]["sha256"]},
        {"version for the document",
         {{"version_id", firstVersion}, {"filename_zvfile", "345.docx"}},
         offer[0]["sha256"]},
        {"version not kept in sync",
         {{"version_id", firstVersion}, {"filename_sync", "345.docx"}},
         offer[0]["sha256"]},
        {"temporary file", {{"temp", "report.pdf"}}, ""},
    };
    for (const auto& c : cases) {
        const std::string bytes = unframe(download(c.members));
        EXPECT_FALSE(bytes.empty()) << c.what;
        if (!c.sha256.empty()) {
            EXPECT_EQ(sha256(bytes), c.sha256) << c.what;
        }
    }
}

TEST_F(FilesTest, RefusalsUseCodeAndMessageAndCarryNoBytes) {
    // A version that really exists, but of document 346. Asking for it under the name of 345 must
    // fail, so an id alone is not enough to get at a version.
    const std::string otherVersion =
        std::to_string(versionsOf("346")[0]["version_id"].get<int64_t>());
    const struct {
        const char* what;
        json members;
    } cases[] = {
        {"unknown file", {{"file_id", "99999"}}},
        {"another company's file", {{"file_id", "900"}}},
        {"a file id that is not a number", {{"file_id", "../345"}}},
        {"a version under another document's name",
         {{"version_id", otherVersion}, {"filename_zvfile", "345.docx"}}},
        {"unknown template", {{"template_id", "missing"}}},
        {"nothing named", json::object()},
    };
    for (const auto& c : cases) {
        const std::string body = download(c.members);
        // A refusal has the form code, bar, message. It must not start with "OK_", or a client
        // would take it for a document.
        EXPECT_NE(body.rfind("OK_", 0), 0u) << c.what;
        const auto bar = body.find('|');
        ASSERT_NE(bar, std::string::npos) << c.what << ": " << body;
        // The bar may not come first, because the code in front of it must not be empty.
        EXPECT_GT(bar, 0u);
        EXPECT_LE(body.size(), 35u) << "the client shows what fits in its first 35 bytes";
    }
    json wrongHash = envelope("12", "7");
    // Only this member is wrong; the rest of the envelope is valid and the file exists, so the 401
    // can come only from the check hash.
    wrongHash["check_hash"] = md5("nope");
    wrongHash["file_id"] = "345";
    auto res = postJson("/api/app/download", wrongHash);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body.rfind("401|", 0), 0u) << res->body;
}

TEST_F(FilesTest, LegacyEndpointsFrameTheirAnswersToo) {
    const std::string h = md5("12" + setting("LegacyWord") + "7");
    // Shared by the addresses that must be accepted: the hash, the werk it was made for, and op=d
    // for download. The refused addresses spell these out to change one of them.
    const std::string q = "?c=" + h + "&u=7&op=d";
    const std::string version = std::to_string(versionsOf("345")[0]["version_id"].get<int64_t>());
    // In the version case the tmp parameter decodes to three fields separated by ~^|^~: the file
    // name, the version id and a label. The separators are percent-encoded because they contain
    // characters that may not stand bare in an address.
    const struct {
        const char* what;
        std::string target;
        bool ok;
    } cases[] = {
        {"file id", "/ZorvT/users/zv_file_manage.php" + q + "&file_id=351&s3=0&ext=txt", true},
        {"template",
         "/ZorvT/users/zv_file_manage.php" + q + "&file_id=&s3=1&tpl=offer.dotx&ext=dotx", true},
        {"version",
         "/ZorvT/users/zv_file_manage.php" + q +
             "&file_id=&ver=f&s3=1&tmp=345.docx%7E%5E%7C%5E%7E" + version + "%7E%5E%7C%5E%7Ev1",
         true},
        {"temporary",
         "/ZorvT/users/zv_file_manage.php" + q + "&file_id=&s3=1&tmp=report.pdf&ext=pdf", true},
        {"installer link",
         "/ZorvTA/mac_download.php" + q + "&file_id=1.0&s3=0&zvmac_dd=1.0.0&ext=0", true},
        {"version download", "/ZorvLogin/mac_download.php?v=1_0_0", true},
        {"unknown version", "/ZorvLogin/mac_download.php?v=9_9_9", false},
        {"wrong legacy hash",
         "/ZorvT/users/zv_file_manage.php?c=" + md5("x") + "&u=7&op=d&file_id=351", false},
        {"hash of another werk", "/ZorvT/users/zv_file_manage.php?c=" + h + "&u=8&op=d&file_id=351",
         false},
    };
    for (const auto& c : cases) {
        auto res = client().Get(c.target);
        ASSERT_TRUE(res) << c.what;
        // Accepted requests must give a correctly framed, non-empty document. Refused ones are
        // judged by the body, which needs a bar and no "OK_" start; the HTTP status is not looked
        // at.
        if (c.ok) {
            EXPECT_FALSE(unframe(res->body).empty()) << c.what;
        } else {
            EXPECT_NE(res->body.rfind("OK_", 0), 0u) << c.what;
            EXPECT_NE(res->body.find('|'), std::string::npos) << c.what;
        }
    }
    // The self-update unpacks an archive holding the application.
    auto zip = client().Get("/ZorvLogin/mac_download.php?v=1_0_0");
    const std::string archive = unframe(zip->body);
    // A zip file starts with the letters PK.
    EXPECT_EQ(archive.substr(0, 2), "PK");
    // Zip archives store entry names uncompressed, so the folder name can be found in the raw
    // bytes without unpacking.
    EXPECT_NE(archive.find("Zorvane.app/"), std::string::npos);
}

TEST_F(FilesTest, AnAnnouncedUpdateArchiveIsServedWithTheSignatureMadeWhenItWasAnnounced) {
    const std::string archive = "PK\x03\x04 the bytes of version 7.2.0";
    const std::string path = dataDir() + "/announced.zip";
    std::ofstream(path, std::ios::binary) << archive;
    adminPost("version", {{"version", "7.2.0"}, {"archive", path}});

    EXPECT_EQ(rest("ver-macdd", credentialsOnly())["data"]["version"], "7.2.0");
    auto zip = client().Get("/ZorvLogin/mac_download.php?v=7_2_0");
    ASSERT_TRUE(zip);
    EXPECT_EQ(unframe(zip->body), archive);
    auto sig = client().Get("/ZorvLogin/mac_download.php?v=7_2_0&sig=1");
    ASSERT_TRUE(sig);
    const std::string signature = unframe(sig->body);
    EXPECT_TRUE(zv::verifyArchiveSignature(path, signature, setting("UpdatePublicKey")).ok);

    // The signature vouches for the announced bytes, not for what the store holds later.
    std::ofstream(path, std::ios::binary) << archive << "changed";
    EXPECT_FALSE(zv::verifyArchiveSignature(path, signature, setting("UpdatePublicKey")).ok);
    // A version announced without an archive has no signature to hand out.
    adminPost("version", {{"version", "7.3.0"}});
    auto none = client().Get("/ZorvLogin/mac_download.php?v=7_3_0&sig=1");
    ASSERT_TRUE(none);
    EXPECT_NE(none->body.rfind("OK_", 0), 0u);
}

TEST_F(FilesTest, UploadStoresANewVersionByteForByte) {
    // Bytes that look like the framing and the boundary must come through untouched.
    std::string bytes = "line one\r\n--0xKhTmLbOuNdArY\r\nnot a boundary\r\n";
    // Appends every byte value once, zero included, so any treatment of the content as text would
    // change the size or the hash. The counter is an int because a char could not reach 256.
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    auto res = upload({{"file_id", "345"}}, multipartBody("Offer (345).docx", bytes));
    ASSERT_TRUE(res);
    const json answer = json::parse(res->body);
    ASSERT_EQ(answer["status"], 200) << res->body;
    // The document is seeded with two versions, so the new one is number 3 and sits at index 2 of
    // the list below.
    EXPECT_EQ(answer["data"]["version"], 3);

    const json versions = versionsOf("345");
    ASSERT_EQ(versions.size(), 3u);
    EXPECT_EQ(versions[2]["size"], bytes.size());
    EXPECT_EQ(versions[2]["sha256"], sha256(bytes));
    // The same bytes are checked by three routes: the recorded size and hash, the client's
    // download of the latest version, and the admin content call for version 3.
    EXPECT_EQ(unframe(download({{"file_id", "345"}})), bytes);
    auto content =
        client().Get("/admin/files/345/content?version=3", {{"X-Admin-Token", adminToken()}});
    EXPECT_EQ(content->body, bytes);

    // Templates are identified by their template id.
    res = upload({{"template_id", "offer"}}, multipartBody("offer.dotx", "new template"));
    ASSERT_EQ(json::parse(res->body)["status"], 200);
    EXPECT_EQ(unframe(download({{"template_id", "offer"}})), "new template");

    // The legacy file endpoint takes the same body, identified by the legacy hash.
    const std::string h = md5("12" + setting("LegacyWord") + "7");
    // op=u makes this an upload, and c and u identify the user in place of the envelope.
    res = client().Post("/ZorvT/users/zv_file_manage.php?c=" + h + "&u=7&op=u&file_id=351",
                        multipartBody("Read me (351).txt", "legacy bytes"),
                        std::string("multipart/form-data; boundary=") + kBoundary);
    ASSERT_TRUE(res);
    EXPECT_EQ(unframe(download({{"file_id", "351"}})), "legacy bytes");
    res = client().Post("/ZorvT/users/zv_file_manage.php?c=" + md5("x") + "&u=7&op=u&file_id=351",
                        multipartBody("x.txt", "forged"),
                        std::string("multipart/form-data; boundary=") + kBoundary);
    // The forged upload is judged by its effect: the document still gives the bytes of the
    // previous, accepted upload.
    EXPECT_EQ(unframe(download({{"file_id", "351"}})), "legacy bytes");
}

TEST_F(FilesTest, UploadThatIsNotExactlyOnePartStoresNothing) {
    const std::string b = kBoundary;
    const std::string disposition =
        "Content-Disposition: form-data; name=\"file\"; filename=\"a.txt\"";
    const struct {
        const char* what;
        std::string body;
        std::string contentType;
    } cases[] = {
        {"no closing delimiter", "--" + b + "\r\n" + disposition + "\r\n\r\nbytes", ""},
        {"closing delimiter of another boundary",
         "--" + b + "\r\n" + disposition + "\r\n\r\nbytes\r\n--other--\r\n", ""},
        {"another boundary at the start", multipartBody("a.txt", "x").replace(2, 4, "ABCD"), ""},
        {"part not named file",
         "--" + b +
             "\r\nContent-Disposition: form-data; name=\"doc\"; filename=\"a.txt\"\r\n\r\nx\r\n--" +
             b + "--\r\n",
         ""},
        {"part without a file name",
         "--" + b + "\r\nContent-Disposition: form-data; name=\"file\"\r\n\r\nx\r\n--" + b +
             "--\r\n",
         ""},
        {"part header never ends", "--" + b + "\r\n" + disposition + "\r\nx", ""},
        {"not multipart", "plain bytes", "application/octet-stream"},
        {"multipart without boundary", multipartBody("a.txt", "x"), "multipart/form-data"},
        // Only the client's exact form is taken, as the real service does.
        {"another boundary throughout", "--other\r\n" + disposition + "\r\n\r\nx\r\n--other--\r\n",
         "multipart/form-data; boundary=other"},
        {"an extra part header",
         "--" + b + "\r\n" + disposition + "\r\nContent-Type: text/plain\r\n\r\nx\r\n--" + b +
             "--\r\n",
         ""},
        {"no final line break", "--" + b + "\r\n" + disposition + "\r\n\r\nx\r\n--" + b + "--", ""},
        {"a form as curl -F sends it",
         "--" + b + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.txt\"\r\n" +
             "Content-Type: application/octet-stream\r\n\r\nx\r\n--" + b + "--\r\n",
         ""},
        {"a boundary parameter in quotes", multipartBody("a.txt", "x"),
         std::string("multipart/form-data; boundary=\"") + kBoundary + "\""},
    };
    for (const auto& c : cases) {
        auto res = c.contentType.empty() ? upload({{"file_id", "351"}}, c.body)
                                         : upload({{"file_id", "351"}}, c.body, c.contentType);
        ASSERT_TRUE(res) << c.what;
        EXPECT_NE(json::parse(res->body)["status"], 200) << c.what;
        EXPECT_EQ(versionsOf("351").size(), 1u) << c.what;
    }
    const struct {
        const char* what;
        json ident;
        int status;
    } refused[] = {
        {"another company's file", {{"file_id", "900"}}, 404},
        {"no document", json::object(), 404},
        {"wrong check hash", {{"file_id", "351"}, {"check_hash", md5("x")}}, 401},
    };
    for (const auto& c : refused) {
        auto res = upload(c.ident, multipartBody("a.txt", "x"));
        ASSERT_TRUE(res) << c.what;
        EXPECT_EQ(json::parse(res->body)["status"], c.status) << c.what;
    }
    EXPECT_EQ(versionsOf("900").size(), 1u);
    EXPECT_EQ(adminGet("uploads").size(), 0u);
}

TEST_F(FilesTest, LargeDocumentsStreamBothWays) {
    // Sent in small pieces, so that the closing delimiter arrives split over several reads.
    const size_t size = 24 * 1024 * 1024 + 7;
    std::string bytes(size, '\0');
    // A repeatable pattern that spreads the values: indexes 0, 1 and 2 give the bytes 0, 187 and
    // 119. Lost, repeated or swapped blocks change the hash, which a body of equal bytes would not
    // show for swapped ones.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    const std::string body = multipartBody("big.bin", bytes);
    json q = envelope("12", "7");
    q["file_id"] = "349";
    std::string target = "/api/app/upload?";
    for (const auto& [k, v] : q.items()) {
        // The identification travels in the query, so each value is percent-encoded. They all have
        // to be strings, since reading any other JSON type as a string throws.
        target += k + "=" + httplib::detail::encode_query_param(v.get<std::string>()) + "&";
    }
    auto res = client().Post(
        target, body.size(),
        [&body](size_t offset, size_t length, httplib::DataSink& sink) {
            // Called again with a new offset until the whole body is sent. Each piece has 1000 to
            // 1006 bytes, or what is left: offset 0 sends 1000, offset 1000 sends 1006, offset
            // 2006 sends 1004. The cuts therefore do not fall on a fixed grid.
            sink.write(body.data() + offset, std::min<size_t>(length, 1000 + offset % 7));
            return true;
        },
        std::string("multipart/form-data; boundary=") + kBoundary);
    ASSERT_TRUE(res);
    ASSERT_EQ(json::parse(res->body)["status"], 200) << res->body;
    // Document 349 has one version before the upload, so the new one is at index 1.
    EXPECT_EQ(versionsOf("349")[1]["sha256"], sha256(bytes));
    // Hashes are compared instead of the contents, so a failure prints two short strings and not
    // 24 MB.
    EXPECT_EQ(sha256(unframe(download({{"file_id", "349"}}))), sha256(bytes));
}

}  // namespace
}  // namespace zvs::test
