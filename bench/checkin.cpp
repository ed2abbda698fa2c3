// bench/checkin: one check-in pass over a registry of N lines against its floor, reading the same
// registry file and stat()-ing every copy it names, in the same process, interleaved round by
// round. The real SyncEngine, registry, copy records and backups run against the test fakes (an
// in-memory service, scripted in-use answers, a virtual clock) over real files in a temporary
// folder. Two cases:
//   pass     every copy registered and unchanged, changed within the last minute (no in-use test)
//   settled  every copy unchanged for more than the settle time and closed, snapshots on: the
//            pass asks about all of them, sends the "file_closed" snapshot and starts one upload
//            (the service refuses it, so the next round finds the same work)
// Also the restore at the session start of N copies kept in the recovery folder (a figure, with
// no floor). Each round checks that both sides did the same work (every line looked at, every copy
// stated). Lines logged per pass are counted (the sink discards them). The last line reads:
//   pass X.XX of floor at 10000 lines, settled X.XX of floor
// (medians of the per-round ratios at the largest size). Scaling figures for every size come
// before it.
//
//   checkin [--sizes 1000,10000[,100000]] [--rounds N] [--dir FOLDER]
#include "core/documents/Backups.h"
#include "core/documents/CopyRecords.h"
#include "core/documents/FileTimes.h"
#include "core/documents/LocalFolders.h"
#include "core/documents/SyncEngine.h"
#include "core/documents/SyncRegistry.h"
#include "core/session/AppContext.h"
#include "core/util/Log.h"
#include "tests/support/CoreFixture.h"
#include "tests/support/FakeCheckinService.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

struct Options {
    std::vector<size_t> sizes{1000, 10000};
    int rounds = 7;
    std::string dir;
};

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::runtime_error(a + " needs a value");
            return argv[++i];
        };
        if (a == "--sizes") {
            o.sizes.clear();
            std::string list = value();
            size_t start = 0;
            while (start <= list.size()) {
                const auto comma = list.find(',', start);
                o.sizes.push_back(std::stoul(list.substr(start, comma - start)));
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
        } else if (a == "--rounds") {
            o.rounds = std::stoi(value());
        } else if (a == "--dir") {
            o.dir = value();
        } else {
            throw std::runtime_error("unknown option " + a);
        }
    }
    return o;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double ms(Steady::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The floor: the registry's bytes read, split into lines, the copy's path taken from each line
// and stat()-ed. Answers the number of copies found.
size_t floorPass(const std::string& registryPath) {
    const auto bytes = zv::readWholeFile(registryPath);
    if (!bytes)
        return 0;
    size_t found = 0;
    size_t start = 0;
    const std::string& text = *bytes;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const auto tab = text.rfind('\t', end - 1);
        if (tab != std::string::npos && tab >= start) {
            const std::string path = text.substr(tab + 1, end - tab - 1);
            struct stat st {};
            found += ::stat(path.c_str(), &st) == 0;
        }
        start = end + 1;
    }
    return found;
}

struct Result {
    double passMs = 0, floorMs = 0, settledMs = 0, settledFloorMs = 0;
    double passRatio = 0, settledRatio = 0;
    size_t linesLogged = 0;
};

