#include "platform/gtk/GtkWebView.h"

#include "core/util/Log.h"
#include "core/workspace/OfflinePage.h"
#include "platform/gtk/FrameGuard.h"
#include "platform/linux/CallbackGuard.h"
#include "platform/linux/GObjectPtr.h"

#include <list>
#include <vector>

namespace zv {
namespace {

std::string text(const char* s) {
    return s ? s : "";
}

// An alert the delegate has not answered yet. WebKit's alert() is synchronous: the page waits
// until the dialog is closed. When the delegate answers inside the signal handler nothing needs
// to be kept; when it answers later, the dialog is kept referenced and closed then.
struct PendingAlert {
    WebKitScriptDialog* dialog = nullptr;  // referenced while waiting
    bool answered = false;

    void finish() {
        answered = true;
        if (WebKitScriptDialog* d = std::exchange(dialog, nullptr)) {
            webkit_script_dialog_close(d);
            webkit_script_dialog_unref(d);
        }
    }
};

// A page's confirm() or prompt() asked of the user in a dialog of its own. The dialog does not
// run a loop of its own: the page waits (the script dialog is kept referenced) until the dialog
// answers, or until the view goes away, which answers as Cancel.
struct PendingQuestion {
    WebKitScriptDialog* dialog = nullptr;  // referenced while waiting
    GObjectPtr<GtkWidget> window;          // the dialog shown to the user
    GtkWidget* entry = nullptr;            // prompt() only: the text field, inside `window`

    void finish(bool ok) {
        WebKitScriptDialog* d = std::exchange(dialog, nullptr);
        GObjectPtr<GtkWidget> w = std::move(window);
        if (d) {
            if (ok && entry) {
                webkit_script_dialog_prompt_set_text(d, gtk_entry_get_text(GTK_ENTRY(entry)));
            } else if (webkit_script_dialog_get_dialog_type(d) == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
                webkit_script_dialog_confirm_set_confirmed(d, ok ? TRUE : FALSE);
            }
            webkit_script_dialog_close(d);
            webkit_script_dialog_unref(d);
        }
        entry = nullptr;
        if (w)
            gtk_widget_destroy(w.get());
    }
};

// A navigation decision the delegate has not made yet. A decision dropped without an answer
// (or still open when the view goes away) is ignored, so no navigation is left hanging.
struct PendingDecision {
    GObjectPtr<WebKitPolicyDecision> decision;
    bool answered = false;

    void answer(bool allow) {
        if (answered)
            return;
        answered = true;
        if (allow) {
            webkit_policy_decision_use(decision.get());
        } else {
            webkit_policy_decision_ignore(decision.get());
        }
        decision.reset();
    }
};

// A page's file input waiting for the delegate's choice.
struct PendingChooser {
    GObjectPtr<WebKitFileChooserRequest> request;
    bool answered = false;

    void answer(const std::optional<std::vector<std::string>>& files) {
        if (answered)
            return;
        answered = true;
        if (files && !files->empty()) {
            std::vector<const gchar*> paths;
            for (const auto& f : *files) paths.push_back(f.c_str());
            paths.push_back(nullptr);
            webkit_file_chooser_request_select_files(request.get(), paths.data());
        } else {
            webkit_file_chooser_request_cancel(request.get());
        }
        request.reset();
    }
};

}  // namespace

struct GtkWebViewImpl::Impl {
    GtkWebViewImpl* owner = nullptr;
    GObjectPtr<WebKitUserContentManager> contentManager;
    GObjectPtr<WebKitWebView> view;
    WebViewDelegate* delegate = nullptr;
    std::vector<SignalConnection> connections;
    std::vector<std::string> messageHandlers;
    bool destroyed = false;      // the widget has been destroyed; every call is a no-op
    bool loadRequested = false;  // script may be evaluated only once a load has begun
    std::string documentUri;     // the main frame's committed document
    // Expires with this object. Answers that arrive from the delegate check it before touching
    // the lists, because a delegate may close the view (and so destroy this object) while it is
    // still handling one of the view's signals.
    std::shared_ptr<int> life = std::make_shared<int>(0);
    // A finished load whose delegate call waits for the page's title (see onLoadChanged).
    static constexpr guint kTitleWaitMs = 300;
    bool finishPending = false;
    guint finishTimer = 0;

