#include "platform/linux/SaneScanners.h"

#include "core/util/Log.h"
#include "platform/linux/CallbackGuard.h"
#include "platform/linux/GObjectPtr.h"

#include <gio/gio.h>
#include <glib-unix.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <memory>

namespace zv {
namespace {

using nlohmann::json;

constexpr guint kKillAfterMs = 5000;

// One run of the helper: its process, its output read line by line on the main loop, and the
// caller's handlers. The call object and every pending read hold it; `alive` drops to false
// when the call object goes, after which nothing reaches the caller.
struct Run {
    GObjectPtr<GSubprocess> process;
    GObjectPtr<GDataInputStream> out;
    GObjectPtr<GCancellable> cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    std::function<void(const json&)> line;   // every answer line
    std::function<void(std::string)> ended;  // the output ended (reason "" after a final line)
    bool alive = true;
    bool finished = false;  // a final line or the end has been handed on
    guint timeout = 0;
};

void readNext(const std::shared_ptr<Run>& run);

void lineRead(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<Run>> holder(static_cast<std::shared_ptr<Run>*>(data));
    const std::shared_ptr<Run> run = *holder;
    GErrorHolder error;
    gsize length = 0;
    char* text = g_data_input_stream_read_line_finish_utf8(G_DATA_INPUT_STREAM(source), result,
                                                           &length, error.out());
    if (!run->alive || run->finished) {
        g_free(text);
        return;
    }
    guarded("scanner helper", [&] {
        if (!text) {
            run->finished = true;
            if (run->ended)
                run->ended(error ? error.get()->message : "the scanner helper ended unexpectedly");
            return;
        }
        const std::string lineText(text, length);
        g_free(text);
        text = nullptr;
        const json j = json::parse(lineText, nullptr, false);
        if (j.is_object())
            run->line(j);
        if (run->alive && !run->finished)
            readNext(run);
    });
    g_free(text);
}

void readNext(const std::shared_ptr<Run>& run) {
    g_data_input_stream_read_line_async(run->out.get(), G_PRIORITY_DEFAULT, run->cancellable.get(),
                                        lineRead, new std::shared_ptr<Run>(run));
}

// Ends the helper: first asked (SIGTERM lets it stop the scanner properly), killed when it has
// not gone a few seconds later.
void stopProcess(GSubprocess* process) {
    if (!process)
        return;
    g_subprocess_send_signal(process, SIGTERM);
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, kKillAfterMs,
        [](gpointer p) -> gboolean {
            g_subprocess_force_exit(G_SUBPROCESS(p));
            return G_SOURCE_REMOVE;
        },
        g_object_ref(process), g_object_unref);
}

class HelperCall final : public ScanCall {
  public:
    explicit HelperCall(std::shared_ptr<Run> run) : run_(std::move(run)) {}
    ~HelperCall() override {
        run_->alive = false;
        if (run_->timeout)
            g_source_remove(run_->timeout);
        run_->timeout = 0;
        g_cancellable_cancel(run_->cancellable.get());
        if (!run_->finished)
            stopProcess(run_->process.get());
        run_->line = nullptr;
        run_->ended = nullptr;
    }
    void cancel() override {
        if (!run_->finished && run_->process)
            g_subprocess_send_signal(run_->process.get(), SIGTERM);
    }

  private:
    std::shared_ptr<Run> run_;
};

// Starts the helper with `args`; a start that fails reports through `ended`, later.
std::unique_ptr<ScanCall> startHelper(MainLoop& loop, const std::string& helper,
                                      const std::vector<std::string>& args, double seconds,
                                      std::function<void(const json&)> line,
                                      std::function<void(std::string)> ended) {
    auto run = std::make_shared<Run>();
    run->line = std::move(line);
    run->ended = std::move(ended);
    std::string failure;
    if (helper.empty()) {
        failure = "the scanner helper is not installed";
    } else {
        std::vector<const char*> argv{helper.c_str()};
        for (const auto& a : args) argv.push_back(a.c_str());
        argv.push_back(nullptr);
        GErrorHolder error;
        run->process = GObjectPtr<GSubprocess>::adopt(
            g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_STDOUT_PIPE, error.out()));
        if (!run->process)
            failure = error ? error.get()->message : "the helper did not start";
    }
    if (!failure.empty()) {
        log("scanner helper: {}", failure);
        run->finished = true;
        std::weak_ptr<Run> weak = run;
        loop.post([weak, failure] {
            const auto r = weak.lock();
            if (r && r->alive && r->ended)
                r->ended(failure);
        });
        return std::make_unique<HelperCall>(run);
    }
    run->out = GObjectPtr<GDataInputStream>::adopt(
        g_data_input_stream_new(g_subprocess_get_stdout_pipe(run->process.get())));
    if (seconds > 0) {
        auto* weak = new std::weak_ptr<Run>(run);
        run->timeout = g_timeout_add_full(
            G_PRIORITY_DEFAULT, static_cast<guint>(seconds * 1000),
            [](gpointer p) -> gboolean {
                const auto r = static_cast<std::weak_ptr<Run>*>(p)->lock();
                if (!r)
                    return G_SOURCE_REMOVE;
                r->timeout = 0;
                if (!r->alive || r->finished)
                    return G_SOURCE_REMOVE;
                r->finished = true;
                g_cancellable_cancel(r->cancellable.get());
                stopProcess(r->process.get());
                guarded("scanner helper", [&] {
                    if (r->ended)
                        r->ended("the scanner did not answer");
                });
                return G_SOURCE_REMOVE;
            },
            weak, [](gpointer p) { delete static_cast<std::weak_ptr<Run>*>(p); });
    }
    readNext(run);
    return std::make_unique<HelperCall>(run);
}

