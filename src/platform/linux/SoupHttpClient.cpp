#include "platform/linux/SoupHttpClient.h"

#include "core/util/Log.h"
#include "platform/linux/CallbackGuard.h"
#include "platform/linux/GObjectPtr.h"
#include "platform/linux/SoupBodyStream.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace zv {
namespace {

// The sizes are compared first because the views need not end in a zero byte and a comparison by
// length alone would accept a mere prefix.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && g_ascii_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Zero or less means "no limit" for both values. With a cap of 30, a request for 10 stays 10,
// while 60 and 0 both become 30; with a cap of 0 the request's own value stands.
double effectiveTimeout(double requested, double cap) {
    if (cap > 0 && (requested <= 0 || requested > cap))
        return cap;
    return requested;
}

// Builds the libsoup message for a request. Content-Type and Content-Length are given to libsoup
// with the body, which writes them from the body itself, so they always agree with it.
GObjectPtr<SoupMessage> buildMessage(const HttpRequest& request, std::string& error) {
    // libsoup answers null for a URL it cannot parse, which the caller sees as an empty pointer
    // with `error` filled in.
    auto msg = GObjectPtr<SoupMessage>::adopt(
        soup_message_new(request.method.c_str(), request.url.c_str()));
    if (!msg) {
        error = "unsupported URL";
        return msg;
    }
    SoupMessageHeaders* headers = soup_message_get_request_headers(msg.get());
    std::string contentType;
    for (const auto& [name, value] : request.headers) {
        if (sameName(name, "Content-Length"))
            continue;
        if (sameName(name, "Content-Type")) {
            contentType = value;
            continue;
        }
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    if (request.bodyFile) {
        const auto& f = *request.bodyFile;
        // The file is opened here, before anything is sent, so a missing file fails the request
        // without touching the network.
        SoupBodyStreamResult body = soupBodyStreamNew(f.prefix, f.path, f.suffix);
        if (!body.stream) {
            error = body.error;
            return {};
        }
        auto stream = GObjectPtr<GInputStream>::adopt(body.stream);
        soup_message_set_request_body(
            msg.get(), contentType.empty() ? "application/octet-stream" : contentType.c_str(),
            stream.get(), static_cast<gssize>(body.length));
    } else if (!request.body.empty() || (request.method != "GET" && request.method != "HEAD")) {
        // Reached for an empty body too when the method is, say, POST, which then carries a body
        // of length zero; a GET or HEAD without a body gets none at all. g_bytes_new copies the
        // data, so the request need not outlive the message.
        GBytes* bytes = g_bytes_new(request.body.data(), request.body.size());
        soup_message_set_request_body_from_bytes(
            msg.get(), contentType.empty() ? nullptr : contentType.c_str(), bytes);
        g_bytes_unref(bytes);
    }
    // The features are switched off for this message alone; the session goes on using them for
    // others.
    if (!request.cookies)
        soup_message_disable_feature(msg.get(), SOUP_TYPE_COOKIE_JAR);
    if (request.reloadIgnoringCache)
        soup_message_disable_feature(msg.get(), SOUP_TYPE_CACHE);
    return msg;
}

GObjectPtr<SoupSession> newSession() {
    auto session = GObjectPtr<SoupSession>::adopt(soup_session_new());
    // The client keeps its own deadlines (total for calls, silence for transfers); libsoup's
    // own inactivity limit would cut a call short of its deadline.
    soup_session_set_timeout(session.get(), 0);
    return session;
}

std::string bytesText(GBytes* bytes) {
    gsize size = 0;
    // The pointer may be null when there are no bytes, and a std::string must not be built from
    // null.
    const void* data = g_bytes_get_data(bytes, &size);
    return data ? std::string(static_cast<const char*>(data), size) : std::string();
}

// Cancels a blocking call when its deadline passes. The blocking call cannot watch the clock
// itself, and the caller's main loop must not be turned, so a small thread does it.
class Watchdog {
  public:
    Watchdog(GCancellable* cancellable, double seconds) : cancellable_(cancellable) {
        // Without a deadline no thread is started, and stop() then finds nothing to join.
        if (seconds <= 0)
            return;
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(seconds));
        thread_ = std::thread([this, deadline] {
            std::unique_lock lock(mutex_);
            // The predicate form ignores spurious wake-ups and answers false only when the
            // deadline has passed with `done_` still unset, so a call that finished in time is not
            // cancelled.
            if (!cv_.wait_until(lock, deadline, [this] { return done_; })) {
                // Set before the cancellation, which lets the blocked call return.
                fired_ = true;
                g_cancellable_cancel(cancellable_);
            }
        });
    }
    ~Watchdog() { stop(); }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // May be called more than once: the explicit call and the destructor's both work, as the
    // second finds the thread no longer joinable. The lock is released before the join, because
    // the thread needs the mutex to wake up and leave.
    void stop() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        cv_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }
    bool fired() {
        std::lock_guard lock(mutex_);
        return fired_;
    }

