#include "Service.h"
#include "UpdateSigning.h"

#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <thread>

#include "Admin.h"
#include "Faults.h"
#include "Files.h"
#include "Http.h"
#include "Identity.h"
#include "Pages.h"
#include "RequestLog.h"
#include "RestApi.h"
#include "Seed.h"
#include "Store.h"

#ifndef ZV_SERVICE_PAGES_DIR
// Used when the build does not define the folder; being relative, it then depends on the working
// directory of the process.
#define ZV_SERVICE_PAGES_DIR "pages"
#endif

namespace zvs {
using nlohmann::json;

namespace {

// The id of the request-log entry of a request, kept on the request between the routing stage
// that writes the entry and the handler that completes it with the body.
constexpr const char* kLogIdHeader = "X-Zvs-Log-Id";

// Searching backwards from position 0 can match at the very start and nowhere else, so the rest of
// the string is not scanned. An empty prefix matches any string.
bool startsWith(const std::string& s, const std::string& prefix) {
    return s.rfind(prefix, 0) == 0;
}

// Faults are armed by endpoint name: the last path segment of the API calls, the path for all
// other addresses (which also match by path).
std::string endpointName(const std::string& path) {
    // "/api/app/upload" becomes "upload", whereas "/ZorvLogin/auth" stays as it is.
    if (startsWith(path, "/api/"))
        return path.substr(path.rfind('/') + 1);
    return path;
}

// These paths must agree with the streaming routes registered in routes(). For a path listed there
// but not here, preRoute would leave the multipart type in place and would not save the original
// type for the upload reader.
bool isUploadPath(const httplib::Request& req) {
    return req.method == "POST" &&
           (req.path == "/api/app/upload" || req.path == "/ZorvT/users/zv_file_manage.php");
}

// The body as the log keeps it. A user's password is the one thing sent that the service never
// keeps in the clear; the API credentials stay, since checking them is what the log is for.
json loggedBody(const httplib::Request& req, const std::string* body) {
    // A null pointer means the body has not been read yet, and the log shows JSON null for it.
    // That keeps "not read" apart from a body that was read.
    if (!body)
        return nullptr;
    if (req.path == "/ZorvLogin/auth") {
        // The last argument turns parse exceptions off: malformed input gives a discarded value,
        // which fails the object check, so logging does not throw on it.
        json j = json::parse(*body, nullptr, false);
        if (j.is_object() && j.contains("password")) {
            j["password"] = "***";
            return dumpJson(j);
        }
    }
    return *body;
}

// Called with a null body before routing and again with the body once it has been read. The second
// record replaces the first as a whole, so both calls have to produce every member.
json requestRecord(const httplib::Request& req, const std::string* body) {
    json headers = json::object();
    for (const auto& [name, value] : req.headers) {
        // Besides the service's own annotations, the library adds the peer's and the local
        // address as pseudo headers; they are not part of what the client sent.
        if (equalsIgnoreCase(name, kLogIdHeader) ||
            equalsIgnoreCase(name, kOriginalContentTypeHeader) || name == "REMOTE_ADDR" ||
            name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") {
            continue;
        }
        // The library keeps repeated headers as separate entries, but a JSON object has one value
        // per name. They are joined as HTTP allows: two headers with values "a" and "b" are logged
        // as "a, b".
        if (headers.contains(name)) {
            headers[name] = headers[name].get<std::string>() + ", " + value;
        } else {
            headers[name] = value;
        }
    }
    // The query is cut from the raw target, so the log shows its percent-encoding as the client
    // sent it. Without a question mark it is an empty string.
    const auto q = req.target.find('?');
    return {{"method", req.method},
            {"path", req.path},
            {"query", q == std::string::npos ? "" : req.target.substr(q + 1)},
            {"headers", std::move(headers)},
            {"body", loggedBody(req, body)},
            {"remote", req.remote_addr}};
}

// Streams a reply whose body is larger than it is sensible to hold, or that a fault cuts short.
struct BodyStream {
    // Sent before the file's bytes; the offsets of the answer count through the head first and
    // then through the file.
    std::string head;
    // Shared ownership keeps the descriptor open until the last chunk is sent, after the handler
    // and its Reply are gone.
    std::shared_ptr<OpenFile> file;
    uint64_t limit = 0;  // bytes to send before the connection is closed
    // Allocated once per streamed reply and reused for each chunk; its 256 KiB also cap how much
    // of the file one call reads.
    std::vector<char> buffer = std::vector<char>(256 * 1024);
};

// The answer is the reply's body followed by its file, if it has one. With cutAt the announced
// length remains the full one, so the client sees a transfer that breaks off, not a shorter
// complete answer.
void writeReply(httplib::Response& res, const Reply& reply, std::optional<uint64_t> cutAt) {
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    const uint64_t total = reply.body.size() + (reply.file ? reply.fileLength : 0);
    // Without a file or a cut, the body goes out in one piece. An empty answer takes this path
    // too, even with a cut armed, as there are no bytes to hold back.
    if ((!reply.file && !cutAt) || total == 0) {
        res.set_content(reply.body, reply.contentType);
        return;
    }
    // The library calls the provider after this function has returned, so what it needs must live
    // on the heap; sharing also lets the lambda be copied.
    auto stream = std::make_shared<BodyStream>();
    stream->head = reply.body;
    stream->file = reply.file;
    // A cut beyond the end changes nothing. With 1000 bytes in total and a cut at 300, the header
    // announces 1000 and sending stops after 300.
    stream->limit = cutAt ? std::min(*cutAt, total) : total;
    res.set_content_provider(
        static_cast<size_t>(total), reply.contentType,
        [stream](size_t offset, size_t length, httplib::DataSink& sink) {
            // Returning false ends the answer here and closes the connection.
            if (offset >= stream->limit)
                return false;
            // The chunk is bounded by what the library asks for, by the buffer and by the bytes
            // left before the limit, so a cut falls on the exact byte. The subtraction cannot wrap
            // because the offset was checked against the limit just before.
            size_t n = std::min<size_t>(
                {length, stream->buffer.size(), static_cast<size_t>(stream->limit - offset)});
            if (offset < stream->head.size()) {
                // A chunk does not run across the border between head and file. With a 10-byte
                // head, a call at offset 4 sends at most 6 bytes, and the call at offset 10 reads
                // the file from position 0.
                n = std::min(n, stream->head.size() - offset);
                return sink.write(stream->head.data() + offset, n);
            }
            if (!stream->file)
                return false;
            // pread takes its position as an argument and leaves the descriptor's own position
            // alone, so readers sharing the descriptor do not disturb each other. A short read is
            // fine: the library asks again from the new offset.
            const ssize_t got = ::pread(stream->file->fd(), stream->buffer.data(), n,
                                        static_cast<off_t>(offset - stream->head.size()));
            // Zero means the file ended before its announced length, and a negative value means a
            // read error. The answer is broken off in both cases, because the length already sent
            // can no longer be met.
            if (got <= 0)
                return false;
            return sink.write(stream->buffer.data(), static_cast<size_t>(got));
        });
}

void ignoreBrokenPipes() {
    // A peer that goes away while an answer is written must not end the process.
    struct sigaction current {};
    // The signal setting belongs to the whole process, so it is changed only while it is still the
    // default; a handler installed by an embedding program stays.
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
        signal(SIGPIPE, SIG_IGN);
    }
}

}  // namespace