    // The page that could not be loaded is replaced by the client's own offline page, which is
    // tried again by itself: after a back-off, at once when the network comes back, or when the
    // user presses Retry. The offline page is never reported to the delegate as a page of its
    // own: no finished load, title, alert or message comes from it.
    int retryFirstSeconds = 2;
    int retryMaxSeconds = 60;
    bool errorPagePending = false;  // the offline page has been asked for and not started yet
    bool showingErrorPage = false;  // the offline page is the current page
    std::string failedUri;
    int retryAttempt = 0;
    guint retryTimer = 0;

    std::list<std::shared_ptr<PendingAlert>> alerts;
    std::list<std::shared_ptr<PendingDecision>> decisions;
    std::list<std::shared_ptr<PendingChooser>> choosers;
    std::list<std::shared_ptr<PendingQuestion>> questions;

    ~Impl() { teardown(); }

    // Answers everything still waiting on the delegate and cuts every signal handler. Runs when
    // the widget is destroyed (by us or by its container) and again harmlessly at the end.
    void teardown() {
        if (destroyed)
            return;
        destroyed = true;
        delegate = nullptr;
        finishPending = false;
        if (finishTimer) {
            g_source_remove(finishTimer);
            finishTimer = 0;
        }
        cancelRetry();
        connections.clear();
        for (auto& a : alerts) a->finish();
        alerts.clear();
        for (auto& d : decisions) d->answer(false);
        decisions.clear();
        for (auto& c : choosers) c->answer(std::nullopt);
        choosers.clear();
        // Moved out first: destroying a dialog must not find the list half walked.
        auto open = std::move(questions);
        questions.clear();
        for (auto& q : open) q->finish(false);
        if (contentManager) {
            for (const auto& name : messageHandlers) {
                webkit_user_content_manager_unregister_script_message_handler(contentManager.get(),
                                                                              name.c_str());
            }
        }
    }

    template <typename List>
    static void forget(List& list, const typename List::value_type::element_type* item) {
        list.remove_if([item](const auto& p) { return p.get() == item; });
    }

    void connect(gpointer instance, const char* signal, GCallback callback) {
        connections.emplace_back(instance, g_signal_connect(instance, signal, callback, this));
    }

    // Signal handlers. Each one is the boundary between WebKit and our code.

    static void onDestroy(GtkWidget*, gpointer data) {
        guarded("webViewDestroy", [&] { static_cast<Impl*>(data)->teardown(); });
    }

    static gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (self->offlinePageShown())
            return TRUE;
        switch (webkit_script_dialog_get_dialog_type(dialog)) {
            case WEBKIT_SCRIPT_DIALOG_ALERT:
                break;
            case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
                // Pages may always be left; the program asks its own questions where needed.
                webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
                return TRUE;
            case WEBKIT_SCRIPT_DIALOG_CONFIRM:
            case WEBKIT_SCRIPT_DIALOG_PROMPT:
                self->askQuestion(dialog);
                return TRUE;
            default:
                return TRUE;
        }
        if (!self->delegate)
            return TRUE;
        auto pending = std::make_shared<PendingAlert>();
        self->alerts.push_back(pending);
        std::weak_ptr<PendingAlert> weak = pending;
        std::weak_ptr<int> alive = self->life;
        std::string message = text(webkit_script_dialog_get_message(dialog));
        const std::string frameUrl = takeFrameMark(message);
        guarded("runJavaScriptAlertPanelWithMessage", [&] {
            self->delegate->webViewAlert(*self->owner, message, frameUrl, [self, weak, alive] {
                auto p = weak.lock();
                if (!p)
                    return;
                p->finish();
                if (!alive.expired())
                    forget(self->alerts, p.get());
            });
        });
        if (pending->answered)
            return TRUE;
        // The delegate answers later: keep the dialog so that the page waits until then.
        pending->dialog = webkit_script_dialog_ref(dialog);
        return TRUE;
    }