  private:
    GCancellable* cancellable_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    bool fired_ = false;
    std::thread thread_;
};

// ---------------------------------------------------------------------------------------------
// The worker thread of the asynchronous calls: its own main context, loop and session.

class AsyncWorker {
  public:
    explicit AsyncWorker(double timeoutCap) : timeoutCap_(timeoutCap) {
        context_ = g_main_context_new();
        loop_ = g_main_loop_new(context_, FALSE);
        std::promise<void> ready;
        auto started = ready.get_future();
        thread_ = std::thread([this, &ready] {
            // libsoup delivers asynchronous results to the thread-default context of the thread
            // that started the call, so this must precede the session and every send.
            g_main_context_push_thread_default(context_);
            session_ = newSession();
            ready.set_value();
            g_main_loop_run(loop_);
            // The session is released on the thread that used it, while its context still exists.
            session_.reset();
            // Let libsoup's own clean-up sources run before the context goes away.
            while (g_main_context_iteration(context_, FALSE)) {
            }
            g_main_context_pop_thread_default(context_);
        });
        // Waits until the session exists, and keeps the local promise alive for the thread that
        // refers to it.
        started.wait();
    }

    // Cancels what is running and then waits for it: each cancelled call still comes back through
    // onRead and complete(), and the last one quits the loop. With nothing running the loop quits
    // at once. Completions therefore run during destruction, on the worker thread, and must not
    // rely on objects already gone.
    ~AsyncWorker() {
        invoke([this] {
            stopping_ = true;
            // Cancelling only marks the calls; their completions come in later turns of the loop,
            // so the set does not change while it is being walked.
            for (Call* call : active_) g_cancellable_cancel(call->cancellable.get());
            quitWhenIdle();
        });
        thread_.join();
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }
    AsyncWorker(const AsyncWorker&) = delete;
    AsyncWorker& operator=(const AsyncWorker&) = delete;

    void send(HttpRequest request, std::function<void(HttpResponse)> done) {
        // The heap object belongs to the worker from here on, and complete() deletes it.
        auto* call = new Call{this, std::move(request), std::move(done), {}, {}, nullptr, false};
        invoke([call] { call->worker->start(call); });
    }

  private:
    struct Call {
        AsyncWorker* worker;
        HttpRequest request;
        std::function<void(HttpResponse)> done;
        GObjectPtr<SoupMessage> msg;
        GObjectPtr<GCancellable> cancellable;
        GSource* timer;
        bool timedOut;
    };

    // Runs `fn` on the worker thread: at once when called from there, otherwise queued for the
    // loop. That confinement is why the set of active calls and the stopping flag need no lock.
    // The function is copied to the heap because it may run after the caller has returned, and the
    // destroy notifier frees it.
    void invoke(std::function<void()> fn) {
        auto* heap = new std::function<void()>(std::move(fn));
        g_main_context_invoke_full(
            context_, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                try {
                    (*static_cast<std::function<void()>*>(data))();
                } catch (const std::exception& e) {
                    logException("sendAsync", e.what());
                }
                return G_SOURCE_REMOVE;
            },
            heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }

    // Every way through ends in complete() exactly once, either directly from here or later
    // through onRead, so the caller gets an answer for a refused request as well.
    void start(Call* call) {
        if (stopping_) {
            complete(call, HttpResponse{0, "", "the HTTP client has stopped"});
            return;
        }
        std::string error;
        call->msg = buildMessage(call->request, error);
        if (!call->msg) {
            complete(call, HttpResponse{0, "", error});
            return;
        }
        call->cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
        const double seconds = effectiveTimeout(call->request.timeoutSeconds, timeoutCap_);
        if (seconds > 0) {
            // A deadline of 2.5 seconds becomes 2500 ms. The source is attached to the worker's
            // own context, so it cannot run at the same time as onRead.
            call->timer = g_timeout_source_new(static_cast<guint>(seconds * 1000));
            g_source_set_callback(
                call->timer,
                [](gpointer data) -> gboolean {
                    auto* c = static_cast<Call*>(data);
                    // Has to be set before the cancellation completes, since onRead uses it to
                    // choose between the timeout text and libsoup's message.
                    c->timedOut = true;
                    g_cancellable_cancel(c->cancellable.get());
                    return G_SOURCE_REMOVE;
                },
                call, nullptr);
            g_source_attach(call->timer, context_);
        }
        active_.insert(call);
        soup_session_send_and_read_async(session_.get(), call->msg.get(), G_PRIORITY_DEFAULT,
                                         call->cancellable.get(), onRead, call);
    }

    static void onRead(GObject* source, GAsyncResult* result, gpointer data) {
        auto* call = static_cast<Call*>(data);
        GErrorHolder error;
        GBytes* bytes = soup_session_send_and_read_finish(reinterpret_cast<SoupSession*>(source),
                                                          result, error.out());
        HttpResponse response;
        // An answer that did arrive counts, even if the timer fired just before. A status such as
        // 404 is an answer too, not an error.
        if (bytes) {
            response.status = static_cast<int>(soup_message_get_status(call->msg.get()));
            response.body = bytesText(bytes);
            g_bytes_unref(bytes);
        } else {
            response.error = call->timedOut ? kTimedOutError : error.message();
        }
        // Must come before complete(), which deletes the call and, while stopping, quits the loop
        // only when the set is empty.
        call->worker->active_.erase(call);
        call->worker->complete(call, std::move(response));
    }

    void complete(Call* call, HttpResponse response) {
        // The timer holds a bare pointer to the call, so it has to go before the call is deleted.
        // Destroying it detaches it from the context; the unref drops the reference kept since it
        // was made.
        if (call->timer) {
            g_source_destroy(call->timer);
            g_source_unref(call->timer);
            call->timer = nullptr;
        }
        // An exception must not escape, as the callers of this function are C frames of GLib.
        try {
            if (call->done)
                call->done(std::move(response));
        } catch (const std::exception& e) {
            logException("sendAsync completion", e.what());
        } catch (...) {
            logException("sendAsync completion", "unknown");
        }
        delete call;
        // The flag is a member of the worker, not of the deleted call. This is the step that lets
        // the destructor's join return once the last call is done.
        if (stopping_)
            quitWhenIdle();
    }

    void quitWhenIdle() {
        if (active_.empty())
            g_main_loop_quit(loop_);
    }

    double timeoutCap_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GObjectPtr<SoupSession> session_;
    std::thread thread_;
    std::set<Call*> active_;  // worker thread only
    bool stopping_ = false;   // worker thread only
};

// ---------------------------------------------------------------------------------------------
// What both kinds of transfer share: the callbacks and their one end, the cancellation and the
// silence watch. Everything here runs on the main context the transfer was started from, except
// the activity time, which the request body's progress writes.

class TransferBase {
  public:
    virtual ~TransferBase() { stopWatch(); }
    TransferBase(const TransferBase&) = delete;
    TransferBase& operator=(const TransferBase&) = delete;

    void cancel() {
        if (ended_ || cancelled_)
            return;
        cancelled_ = true;
        g_cancellable_cancel(cancellable_.get());
        // The callbacks and the self reference are released when the pending operation reports
        // its cancellation, in a later turn of the loop: never while a caller is still inside one.
    }

  protected:
    TransferBase(GObjectPtr<SoupSession> session, GObjectPtr<SoupMessage> msg,
                 TransferCallbacks callbacks, double idleSeconds)
        : session_(std::move(session)),
          msg_(std::move(msg)),
          cancellable_(GObjectPtr<GCancellable>::adopt(g_cancellable_new())),
          callbacks_(std::move(callbacks)),
          idleSeconds_(idleSeconds) {}