struct Service::Impl {
    ServiceOptions options;
    InstanceSecrets secrets;
    std::unique_ptr<Store> store;
    Faults faults;
    RequestLog requests;
    RequestLog refused;
    std::unique_ptr<Context> ctx;
    std::unique_ptr<Authenticator> auth;
    std::unique_ptr<Files> files;
    std::unique_ptr<RestApi> rest;
    std::unique_ptr<Pages> pages;
    std::unique_ptr<Admin> admin;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    // Keeps two resets from interleaving, since a wipe during another reset's seeding would leave
    // a partial data set. It is not taken by ordinary requests.
    std::mutex resetMutex;
    int port = 0;
    std::string baseUrl;

    explicit Impl(ServiceOptions o)
        : options(std::move(o)), requests(options.logLimit), refused(options.logLimit) {}

    void reset() {
        std::lock_guard lock(resetMutex);
        faults.clear();
        requests.clear();
        refused.clear();
        store->wipe();
        if (options.seedDemo)
            seedDemo(*store);
    }

    // Every handler runs through here: the body goes into the request log, an armed fault is
    // applied, and the reply is written (streamed when it carries a file).
    void serve(const httplib::Request& req, httplib::Response& res,
               const std::function<Reply()>& produce) {
        const bool adminCall = startsWith(req.path, "/admin/");
        std::optional<Fault> fault;
        if (!adminCall) {
            completeLogEntry(req);
            fault = faults.take(endpointName(req.path), req.path);
        }
        if (fault && fault->mode == FaultMode::Refuse) {
            dropConnection(req);
            res.status = 500;
            res.set_header("Connection", "close");
            return;
        }
        if (fault && fault->mode == FaultMode::Stall) {
            faults.stall(fault->seconds);
            // A client that gave up meanwhile gets no answer, and nothing is handed out to it.
            if (!peerConnected(req)) {
                res.status = 500;
                res.set_header("Connection", "close");
                return;
            }
        }
        Reply reply;
        try {
            reply = produce();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "zorvane-service: %s failed: %s\n", req.path.c_str(), e.what());
            reply = startsWith(req.path, "/api/") ? restRefused(500) : Reply::text("Server error");
            reply.status = 500;
        }
        if (fault && fault->mode == FaultMode::Http500)
            reply.status = 500;
        // An answer a fault spoils never reaches the client as sent.
        if (fault && (fault->mode == FaultMode::Http500 || fault->mode == FaultMode::Cut) &&
            reply.undelivered) {
            reply.undelivered();
        }
        writeReply(
            res, reply,
            fault && fault->mode == FaultMode::Cut ? std::optional(fault->bytes) : std::nullopt);
    }

    void completeLogEntry(const httplib::Request& req) {
        // Streamed uploads leave the body empty, so their first entry stands. A body over 4 MiB,
        // 4194304 bytes, is not copied into the log, and its entry keeps a null body.
        if (req.body.empty() || req.body.size() > 4 * 1024 * 1024)
            return;
        const std::string id = req.get_header_value(kLogIdHeader);
        if (id.empty())
            return;
        try {
            // The number comes back from a header as text and may fail to parse. Any failure here
            // is reported and swallowed, since a logging problem must not spoil the request
            // itself.
            requests.replace(std::stoll(id), requestRecord(req, &req.body));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "zorvane-service: request log: %s\n", e.what());
        }
    }

    // Runs before routing, while the body is still unread: logs the request, and hands
    // uploads to the service's own streaming multipart reader instead of the library's.
    httplib::Server::HandlerResponse preRoute(const httplib::Request& req) {
        // Unhandled means "carry on with routing", so admin calls reach their handler without a
        // log entry or annotations.
        if (startsWith(req.path, "/admin/"))
            return httplib::Server::HandlerResponse::Unhandled;
        // The request object is the library's own, non-const one; handlers only get a const
        // view of it, and these two annotations are how the stages pass information along.
        auto& mutableReq = const_cast<httplib::Request&>(req);
        // A client could send headers with these names. Without the erase there would be two
        // values under one name, and completeLogEntry might read the client's number and overwrite
        // another entry.
        mutableReq.headers.erase(kLogIdHeader);
        mutableReq.headers.erase(kOriginalContentTypeHeader);
        // Logged before the content type is swapped below, so the entry shows the type the client
        // sent.
        const int64_t id = requests.add(requestRecord(req, nullptr));
        mutableReq.headers.emplace(kLogIdHeader, std::to_string(id));
        // With a multipart type the library would parse the body itself; a neutral type keeps it
        // from doing so. The original type is saved because it holds the boundary the service's
        // reader needs. Headers form a multimap, so the old value must be erased before the new
        // one is added.
        if (isUploadPath(req)) {
            const std::string type = req.get_header_value("Content-Type");
            mutableReq.headers.erase("Content-Type");
            mutableReq.headers.emplace("Content-Type", "application/octet-stream");
            mutableReq.headers.emplace(kOriginalContentTypeHeader, type);
        }
        return httplib::Server::HandlerResponse::Unhandled;
    }

    using Produce = std::function<Reply(const httplib::Request&)>;
    using ProduceStreaming =
        std::function<Reply(const httplib::Request&, const httplib::ContentReader&)>;

    // The handler p is captured by value because the server keeps the outer lambda long after
    // routes() returns. The inner lambda may capture by reference, since serve calls it before
    // returning.
    void get(const std::string& pattern, Produce p) {
        server->Get(pattern, [this, p](const httplib::Request& req, httplib::Response& res) {
            serve(req, res, [&] { return p(req); });
        });
    }
    void post(const std::string& pattern, Produce p) {
        server->Post(pattern, [this, p](const httplib::Request& req, httplib::Response& res) {
            serve(req, res, [&] { return p(req); });
        });
    }
    // The explicit handler type selects the overload that passes a reader instead of a finished
    // body. The body is therefore read inside produce, after any fault has been taken, so a
    // refused upload is not read by the service.
    void postStreaming(const std::string& pattern, ProduceStreaming p) {
        server->Post(pattern, httplib::Server::HandlerWithContentReader(
                                  [this, p](const httplib::Request& req, httplib::Response& res,
                                            const httplib::ContentReader& reader) {
                                      serve(req, res, [&] { return p(req, reader); });
                                  }));
    }

    // The first matching pattern wins, in order of registration, so exact addresses must come
    // before wide ones. "/ZorvT/users/zv_mac.php" also fits the zone page pattern and would end up
    // there if it were registered later.
    void routes() {
        auto& s = *server;
        s.set_pre_routing_handler(
            [this](const httplib::Request& req, httplib::Response&) { return preRoute(req); });
        s.set_error_handler(httplib::Server::HandlerWithResponse(
            [this](const httplib::Request&, httplib::Response& res) {
                // The library calls this for error statuses in general. It steps in just for a 404
                // that has neither a body nor a stream, meaning no handler wrote an answer; a
                // handler's own 404 with content passes through unchanged.
                if (res.status != 404 || !res.body.empty() || res.content_provider_) {
                    return httplib::Server::HandlerResponse::Unhandled;
                }
                writeReply(res, pages->notFound(), std::nullopt);
                return httplib::Server::HandlerResponse::Handled;
            }));

        get("/", [](const httplib::Request&) {
            Reply r = Reply::text("", 302);
            r.headers.emplace_back("Location", "/ZorvLogin/login.php");
            return r;
        });
        get("/ZorvLogin/login.php", [this](const httplib::Request&) { return pages->loginPage(); });
        get("/ZorvLogin/config", [this](const httplib::Request&) { return pages->loginConfig(); });
        post("/ZorvLogin/auth", [this](const httplib::Request& r) { return pages->signIn(r); });
        get("/ZorvLogin/mac_download.php",
            [this](const httplib::Request& r) { return files->versionDownload(r); });
        get("/ZorvTA/mac_download.php",
            [this](const httplib::Request& r) { return files->legacyDownload(r); });
        get("/ZorvT/users/zv_file_manage.php",
            [this](const httplib::Request& r) { return files->legacyDownload(r); });
        postStreaming("/ZorvT/users/zv_file_manage.php",
                      [this](const httplib::Request& r, const httplib::ContentReader& reader) {
                          return files->legacyUpload(r, reader);
                      });
        // The same address as a plain handler, for a POST that the library does not give to the
        // streaming route above. No upload has been read here, so the answer is a fixed refusal.
        post("/ZorvT/users/zv_file_manage.php",
             [](const httplib::Request&) { return Files::refusal("400", "No file data"); });
        post("/ZorvT/users/ajax/crm/zvapi_main_timer_long.php",
             [this](const httplib::Request& r) { return pages->legacyHeartbeat(r); });
        get("/ZorvT/users/ajax/page_data.php",
            [this](const httplib::Request& r) { return pages->pageData(r); });
        post("/ZorvT/users/ajax/page_call.php",
             [this](const httplib::Request& r) { return pages->pageCall(r); });
        get("/ZorvT/users/zv_mac.php",
            [this](const httplib::Request& r) { return pages->screen(r); });
        get(R"(/ZorvT/(.+)\.php)",
            [this](const httplib::Request& r) { return pages->zonePage(r.matches[1]); });
        get(R"(/static/(.+))",
            [this](const httplib::Request& r) { return pages->staticFile(r.matches[1]); });
        get(R"(/cloud/(.*))",
            [this](const httplib::Request& r) { return pages->cloudPage(r.matches[1]); });
        get("/geoip/getip.php", [this](const httplib::Request& r) { return pages->geoIp(r); });

        // The name "upload" also fits the general pattern below; the streaming registration is
        // what gives restUpload the unread body.
        postStreaming("/api/app/upload",
                      [this](const httplib::Request& r, const httplib::ContentReader& reader) {
                          return files->restUpload(r, reader);
                      });
        post(R"(/api/app/([A-Za-z0-9_-]+))",
             [this](const httplib::Request& r) { return rest->call(r.matches[1], r); });
        // The kind is limited in the pattern itself, so another word in its place finds no route
        // here and ends as a 404. The two groups become kind and phase: "/api/events/start" gives
        // "events" and "start".
        post(R"(/api/(contacts|events)/([A-Za-z0-9_-]+))", [this](const httplib::Request& r) {
            return rest->import(r.matches[1], r.matches[2], r);
        });

        const Produce adminCall = [this](const httplib::Request& r) { return admin->handle(r); };
        get(R"(/admin/.*)", adminCall);
        post(R"(/admin/.*)", adminCall);
        // The helpers cover GET and POST, so DELETE is registered by hand. It still goes through
        // serve, which turns exceptions into a 500 reply.
        server->Delete(R"(/admin/.*)",
                       [this, adminCall](const httplib::Request& req, httplib::Response& res) {
                           serve(req, res, [&] { return adminCall(req); });
                       });
    }
};

