// The web process side of the frame guard (see platform/gtk/FrameGuard.h). WebKit loads this
// module into each web process and calls webkit_web_extension_initialize_with_user_data with
// the mark of framed alerts and the trusted origins. Every frame's script world is prepared
// here before any of the frame's own script runs ("window-object-cleared"):
//  - frames other than the main frame get an alert(), confirm() and prompt() that put the mark
//    and the frame's address in front of the text and then call the engine's, which the page
//    cannot reach any more: the properties are neither writable nor configurable, and the call
//    is made from C, so no script-visible function (Function.prototype.call and the like) takes
//    part in it;
//  - frames other than the main frame whose origin is not trusted lose
//    window.webkit.messageHandlers, through which pages post to the client's script message
//    handlers.
// It links nothing of the client: only WebKit's web process API and GLib.
#include <webkit2/webkit-web-extension.h>

#include <string>
#include <vector>

namespace {

struct Guard {
    std::string mark;
    struct Origin {
        std::string scheme;
        std::string host;
        unsigned port;
    };
    std::vector<Origin> trusted;
};

Guard* guard() {
    static Guard g;
    return &g;
}

unsigned defaultPort(const std::string& scheme) {
    if (scheme == "http")
        return 80;
    if (scheme == "https")
        return 443;
    return 0;
}

// The origin of an address (GLib's RFC 3986 parser; WebKit hands over frame addresses in their
// canonical form, international hosts already in ASCII). An address with a user-info part has
// no origin here: it never belongs to a page of the service.
bool readOrigin(const char* text, Guard::Origin* out) {
    GUri* uri = g_uri_parse(text, G_URI_FLAGS_NONE, nullptr);
    if (!uri)
        return false;
    const char* scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    const bool ok = scheme && host && *host && !g_uri_get_userinfo(uri);
    if (ok) {
        gchar* s = g_ascii_strdown(scheme, -1);
        out->scheme = s;
        g_free(s);
        gchar* h = g_ascii_strdown(host, -1);
        out->host = h;
        g_free(h);
        if (!out->host.empty() && out->host.back() == '.')
            out->host.pop_back();
        const int port = g_uri_get_port(uri);
        out->port = port > 0 ? static_cast<unsigned>(port) : defaultPort(out->scheme);
    }
    g_uri_unref(uri);
    return ok;
}

bool trustedFrame(const char* uri) {
    if (!uri || !*uri)
        return false;
    Guard::Origin origin;
    if (!readOrigin(uri, &origin))
        return false;
    for (const auto& t : guard()->trusted) {
        if (t.scheme == origin.scheme && t.host == origin.host && t.port == origin.port)
            return true;
    }
    return false;
}

struct FramedDialog {
    JSCValue* engine;    // the engine's own alert, confirm or prompt of this frame's window
    std::string prefix;  // the mark, the frame's address and a line break
};

void freeFramedDialog(gpointer data) {
    auto* a = static_cast<FramedDialog*>(data);
    g_object_unref(a->engine);
    delete a;
}

// Calls the engine's function with the marked text and the page's further arguments (the
// default text of prompt()), and hands its answer back to the page.
JSCValue* framedDialog(GPtrArray* args, gpointer data) {
    auto* a = static_cast<FramedDialog*>(data);
    std::string text = a->prefix;
    if (args && args->len > 0) {
        auto* message = static_cast<JSCValue*>(g_ptr_array_index(args, 0));
        if (!jsc_value_is_undefined(message)) {
            gchar* s = jsc_value_to_string(message);
            if (s) {
                text += s;
                g_free(s);
            }
        }
    }
    JSCValue* marked = jsc_value_new_string(jsc_value_get_context(a->engine), text.c_str());
    std::vector<JSCValue*> params{marked};
    for (guint i = 1; args && i < args->len; ++i)
        params.push_back(static_cast<JSCValue*>(g_ptr_array_index(args, i)));
    JSCValue* result =
        jsc_value_function_callv(a->engine, static_cast<guint>(params.size()), params.data());
    g_object_unref(marked);
    return result;  // transferred to the caller
}

void onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame, gpointer) {
    if (webkit_frame_is_main_frame(frame))
        return;
    const char* uri = webkit_frame_get_uri(frame);
    JSCContext* js = webkit_frame_get_js_context_for_script_world(frame, world);
    if (!js)
        return;
    JSCValue* global = jsc_context_get_global_object(js);

    for (const char* name : {"alert", "confirm", "prompt"}) {
        JSCValue* engine = jsc_value_object_get_property(global, name);
        if (engine && jsc_value_is_function(engine)) {
            auto* data = new FramedDialog{engine, guard()->mark + (uri ? uri : "") + "\n"};
            JSCValue* fn = jsc_value_new_function_variadic(js, name, G_CALLBACK(framedDialog), data,
                                                           freeFramedDialog, JSC_TYPE_VALUE);
            jsc_value_object_define_property_data(global, name, JSC_VALUE_PROPERTY_ENUMERABLE, fn);
            g_object_unref(fn);
        } else if (engine) {
            g_object_unref(engine);
        }
    }

    if (!trustedFrame(uri)) {
        // window.webkit itself cannot be redefined (the engine makes it unforgeable), so its
        // message handlers are taken away, on the object and on its prototype, whose getter would
        // otherwise still hand them out. The frame's own script has not run yet: the built-ins
        // used here are still the engine's.
        static const char* kRemoveHandlers =
            "(function () {"
            "  var ns = window.webkit;"
            "  if (!ns) return;"
            "  var proto = Object.getPrototypeOf(ns);"
            "  var none = {value: undefined, writable: false, configurable: false};"
            "  if (proto) Object.defineProperty(proto, 'messageHandlers', none);"
            "  Object.defineProperty(ns, 'messageHandlers', none);"
            "})();";
        JSCValue* r = jsc_context_evaluate(js, kRemoveHandlers, -1);
        if (r)
            g_object_unref(r);
    }
    if (JSCException* e = jsc_context_get_exception(js)) {
        g_warning("zorvane frame guard: %s", jsc_exception_get_message(e));
        jsc_context_clear_exception(js);
    }
    g_object_unref(global);
    g_object_unref(js);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension*, const GVariant* userData) {
    auto* data = const_cast<GVariant*>(userData);
    if (!data || !g_variant_is_of_type(data, G_VARIANT_TYPE("(sas)"))) {
        g_warning("zorvane frame guard: no settings; frames are not guarded");
        return;
    }
    const gchar* mark = nullptr;
    GVariantIter* origins = nullptr;
    g_variant_get(data, "(&sas)", &mark, &origins);
    guard()->mark = mark ? mark : "";
    const gchar* text = nullptr;
    while (g_variant_iter_next(origins, "&s", &text)) {
        Guard::Origin o;
        if (readOrigin(text, &o))
            guard()->trusted.push_back(o);
    }
    g_variant_iter_free(origins);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(onWindowObjectCleared), nullptr);
}
