// bench/transfer: the document transfer against its anchor. One document (1 GiB unless --size
// says otherwise) is downloaded and uploaded through ManageFile and through curl against the
// same reference service, alternating, for --rounds rounds. The service runs as its own process,
// so that the peak memory measured is the client's alone. The last line reads:
//   download X.XX of curl, upload Y.YY of curl, peak RSS Z MiB
// (ratios of throughput, best round of each; RSS of this process). The clock of a ManageFile
// download stops when its done operation is called, before the caller moves the file into place,
// just as curl's stops when its file is written.
//
//   transfer [--size BYTES[K|M|G]] [--rounds N] [--service PATH] [--curl PATH] [--dir FOLDER]
#include "ChildProcess.h"
#include "core/api/ManageFile.h"
#include "core/api/Tindlemoor_ZVAPI_Calls.h"
#include "core/session/SessionIdentity.h"
#include "platform/linux/SoupHttpClient.h"
#include "tests/support/CoreFixture.h"

#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using zv::bench::Child;
using zv::bench::readFile;
using zv::bench::readLine;
using zv::bench::spawn;
using zv::bench::waitFor;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Options {
    std::uint64_t size = 1ull << 30;
    int rounds = 5;
    std::string service;
    std::string curl = "curl";
    std::string dir;
};

// std::stod reads the leading number and leaves in end where it stopped; the rest must be a known
// unit or nothing. "1.5G" gives 1.5 and "G", so 1.5 * 1073741824 = 1610612736 bytes. Text without
// a leading number makes stod throw, which main reports like a bad unit.
std::uint64_t parseSize(const std::string& text) {
    std::size_t end = 0;
    const double value = std::stod(text, &end);
    const std::string unit = text.substr(end);
    double scale = 1;
    if (unit == "K" || unit == "k")
        scale = 1024.0;
    else if (unit == "M" || unit == "m")
        scale = 1024.0 * 1024;
    else if (unit == "G" || unit == "g")
        scale = 1024.0 * 1024 * 1024;
    else if (!unit.empty())
        throw std::invalid_argument("unknown size unit " + unit);
    return static_cast<std::uint64_t>(value * scale);
}

Options parseOptions(int argc, char** argv) {
    Options o;
    std::error_code ec;
    // The default service is the one beside this executable, whatever the current folder is. If
    // the link cannot be read the path is empty and the bare name remains, which posix_spawnp then
    // looks up in PATH.
    o.service = (fs::read_symlink("/proc/self/exe", ec).parent_path() / "zorvane-service").string();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Options come in pairs, so the value is checked for before argv[++i] reads it. An unknown
        // option in last place is therefore reported as missing its value.
        if (i + 1 >= argc)
            throw std::invalid_argument("missing value after " + arg);
        const std::string value = argv[++i];
        if (arg == "--size")
            o.size = parseSize(value);
        else if (arg == "--rounds")
            o.rounds = std::max(1, std::stoi(value));
        else if (arg == "--service")
            o.service = value;
        else if (arg == "--curl")
            o.curl = value;
        else if (arg == "--dir")
            o.dir = value;
        else
            throw std::invalid_argument("unknown option " + arg);
    }
    return o;
}

// The document: pseudo-random bytes, so that nothing on the way can compress it.
void writeDocument(const std::string& path, std::uint64_t size) {
    std::vector<char> block(1 << 20);
    // The fixed seed gives the same bytes in every run, so results of separate runs can be
    // compared.
    std::mt19937_64 rng(42);
    for (std::size_t i = 0; i + 8 <= block.size(); i += 8) {
        const std::uint64_t v = rng();
        std::memcpy(block.data() + i, &v, 8);
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot write " + path);
    for (std::uint64_t written = 0; written < size;) {
        block[0] = static_cast<char>(written >> 20);  // no two blocks alike
        // The last piece is cut to what is left: 2.5 MiB is written as 1, 1 and 0.5 MiB.
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - written));
        // A partial write counts as a failure and is not continued, so a full disk ends the run
        // instead of leaving a shorter document to be measured.
        if (::write(fd, block.data(), n) != static_cast<ssize_t>(n))
            throw std::runtime_error("short write");
        written += n;
    }
    ::close(fd);
}

double peakRssMiB() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in KiB, so one division makes MiB. RUSAGE_SELF leaves out the curl and
    // service children.
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Owns the service process, the work folder and the client objects for one run. The constructor
// only stores the options and run calls setUp, so the object is complete before anything can fail;
// the destructor therefore also cleans up after a setUp that threw halfway.
class Bench {
  public:
    explicit Bench(Options o) : options_(std::move(o)) {}