    // Keeps the transfer alive until it ends, notes the body's progress as activity and, with an
    // idle limit, watches for silence on `context`.
    void begin(std::shared_ptr<TransferBase> self, GMainContext* context) {
        self_ = std::move(self);
        touch();
        wroteBody_ = SignalConnection(
            msg_.get(), g_signal_connect_data(
                            msg_.get(), "wrote-body-data",
                            reinterpret_cast<GCallback>(+[](SoupMessage*, guint, gpointer data) {
                                static_cast<TransferBase*>(data)->touch();
                            }),
                            this, nullptr, static_cast<GConnectFlags>(0)));
        if (idleSeconds_ > 0) {
            watch_ = g_timeout_source_new(250);
            g_source_set_callback(
                watch_,
                [](gpointer data) -> gboolean {
                    static_cast<TransferBase*>(data)->checkSilence();
                    return G_SOURCE_CONTINUE;
                },
                this, nullptr);
            g_source_attach(watch_, context);
        }
    }

    void touch() { lastActivity_ = g_get_monotonic_time(); }

    // After a cancellation (by the caller or by the silence watch) the pending operation comes
    // back here; answers true when the transfer has ended.
    bool stopIfCancelled() {
        if (ended_)
            return true;
        if (timedOut_) {
            fail(kTimedOutError);
            return true;
        }
        if (!cancelled_)
            return false;
        end();
        return true;
    }

    void deliverChunk(std::string_view chunk) {
        if (!callbacks_.onChunk)
            return;
        try {
            callbacks_.onChunk(chunk);
        } catch (const std::exception& e) {
            logException("HttpTransfer chunk", e.what());
        } catch (...) {
            logException("HttpTransfer chunk", "unknown");
        }
    }

    void finish(int status) {
        // Saved before end() clears the callbacks; by the time it runs, the transfer has ended.
        auto onFinish = std::move(callbacks_.onFinish);
        end();
        if (!onFinish)
            return;
        try {
            onFinish(status);
        } catch (const std::exception& e) {
            logException("HttpTransfer finish", e.what());
        } catch (...) {
            logException("HttpTransfer finish", "unknown");
        }
    }

    void fail(const std::string& text) {
        auto onFail = std::move(callbacks_.onFail);
        end();
        if (!onFail)
            return;
        try {
            onFail(text);
        } catch (const std::exception& e) {
            logException("HttpTransfer fail", e.what());
        } catch (...) {
            logException("HttpTransfer fail", "unknown");
        }
    }

    // Ends the transfer: no callback after this one. The caller holds its own reference.
    void end() {
        ended_ = true;
        stopWatch();
        ended();
        callbacks_ = {};
        self_.reset();
    }

    // What a kind of transfer lets go of when it ends, before its callbacks are released.
    virtual void ended() {}

    void stopWatch() {
        if (watch_) {
            g_source_destroy(watch_);
            g_source_unref(watch_);
            watch_ = nullptr;
        }
    }

    GObjectPtr<SoupSession> session_;
    GObjectPtr<SoupMessage> msg_;
    GObjectPtr<GCancellable> cancellable_;
    SignalConnection wroteBody_;

  private:
    void checkSilence() {
        if (ended_ || cancelled_ || timedOut_)
            return;
        const double silent =
            static_cast<double>(g_get_monotonic_time() - lastActivity_) / G_USEC_PER_SEC;
        if (silent >= idleSeconds_) {
            timedOut_ = true;
            g_cancellable_cancel(cancellable_.get());
        }
    }

    TransferCallbacks callbacks_;
    double idleSeconds_;
    std::shared_ptr<TransferBase> self_;  // alive while running
    GSource* watch_ = nullptr;
    std::atomic<gint64> lastActivity_{0};  // also written by an upload's own thread
    bool cancelled_ = false;
    bool timedOut_ = false;
    bool ended_ = false;
};

// ---------------------------------------------------------------------------------------------
// A streaming transfer on the main context.