    // confirm() and prompt(): the delegate decides whether the user is asked; otherwise the page
    // gets the engine's plain answers (false, null), as the client offers no panels for them.
    void askQuestion(WebKitScriptDialog* dialog) {
        if (!delegate)
            return;
        std::string message = text(webkit_script_dialog_get_message(dialog));
        const std::string frameUrl = takeFrameMark(message);
        ScriptQuestion question;
        std::weak_ptr<int> alive = life;
        guarded("runJavaScriptConfirmPanelWithMessage",
                [&] { question = delegate->webViewScriptQuestion(*owner, frameUrl); });
        if (alive.expired() || destroyed || !question.ask)
            return;

        const bool prompt =
            webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_PROMPT;
        GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view.get()));
        GtkWindow* parent = gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
        GtkWidget* window =
            gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                   GTK_BUTTONS_OK_CANCEL, "%s", validText(message).c_str());
        auto pending = std::make_shared<PendingQuestion>();
        pending->window = GObjectPtr<GtkWidget>::ref(window);
        gtk_window_set_title(GTK_WINDOW(window), validText(question.title).c_str());
        gtk_window_set_role(GTK_WINDOW(window),
                            prompt ? GtkWebViewImpl::kPromptRole : GtkWebViewImpl::kConfirmRole);
        gtk_dialog_set_default_response(GTK_DIALOG(window), GTK_RESPONSE_OK);
        if (prompt) {
            GtkWidget* entry = gtk_entry_new();
            const char* initial = webkit_script_dialog_prompt_get_default_text(dialog);
            gtk_entry_set_text(GTK_ENTRY(entry), validText(text(initial)).c_str());
            gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
            GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(window));
            gtk_box_pack_end(GTK_BOX(area), entry, FALSE, FALSE, 0);
            gtk_widget_show(entry);
            gtk_widget_grab_focus(entry);
            pending->entry = entry;
        } else if (GtkWidget* ok =
                       gtk_dialog_get_widget_for_response(GTK_DIALOG(window), GTK_RESPONSE_OK)) {
            gtk_widget_grab_focus(ok);
        }
        pending->dialog = webkit_script_dialog_ref(dialog);
        questions.push_back(pending);

        struct Answer {
            Impl* self;
            std::weak_ptr<int> alive;
            std::weak_ptr<PendingQuestion> question;
        };
        g_signal_connect_data(
            window, "response", G_CALLBACK(+[](GtkDialog*, gint response, gpointer data) {
                auto* a = static_cast<Answer*>(data);
                auto q = a->question.lock();
                if (!q)
                    return;
                Impl* self = a->self;
                const std::weak_ptr<int> viewAlive = a->alive;
                // `a` goes with the dialog, which finish() destroys.
                q->finish(response == GTK_RESPONSE_OK);
                if (!viewAlive.expired())
                    forget(self->questions, q.get());
            }),
            new Answer{this, life, pending},
            +[](gpointer data, GClosure*) { delete static_cast<Answer*>(data); }, GConnectFlags{});
        gtk_widget_show(window);
    }

    static std::string validText(const std::string& s) {
        if (g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr))
            return s;
        gchar* fixed = g_utf8_make_valid(s.data(), static_cast<gssize>(s.size()));
        std::string out = fixed ? fixed : "";
        g_free(fixed);
        return out;
    }

    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            // A page that cannot be shown is not saved behind the user's back as a download;
            // documents reach the disk only through the program's own transfers.
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            if (webkit_response_policy_decision_is_mime_type_supported(response)) {
                webkit_policy_decision_use(decision);
            } else {
                WebKitURIRequest* request = webkit_response_policy_decision_get_request(response);
                log("not shown (no viewer for its type): {}",
                    text(request ? webkit_uri_request_get_uri(request) : nullptr));
                webkit_policy_decision_ignore(decision);
            }
            return TRUE;
        }
        const bool newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
        // The offline page replacing a failed load is the client's own; it needs no decision.
        if (self->errorPagePending && !newWindow) {
            webkit_policy_decision_use(decision);
            return TRUE;
        }
        if ((type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && !newWindow) ||
            !self->delegate)
            return FALSE;
        auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(nav);
        NavigationAction info;
        if (action) {
            if (WebKitURIRequest* request = webkit_navigation_action_get_request(action)) {
                info.url = text(webkit_uri_request_get_uri(request));
            }
        }
        // A link that targets a new window has no frame yet, so it is not the main frame's; an
        // allowed one goes on to "create", which hands the request to the delegate. For other
        // navigations WebKitGTK does not tell the UI process which frame navigates, and they are
        // reported as the main frame's.
        info.mainFrame = !newWindow;

        auto pending = std::make_shared<PendingDecision>();
        pending->decision = GObjectPtr<WebKitPolicyDecision>::ref(decision);
        self->decisions.push_back(pending);
        std::weak_ptr<PendingDecision> weak = pending;
        std::weak_ptr<int> alive = self->life;
        bool threw = true;
        guarded("decidePolicyForNavigationAction", [&] {
            self->delegate->webViewDecidePolicy(*self->owner, info,
                                                [self, weak, alive](bool allow) {
                                                    auto p = weak.lock();
                                                    if (!p)
                                                        return;
                                                    p->answer(allow);
                                                    if (!alive.expired())
                                                        forget(self->decisions, p.get());
                                                });
            threw = false;
        });
        if (threw && !pending->answered) {
            pending->answer(false);
            if (!alive.expired())
                forget(self->decisions, pending.get());
        }
        return TRUE;
    }

    static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (!self->delegate)
            return nullptr;
        NavigationAction info;
        if (action) {
            if (WebKitURIRequest* request = webkit_navigation_action_get_request(action)) {
                info.url = text(webkit_uri_request_get_uri(request));
            }
        }
        guarded("createWebViewWithConfiguration",
                [&] { self->delegate->webViewCreateWindow(*self->owner, info); });
        return nullptr;  // the program shows the target itself; WebKit opens nothing
    }

    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (event == WEBKIT_LOAD_COMMITTED) {
            // The address of the document now shown: the page's script runs from here on. Later
            // changes of the view's address within the document (history.pushState, fragments)
            // keep its origin.
            // The offline page is the client's own and no page of any origin.
            self->documentUri =
                self->showingErrorPage ? "" : text(webkit_web_view_get_uri(self->view.get()));
        }
        if (event == WEBKIT_LOAD_STARTED) {
            self->loadRequested = true;
            if (self->errorPagePending) {
                self->errorPagePending = false;
                self->showingErrorPage = true;
                return;
            }
            if (self->showingErrorPage) {
                // A new load (a retry, or any other page) leaves the offline page.
                self->showingErrorPage = false;
                self->cancelRetry();
            }
            // A new load ends the wait for the previous page's title. The delegate may close
            // the view while it hears of that.
            std::weak_ptr<int> alive = self->life;
            self->deliverFinished();
            if (alive.expired())
                return;
        }
        if (event != WEBKIT_LOAD_FINISHED || !self->delegate)
            return;
        if (self->offlinePageShown())
            return;  // the failed load and the offline page are not pages of the service
        self->retryAttempt = 0;
        // WebKit reports a page's title in a message of its own, which may come just after the
        // finished load. The delegate names windows and tabs after the page, so it hears of the
        // finished load once the title is known, or after a short wait for pages without one.
        self->finishPending = true;
        if (!text(webkit_web_view_get_title(self->view.get())).empty()) {
            self->deliverFinished();
            return;
        }
        if (self->finishTimer)
            g_source_remove(self->finishTimer);
        self->finishTimer = g_timeout_add(
            kTitleWaitMs,
            +[](gpointer p) -> gboolean {
                auto* me = static_cast<Impl*>(p);
                me->finishTimer = 0;
                me->deliverFinished();
                return G_SOURCE_REMOVE;
            },
            self);
    }

    static void onTitle(GObject*, GParamSpec*, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (self->offlinePageShown())
            return;
        if (self->finishPending && !text(webkit_web_view_get_title(self->view.get())).empty()) {
            self->deliverFinished();
        }
    }

    // Tells the delegate about the finished load, once per load.
    void deliverFinished() {
        if (finishTimer) {
            g_source_remove(finishTimer);
            finishTimer = 0;
        }
        if (!finishPending || !delegate)
            return;
        finishPending = false;
        guarded("didFinishNavigation", [&] { delegate->webViewLoadFinished(*owner); });
    }

    bool offlinePageShown() const { return errorPagePending || showingErrorPage; }

    void cancelRetry() {
        if (retryTimer) {
            g_source_remove(retryTimer);
            retryTimer = 0;
        }
    }

    static LoadFailure classify(const GError* error) {
        GNetworkMonitor* monitor = g_network_monitor_get_default();
        if (monitor && !g_network_monitor_get_network_available(monitor))
            return LoadFailure::NoNetwork;
        if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED))
            return LoadFailure::Refused;
        if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
            return LoadFailure::TimedOut;
        if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE) ||
            g_error_matches(error, G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE))
            return LoadFailure::NoNetwork;
        if (error && error->domain == G_RESOLVER_ERROR)
            return LoadFailure::HostUnknown;
        // Some engine versions wrap the transport's error in one of their own; its message
        // still names what happened.
        const std::string message = error && error->message ? error->message : "";
        if (message.find("refused") != std::string::npos)
            return LoadFailure::Refused;
        if (message.find("resolve") != std::string::npos ||
            message.find("not known") != std::string::npos)
            return LoadFailure::HostUnknown;
        if (message.find("timed out") != std::string::npos)
            return LoadFailure::TimedOut;
        return LoadFailure::Other;
    }

    static std::string hostOf(const std::string& uri) {
        GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
        if (!parsed)
            return "";
        std::string host = text(g_uri_get_host(parsed));
        const int port = g_uri_get_port(parsed);
        g_uri_unref(parsed);
        if (host.find(':') != std::string::npos)
            host = "[" + host + "]";
        return port > 0 ? host + ":" + std::to_string(port) : host;
    }

    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                 gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (self->destroyed || !error || !uri)
            return FALSE;
        // A load the program or the page stopped, or one a decision turned away, is no failure
        // to show.
        if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
            g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
            error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_PLUGIN_ERROR ||
            error->domain == WEBKIT_DOWNLOAD_ERROR)
            return FALSE;
        const std::string address = uri;
        if (address.rfind("http://", 0) != 0 && address.rfind("https://", 0) != 0)
            return FALSE;
        bool handled = false;
        guarded("webViewLoadFailed", [&] {
            self->showOfflinePage(address, classify(error), text(error->message));
            handled = true;
        });
        return handled ? TRUE : FALSE;
    }

    void showOfflinePage(const std::string& uri, LoadFailure failure, const std::string& detail) {
        cancelRetry();
        failedUri = uri;
        ++retryAttempt;
        const int delay = offlineRetryDelay(retryAttempt, retryFirstSeconds, retryMaxSeconds);
        const std::string host = hostOf(uri);
        // Only the host is logged: the address itself may carry the session's parameters.
        log("offline page for {}: {}; retrying in {} s", host, detail, delay);
        finishPending = false;
        if (finishTimer) {
            g_source_remove(finishTimer);
            finishTimer = 0;
        }
        errorPagePending = true;
        const std::string html = offlinePageHtml(failure, host, detail, delay);
        webkit_web_view_load_alternate_html(view.get(), html.c_str(), uri.c_str(), nullptr);
        retryTimer = g_timeout_add_seconds(
            static_cast<guint>(delay),
            +[](gpointer p) -> gboolean {
                auto* me = static_cast<Impl*>(p);
                me->retryTimer = 0;
                me->retryNow("scheduled");
                return G_SOURCE_REMOVE;
            },
            this);
    }

    void retryNow(const char* why) {
        if (destroyed || !offlinePageShown() || failedUri.empty())
            return;
        cancelRetry();
        log("retrying {} ({})", hostOf(failedUri), why);
        webkit_web_view_load_uri(view.get(), failedUri.c_str());
    }

    static void onNetworkChanged(GNetworkMonitor*, gboolean available, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (available)
            guarded("networkChanged", [&] { self->retryNow("the network is back"); });
    }

    static void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                       gpointer) {
        const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed"
                          : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                              ? "exceeded its memory limit"
                              : "was ended";
        log("the web process of a view {}", why);
    }

    static void onProgress(GObject*, GParamSpec*, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (!self->delegate)
            return;
        const double fraction = webkit_web_view_get_estimated_load_progress(self->view.get());
        guarded("webViewProgress",
                [&] { self->delegate->webViewProgress(*self->owner, fraction); });
    }

    static gboolean onFileChooser(WebKitWebView*, WebKitFileChooserRequest* request,
                                  gpointer data) {
        auto* self = static_cast<Impl*>(data);
        auto pending = std::make_shared<PendingChooser>();
        pending->request = GObjectPtr<WebKitFileChooserRequest>::ref(request);
        if (!self->delegate) {
            pending->answer(std::nullopt);
            return TRUE;
        }
        self->choosers.push_back(pending);
        std::weak_ptr<PendingChooser> weak = pending;
        std::weak_ptr<int> alive = self->life;
        const bool multiple = webkit_file_chooser_request_get_select_multiple(request);
        bool threw = true;
        guarded("runOpenPanelWithParameters", [&] {
            self->delegate->webViewChooseFiles(
                *self->owner, multiple,
                [self, weak, alive](std::optional<std::vector<std::string>> files) {
                    auto p = weak.lock();
                    if (!p)
                        return;
                    p->answer(files);
                    if (!alive.expired())
                        forget(self->choosers, p.get());
                });
            threw = false;
        });
        if (threw && !pending->answered) {
            pending->answer(std::nullopt);
            if (!alive.expired())
                forget(self->choosers, pending.get());
        }
        return TRUE;
    }

    static void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                gpointer data) {
        // The handler name is the signal detail; it is recovered from the connection's data.
        auto* binding = static_cast<std::pair<Impl*, std::string>*>(data);
        Impl* self = binding->first;
        if (!self->delegate || !result || self->offlinePageShown())
            return;
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        GCharPtr json(value ? jsc_value_to_json(value, 0) : nullptr);
        const std::string body = json.get() ? std::string(json.view()) : std::string("null");
        guarded("didReceiveScriptMessage",
                [&] { self->delegate->webViewScriptMessage(*self->owner, binding->second, body); });
    }

    static void freeBinding(gpointer data, GClosure*) {
        delete static_cast<std::pair<Impl*, std::string>*>(data);
    }

    static void onEvaluated(GObject* source, GAsyncResult* result, gpointer) {
        GErrorHolder error;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source),
                                                                     result, error.out());
        if (value)
            g_object_unref(value);
        if (error && !g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            log("evaluateJavaScript: {}", error.message());
        }
    }
};