    int run() {
        setUp();
        const std::string doc = (work_ / "document.bin").string();
        writeDocument(doc, options_.size);
        // The first upload puts the document on the service; it also warms both sides up.
        if (!uploadThroughManageFile(doc))
            throw std::runtime_error("the first upload failed");

        std::vector<double> mfDown, curlDown, mfUp, curlUp;
        for (int round = 0; round < options_.rounds; ++round) {
            // Alternate who goes first, so that neither always meets a warm or a cold cache.
            const bool mfFirst = round % 2 == 0;
            for (int k = 0; k < 2; ++k) {
                // In round 0 mfFirst is true, so k = 0 runs ManageFile and k = 1 curl. In round 1
                // it is false and the same test picks curl first. Either way each side runs once
                // per round.
                if ((k == 0) == mfFirst)
                    mfDown.push_back(timed([&] { return downloadThroughManageFile(); }));
                else
                    curlDown.push_back(timed([&] { return downloadThroughCurl(); }));
            }
            for (int k = 0; k < 2; ++k) {
                if ((k == 0) == mfFirst)
                    mfUp.push_back(timed([&] { return uploadThroughManageFile(doc); }));
                else
                    curlUp.push_back(timed([&] { return uploadThroughCurl(doc); }));
            }
            std::printf("round %d: download %.2fs (curl %.2fs), upload %.2fs (curl %.2fs)\n",
                        round + 1, mfDown.back(), curlDown.back(), mfUp.back(), curlUp.back());
            std::fflush(stdout);
        }
        // The shortest time is the best round. The vectors cannot be empty here, because
        // parseOptions raises --rounds to at least 1.
        auto best = [](const std::vector<double>& v) {
            return *std::min_element(v.begin(), v.end());
        };
        const double mib = static_cast<double>(options_.size) / (1024.0 * 1024.0);
        std::printf(
            "document %.0f MiB: ManageFile download %.0f MiB/s, upload %.0f MiB/s; curl download "
            "%.0f MiB/s, "
            "upload %.0f MiB/s\n",
            mib, mib / best(mfDown), mib / best(mfUp), mib / best(curlDown), mib / best(curlUp));
        // Throughput is size over time, so the size cancels out and the ratio is curl's time over
        // ManageFile's: 2.0 s against 2.5 s prints 0.80, meaning ManageFile is slower.
        std::printf("download %.2f of curl, upload %.2f of curl, peak RSS %.0f MiB\n",
                    best(curlDown) / best(mfDown), best(curlUp) / best(mfUp), peakRssMiB());
        return 0;
    }

    ~Bench() {
        // Taken down in the reverse order of setUp: the context was built on the fake platform,
        // and the fake's pointer to the real client is cleared before that client is destroyed.
        ctx_.reset();
        if (fakes_)
            fakes_->http.forwardTo = nullptr;
        http_.reset();
        if (service_.pid > 0) {
            ::kill(service_.pid, SIGTERM);
            // The service must be gone before its data folder is removed below, or it could still
            // be writing there.
            waitFor(service_);
        }
        if (service_.out >= 0)
            ::close(service_.out);
        // With an error code remove_all reports a failed deletion without throwing, which matters
        // in a destructor that may run during unwinding. work_ is empty when mkdtemp failed, and
        // then there is nothing to delete.
        std::error_code ec;
        if (!work_.empty())
            fs::remove_all(work_, ec);
    }

  private:
    void setUp() {
        // mkdtemp overwrites the six X's in place, so it needs this writable string, which
        // afterwards holds the real folder name.
        std::string pattern =
            (options_.dir.empty() ? fs::temp_directory_path() : fs::path(options_.dir)) /
            "zv-bench-transfer-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a work folder");
        work_ = pattern;
        const std::string settingsFile = (work_ / "client.ini").string();
        // Port 0 lets the system choose a free port, so runs do not collide; the chosen address
        // comes back in the service's first output line.
        service_ =
            spawn({options_.service, "--listen", "127.0.0.1:0", "--data", (work_ / "data").string(),
                   "--seed", "demo", "--client-settings", settingsFile},
                  true);
        // This blocks until the service is ready. The service writes the client settings before it
        // prints the line, so the settings file can be read as soon as the line has arrived.
        const std::string first = readLine(service_.out);
        if (first.rfind("listening on ", 0) != 0)
            throw std::runtime_error("the service did not start: " + first);
        baseUrl_ = first.substr(std::strlen("listening on "));

        auto parsed = zv::Settings::parse(readFile(settingsFile), (work_ / "Zorvane").string());
        if (!parsed.settings)
            throw std::runtime_error("client settings: " + parsed.error);
        fakes_ = std::make_unique<zv::FakePlatform>();
        http_ = std::make_unique<zv::SoupHttpClient>();
        fakes_->http.forwardTo = http_.get();
        ctx_ = std::make_unique<zv::AppContext>(*parsed.settings, fakes_->platform);
        ctx_->state.cid = "12";
        ctx_->state.werk = "7";
        zv::applySessionHashes(ctx_->state, ctx_->settings);