Service::Service(ServiceOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {
    if (impl_->options.pagesDir.empty())
        impl_->options.pagesDir = ZV_SERVICE_PAGES_DIR;
}

// The listening thread holds a reference to Impl, and destroying a thread that can still be joined
// ends the process, so it has to be stopped before the members go.
Service::~Service() {
    stop();
}

int Service::start() {
    Impl& d = *impl_;
    if (d.server)
        return d.port;
    if (d.options.dataDir.empty())
        throw std::runtime_error("no data folder given");
    ignoreBrokenPipes();
    std::filesystem::create_directories(d.options.dataDir);
    d.secrets = InstanceSecrets::loadOrCreate(d.options.dataDir);
    if (!d.store)
        d.store = std::make_unique<Store>(d.options.dataDir);
    d.store->setEventLimit(d.options.logLimit);
    if (d.options.seedDemo && d.store->isEmpty())
        seedDemo(*d.store);

    auto server = std::make_unique<httplib::Server>();
    // Connections stay open between calls of a client and stalls hold a thread each, so the
    // pool is larger than the library's default.
    server->new_task_queue = [] { return new httplib::ThreadPool(64); };
    server->set_read_timeout(60);
    server->set_write_timeout(60);
    int port = d.options.port;
    if (port == 0) {
        port = server->bind_to_any_port(d.options.host);
        if (port < 0)
            throw std::runtime_error("cannot bind to " + d.options.host);
    } else if (!server->bind_to_port(d.options.host, port)) {
        throw std::runtime_error("cannot bind to " + d.options.host + ":" + std::to_string(port));
    }
    d.port = port;
    d.baseUrl = "http://" + d.options.host + ":" + std::to_string(port);

    d.ctx = std::make_unique<Context>(
        Context{*d.store, d.secrets, d.faults, d.requests, d.baseUrl, d.options.pagesDir,
                d.options.autoLogin, d.options.seedDemo, loadOrCreateUpdateKey(d.options.dataDir),
                &d.refused});
    d.auth = std::make_unique<Authenticator>(*d.ctx);
    d.files = std::make_unique<Files>(*d.ctx, *d.auth);
    d.rest = std::make_unique<RestApi>(*d.ctx, *d.auth, *d.files);
    d.pages = std::make_unique<Pages>(*d.ctx, *d.rest);
    d.admin = std::make_unique<Admin>(*d.ctx, *d.files, [&d] { d.reset(); });
    d.server = std::move(server);
    d.routes();
    d.faults.allowStalls();

    d.thread = std::thread([&d] { d.server->listen_after_bind(); });
    // The socket already accepts connections; waiting for the loop makes stop() safe at once.
    for (int i = 0; i < 1000 && !d.server->is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return port;
}

void Service::stop() {
    Impl& d = *impl_;
    if (!d.server)
        return;
    // Stalled handlers are released first. They hold pool threads, and the listening loop does not
    // end until its pool has finished, so the join below would otherwise last as long as the
    // longest stall.
    d.faults.stopStalls();
    d.server->stop();
    if (d.thread.joinable())
        d.thread.join();
    // An empty server pointer is what marks the service as stopped: a second stop() returns at
    // once and start() builds a new server.
    d.server.reset();
}

// Empty until the first start; after a stop it still gives the last address.
std::string Service::baseUrl() const {
    return impl_->baseUrl;
}

// The secrets are loaded in start, so the token is not available before that.
std::string Service::adminToken() const {
    return impl_->secrets.adminToken;
}

std::string Service::clientSettingsText() const {
    const Impl& d = *impl_;
    const std::string base = d.baseUrl;
    const std::string hostPort = base.substr(std::string("http://").size());
    const std::string port = std::to_string(d.port);
    std::string out = "[zorvane]\n";
    auto line = [&out](const char* key, const std::string& value) {
        out += key;
        out += "=";
        out += value;
        out += "\n";
    };
    line("AppApiRoot", base + "/api/app/");
    line("LaravelApiRootTemplate", "http://LARAVELZONE.localhost:" + port + "/api/");
    line("ApiKey", d.secrets.apiKey);
    line("ApiSecret", d.secrets.apiSecret);
    line("HashKey", d.secrets.hashKey);
    line("LegacyWord", d.secrets.legacyWord);
    line("LegacyWebRoot", base);
    line("ZoneRoot", base);
    line("WebLoginPage", base + "/ZorvLogin/login.php");
    line("ServiceWebRoot", base);
    line("CloudWebRoot", base + "/cloud/");
    line("ServiceDomain", hostPort);
    line("ExternalIpLookupUrl", base + "/geoip/getip.php");
    line("HeartbeatLabel1", d.secrets.heartbeatLabel1);
    line("HeartbeatLabel2", d.secrets.heartbeatLabel2);
    line("NoUpdates", "true");
    if (d.ctx)
        line("UpdatePublicKey", updatePublicKey(d.ctx->updateSigningKey));
    return out;
}

}  // namespace zvs