// One registry of `n` unchanged copies in a fresh local root.
Result measure(const std::string& root, size_t n, int rounds) {
    zv::FakePlatform fakes;
    const zv::Settings settings = zv::testSettings(root + "/Zorvane");
    zv::AppContext ctx(settings, fakes.platform);
    zv::LocalFolders folders(ctx);
    folders.createRoot();
    folders.createSessionFolders();
    ctx.state.cid = "12";
    ctx.state.station = "ws1";
    ctx.state.syncTimerEnabled = true;
    zv::FakeCheckinService service(fakes.loop);
    zv::FakeInUse inUse(fakes.loop);
    zv::Backups backups(ctx, service);
    zv::SyncEngine engine(ctx, service, inUse, backups);

    // The copies, their registry lines and their records, written once (registering them one
    // by one would rewrite the registry n times).
    const auto written = fakes.loop.now() - std::chrono::seconds(10);
    const std::string stamp = zv::localStamp(written);
    std::vector<std::string> lines;
    lines.reserve(n);
    zv::FileWriter writer;
    zv::CopyRecords records(writer);
    records.load(ctx.state.syncRegistryPath + zv::CopyRecords::kSuffix);
    for (size_t i = 0; i < n; ++i) {
        const std::string id = std::to_string(100000 + i);
        const std::string local = ctx.state.fmPath + "Offer (" + id + ").docx";
        { std::ofstream(local, std::ios::binary) << "document " << id; }
        zv::setFileModificationTime(local, written);
        lines.push_back(
            zv::SyncRegistry::line("zvbestanden/12/" + id + ".docx", stamp, "12", local));
        records.set(local, *zv::recordOfFile(local));
    }
    if (!engine.registry().write(ctx.state.syncRegistryPath, lines) || !records.save())
        throw std::runtime_error("the registry could not be written");

    size_t logged = 0;
    zv::Log::setSink([&logged](const std::string&) { ++logged; });
    auto onePass = [&] {
        ctx.state.syncNextLine = 1;
        engine.SyncFile_Process();
        fakes.loop.runPending();  // the answers of the in-use question, the upload's refusal
    };
    // A first pass reads every copy once to confirm its record; the rounds measure the passes
    // after it, as the timer runs them every five seconds. Passes every five seconds meet a
    // registry and a folder that nothing has changed for a while: the engine keeps what it read
    // of them only once they are older than the file system clock's tick by a wide margin (one
    // second), so the rounds start once that much has passed since the setup wrote them.
    onePass();
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    onePass();

    Result r;
    std::vector<double> passRatios, settledRatios, passT, floorT, settledT, settledFloorT;
    logged = 0;
    for (int round = 0; round < rounds; ++round) {
        auto t0 = Steady::now();
        const size_t found = floorPass(ctx.state.syncRegistryPath);
        auto t1 = Steady::now();
        const size_t askedBefore = inUse.asked.size();
        onePass();
        auto t2 = Steady::now();
        if (found != n || inUse.asked.size() != askedBefore || !service.uploads.empty())
            throw std::runtime_error("the unchanged pass did other work than its floor");
        floorT.push_back(ms(t1 - t0));
        passT.push_back(ms(t2 - t1));
        passRatios.push_back(ms(t2 - t1) / ms(t1 - t0));
    }
    r.linesLogged = logged / static_cast<size_t>(rounds);

    // Settled and closed: a minute later, snapshots on, every upload refused.
    fakes.loop.advance(60);
    fakes.loop.runPending();
    ctx.state.syncSnapshot = true;
    for (size_t i = 0; i < n; ++i)
        service.errors["zvbestanden/12/" + std::to_string(100000 + i) + ".docx"] = "refused";
    for (int round = 0; round < rounds; ++round) {
        auto t0 = Steady::now();
        const size_t found = floorPass(ctx.state.syncRegistryPath);
        auto t1 = Steady::now();
        const size_t askedBefore = inUse.asked.size();
        const size_t snapshotsBefore = service.snapshots.size();
        const size_t uploadsBefore = service.uploads.size();
        onePass();
        auto t2 = Steady::now();
        const size_t asked = inUse.asked.size() - askedBefore;
        // Every copy not waiting for its retry after a refused upload is asked about.
        if (found != n || asked + static_cast<size_t>(round) + 1 < n ||
            service.snapshots.size() != snapshotsBefore + 1 ||
            service.uploads.size() != uploadsBefore + 1) {
            throw std::runtime_error("the settled pass did other work than expected");
        }
        settledFloorT.push_back(ms(t1 - t0));
        settledT.push_back(ms(t2 - t1));
        settledRatios.push_back(ms(t2 - t1) / ms(t1 - t0));
    }
    zv::Log::setSink({});
    r.passMs = median(passT);
    r.floorMs = median(floorT);
    r.settledMs = median(settledT);
    r.settledFloorMs = median(settledFloorT);
    r.passRatio = median(passRatios);
    r.settledRatio = median(settledRatios);
    return r;
}

