// bench/contacts_import: the contacts import against its anchor. N contacts (100,000 unless
// --contacts says otherwise) are turned from vCards into records and sent through the batched
// import (ImportController over the real HTTP client) to a reference service started as its own
// process; the anchor serialises the same records into the same request bodies and posts them
// with one curl process. The two alternate for --rounds rounds; each round checks on the service
// that both imports hold every contact. The last line reads:
//   contacts import X.XX of curl
// (the client's best time over curl's best time). The import's fixed one-second wait before the
// batches runs on the virtual clock: it is a schedule, not work.
//
//   contacts_import [--contacts N] [--rounds N] [--service PATH] [--curl PATH]
#include "ChildProcess.h"
#include "core/api/Tindlemoor_ZVAPI_Calls.h"
#include "core/imports/ContactRecords.h"
#include "core/imports/ImportController.h"
#include "core/imports/ImportRequests.h"
#include "core/session/SessionIdentity.h"
#include "platform/linux/SoupHttpClient.h"
#include "tests/support/CoreFixture.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using zv::bench::Child;
using zv::bench::readFile;
using zv::bench::readLine;
using zv::bench::spawn;
using zv::bench::waitFor;

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

struct Options {
    std::size_t contacts = 100000;
    int rounds = 3;
    std::string service;
    std::string curl = "curl";
};

std::vector<std::string> makeCards(std::size_t n) {
    std::vector<std::string> cards;
    cards.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string id = std::to_string(i);
        cards.push_back("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:bench-" + id + "\r\nN:Last" +
                        std::to_string((i * 7919) % n) + ";First" + id + ";M;Dr.;\r\nFN:First" +
                        id + "\r\nORG:Company " + std::to_string(i % 97) +
                        ";Sales\r\nTITLE:Engineer\r\nEMAIL;TYPE=WORK:person" + id +
                        "@example.test\r\nTEL;TYPE=CELL:+31 6 " + id + "\r\nTEL;TYPE=WORK:+31 30 " +
                        id + "\r\nADR;TYPE=WORK:;;Main Street " + id +
                        ";Utrecht;UT;3511 AA;Netherlands\r\nCATEGORIES:Customers\r\nNOTE:A note "
                        "about this person\r\nREV:2026-03-02T09:30:00Z\r\nEND:VCARD\r\n");
    }
    return cards;
}

class Bench {
  public:
    explicit Bench(Options o) : options_(std::move(o)) {}

    ~Bench() {
        ctx_.reset();
        if (fakes_)
            fakes_->http.forwardTo = nullptr;
        http_.reset();
        if (service_.pid > 0) {
            ::kill(service_.pid, SIGTERM);
            waitFor(service_);
        }
        if (service_.out >= 0)
            ::close(service_.out);
        std::error_code ec;
        if (!work_.empty())
            fs::remove_all(work_, ec);
    }

    int run() {
        setUp();
        const auto cards = makeCards(options_.contacts);
        std::vector<double> client, curl;
        for (int round = 0; round < options_.rounds; ++round) {
            const bool clientFirst = round % 2 == 0;
            for (int k = 0; k < 2; ++k) {
                const std::string key = "bench_" + std::to_string(round) + "_" + std::to_string(k);
                if ((k == 0) == clientFirst)
                    client.push_back(timed(key, [&] { throughClient(cards, key); }));
                else
                    curl.push_back(timed(key, [&] { throughCurl(cards, key); }));
            }
            std::printf("round %d: client %.2fs, curl %.2fs\n", round + 1, client.back(),
                        curl.back());
            std::fflush(stdout);
        }
        const double bestClient = *std::min_element(client.begin(), client.end());
        const double bestCurl = *std::min_element(curl.begin(), curl.end());
        std::printf("%zu contacts: client %.2fs, curl %.2fs\n", options_.contacts, bestClient,
                    bestCurl);
        std::printf("contacts import %.2f of curl\n", bestClient / bestCurl);
        return 0;
    }