GtkWebViewImpl::GtkWebViewImpl(const WebViewConfig& config) : impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    d.owner = this;
    d.contentManager =
        GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());

    for (const auto& source : config.userScriptsAtStart) {
        WebKitUserScript* script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(d.contentManager.get(), script);
        webkit_user_script_unref(script);
    }

    GObjectPtr<WebKitSettings> settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(),
                                                                  config.javaScriptCanOpenWindows);
    webkit_settings_set_enable_developer_extras(settings.get(), config.developerExtras);
    if (!config.applicationNameForUserAgent.empty()) {
        // Appended to the engine's own user agent, as the configuration promises.
        std::string agent = text(webkit_settings_get_user_agent(settings.get()));
        agent += " " + config.applicationNameForUserAgent;
        webkit_settings_set_user_agent(settings.get(), agent.c_str());
    }

    GtkWidget* widget =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings.get(),
                                "user-content-manager", d.contentManager.get(), nullptr));
    d.view = GObjectPtr<WebKitWebView>::refSink(WEBKIT_WEB_VIEW(widget));
    gtk_widget_show(widget);

    for (const auto& name : config.scriptMessageHandlers) {
        if (!webkit_user_content_manager_register_script_message_handler(d.contentManager.get(),
                                                                         name.c_str())) {
            log("script message handler {} could not be registered", name);
            continue;
        }
        d.messageHandlers.push_back(name);
        const std::string signal = "script-message-received::" + name;
        auto* binding = new std::pair<Impl*, std::string>(&d, name);
        const gulong id = g_signal_connect_data(d.contentManager.get(), signal.c_str(),
                                                G_CALLBACK(Impl::onScriptMessage), binding,
                                                Impl::freeBinding, static_cast<GConnectFlags>(0));
        d.connections.emplace_back(d.contentManager.get(), id);
    }

    d.connect(widget, "destroy", G_CALLBACK(Impl::onDestroy));
    d.connect(widget, "script-dialog", G_CALLBACK(Impl::onScriptDialog));
    d.connect(widget, "decide-policy", G_CALLBACK(Impl::onDecidePolicy));
    d.connect(widget, "create", G_CALLBACK(Impl::onCreate));
    d.connect(widget, "load-changed", G_CALLBACK(Impl::onLoadChanged));
    d.connect(widget, "notify::estimated-load-progress", G_CALLBACK(Impl::onProgress));
    d.connect(widget, "notify::title", G_CALLBACK(Impl::onTitle));
    d.connect(widget, "run-file-chooser", G_CALLBACK(Impl::onFileChooser));
    d.connect(widget, "web-process-terminated", G_CALLBACK(Impl::onWebProcessTerminated));
    d.connect(widget, "load-failed", G_CALLBACK(Impl::onLoadFailed));
    if (GNetworkMonitor* monitor = g_network_monitor_get_default())
        d.connect(monitor, "network-changed", G_CALLBACK(Impl::onNetworkChanged));
    d.retryFirstSeconds = config.offlineRetryFirstSeconds;
    d.retryMaxSeconds = config.offlineRetryMaxSeconds;
}

