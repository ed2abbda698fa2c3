// Scanning on the real Linux pieces: the joining rules of the scans folder with qpdf and cairo on
// small real files, and SANE's "test" backend through the helper program, read on the GLib main
// loop.
#include "core/platform/Pdf.h"
#include "core/scanning/ScanFiles.h"
#include "core/util/Log.h"
#include "platform/linux/GlibMainLoop.h"
#include "platform/linux/LinuxPdf.h"
#include "platform/linux/SaneScanners.h"
#include "tests/support/TempDir.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace zv {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A PNG of w x h pixels.
void png(const std::string& path, int w, int h) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0.2, 0.4, 0.6);
    cairo_paint(cr);
    cairo_destroy(cr);
    ASSERT_EQ(cairo_surface_write_to_png(s, path.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(s);
}

// A PDF of `pages` pages of w x h points.
void pdf(const std::string& path, int pages, double w = 200, double h = 300) {
    cairo_surface_t* s = cairo_pdf_surface_create(path.c_str(), w, h);
    cairo_t* cr = cairo_create(s);
    for (int i = 0; i < pages; ++i) {
        cairo_move_to(cr, 10, 10 + i);
        cairo_line_to(cr, 50, 50);
        cairo_stroke(cr);
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

struct PageSize {
    double w, h;
    bool operator==(const PageSize& o) const {
        return std::abs(w - o.w) < 0.5 && std::abs(h - o.h) < 0.5;
    }
};
void PrintTo(const PageSize& p, std::ostream* os) {
    *os << p.w << "x" << p.h;
}

// The sizes of the pages of a PDF, in order; nothing when qpdf cannot read it.
std::optional<std::vector<PageSize>> pages(const std::string& path) {
    try {
        QPDF q;
        q.setSuppressWarnings(true);
        q.processFile(path.c_str());
        std::vector<PageSize> out;
        for (auto& page : QPDFPageDocumentHelper(q).getAllPages()) {
            const auto box = page.getMediaBox().getArrayAsRectangle();
            out.push_back({box.urx - box.llx, box.ury - box.lly});
        }
        return out;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

struct Fixture {
    const char* name;
    std::function<void(const std::string& scans)> make;
    bool queued;
    std::vector<PageSize> expected;
    int failed;
};

class RealScanJoin : public ::testing::TestWithParam<Fixture> {
  protected:
    TempDir temp;
    LinuxPdf tools;
};

TEST_P(RealScanJoin, BuildsOneDocument) {
    const Fixture& f = GetParam();
    const std::string scans = temp / "scans/";
    fs::create_directories(scans);
    const std::string target = temp / "345.pdf";
    f.make(scans);
    const auto r = scanfiles::buildQueuedDocument(scans, target, tools);
    EXPECT_EQ(r.queued, f.queued);
    EXPECT_EQ(static_cast<int>(r.failed.size()), f.failed);
    if (!f.queued) {
        EXPECT_FALSE(fs::exists(target));
        return;
    }
    const auto got = pages(target);
    ASSERT_TRUE(got.has_value()) << "the queued document is not a PDF qpdf can read";
    EXPECT_EQ(*got, f.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, RealScanJoin,
    ::testing::Values(Fixture{"NoFile", [](const std::string&) {}, false, {}, 0},
                      Fixture{"OnePdf",
                              [](const std::string& s) { pdf(s + "Scan.pdf", 2, 100, 150); },
                              true,
                              {{100, 150}, {100, 150}},
                              0},
                      // An image without a resolution of its own: one pixel is one point.
                      Fixture{"OneImage",
                              [](const std::string& s) { png(s + "Scan.png", 120, 80); },
                              true,
                              {{120, 80}},
                              0},
                      Fixture{"ThreeImages",
                              [](const std::string& s) {
                                  png(s + "Scan.png", 10, 20);
                                  png(s + "Scan 1.png", 30, 40);
                                  png(s + "Scan 2.png", 50, 60);
                              },
                              true,
                              {{10, 20}, {30, 40}, {50, 60}},
                              0},
                      Fixture{"PdfAndImage",
                              [](const std::string& s) {
                                  pdf(s + "Scan.pdf", 2, 100, 150);
                                  png(s + "Scan 1.png", 30, 40);
                              },
                              true,
                              {{100, 150}, {100, 150}, {30, 40}},
                              0},
                      Fixture{"UnreadableFile",
                              [](const std::string& s) {
                                  png(s + "Scan.png", 10, 20);
                                  std::ofstream(s + "Scan 1.pdf") << "%PDF-1.4 torn off";
                                  std::ofstream(s + "Scan 2.png") << "not an image";
                              },
                              true,
                              {{10, 20}},
                              2}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- SANE's test backend through the helper

class SaneTestBackend : public ::testing::Test {
  protected:
    void SetUp() override {
        const fs::path self = fs::read_symlink("/proc/self/exe");
        helper = (self.parent_path() / "zorvane-scan").string();
        if (!fs::exists(helper))
            GTEST_SKIP() << "no helper at " << helper;
        bool backend = false;
        for (const char* dir : {"/usr/lib/x86_64-linux-gnu/sane", "/usr/lib/sane",
                                "/usr/lib/aarch64-linux-gnu/sane"}) {
            backend = backend || fs::exists(fs::path(dir) / "libsane-test.so.1");
        }
        if (!backend)
            GTEST_SKIP() << "SANE's test backend is not installed";
        // A private configuration in which the test backend is the only one.
        const std::string config = temp / "sane.d";
        fs::create_directories(config);
        std::ofstream(config + "/dll.conf") << "test\n";
        std::error_code ec;
        fs::copy_file("/etc/sane.d/test.conf", config + "/test.conf", ec);
        const char* old = std::getenv("SANE_CONFIG_DIR");
        if (old)
            previous = old;
        setenv("SANE_CONFIG_DIR", config.c_str(), 1);
        staging = temp / "staging/";
        fs::create_directories(staging);
    }
    void TearDown() override {
        if (previous)
            setenv("SANE_CONFIG_DIR", previous->c_str(), 1);
        else
            unsetenv("SANE_CONFIG_DIR");
    }
    void runUntil(const std::function<bool()>& done) { loop.runUntil(loop.now() + 30s, done); }

    TempDir temp;
    GlibMainLoop loop;
    std::string helper, staging;
    std::optional<std::string> previous;
};

TEST_F(SaneTestBackend, ListsDescribesAndScans) {
    SaneScanners scanners(loop, helper);
    std::optional<std::vector<ScannerInfo>> found;
    auto listing = scanners.listDevices([&](std::vector<ScannerInfo> d, std::string e) {
        EXPECT_EQ(e, "");
        found = std::move(d);
    });
    runUntil([&] { return found.has_value(); });
    ASSERT_TRUE(found.has_value());
    ASSERT_EQ(found->size(), 2u);
    EXPECT_EQ(found->at(0).name, "test:0");

    std::optional<ScannerChoices> choices;
    bool described = false;
    auto describing =
        scanners.describe("test:0", [&](std::optional<ScannerChoices> c, std::string) {
            choices = std::move(c);
            described = true;
        });
    runUntil([&] { return described; });
    ASSERT_TRUE(choices.has_value());
    EXPECT_NE(std::find(choices->modes.begin(), choices->modes.end(), "Color"),
              choices->modes.end());
    EXPECT_NE(
        std::find(choices->sources.begin(), choices->sources.end(), "Automatic Document Feeder"),
        choices->sources.end());
    EXPECT_FALSE(choices->resolutions.empty());

    // A feeder scans until it runs empty (the test backend's holds ten sheets).
    std::vector<ScannedPage> got;
    std::optional<ScanOutcome> outcome;
    ScanEvents events;
    events.page = [&](const ScannedPage& p) { got.push_back(p); };
    events.done = [&](const ScanOutcome& o) { outcome = o; };
    auto scan = scanners.scan("test:1", {"Automatic Document Feeder", "Color", 75}, staging,
                              std::move(events));
    runUntil([&] { return outcome.has_value(); });
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->error, "");
    EXPECT_EQ(outcome->pages, 10);
    ASSERT_EQ(got.size(), 10u);
    for (const auto& p : got) {
        EXPECT_TRUE(fs::exists(p.path)) << p.path;
        EXPECT_GT(p.width, 0);
    }
    // The page keeps its resolution: as a PDF page it has the paper's size (the test backend's
    // default area is 80 mm x 100 mm).
    LinuxPdf tools;
    const std::string out = temp / "one.pdf";
    ASSERT_TRUE(tools.join({{got.front().path, true}}, out).written);
    const auto sizes = pages(out);
    ASSERT_TRUE(sizes && sizes->size() == 1);
    EXPECT_NEAR(sizes->front().w, 80 / 25.4 * 72, 3);
    EXPECT_NEAR(sizes->front().h, 100 / 25.4 * 72, 3);
}

// A call given up before its answer never answers, and the helper it started goes.
TEST_F(SaneTestBackend, AGivenUpCallNeverAnswers) {
    SaneScanners scanners(loop, helper);
    bool early = false;
    auto dropped =
        scanners.listDevices([&](std::vector<ScannerInfo>, std::string) { early = true; });
    dropped.reset();
    bool later = false;
    auto kept = scanners.listDevices([&](std::vector<ScannerInfo>, std::string) { later = true; });
    runUntil([&] { return later; });
    EXPECT_TRUE(later);
    EXPECT_FALSE(early);
}

TEST_F(SaneTestBackend, AMissingHelperOrScannerIsAnAnswer) {
    SaneScanners none(loop, "");
    std::optional<std::string> why;
    auto call = none.listDevices([&](std::vector<ScannerInfo> d, std::string e) {
        EXPECT_TRUE(d.empty());
        why = e;
    });
    EXPECT_FALSE(why.has_value());  // never from inside the call
    runUntil([&] { return why.has_value(); });
    EXPECT_EQ(why, "the scanner helper is not installed");

    SaneScanners scanners(loop, helper);
    std::optional<ScanOutcome> outcome;
    ScanEvents events;
    events.done = [&](const ScanOutcome& o) { outcome = o; };
    auto scan = scanners.scan("nosuch:0", {}, staging, std::move(events));
    runUntil([&] { return outcome.has_value(); });
    ASSERT_TRUE(outcome.has_value());
    EXPECT_NE(outcome->error, "");
    EXPECT_EQ(outcome->pages, 0);
}

}  // namespace
}  // namespace zv