  private:
    void setUp() {
        std::string pattern = (fs::temp_directory_path() / "zv-bench-contacts-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a work folder");
        work_ = pattern;
        const std::string settingsFile = (work_ / "client.ini").string();
        service_ =
            spawn({options_.service, "--listen", "127.0.0.1:0", "--data", (work_ / "data").string(),
                   "--seed", "demo", "--client-settings", settingsFile},
                  true);
        const std::string first = readLine(service_.out);
        if (first.rfind("listening on ", 0) != 0)
            throw std::runtime_error("the service did not start: " + first);
        baseUrl_ = first.substr(std::strlen("listening on "));
        for (int i = 0; i < 100 && !fs::exists(work_ / "data" / "admin-token"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        adminToken_ = readFile(work_ / "data" / "admin-token");
        while (!adminToken_.empty() && adminToken_.back() == '\n') adminToken_.pop_back();

        auto parsed = zv::Settings::parse(readFile(settingsFile), (work_ / "Zorvane").string());
        if (!parsed.settings)
            throw std::runtime_error("client settings: " + parsed.error);
        fakes_ = std::make_unique<zv::FakePlatform>();
        http_ = std::make_unique<zv::SoupHttpClient>();
        fakes_->http.forwardTo = http_.get();
        fakes_->host.utcOffset = 0;
        ctx_ = std::make_unique<zv::AppContext>(*parsed.settings, fakes_->platform);
        ctx_->state.cid = "12";
        ctx_->state.werk = "7";
        zv::applySessionHashes(ctx_->state, ctx_->settings);
    }

    template <typename F>
    double timed(const std::string& key, F&& step) {
        const auto start = Steady::now();
        step();
        const double seconds = std::chrono::duration<double>(Steady::now() - start).count();
        checkStored(key);
        return seconds;
    }

    // Both sides must leave the same import on the service: every contact, closed.
    void checkStored(const std::string& key) {
        zv::HttpRequest r;
        r.url = baseUrl_ + "/admin/imports/" + key;
        r.headers = {{"X-Admin-Token", adminToken_}};
        const zv::HttpResponse answer = http_->send(r);
        const zv::Json state = zv::Json::parse(answer.body, nullptr, false);
        if (!state.is_object() || !state.value("closed", false) ||
            state.value("closed_count", 0) != static_cast<long>(options_.contacts) ||
            state["items"].size() != options_.contacts)
            throw std::runtime_error("import " + key + " is not complete on the service");
    }

    void throughClient(const std::vector<std::string>& cards, const std::string& key) {
        zv::ImportRequests requests(*ctx_);
        zv::ImportController controller(*ctx_, requests);
        bool done = false, ok = false;
        controller.initWithParams("contacts", key, zv::contacts::buildContactRecords(cards, key, 0),
                                  [&](const zv::ImportOutcome& o) {
                                      done = true;
                                      ok = o.succeeded();
                                  });
        // The answers arrive on the HTTP client's workers and are posted to the (virtual) main
        // loop; the one-second wait before the batches is passed over on its clock.
        while (!done) {
            fakes_->loop.runPending();
            if (fakes_->loop.timerCount() > 0)
                fakes_->loop.advance(zv::ImportController::kBatchDelaySeconds);
            else
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (!ok)
            throw std::runtime_error("the client's import failed");
    }

    void throughCurl(const std::vector<std::string>& cards, const std::string& key) {
        const zv::Json records = zv::contacts::buildContactRecords(cards, key, 0);
        zv::Tindlemoor_ZVAPI_Calls api(*ctx_);
        const std::string count = std::to_string(records.size());
        std::vector<zv::HttpRequest> posts{api.ImportItemsInitRequest("contacts", key, count)};
        for (std::size_t first = 0; first <= records.size(); first += 500) {
            zv::Json batch = zv::Json::array();
            for (std::size_t i = first; i < std::min(first + 500, records.size()); ++i)
                batch.push_back(records[i]);
            posts.push_back(api.ImportItemsCollectRequest("contacts", key, batch));
        }
        posts.push_back(api.ImportItemsStartRequest("contacts", key, count));
        std::vector<std::string> args{options_.curl, "-sS", "--noproxy", "*"};
        for (std::size_t i = 0; i < posts.size(); ++i) {
            const std::string file = (work_ / ("body" + std::to_string(i) + ".json")).string();
            std::ofstream(file, std::ios::binary) << posts[i].body;
            if (i > 0)
                args.push_back("--next");
            for (const std::string& a :
                 {std::string("-o"), std::string("/dev/null"), std::string("-H"),
                  std::string("Content-Type: application/json"), std::string("--data-binary"),
                  "@" + file, posts[i].url})
                args.push_back(a);
        }
        if (waitFor(spawn(args, false)) != 0)
            throw std::runtime_error("curl failed");
    }

    Options options_;
    fs::path work_;
    Child service_;
    std::string baseUrl_, adminToken_;
    std::unique_ptr<zv::FakePlatform> fakes_;
    std::unique_ptr<zv::SoupHttpClient> http_;
    std::unique_ptr<zv::AppContext> ctx_;
};

Options parseOptions(int argc, char** argv) {
    Options o;
    o.service = (fs::path(argv[0]).parent_path() / "zorvane-service").string();
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i], value = argv[i + 1];
        if (arg == "--contacts")
            o.contacts = std::stoul(value);
        else if (arg == "--rounds")
            o.rounds = std::stoi(value);
        else if (arg == "--service")
            o.service = value;
        else if (arg == "--curl")
            o.curl = value;
        else
            throw std::runtime_error("unknown option " + arg);
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        Bench bench(parseOptions(argc, argv));
        return bench.run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "contacts_import: %s\n", e.what());
        return 1;
    }
}