GtkWebViewImpl::~GtkWebViewImpl() {
    close();
}

void GtkWebViewImpl::close() {
    Impl& d = *impl_;
    if (d.destroyed)
        return;
    d.teardown();
    GtkWidget* w = GTK_WIDGET(d.view.get());
    // The view leaves its container now, but is destroyed only after the current event: a
    // delegate often closes the view while handling one of the view's own signals (a page's
    // command closes its window), and WebKit still uses the view when that signal returns.
    if (GtkWidget* parent = gtk_widget_get_parent(w)) {
        gtk_container_remove(GTK_CONTAINER(parent), w);
    }
    webkit_web_view_stop_loading(d.view.get());
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer widget) -> gboolean {
            gtk_widget_destroy(GTK_WIDGET(widget));
            return G_SOURCE_REMOVE;
        },
        g_object_ref(w), g_object_unref);
}

GtkWidget* GtkWebViewImpl::widget() const {
    return GTK_WIDGET(impl_->view.get());
}

WebKitWebView* GtkWebViewImpl::webKitView() const {
    return impl_->view.get();
}

void GtkWebViewImpl::setDelegate(WebViewDelegate* delegate) {
    if (!impl_->destroyed)
        impl_->delegate = delegate;
}

void GtkWebViewImpl::load(const std::string& url) {
    if (impl_->destroyed)
        return;
    impl_->loadRequested = true;
    webkit_web_view_load_uri(impl_->view.get(), url.c_str());
}

