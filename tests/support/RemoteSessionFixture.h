#pragma once
// An application on the fakes whose session the login page has started with the "init"
// command: identity of company 12, user 7, the session's timers running under the virtual
// clock, and a tab window with the screens "Dashboard" (tab 0) and "CRM" (tab 1, the contacts
// tab and the main tab). Tests of the background schedule and of the remote control start here.
#include "tests/support/CoreFixture.h"
#include "tests/support/FakeTabStrip.h"

#include "core/app/Application.h"
#include "core/app/DocumentController.h"
#include "core/util/Text.h"

#include <string>
#include <vector>

namespace zv {

class RemoteSessionFixture : public CoreTest {
  protected:
    static constexpr const char* kBase = "http://127.0.0.1:8765";

    RemoteSessionFixture() : app(ctx.settings, fakes.platform) {
        fakes.http.responder = [](const HttpRequest&) {
            return HttpResponse{200, R"({"status":200,"data":{}})", ""};
        };
        app.start();
        state().loginWindowPending = false;
    }

    // The record the service sends: the members of the "init" command's data.
    static Json sessionData() {
        const std::string zone = std::string(kBase) + "/ZorvT/users/zv_mac.php?page=";
        Json d;
        d["cid"] = 12;
        d["werk"] = "7";
        d["login_email"] = "demo@zorvane.test";
        d["zv_zone"] = std::string(kBase) + "/ZorvT";
        d["tabs_screens"] = {
            {"C",
             {{"pos", 2},
              {"key", "C"},
              {"title", "CRM"},
              {"link", zone + "crm/crm"},
              {"menu", "tm_goto_contacts_from_login"}}},
            {"D",
             {{"pos", 1},
              {"key", "D"},
              {"title", "Dashboard"},
              {"link", zone + "crm/loader"},
              {"menu", "tm_goto_home_dashboard"}}},
        };
        d["web_pages"] = Json::object();
        return d;
    }

    // The login page starts the session with "init" and `data`.
    void startSession(const Json& data = sessionData()) {
        startWindow().view.raiseAlert("mac::init::" + base64(Json{{"data", data}}.dump()));
        ASSERT_FALSE(state().onLoginScreen) << "the session did not start";
    }

    SessionState& state() { return app.context().state; }
    WindowRegistry& windows() { return app.documents().windows(); }
    FakeWindow& startWindow() { return *fakes.windows.windows.at(0); }

    // The requests to AppApiRoot + `endpoint`, in order.
    std::vector<const HttpRequest*> requestsTo(const std::string& endpoint) const {
        std::vector<const HttpRequest*> out;
        for (const auto& r : fakes.http.requests) {
            if (r.url.ends_with("/" + endpoint))
                out.push_back(&r);
        }
        return out;
    }
    // The asynchronous calls to `endpoint` not yet answered.
    std::size_t pendingTo(const std::string& endpoint) const {
        std::size_t n = 0;
        for (const auto& [request, done] : fakes.http.pendingAsync) {
            if (request.url.ends_with("/" + endpoint))
                ++n;
        }
        return n;
    }

    FakeTabStrip& tabWindow() { return *fakes.tabStrips.created.at(0); }
    FakeWebView& tabView(int index) {
        return dynamic_cast<FakeWebView&>(*tabWindow().tabs.at(static_cast<size_t>(index)).view);
    }

    Application app;
};

}  // namespace zv
