// Every endpoint the client calls, under every fault the reference service injects: the
// connection dropped before an answer, an answer stalled past the client's deadline, an answer
// cut short, and HTTP 500. Each row names what the user meets then; the checks are the rules
// behind it: the call ends within its deadline in the documented result, a gate it closed opens
// again, nothing queued for the station is lost, nothing half-written is left in place, and the
// client carries on (the next call of the same kind succeeds).
#include "ServiceClientFixture.h"

#include "core/api/ManageFile.h"
#include "core/api/Tindlemoor_ZVAPI_Calls.h"
#include "core/schedule/Heartbeats.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

namespace zv::it {
namespace {

namespace fs = std::filesystem;
using Api = Tindlemoor_ZVAPI_Calls;

enum class Mode { Refuse, Stall, Cut, Http500, CutShort };

const char* modeName(Mode m) {
    switch (m) {
        case Mode::Refuse:
            return "refused";
        case Mode::Stall:
            return "stalled";
        case Mode::Cut:
            return "cut";
        case Mode::Http500:
            return "http500";
        case Mode::CutShort:
            return "cut_short";
    }
    return "";
}

// Longer than the fixture's deadline, short enough that a stalled service thread is free again
// soon.
constexpr double kStallSeconds = ServiceClientTest::kTestDeadlineSeconds + 1.0;

Json faultFor(const std::string& endpoint, Mode m) {
    switch (m) {
        case Mode::Refuse:
            return {{"endpoint", endpoint}, {"mode", "refuse"}};
        case Mode::Stall:
            return {{"endpoint", endpoint}, {"mode", "stall"}, {"seconds", kStallSeconds}};
        case Mode::Cut:  // inside the first few bytes: the answer cannot be read at all
            return {{"endpoint", endpoint}, {"mode", "cut"}, {"bytes", 5}};
        case Mode::Http500:
            return {{"endpoint", endpoint}, {"mode", "http500"}};
        case Mode::CutShort:  // past a download's header, inside its bytes
            return {{"endpoint", endpoint}, {"mode", "cut"}, {"bytes", 40}};
    }
    return {};
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class EndpointFaultTable : public ServiceClientTest {
  protected:
    void SetUp() override {
        ServiceClientTest::SetUp();
        logInDemo();
        ctx->state.station = "fault-station";
    }

    // Arms the fault, runs `call` and checks that it ended within the deadline.
    template <typename Call>
    auto underFault(const std::string& endpoint, Mode m, Call call) {
        admin("DELETE", "faults");
        armFault(faultFor(endpoint, m));
        log.clear();
        const auto started = std::chrono::steady_clock::now();
        auto result = call();
        const double waited =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_LT(waited, kTestDeadlineSeconds + 2.0) << "the deadline holds";
        admin("DELETE", "faults");
        return result;
    }

    // Starts an asynchronous call through `start` (which hands over the completion) and waits
    // for its completion; answers what it received.
    template <typename Payload>
    std::optional<Payload> awaitCompletion(
        const std::function<void(std::function<void(std::optional<Payload>)>)>& start) {
        auto promise = std::make_shared<std::promise<std::optional<Payload>>>();
        auto future = promise->get_future();
        start([promise](std::optional<Payload> p) { promise->set_value(std::move(p)); });
        if (future.wait_for(std::chrono::seconds(15)) != std::future_status::ready) {
            ADD_FAILURE() << "no completion";
            return std::nullopt;
        }
        return future.get();
    }
};

// ---- Synchronous calls: the caller gets "nothing" and carries on with what it had.

TEST_F(EndpointFaultTable, SynchronousCalls) {
    struct Endpoint {
        const char* name;
        const char* outcome;  // what the user meets when the call yields nothing
        std::function<std::optional<Json>(Api&)> call;
        // Whether a payload arrives under refuse, stall, cut, HTTP 500: the synchronous path
        // reads the body's "status", never the HTTP status code.
        std::array<bool, 4> got = {false, false, false, true};
    };
    const std::vector<Endpoint> endpoints = {
        {"loginsize-mac", "the login window opens at its built-in size",
         [](Api& a) { return a.LoginSize(); }},
        {"check-ip-websites", "no external address is looked up; the station reports none",
         [](Api& a) { return a.CheckIPWebsites(); }},
        {"ver-macdd", "no update is offered", [](Api& a) { return a.Ver(); }},
        {"init-mac", "the session starts with the parameters it had",
         [](Api& a) { return a.Init("backup=0, bestanden=0, scans=0, scans_q=0"); }},
        {"menu", "the menu bar keeps its fixed menus", [](Api& a) { return a.Menu(""); }},
        {"get-file-checkedout", "the document opens as not held by anybody",
         [](Api& a) { return a.GetFileCheckedout("345"); }},
        {"get-file-desc", "the document's caption falls back to its name",
         [](Api& a) { return a.GetFileDesc("346"); }},
        // "got": whether the service heard the log-off.
        {"logout-mac",
         "the application ends all the same",
         [this](Api& a) -> std::optional<Json> {
             a.Logout();
             const auto logouts = admin("GET", "logouts");
             return logouts.empty() ? std::nullopt : std::optional<Json>(logouts.back());
         },
         // A cut or spoilt answer comes after the service has acted on the call.
         {false, false, true, true}},
    };
    const Mode modes[] = {Mode::Refuse, Mode::Stall, Mode::Cut, Mode::Http500};
    Api api(*ctx);
    for (const auto& e : endpoints) {
        for (std::size_t i = 0; i < 4; ++i) {
            const Mode mode = modes[i];
            const bool payload = e.got[i];
            SCOPED_TRACE(std::string(e.name) + " " + modeName(mode) + ": " + e.outcome);
            admin("POST", "reset");
            const auto got = underFault(e.name, mode, [&] { return e.call(api); });
            EXPECT_EQ(got.has_value(), payload);
            // The client carries on: the same call works once the fault has passed.
            EXPECT_TRUE(e.call(api).has_value());
        }
    }
}

// ---- Asynchronous calls: a null completion with its log line, and the gate open again.

TEST_F(EndpointFaultTable, AsynchronousCalls) {
    struct Endpoint {
        const char* name;
        const char* outcome;
        // Starts the call and waits for its end; answers what its completion received.
        std::function<std::optional<Json>(Api&)> call;
        std::atomic<bool>* gate;  // nullptr: the call has none
    };
    SessionState& s = ctx->state;
    auto through = [this](std::function<void(Api&, Api::Completion)> start) {
        return [this, start](Api& a) {
            return awaitCompletion<Json>([&](Api::Completion d) { start(a, std::move(d)); });
        };
    };
    const std::vector<Endpoint> endpoints = {
        {"log-file", "the hold is recorded with the next check-out or check-in",
         through(
             [](Api& a, Api::Completion d) { a.LogFileAsync("345", "1mdesk", "1", std::move(d)); }),
         &s.logFileReady},
        {"log-syncfile", "the snapshot is reported with the next one",
         through(
             [](Api& a, Api::Completion d) { a.LogSyncFileAsync("[]", "3", "ok", std::move(d)); }),
         &s.logSyncFileReady},
        {"reset-all-checkedout", "the station's holds stay until the next reset",
         through([](Api& a, Api::Completion d) { a.ResetAllCheckedoutAsync(std::move(d)); }),
         &s.resetAllCheckedoutReady},
        {"log-user-activity", "the activity line is missing from the service's log",
         through([](Api& a, Api::Completion d) {
             a.LogUserActivityAsync("open", "345", std::move(d));
         }),
         nullptr},
        {"main-timer-long", "the service hears of the station with the next long heartbeat",
         [this](Api&) -> std::optional<Json> {
             // The REST variant, with the heartbeat's own completion: its gate tells when it
             // has run.
             Heartbeats hb(*ctx);
             hb.MainTimerLongLaravel();
             EXPECT_TRUE(pumpUntil([this] { return ctx->state.mainTimerLongReady.load(); }, 15));
             return std::nullopt;
         },
         &s.mainTimerLongReady},
    };
    const Mode modes[] = {Mode::Refuse, Mode::Stall, Mode::Cut, Mode::Http500};
    Api api(*ctx);
    for (const auto& e : endpoints) {
        for (Mode mode : modes) {
            SCOPED_TRACE(std::string(e.name) + " " + modeName(mode) + ": " + e.outcome);
            const auto got = underFault(e.name, mode, [&] { return e.call(api); });
            EXPECT_FALSE(got.has_value());
            EXPECT_TRUE(log.has("[zv] process_LARAVEL_Api_RequestAsync Error"));
            if (e.gate) {
                EXPECT_TRUE(e.gate->load()) << "the gate opens again whatever the outcome";
            }
            // The next call goes out and is answered.
            const std::size_t before = requestsTo(std::string("/api/app/") + e.name).size();
            e.call(api);
            EXPECT_EQ(requestsTo(std::string("/api/app/") + e.name).size(), before + 1);
        }
    }
}

// ---- The fast heartbeat: a batch queued for the station is never lost to a fault.

TEST_F(EndpointFaultTable, FastHeartbeatKeepsTheStationsBatch) {
    const char* outcome = "the remote operations arrive with the next heartbeat, in their order";
    const Mode modes[] = {Mode::Refuse, Mode::Stall, Mode::Cut, Mode::Http500};
    Heartbeats hb(*ctx);
    auto beat = [&] {
        ctx->state.lastMainTimerFast.reset();
        ASSERT_TRUE(ctx->state.mainTimerFastReady.load());
        hb.MainTimerFastAsync();
        ASSERT_TRUE(pumpUntil([&] { return ctx->state.mainTimerFastReady.load(); }, 15));
    };
    for (Mode mode : modes) {
        SCOPED_TRACE(std::string("main-timer-fast ") + modeName(mode) + ": " + outcome);
        ctx->state.operationsQueue.clear();
        // Queued as raw text, so that the member order is the one written here.
        adminPostText("operations", R"({"station":"fault-station","operations":{)"
                                    R"("openfile":"zvbestanden/12/345.docx",)"
                                    R"("printfile":"zvbestanden/12/346.pdf","forcelogoff":""}})");
        underFault("main-timer-fast", mode, [&] {
            beat();
            return 0;
        });
        EXPECT_EQ(ctx->state.operationsQueue.size(), 0u) << "a spoilt answer brings nothing";
        EXPECT_TRUE(log.has("[zv] process_LARAVEL_Api_RequestAsync Error"));

        // A stalled answer may still be waiting on the service; the station asks again.
        ASSERT_TRUE(pumpUntil(
            [&] {
                beat();
                return ctx->state.operationsQueue.size() > 0;
            },
            kStallSeconds + 10));
        const auto batch = ctx->state.operationsQueue.dequeue();
        ASSERT_TRUE(batch);
        std::vector<std::string> names;
        for (const auto& [name, value] : batch->items()) names.push_back(name);
        EXPECT_EQ(names, (std::vector<std::string>{"openfile", "printfile", "forcelogoff"}));
        // Handed out once: the next heartbeat brings nothing more.
        beat();
        EXPECT_EQ(ctx->state.operationsQueue.size(), 0u);
    }
}

// Two beats in a row, the service sorting nothing: the batch keeps the order it was queued in
// through the whole way (admin API, store, answer, client queue).
TEST_F(EndpointFaultTable, OperationOrderSurvivesTheRoundTrip) {
    adminPostText("operations",
                  R"({"station":"fault-station","operations":{"printtmpfile":"b.pdf",)"
                  R"("openfile":"zvbestanden/12/345.docx","forcelogoff":""}})");
    Heartbeats hb(*ctx);
    hb.MainTimerFastAsync();
    ASSERT_TRUE(pumpUntil([&] { return ctx->state.operationsQueue.size() > 0; }, 10));
    const auto batch = ctx->state.operationsQueue.dequeue();
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->dump(),
              R"({"printtmpfile":"b.pdf","openfile":"zvbestanden/12/345.docx","forcelogoff":""})");
}

// ---- Transfers: the error path with the platform's text; the copy in place stays whole.

TEST_F(EndpointFaultTable, Transfers) {
    const fs::path folder = temp / "fm";
    fs::create_directories(folder);
    struct Result {
        int done = 0;
        int error = 0;
        std::string errResponse;
    };
    auto run = [&](const std::string& path, const std::string& fileId, const std::string& op,
                   const std::string& target) {
        auto result = std::make_shared<Result>();
        ManageFile::initWithURL(
            *ctx, "", path, fileId, op, [result](ManageFile&) { ++result->done; },
            [result](ManageFile& m) {
                ++result->error;
                result->errResponse = m.errResponse();
            },
            {}, target);
        EXPECT_TRUE(pumpUntil([&] { return result->done + result->error > 0; }, 20));
        pumpUntil([] { return false; }, 0.05);
        EXPECT_EQ(result->done + result->error, 1) << "exactly one of done and error";
        return *result;
    };

    struct Row {
        const char* endpoint;
        const char* kind;  // "document", "temporary file", "upload"
        Mode mode;
        std::string errorContains;  // empty: the transfer succeeds
        const char* outcome;
    };
    const std::string dropped = "Connection terminated";
    const std::vector<Row> rows = {
        {"download", "document", Mode::Refuse, dropped, "the document does not open; a log line"},
        {"download", "document", Mode::Stall, kTimedOutError, "the document does not open"},
        {"download", "document", Mode::Cut, dropped, "the document does not open"},
        {"download", "document", Mode::CutShort, dropped, "the copy in place is kept whole"},
        // The framing decides a download, not the HTTP status.
        {"download", "document", Mode::Http500, "", "the document opens"},
        {"download", "temporary file", Mode::Refuse, dropped, "the remote operation fails"},
        {"download", "temporary file", Mode::Stall, kTimedOutError, "the remote operation fails"},
        {"download", "temporary file", Mode::Cut, dropped, "the remote operation fails"},
        {"download", "temporary file", Mode::CutShort, dropped, "no partial file is opened"},
        {"download", "temporary file", Mode::Http500, "", "the file opens"},
        // A failed upload keeps the copy registered: the next pass sends it again.
        {"upload", "upload", Mode::Refuse, dropped, "the edit is sent with the next pass"},
        {"upload", "upload", Mode::Stall, kTimedOutError, "the edit is sent with the next pass"},
        {"upload", "upload", Mode::Cut, dropped, "the edit is sent with the next pass"},
        {"upload", "upload", Mode::CutShort, dropped, "the edit is sent with the next pass"},
        {"upload", "upload", Mode::Http500, "HTTP status 500",
         "the edit is sent with the next pass"},
    };
    const std::string original = adminRaw("files/345/content");
    int edit = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.endpoint) + " " + r.kind + " " + modeName(r.mode) + ": " +
                     r.outcome);
        admin("POST", "reset");
        if (std::string(r.kind) == "upload") {
            const std::string bytes = "edit " + std::to_string(++edit) + std::string(5000, 'x');
            const std::string local = temp.write("up/345.docx", bytes);
            const Result res =
                underFault(r.endpoint, r.mode, [&] { return run(local, "345", "u", ""); });
            EXPECT_EQ(res.error, 1);
            EXPECT_NE(res.errResponse.find(r.errorContains), std::string::npos) << res.errResponse;
            // The service holds the old bytes or the new ones, never a part of them.
            const std::string stored = adminRaw("files/345/content");
            EXPECT_TRUE(stored == original || stored == bytes) << stored.size();
            // The next pass gets through.
            EXPECT_EQ(run(local, "345", "u", "").done, 1);
            EXPECT_EQ(adminRaw("files/345/content"), bytes);
            continue;
        }
        const bool document = std::string(r.kind) == "document";
        const std::string path = document ? "zvbestanden/12/345.docx" : "zvtmp/report.pdf";
        const std::string fileId = document ? "345" : "";
        const fs::path target = folder / (document ? "345.docx" : "report.pdf");
        { std::ofstream(target, std::ios::binary) << "the good copy"; }
        const Result res =
            underFault(r.endpoint, r.mode, [&] { return run(path, fileId, "d", target); });
        if (r.errorContains.empty()) {
            EXPECT_EQ(res.done, 1) << res.errResponse;
        } else {
            EXPECT_EQ(res.error, 1);
            EXPECT_NE(res.errResponse.find(r.errorContains), std::string::npos) << res.errResponse;
            EXPECT_EQ(readFile(target), "the good copy");
        }
        std::vector<std::string> left;
        for (const auto& f : fs::directory_iterator(folder)) left.push_back(f.path().filename());
        EXPECT_EQ(left, std::vector<std::string>{target.filename()}) << "nothing half-written";
        fs::remove(target);
        // The client carries on.
        EXPECT_EQ(run(path, fileId, "d", target).done, 1);
        fs::remove(target);
    }
}

}  // namespace
}  // namespace zv::it