        zv::Tindlemoor_ZVAPI_Calls api(*ctx_);
        // The client's own API builds both requests, and curl reuses their URLs and the download
        // body, saved to a file for --data-binary. Both sides thus ask the service for the same
        // document.
        const zv::HttpRequest download = api.DownloadFile(kFileId);
        downloadUrl_ = download.url;
        std::ofstream(work_ / "download.json", std::ios::binary) << download.body;
        uploadUrl_ = api.GetUploadFileLink(kFileId).url;
    }

    template <typename F>
    double timed(F&& step) {
        // Every step starts with the written-back page cache: otherwise the gigabytes the service
        // stores meanwhile are flushed during whichever transfer happens to come next.
        ::sync();
        // The clock starts after the sync, so flushing is not counted. The end time comes from the
        // step itself, which lets each step check its result without that check being timed. An
        // empty result aborts the whole run, so no failed transfer enters the figures.
        const auto start = Clock::now();
        const std::optional<Clock::time_point> end = step();
        if (!end)
            throw std::runtime_error("a transfer failed");
        return std::chrono::duration<double>(*end - start).count();
    }

    // Runs ManageFile to its end; answers when its done operation was called.
    std::optional<Clock::time_point> runManageFile(const std::string& path, const std::string& op,
                                                   const std::string& target) {
        // The callbacks write to these locals by reference, so this function must not return
        // before one of them has run. The loop below keeps the main context turning until then,
        // sleeping between events.
        bool ended = false, ok = false;
        Clock::time_point doneAt;
        zv::ManageFile::initWithURL(
            *ctx_, "", path, kFileId, op,
            [&](zv::ManageFile& m) {
                doneAt = Clock::now();
                ended = ok = true;
                // Only a download has something left to verify: the byte count must match the
                // document and the move must succeed. Both come after doneAt was taken, and a
                // failure of either turns the result into nullopt.
                if (op == "d")
                    ok = m.receivedSize() == options_.size && m.moveReceivedFileTo(target);
            },
            [&](zv::ManageFile& m) {
                std::fprintf(stderr, "transfer: ManageFile %s failed: %s\n", op.c_str(),
                             m.errResponse().c_str());
                ended = true;
            },
            {}, target);
        while (!ended) g_main_context_iteration(nullptr, TRUE);
        return ok ? std::optional(doneAt) : std::nullopt;
    }

    std::optional<Clock::time_point> downloadThroughManageFile() {
        return runManageFile("zvbestanden/12/" + std::string(kFileId) + ".docx", "d",
                             (work_ / "manage-file-download.bin").string());
    }

    std::optional<Clock::time_point> uploadThroughManageFile(const std::string& doc) {
        return runManageFile(doc, "u", "");
    }

    std::optional<Clock::time_point> downloadThroughCurl() {
        const std::string out = (work_ / "curl-download.bin").string();
        // curl's time covers starting the process and waiting for its exit as well as the
        // transfer.
        const int rc =
            waitFor(spawn({options_.curl, "-sS", "--noproxy", "*", "-o", out, "-X", "POST", "-H",
                           "Accept: application/json", "-H", "Content-Type: application/json", "-H",
                           "Data-Type: json", "--data-binary",
                           "@" + (work_ / "download.json").string(), downloadUrl_},
                          false));
        const auto end = Clock::now();
        std::error_code ec;
        // Without --fail, curl also exits with 0 for an HTTP error. The saved answer must
        // therefore be longer than the document too, which a short error text is not.
        if (rc != 0 || fs::file_size(out, ec) <= options_.size)
            return std::nullopt;
        return end;
    }

    std::optional<Clock::time_point> uploadThroughCurl(const std::string& doc) {
        const std::string answer = (work_ / "curl-upload.json").string();
        // An empty "Expect:" stops curl from sending that header for a large body, and so from
        // waiting for a 100 Continue before it uploads.
        const int rc =
            waitFor(spawn({options_.curl, "-sS", "--noproxy", "*", "-o", answer, "-H",
                           "Expect:", "-F", "file=@" + doc + ";filename=document.bin", uploadUrl_},
                          false));
        const auto end = Clock::now();
        // The outcome is read from the body as exact text, so a space after the colon would
        // already count as a failed upload.
        if (rc != 0 || readFile(answer).find("\"status\":200") == std::string::npos)
            return std::nullopt;
        return end;
    }

    static constexpr const char* kFileId = "345";
    Options options_;
    fs::path work_;
    Child service_;
    std::string baseUrl_, downloadUrl_, uploadUrl_;
    std::unique_ptr<zv::FakePlatform> fakes_;
    std::unique_ptr<zv::SoupHttpClient> http_;
    std::unique_ptr<zv::AppContext> ctx_;
};

}  // namespace

int main(int argc, char** argv) {
    try {
        // Bench lives inside the try block, so that an exception unwinds it, stopping the service
        // and removing the work folder, before the message is printed.
        Bench bench(parseOptions(argc, argv));
        return bench.run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "transfer: %s\n", e.what());
        return 1;
    }
}