class SoupTransfer : public TransferBase, public std::enable_shared_from_this<SoupTransfer> {
  public:
    SoupTransfer(GObjectPtr<SoupSession> session, GObjectPtr<SoupMessage> msg,
                 TransferCallbacks callbacks, double idleSeconds, std::size_t chunkSize)
        : TransferBase(std::move(session), std::move(msg), std::move(callbacks), idleSeconds),
          buffer_(chunkSize) {}

    void start() {
        GMainContext* context = g_main_context_ref_thread_default();
        begin(shared_from_this(), context);
        g_main_context_unref(context);
        soup_session_send_async(session_.get(), msg_.get(), G_PRIORITY_DEFAULT, cancellable_.get(),
                                onSent, hold());
    }

  private:
    // A strong reference handed to libsoup as user data; taken back in the completion.
    gpointer hold() { return new std::shared_ptr<SoupTransfer>(shared_from_this()); }
    // Frees the heap box and moves the reference to the caller's stack, where it keeps the object
    // valid even after end() has reset `self_`.
    static std::shared_ptr<SoupTransfer> take(gpointer data) {
        auto* p = static_cast<std::shared_ptr<SoupTransfer>*>(data);
        std::shared_ptr<SoupTransfer> t = std::move(*p);
        delete p;
        return t;
    }

    static void onSent(GObject* source, GAsyncResult* result, gpointer data) {
        auto t = take(data);
        GErrorHolder error;
        GInputStream* in =
            soup_session_send_finish(reinterpret_cast<SoupSession*>(source), result, error.out());
        if (in)
            t->in_ = GObjectPtr<GInputStream>::adopt(in);
        if (t->stopIfCancelled())
            return;
        if (!in) {
            t->fail(error.message());
            return;
        }
        t->status_ = static_cast<int>(soup_message_get_status(t->msg_.get()));
        t->touch();
        t->readNext();
    }

    void readNext() {
        g_input_stream_read_async(in_.get(), buffer_.data(), buffer_.size(), G_PRIORITY_DEFAULT,
                                  cancellable_.get(), onRead, hold());
    }

    static void onRead(GObject* source, GAsyncResult* result, gpointer data) {
        auto t = take(data);
        GErrorHolder error;
        const gssize n = g_input_stream_read_finish(reinterpret_cast<GInputStream*>(source), result,
                                                    error.out());
        if (t->stopIfCancelled())
            return;
        if (n < 0) {
            t->fail(error.message());
            return;
        }
        if (n == 0) {
            g_input_stream_close(t->in_.get(), nullptr, nullptr);
            t->finish(t->status_);
            return;
        }
        t->touch();
        t->deliverChunk(std::string_view(t->buffer_.data(), static_cast<std::size_t>(n)));
        if (t->stopIfCancelled())
            return;
        t->readNext();
    }

    void ended() override { wroteBody_.disconnect(); }

    GObjectPtr<GInputStream> in_;
    std::vector<char> buffer_;
    int status_ = 0;
};

// ---------------------------------------------------------------------------------------------
// An upload streamed from disk, on a thread of its own with libsoup's blocking API.
//
// libsoup hands a request body stream to GIO's splice, which moves 8 KiB per step; on the main
// context every step is two turns of the loop, and a large document costs the main thread
// seconds of work. With the blocking API the same steps are two plain system calls on this
// thread. The callbacks are still delivered on the main context, where the transfer was started.

class ThreadedUpload : public TransferBase, public std::enable_shared_from_this<ThreadedUpload> {
  public:
    ThreadedUpload(GObjectPtr<SoupSession> session, GObjectPtr<SoupMessage> msg,
                   TransferCallbacks callbacks, double idleSeconds)
        : TransferBase(std::move(session), std::move(msg), std::move(callbacks), idleSeconds),
          mainContext_(g_main_context_ref_thread_default()) {}

    ~ThreadedUpload() override {
        stopWatch();  // while the context it is attached to is still ours
        g_main_context_unref(mainContext_);
    }

    void start() {
        begin(shared_from_this(), mainContext_);
        std::thread([self = shared_from_this()] { self->run(); }).detach();
    }