// The session start with `n` copies kept in the recovery folder by the last close: they go back
// to their places and get their registry lines. Answers the milliseconds it took.
double measureRestore(const std::string& root, size_t n) {
    zv::FakePlatform fakes;
    const zv::Settings settings = zv::testSettings(root + "/Zorvane");
    zv::AppContext ctx(settings, fakes.platform);
    zv::LocalFolders folders(ctx);
    folders.createRoot();
    folders.createSessionFolders();
    ctx.state.cid = "12";
    ctx.state.station = "ws1";
    zv::FakeCheckinService service(fakes.loop);
    service.holdUploads = true;
    zv::FakeInUse inUse(fakes.loop);
    zv::Backups backups(ctx, service);
    zv::SyncEngine engine(ctx, service, inUse, backups);
    const std::string recovery = folders.recoveryPath();
    fs::create_directories(recovery);
    const std::string stamp = zv::localStamp(fakes.loop.now());
    std::string list = "[";
    for (size_t i = 0; i < n; ++i) {
        const std::string id = std::to_string(100000 + i);
        const std::string name = "Offer (" + id + ").docx";
        { std::ofstream(recovery + name, std::ios::binary) << "kept " << id; }
        list += (i ? "," : "");
        list += "{\"file\":\"" + recovery + name + "\",\"serverPath\":\"zvbestanden/12/" + id +
                ".docx\",\"stamp\":\"" + stamp + "\",\"cid\":\"12\",\"localPath\":\"" +
                ctx.state.fmPath + name + "\"}";
    }
    list += "]";
    { std::ofstream(engine.recoveryListPath(), std::ios::binary) << list; }
    zv::Log::setSink([](const std::string&) {});
    const auto t0 = Steady::now();
    engine.resumeLeftoverCheckins();
    const auto t1 = Steady::now();
    zv::Log::setSink({});
    if (engine.registry().read(ctx.state.syncRegistryPath).lines.size() != n)
        throw std::runtime_error("the restore did not register every kept copy");
    return ms(t1 - t0);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Options o = parse(argc, argv);
        const fs::path base = o.dir.empty() ? fs::temp_directory_path() : fs::path(o.dir);
        std::vector<std::pair<size_t, Result>> results;
        for (const size_t n : o.sizes) {
            const fs::path root =
                base / ("zv-bench-checkin-" + std::to_string(::getpid()) + "-" + std::to_string(n));
            fs::create_directories(root);
            Result r;
            try {
                r = measure(root.string(), n, o.rounds);
            } catch (...) {
                fs::remove_all(root);
                throw;
            }
            fs::remove_all(root);
            std::printf(
                "%zu lines: pass %.2f ms (floor %.2f ms, %.2f x, %.2f us/line), settled %.2f ms "
                "(floor %.2f ms, %.2f x), %zu log lines per unchanged pass\n",
                n, r.passMs, r.floorMs, r.passRatio, r.passMs * 1000 / static_cast<double>(n),
                r.settledMs, r.settledFloorMs, r.settledRatio, r.linesLogged);
            fs::create_directories(root);
            const double restore = measureRestore(root.string(), n);
            fs::remove_all(root);
            std::printf("%zu kept copies restored at the session start in %.1f ms\n", n, restore);
            std::fflush(stdout);
            results.emplace_back(n, r);
        }
        const auto& [n, r] = results.back();
        std::printf("pass %.2f of floor at %zu lines, settled %.2f of floor\n", r.passRatio, n,
                    r.settledRatio);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "checkin: %s\n", e.what());
        return 1;
    }
}