void GtkWebViewImpl::runScript(const std::string& script) {
    if (impl_->destroyed)
        return;
    if (!impl_->loadRequested) {
        log("runScript before the first load; not run");
        return;
    }
    webkit_web_view_evaluate_javascript(impl_->view.get(), script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, Impl::onEvaluated, nullptr);
}

void GtkWebViewImpl::setCustomUserAgent(const std::string& userAgent) {
    if (impl_->destroyed)
        return;
    WebKitSettings* settings = webkit_web_view_get_settings(impl_->view.get());
    webkit_settings_set_user_agent(settings, userAgent.empty() ? nullptr : userAgent.c_str());
}

void GtkWebViewImpl::stopLoading() {
    if (!impl_->destroyed)
        webkit_web_view_stop_loading(impl_->view.get());
}

std::string GtkWebViewImpl::title() const {
    return impl_->destroyed ? "" : text(webkit_web_view_get_title(impl_->view.get()));
}

std::string GtkWebViewImpl::url() const {
    return impl_->destroyed ? "" : text(webkit_web_view_get_uri(impl_->view.get()));
}

std::string GtkWebViewImpl::documentUrl() const {
    return impl_->destroyed ? "" : impl_->documentUri;
}

namespace {

// Marks a print operation that reported an error, so that its end is logged as a failure.
constexpr const char* kPrintFailedKey = "zv-print-failed";

}  // namespace