  private:
    // Worker thread: sends, reads the (small) answer, and hands each event to the main context.
    void run() {
        // A context of this thread's own, so that nothing libsoup does here touches the main one.
        GMainContext* own = g_main_context_new();
        g_main_context_push_thread_default(own);
        transferOnThisThread();
        g_main_context_pop_thread_default(own);
        g_main_context_unref(own);
    }

    void transferOnThisThread() {
        GErrorHolder error;
        auto in = GObjectPtr<GInputStream>::adopt(
            soup_session_send(session_.get(), msg_.get(), cancellable_.get(), error.out()));
        if (!in) {
            const std::string text = error.message();
            post([text](ThreadedUpload& t) { t.fail(text); });
            return;
        }
        const int status = static_cast<int>(soup_message_get_status(msg_.get()));
        std::vector<char> buffer(64 * 1024);
        for (;;) {
            GErrorHolder readError;
            const gssize n = g_input_stream_read(in.get(), buffer.data(), buffer.size(),
                                                 cancellable_.get(), readError.out());
            if (n < 0) {
                const std::string text = readError.message();
                post([text](ThreadedUpload& t) { t.fail(text); });
                return;
            }
            if (n == 0)
                break;
            touch();
            std::string chunk(buffer.data(), static_cast<std::size_t>(n));
            post([chunk = std::move(chunk)](ThreadedUpload& t) { t.deliverChunk(chunk); });
        }
        g_input_stream_close(in.get(), nullptr, nullptr);
        post([status](ThreadedUpload& t) { t.finish(status); });
    }

    // Runs `fn` on the main context, unless the transfer has ended by then. After a
    // cancellation (by the caller or by the silence watch) every event ends the transfer instead.
    void post(std::function<void(ThreadedUpload&)> fn) {
        struct Event {
            std::shared_ptr<ThreadedUpload> transfer;
            std::function<void(ThreadedUpload&)> fn;
        };
        // The event holds a strong reference, so the transfer stays valid while its function runs,
        // even when that function ends it. The destroy notifier frees the event afterwards.
        auto* event = new Event{shared_from_this(), std::move(fn)};
        // An idle source attached to the main context always runs on the thread that turns that
        // context. (g_main_context_invoke would run it right here whenever the main thread is
        // not inside an iteration at this moment.)
        GSource* source = g_idle_source_new();
        // All events have the same priority and so run in the order they were posted, the chunks
        // before the finish. The default priority of an idle source is lower and would let other
        // work hold them back.
        g_source_set_priority(source, G_PRIORITY_DEFAULT);
        g_source_set_callback(
            source,
            [](gpointer data) -> gboolean {
                auto* e = static_cast<Event*>(data);
                ThreadedUpload& t = *e->transfer;
                if (!t.stopIfCancelled())
                    e->fn(t);
                return G_SOURCE_REMOVE;
            },
            event, [](gpointer data) { delete static_cast<Event*>(data); });
        g_source_attach(source, mainContext_);
        g_source_unref(source);
    }

    GMainContext* mainContext_;
};

// Letting go of the handle does not cancel the transfer. A cancel() after the end is harmless, as
// either the weak reference is empty or the transfer sees that it has ended.
class TransferHandle final : public HttpTransfer {
  public:
    explicit TransferHandle(std::weak_ptr<TransferBase> t) : transfer_(std::move(t)) {}
    void cancel() override {
        if (auto t = transfer_.lock())
            t->cancel();
    }

  private:
    // Weak: the handle is often kept by the very object the transfer's callbacks keep alive.
    std::weak_ptr<TransferBase> transfer_;
};

}  // namespace

struct SoupHttpClient::Impl {
    explicit Impl(Options o) : options(o), worker(o.maxTimeoutSeconds) {}
    Options options;
    GObjectPtr<SoupSession> syncSession = newSession();
    GObjectPtr<SoupSession> transferSession = newSession();
    AsyncWorker worker;
    std::thread::id mainThread = std::this_thread::get_id();
    WaitNotice* waitNotice = nullptr;
    double noticeAfterSeconds = 2;
};

SoupHttpClient::SoupHttpClient() : SoupHttpClient(Options{}) {}
SoupHttpClient::SoupHttpClient(Options options) : impl_(std::make_unique<Impl>(options)) {}
SoupHttpClient::~SoupHttpClient() = default;

