#pragma once
// Scripted scanners, a scanner window recorded as plain data, and PDF joining over small text
// files, for the scanning tests. Answers come back through the main loop, as the real ones do,
// and never once their call object has gone.
#include "core/platform/MainLoop.h"
#include "core/platform/Pdf.h"
#include "core/platform/Scanner.h"

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace zv {

class FakeScanners final : public Scanners {
  public:
    explicit FakeScanners(MainLoop& loop) : loop_(loop) {}

    // ---- Scripting
    std::vector<ScannerInfo> devices{{"test:0", "Noname", "frontend-tester", "virtual device"},
                                     {"test:1", "Noname", "frontend-tester", "virtual device"}};
    std::string listError;
    ScannerChoices choices{{"Flatbed", "Automatic Document Feeder"},
                           {"Color", "Gray"},
                           {75, 150, 300},
                           "Flatbed",
                           "Gray",
                           150};
    int pagesPerScan = 1;  // pages one scan delivers
    std::string pageExtension = "png";
    std::string scanError;   // the outcome's error, after the pages
    bool holdScans = false;  // scans deliver nothing until finishHeld()

    // ---- Records
    std::vector<std::string> described;
    struct ScanRecord {
        std::string device;
        ScanSettings settings;
        std::string staging;
    };
    std::vector<ScanRecord> scans;
    int cancels = 0;
    int liveCalls() const { return *live_; }

    std::unique_ptr<ScanCall> listDevices(
        std::function<void(std::vector<ScannerInfo>, std::string)> answer) override {
        auto call = std::make_unique<Call>(*this);
        loop_.post([s = call->state, answer = std::move(answer), d = devices, e = listError] {
            if (s->alive)
                answer(d, e);
        });
        return call;
    }

    std::unique_ptr<ScanCall> describe(
        const std::string& device,
        std::function<void(std::optional<ScannerChoices>, std::string)> answer) override {
        described.push_back(device);
        auto call = std::make_unique<Call>(*this);
        loop_.post([s = call->state, answer = std::move(answer), c = choices] {
            if (s->alive)
                answer(c, "");
        });
        return call;
    }

    std::unique_ptr<ScanCall> scan(const std::string& device, const ScanSettings& settings,
                                   const std::string& staging, ScanEvents events) override {
        scans.push_back({device, settings, staging});
        auto call = std::make_unique<Call>(*this);
        call->state->events = std::move(events);
        call->state->staging = staging;
        held_ = call->state;
        if (!holdScans)
            deliver(call->state);
        return call;
    }

    // Delivers the held scan's pages and outcome.
    void finishHeld() {
        if (const auto s = held_.lock())
            deliver(s);
    }

  private:
    struct State {
        bool alive = true;
        bool cancelled = false;
        ScanEvents events;
        std::string staging;
    };
    struct Call final : ScanCall {
        explicit Call(FakeScanners& f) : owner(f), state(std::make_shared<State>()) {
            ++*owner.live_;
        }
        ~Call() override {
            state->alive = false;
            --*owner.live_;
        }
        void cancel() override {
            ++owner.cancels;
            state->cancelled = true;
            owner.deliver(state);
        }
        FakeScanners& owner;
        std::shared_ptr<State> state;
    };

    void deliver(const std::shared_ptr<State>& s) {
        const int pages = s->cancelled ? 0 : pagesPerScan;
        for (int i = 0; i < pages; ++i) {
            const std::string path =
                s->staging + "page-" + std::to_string(++written_) + "." + pageExtension;
            std::ofstream(path) << "image " << written_ << "\n";
            loop_.post([s, path] {
                if (!s->alive)
                    return;
                if (s->events.progress)
                    s->events.progress(1.0);
                s->events.page({path, 100, 140});
            });
        }
        loop_.post([s, pages, e = s->cancelled ? std::string() : scanError] {
            if (s->alive && s->events.done) {
                auto done = std::move(s->events.done);
                done({pages, s->cancelled, e});
            }
        });
    }

    MainLoop& loop_;
    std::weak_ptr<State> held_;
    int written_ = 0;
    std::shared_ptr<int> live_ = std::make_shared<int>(0);
};

class FakeScannerWindow;

class FakeScannerWindows final : public ScannerWindows {
  public:
    std::unique_ptr<ScannerWindow> create(ScannerWindowDelegate& delegate) override;
    std::vector<FakeScannerWindow*> windows;  // every window made (nullptr once it has gone)
    FakeScannerWindow* last() const { return windows.empty() ? nullptr : windows.back(); }
};

class FakeScannerWindow final : public ScannerWindow {
  public:
    FakeScannerWindow(FakeScannerWindows& owner, size_t index, ScannerWindowDelegate& d)
        : owner_(owner), index_(index), delegate_(d) {}
    ~FakeScannerWindow() override { owner_.windows[index_] = nullptr; }

    void show(const std::string& t) override {
        title = t;
        shown = true;
    }
    void showSearching() override { searching = true; }
    void setDevices(const std::vector<ScannerInfo>& d, size_t s) override {
        searching = false;
        devices = d;
        selected = s;
    }
    void setChoices(const ScannerChoices& c) override { choices = c; }
    void showMessage(const std::string& text) override {
        searching = false;
        message = text;
    }
    void setScanning(bool s) override { scanning = s; }
    void setProgress(double f, const std::string& text) override {
        progress = f;
        progressText = text;
    }
    void addPage(const std::string& path) override { thumbnails.push_back(path); }
    void clearPages() override { thumbnails.clear(); }
    void close() override { userClose(); }

    // ---- What the user does
    void select(size_t i) {
        selected = i;
        delegate_.scannerWindowSelected(i);
    }
    void pressScan(ScanSettings s = {}) { delegate_.scannerWindowScan(s); }
    void pressCancel() { delegate_.scannerWindowCancel(); }
    void userClose() {
        if (closed)
            return;
        closed = true;
        shown = false;
        delegate_.scannerWindowWillClose();
    }

    std::string title;
    bool shown = false, searching = false, scanning = false, closed = false;
    std::vector<ScannerInfo> devices;
    size_t selected = 0;
    std::optional<ScannerChoices> choices;
    std::string message, progressText;
    double progress = 0;
    std::vector<std::string> thumbnails;

  private:
    FakeScannerWindows& owner_;
    size_t index_;
    ScannerWindowDelegate& delegate_;
};

inline std::unique_ptr<ScannerWindow> FakeScannerWindows::create(ScannerWindowDelegate& d) {
    auto w = std::make_unique<FakeScannerWindow>(*this, windows.size(), d);
    windows.push_back(w.get());
    return w;
}

// PDF joining over text files: a "PDF" is a file starting "%PDF-fake N" (N pages), any other
// readable file not starting with "bad" is an image (one page). The joined file is itself such a
// PDF, followed by one line per page naming where it came from.
class FakePdf final : public PdfTools {
  public:
    std::vector<std::vector<PdfPart>> joins;

    PdfJoinResult join(const std::vector<PdfPart>& parts, const std::string& target) override {
        joins.push_back(parts);
        PdfJoinResult r;
        std::string lines;
        for (const PdfPart& p : parts) {
            std::ifstream in(p.path);
            std::string first;
            std::getline(in, first);
            int pages = 0;
            if (!in && first.empty()) {
                pages = 0;
            } else if (first.rfind("%PDF-fake ", 0) == 0) {
                pages = p.image ? 0 : std::stoi(first.substr(10));
            } else if (first.rfind("bad", 0) != 0) {
                pages = p.image ? 1 : 0;
            }
            if (pages == 0)
                r.failed.push_back(p.path);
            for (int i = 0; i < pages; ++i) lines += p.path + "#" + std::to_string(i + 1) + "\n";
            r.pages += pages;
        }
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out << "%PDF-fake " << r.pages << "\n" << lines;
        r.written = static_cast<bool>(out);
        return r;
    }
};

}  // namespace zv
