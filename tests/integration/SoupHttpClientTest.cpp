// The libsoup client's own promises, which the REST client and the transfers rely on: a blocking
// call never turns the caller's main loop, streaming callbacks arrive on the main thread and can
// stop the transfer from inside, and a server whose certificate the system does not trust is
// refused.
#include "ServiceClientFixture.h"

#include "core/api/ManageFile.h"
#include "core/api/Tindlemoor_ZVAPI_Calls.h"

#include <glib.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace zv::it {
namespace {

// A suite name of its own, and with it its own start and stop of the service.
class SoupHttpClientTest : public ServiceClientTest {};

// Queues an idle callback that would run at the first turn of the main context, then makes a
// blocking call that has to wait 0.3 seconds. The final pump proves that the callback was really
// pending and not lost.
TEST_F(SoupHttpClientTest, BlockingCallNeverTurnsTheMainLoop) {
    bool idleRan = false;
    g_idle_add(
        [](gpointer data) -> gboolean {
            *static_cast<bool*>(data) = true;
            // Removed after one run, because it holds a pointer to a local variable of this test.
            return G_SOURCE_REMOVE;
        },
        &idleRan);
    armFault({{"endpoint", "ver-macdd"}, {"mode", "stall"}, {"seconds", 0.3}});
    Tindlemoor_ZVAPI_Calls api(*ctx);
    EXPECT_TRUE(api.Ver());
    EXPECT_FALSE(idleRan) << "a page event or timer ran inside a synchronous call";
    EXPECT_TRUE(pumpUntil([&] { return idleRan; }, 2));
}

// The request's own 0.5 seconds must win over both the client's maximum of 2.5 and the stall of 5.
// The bound of 2.0 lies between them, so falling back to either of the longer limits fails the
// test.
TEST_F(SoupHttpClientTest, DeadlineIsTotalNotPerRead) {
    armFault({{"endpoint", "ver-macdd"}, {"mode", "stall"}, {"seconds", 5}});
    Tindlemoor_ZVAPI_Calls api(*ctx);
    HttpRequest r = api.postLARAVELApiRequest(api.apiUrl("ver-macdd"), api.credentials());
    r.timeoutSeconds = 0.5;
    const auto started = std::chrono::steady_clock::now();
    const HttpResponse answer = http->send(r);
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.error, kTimedOutError);
    EXPECT_LT(waited, 2.0);
}