void SoupHttpClient::setWaitNotice(WaitNotice* notice, double noticeAfterSeconds) {
    impl_->waitNotice = notice;
    impl_->noticeAfterSeconds = noticeAfterSeconds;
}

HttpResponse SoupHttpClient::send(const HttpRequest& request) {
    WaitNotice* notice = impl_->waitNotice;
    if (!notice || std::this_thread::get_id() != impl_->mainThread)
        return sendHere(request);
    // The call runs beside the main thread, which waits for it without turning its loop (the
    // page waits for its command), but can tell the user that it is waiting.
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        HttpResponse response;
    };
    auto shared = std::make_shared<Shared>();
    std::thread call([this, shared, request] {
        HttpResponse r = sendHere(request);
        std::lock_guard lock(shared->mutex);
        shared->response = std::move(r);
        shared->finished = true;
        shared->done.notify_all();
    });
    guarded("waitBegins", [&] { notice->waitBegins(); });
    {
        std::unique_lock lock(shared->mutex);
        const auto noticeAt = std::chrono::steady_clock::now() +
                              std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(impl_->noticeAfterSeconds));
        if (!shared->done.wait_until(lock, noticeAt, [&] { return shared->finished; })) {
            lock.unlock();
            guarded("waitIsLong", [&] { notice->waitIsLong(); });
            lock.lock();
            shared->done.wait(lock, [&] { return shared->finished; });
        }
    }
    call.join();
    guarded("waitEnds", [&] { notice->waitEnds(); });
    return std::move(shared->response);
}

HttpResponse SoupHttpClient::sendHere(const HttpRequest& request) {
    HttpResponse response;
    std::string error;
    auto msg = buildMessage(request, error);
    if (!msg) {
        response.error = error;
        return response;
    }
    auto cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    Watchdog watchdog(cancellable.get(),
                      effectiveTimeout(request.timeoutSeconds, impl_->options.maxTimeoutSeconds));
    GErrorHolder gerror;
    GBytes* bytes = soup_session_send_and_read(impl_->syncSession.get(), msg.get(),
                                               cancellable.get(), gerror.out());
    watchdog.stop();
    if (!bytes) {
        response.error = watchdog.fired() ? kTimedOutError : gerror.message();
        return response;
    }
    response.status = static_cast<int>(soup_message_get_status(msg.get()));
    response.body = bytesText(bytes);
    g_bytes_unref(bytes);
    return response;
}

// The callback runs on the worker thread, also when the request could not even be built. A slow
// callback holds up the other asynchronous calls, as they share that thread.
void SoupHttpClient::sendAsync(HttpRequest request, std::function<void(HttpResponse)> onWorker) {
    impl_->worker.send(std::move(request), std::move(onWorker));
}

// A null result means that the message could not be built; in that case nothing was started and
// none of the callbacks will run. Later failures come through onFail.
std::unique_ptr<HttpTransfer> SoupHttpClient::startTransfer(HttpRequest request,
                                                            TransferCallbacks callbacks) {
    std::string error;
    auto msg = buildMessage(request, error);
    if (!msg) {
        log("HttpTransfer: {}: {}", error, request.url);
        return nullptr;
    }
    const double idle = effectiveTimeout(request.timeoutSeconds, impl_->options.maxTimeoutSeconds);
    // A body from a file takes the threaded path with the session of the blocking calls; all else
    // is streamed on the caller's context with the transfer session.
    if (request.bodyFile) {
        auto upload = std::make_shared<ThreadedUpload>(impl_->syncSession, std::move(msg),
                                                       std::move(callbacks), idle);
        upload->start();
        return std::make_unique<TransferHandle>(upload);
    }
    // The buffer is at least 4096 bytes: an option of 1000 is raised to 4096, while 65536 is used
    // as it is. A size of zero would make every read return nothing, which counts as the end of
    // the body.
    auto transfer = std::make_shared<SoupTransfer>(
        impl_->transferSession, std::move(msg), std::move(callbacks), idle,
        std::max<std::size_t>(impl_->options.transferChunkSize, 4096));
    transfer->start();
    return std::make_unique<TransferHandle>(transfer);
}

}  // namespace zv