std::string text(const json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace

SaneScanners::SaneScanners(MainLoop& loop, std::string helper, double answerSeconds)
    : loop_(loop), helper_(std::move(helper)), answerSeconds_(answerSeconds) {}

std::unique_ptr<ScanCall> SaneScanners::listDevices(
    std::function<void(std::vector<ScannerInfo>, std::string)> answer) {
    auto shared = std::make_shared<decltype(answer)>(std::move(answer));
    auto once = [shared](std::vector<ScannerInfo> d, std::string e) {
        if (!*shared)
            return;
        auto a = std::move(*shared);
        *shared = nullptr;
        a(std::move(d), std::move(e));
    };
    return startHelper(
        loop_, helper_, {"list"}, answerSeconds_,
        [once](const json& j) mutable {
            if (j.contains("devices") && j["devices"].is_array()) {
                std::vector<ScannerInfo> devices;
                for (const auto& d : j["devices"]) {
                    if (!d.is_object() || text(d, "name").empty())
                        continue;
                    devices.push_back(
                        {text(d, "name"), text(d, "vendor"), text(d, "model"), text(d, "type")});
                }
                once(std::move(devices), "");
            } else if (j.contains("error")) {
                once({}, text(j, "error"));
            }
        },
        [once](std::string why) mutable { once({}, why.empty() ? "no answer" : why); });
}

std::unique_ptr<ScanCall> SaneScanners::describe(
    const std::string& device,
    std::function<void(std::optional<ScannerChoices>, std::string)> answer) {
    auto shared = std::make_shared<decltype(answer)>(std::move(answer));
    auto once = [shared](std::optional<ScannerChoices> c, std::string e) {
        if (!*shared)
            return;
        auto a = std::move(*shared);
        *shared = nullptr;
        a(std::move(c), std::move(e));
    };
    return startHelper(
        loop_, helper_, {"options", device}, answerSeconds_,
        [once](const json& j) mutable {
            if (j.contains("options") && j["options"].is_object()) {
                const json& o = j["options"];
                ScannerChoices c;
                const auto strings = [&o](const char* key) {
                    std::vector<std::string> out;
                    if (o.contains(key) && o[key].is_array())
                        for (const auto& v : o[key])
                            if (v.is_string())
                                out.push_back(v.get<std::string>());
                    return out;
                };
                c.sources = strings("sources");
                c.modes = strings("modes");
                if (o.contains("resolutions") && o["resolutions"].is_array())
                    for (const auto& v : o["resolutions"])
                        if (v.is_number_integer())
                            c.resolutions.push_back(v.get<int>());
                c.source = text(o, "source");
                c.mode = text(o, "mode");
                c.resolution = o.value("resolution", 0);
                once(c, "");
            } else if (j.contains("error")) {
                once(std::nullopt, text(j, "error"));
            }
        },
        [once](std::string why) mutable { once(std::nullopt, why.empty() ? "no answer" : why); });
}

std::unique_ptr<ScanCall> SaneScanners::scan(const std::string& device,
                                             const ScanSettings& settings,
                                             const std::string& stagingFolder, ScanEvents events) {
    std::vector<std::string> args{"scan", device, stagingFolder};
    if (!settings.source.empty())
        args.insert(args.end(), {"--source", settings.source});
    if (!settings.mode.empty())
        args.insert(args.end(), {"--mode", settings.mode});
    if (settings.resolution > 0)
        args.insert(args.end(), {"--resolution", std::to_string(settings.resolution)});
    auto ev = std::make_shared<ScanEvents>(std::move(events));
    auto pages = std::make_shared<int>(0);
    auto finish = [ev](const ScanOutcome& outcome) {
        if (!ev->done)
            return;
        auto done = std::move(ev->done);
        ev->done = nullptr;
        done(outcome);
    };
    return startHelper(
        loop_, helper_, args, 0,
        [ev, pages, finish](const json& j) {
            if (j.contains("progress") && j["progress"].is_number()) {
                if (ev->progress)
                    ev->progress(j["progress"].get<double>());
            } else if (j.contains("page")) {
                ++*pages;
                if (ev->page)
                    ev->page({text(j, "page"), j.value("width", 0), j.value("height", 0)});
            } else if (j.contains("done")) {
                finish({j.value("done", *pages), j.value("cancelled", false), ""});
            } else if (j.contains("error")) {
                finish({j.value("pages", *pages), false, text(j, "error")});
            }
        },
        [pages, finish](std::string why) {
            finish({*pages, false, why.empty() ? "the scanner helper ended unexpectedly" : why});
        });
}

}  // namespace zv