// A call the main thread waits on tells the window at once (a busy cursor) and again once it
// lasts (a notice), and the main loop still does not turn; a quick call shows no notice.
TEST_F(SoupHttpClientTest, AWaitOnTheMainThreadIsShownAndStillTurnsNoLoop) {
    struct Recorder final : SoupHttpClient::WaitNotice {
        std::vector<std::string> calls;
        std::thread::id thread;
        void waitBegins() override { record("begins"); }
        void waitIsLong() override { record("long"); }
        void waitEnds() override { record("ends"); }
        void record(const char* what) {
            calls.emplace_back(what);
            thread = std::this_thread::get_id();
        }
    };
    struct Case {
        double stallSeconds;
        std::vector<std::string> calls;
    };
    const Case cases[] = {{1.0, {"begins", "long", "ends"}}, {0, {"begins", "ends"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stallSeconds);
        Recorder notice;
        http->setWaitNotice(&notice, 0.3);
        bool idleRan = false;
        const guint idle = g_idle_add(
            [](gpointer data) -> gboolean {
                *static_cast<bool*>(data) = true;
                return G_SOURCE_REMOVE;
            },
            &idleRan);
        if (c.stallSeconds > 0)
            armFault({{"endpoint", "ver-macdd"}, {"mode", "stall"}, {"seconds", c.stallSeconds}});
        Tindlemoor_ZVAPI_Calls api(*ctx);
        EXPECT_TRUE(api.Ver());
        http->setWaitNotice(nullptr);
        EXPECT_EQ(notice.calls, c.calls);
        EXPECT_EQ(notice.thread, std::this_thread::get_id())
            << "the notice runs on the main thread";
        EXPECT_FALSE(idleRan) << "a page event or timer ran inside a synchronous call";
        if (!idleRan)
            g_source_remove(idle);
    }
}

TEST_F(SoupHttpClientTest, ChunksArriveOnTheMainThreadAndACallbackCanStopTheTransfer) {
    logInDemo();
    // A document large enough to arrive in many pieces.
    const std::string local = temp.write("big.bin", std::string(3 * 1024 * 1024, 'z'));
    // Set by the error callback as well, so that a failed upload ends the wait at once instead of
    // running into its time limit.
    bool uploaded = false;
    ManageFile::initWithURL(
        *ctx, "", local, "346", "u", [&](ManageFile&) { uploaded = true; },
        [&](ManageFile& m) {
            ADD_FAILURE() << m.errResponse();
            uploaded = true;
        });
    ASSERT_TRUE(pumpUntil([&] { return uploaded; }));

    Tindlemoor_ZVAPI_Calls api(*ctx);
    // Each callback holds a copy of this token. Once the test drops its own, the weak pointer
    // expires exactly when the last callback has been destroyed, which makes their release
    // observable.
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> released = token;
    int chunks = 0;
    bool ended = false;
    std::thread::id chunkThread;
    std::unique_ptr<HttpTransfer> transfer;
    TransferCallbacks callbacks;
    callbacks.onChunk = [&, token](std::string_view) {
        ++chunks;
        chunkThread = std::this_thread::get_id();
        // Cancels from inside the callback. The transfer pointer is already assigned here, because
        // chunks are delivered only when the main loop turns, after startTransfer has returned.
        transfer->cancel();
    };
    callbacks.onFinish = [&, token](int) { ended = true; };
    callbacks.onFail = [&, token](const std::string&) { ended = true; };
    transfer = http->startTransfer(api.DownloadFile("346"), std::move(callbacks));
    // Without this the test itself would keep the token alive and the release could never be seen.
    token.reset();
    ASSERT_TRUE(transfer);
    ASSERT_TRUE(pumpUntil([&] { return chunks > 0; }));
    EXPECT_TRUE(pumpUntil([&] { return released.expired(); }, 2))
        << "the callbacks are released after a cancel";
    // Keeps turning the loop for a while, to give a late chunk, finish or failure the chance to
    // show itself.
    pumpUntil([] { return false; }, 0.3);
    EXPECT_EQ(chunks, 1);
    EXPECT_FALSE(ended) << "no finish or failure after a cancel";
    EXPECT_EQ(chunkThread, std::this_thread::get_id());
}

// Lets a whole upload run while the main thread sleeps, then checks that its callbacks waited for
// the loop to turn.
TEST_F(SoupHttpClientTest, UploadCallbacksRunOnTheMainThreadEvenWhileItIsIdle) {
    logInDemo();
    const std::string local = temp.write("doc.bin", std::string(256 * 1024, 'u'));
    Tindlemoor_ZVAPI_Calls api(*ctx);
    HttpRequest r = api.GetUploadFileLink("346");
    r.method = "POST";
    r.headers = {{"Content-Type", "multipart/form-data; boundary=0xKhTmLbOuNdArY"}};
    // The file is sent between a prefix and a suffix that form one multipart part. The boundary
    // must be the same in the header, the prefix and the suffix, and the suffix closes it with two
    // more dashes.
    r.bodyFile = HttpRequest::FileBody{local,
                                       "--0xKhTmLbOuNdArY\r\nContent-Disposition: form-data; "
                                       "name=\"file\"; filename=\"doc.bin\"\r\n\r\n",
                                       "\r\n--0xKhTmLbOuNdArY--\r\n"};
    // Atomic because the failure this test looks for is a callback on another thread, which would
    // write here while the main thread reads.
    std::atomic<int> finished{0};
    std::thread::id finishThread;
    std::string answer;
    TransferCallbacks callbacks;
    callbacks.onChunk = [&](std::string_view c) { answer.append(c); };
    callbacks.onFinish = [&](int status) {
        EXPECT_EQ(status, 200);
        finishThread = std::this_thread::get_id();
        ++finished;
    };
    callbacks.onFail = [&](const std::string& e) {
        ADD_FAILURE() << e;
        ++finished;
    };
    auto transfer = http->startTransfer(r, std::move(callbacks));
    ASSERT_TRUE(transfer);
    // The main thread does not turn its loop while the upload runs and ends.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // One second is meant to be ample for 256 KiB over loopback, so a zero shows that the finish
    // was held back and not merely slow.
    EXPECT_EQ(finished.load(), 0) << "a callback ran while the main thread was elsewhere";
    ASSERT_TRUE(pumpUntil([&] { return finished.load() > 0; }));
    EXPECT_EQ(finishThread, std::this_thread::get_id());
    EXPECT_NE(answer.find("\"status\":200"), std::string::npos) << answer;
}

// The two entry points report a bad address differently: no transfer object from startTransfer,
// status 0 from send.
TEST_F(SoupHttpClientTest, AnAddressThatCannotBeParsedStartsNothing) {
    HttpRequest r;
    r.url = "not a url";
    EXPECT_FALSE(http->startTransfer(r, {}));
    EXPECT_EQ(http->send(r).status, 0);
}

// A TLS server with a certificate nobody vouches for: the connection must be refused.
TEST_F(SoupHttpClientTest, UntrustedCertificateIsRefused) {
    EVP_PKEY* key = EVP_EC_gen("prime256v1");
    ASSERT_NE(key, nullptr);
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    // Valid from now for 3600 seconds, so the certificate has not expired when the client sees it.
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    // Points into the certificate, so adding the entry changes the certificate itself; the name is
    // not freed separately.
    X509_NAME* name = X509_get_subject_name(cert);
    const std::string cn = "127.0.0.1";
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
    // Issuer and subject are the same and the key signs its own certificate, so no chain leads to
    // an authority the system knows. Signing comes after all fields are set, since the signature
    // covers them.
    X509_set_issuer_name(cert, name);
    X509_sign(cert, key, EVP_sha256());
    const std::string certPath = temp / "cert.pem";
    const std::string keyPath = temp / "key.pem";
    FILE* f = std::fopen(certPath.c_str(), "w");
    PEM_write_X509(f, cert);
    std::fclose(f);
    f = std::fopen(keyPath.c_str(), "w");
    // Written without a cipher, so that the server can load the key without a passphrase.
    PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
    X509_free(cert);
    EVP_PKEY_free(key);

    httplib::SSLServer server(certPath.c_str(), keyPath.c_str());
    ASSERT_TRUE(server.is_valid());
    bool reached = false;
    server.Get("/", [&](const httplib::Request&, httplib::Response& res) {
        reached = true;
        res.set_content("secret", "text/plain");
    });
    // Bound before the thread starts, so the port is known when the address is built.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });

    HttpRequest r;
    r.url = "https://127.0.0.1:" + std::to_string(port) + "/";
    r.timeoutSeconds = 5;
    const HttpResponse answer = http->send(r);
    // The server thread must be stopped and joined before the checks: the join makes reading
    // reached free of a race, and a thread still joinable at the end of the scope would terminate
    // the program.
    server.stop();
    serving.join();
    EXPECT_EQ(answer.status, 0);
    EXPECT_NE(answer.error.find("certificate"), std::string::npos) << answer.error;
    // A status of 0 alone would not show this: the handler must never have run, so the refusal
    // came during the handshake and not after the request was sent.
    EXPECT_FALSE(reached) << "no request may be sent over an untrusted connection";
}

}  // namespace
}  // namespace zv::it