void GtkWebViewImpl::print() {
    if (impl_->destroyed)
        return;
    WebKitPrintOperation* op = webkit_print_operation_new(impl_->view.get());
    // Each print starts from the desktop's default settings, and the dialog's choices stay with
    // this print. The engine fits the page to the chosen paper and breaks it into pages in both
    // directions by itself, placing the content within the printable area of each sheet, so
    // automatic pagination and centred content need no settings of their own here.
    GtkWidget* top = gtk_widget_get_toplevel(widget());
    GtkWindow* parent =
        gtk_widget_is_toplevel(top) && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
    g_signal_connect(op, "failed",
                     G_CALLBACK(+[](WebKitPrintOperation* o, GError* error, gpointer) {
                         guarded("printOperationDidRun", [&] {
                             log("print failed: {}", error ? error->message : "");
                             g_object_set_data(G_OBJECT(o), kPrintFailedKey, o);
                         });
                     }),
                     nullptr);
    // The operation prints in the background after the dialog; it lets go of itself when done.
    g_signal_connect(op, "finished", G_CALLBACK(+[](WebKitPrintOperation* o, gpointer) {
                         guarded("printOperationDidRun", [&] {
                             const bool failed =
                                 g_object_get_data(G_OBJECT(o), kPrintFailedKey) != nullptr;
                             log("success? {}", failed ? 0 : 1);
                         });
                         g_object_unref(o);
                     }),
                     nullptr);
    if (webkit_print_operation_run_dialog(op, parent) != WEBKIT_PRINT_OPERATION_RESPONSE_PRINT) {
        log("success? 0");
        g_object_unref(op);
    }
}

}  // namespace zv
