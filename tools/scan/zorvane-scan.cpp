// The client's scanner helper: every SANE call runs in this small process, so that a backend
// that hangs or crashes takes only the helper with it. It answers on standard output with one
// JSON object per line:
//
//   zorvane-scan list
//       {"devices": [{"name", "vendor", "model", "type"}, ...]}
//   zorvane-scan options DEVICE
//       {"options": {"sources", "source", "modes", "mode", "resolutions", "resolution"}}
//   zorvane-scan scan DEVICE FOLDER [--source S] [--mode M] [--resolution DPI]
//       {"progress": 0.5} ... {"page": PATH, "width": W, "height": H} ... {"done": PAGES}
//       One page from a flatbed; from a feeder every page until it runs empty. Pages are PNG
//       files in FOLDER ("page-N.png") carrying the resolution they were scanned with.
//       SIGTERM stops the scan: {"done": PAGES, "cancelled": true}.
//
// A failure is {"error": TEXT} (with "pages" for a scan), and the exit status is then 1.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sane/sane.h>
#include <sane/saneopts.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

volatile std::sig_atomic_t g_stop = 0;

void onTerm(int) {
    g_stop = 1;
}

void emit(const json& j) {
    std::cout << j.dump() << '\n' << std::flush;
}

int fail(const std::string& text, std::optional<int> pages = std::nullopt) {
    json j{{"error", text}};
    if (pages)
        j["pages"] = *pages;
    emit(j);
    return 1;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

struct Sane {
    Sane() { ok = sane_init(nullptr, nullptr) == SANE_STATUS_GOOD; }
    ~Sane() {
        if (ok)
            sane_exit();
    }
    bool ok = false;
};

struct Device {
    explicit Device(const std::string& name) { status = sane_open(name.c_str(), &handle); }
    ~Device() {
        if (handle)
            sane_close(handle);
    }
    SANE_Handle handle = nullptr;
    SANE_Status status;
};

struct Option {
    SANE_Int index = -1;
    const SANE_Option_Descriptor* d = nullptr;
};

Option findOption(SANE_Handle h, const char* name) {
    SANE_Int count = 0;
    if (sane_control_option(h, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return {};
    for (SANE_Int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
        if (d && d->name && std::strcmp(d->name, name) == 0 && SANE_OPTION_IS_ACTIVE(d->cap))
            return {i, d};
    }
    return {};
}

std::vector<std::string> stringChoices(const Option& o) {
    std::vector<std::string> out;
    if (!o.d || o.d->type != SANE_TYPE_STRING ||
        o.d->constraint_type != SANE_CONSTRAINT_STRING_LIST)
        return out;
    for (const SANE_String_Const* s = o.d->constraint.string_list; *s; ++s) out.emplace_back(*s);
    return out;
}

std::string stringValue(SANE_Handle h, const Option& o) {
    if (!o.d || o.d->type != SANE_TYPE_STRING)
        return "";
    std::vector<char> buf(static_cast<size_t>(o.d->size) + 1, '\0');
    if (sane_control_option(h, o.index, SANE_ACTION_GET_VALUE, buf.data(), nullptr) !=
        SANE_STATUS_GOOD)
        return "";
    return buf.data();
}

double toDpi(const Option& o, SANE_Word w) {
    return o.d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : static_cast<double>(w);
}

std::vector<int> resolutionChoices(const Option& o) {
    std::vector<int> out;
    if (!o.d || (o.d->type != SANE_TYPE_INT && o.d->type != SANE_TYPE_FIXED))
        return out;
    if (o.d->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
        const SANE_Word* list = o.d->constraint.word_list;
        for (SANE_Word i = 1; i <= list[0]; ++i) out.push_back(static_cast<int>(toDpi(o, list[i])));
    } else if (o.d->constraint_type == SANE_CONSTRAINT_RANGE) {
        // A range offers the usual steps that lie inside it.
        const double lo = toDpi(o, o.d->constraint.range->min);
        const double hi = toDpi(o, o.d->constraint.range->max);
        for (int dpi : {75, 100, 150, 200, 300, 400, 600, 1200}) {
            if (dpi >= lo && dpi <= hi)
                out.push_back(dpi);
        }
    }
    return out;
}

int resolutionValue(SANE_Handle h, const Option& o) {
    if (!o.d || (o.d->type != SANE_TYPE_INT && o.d->type != SANE_TYPE_FIXED) ||
        o.d->size != sizeof(SANE_Word))
        return 0;
    SANE_Word w = 0;
    if (sane_control_option(h, o.index, SANE_ACTION_GET_VALUE, &w, nullptr) != SANE_STATUS_GOOD)
        return 0;
    return static_cast<int>(toDpi(o, w) + 0.5);
}

bool setString(SANE_Handle h, const char* name, const std::string& value) {
    const Option o = findOption(h, name);
    if (!o.d || !SANE_OPTION_IS_SETTABLE(o.d->cap) || o.d->type != SANE_TYPE_STRING)
        return false;
    std::vector<char> buf(std::max<size_t>(static_cast<size_t>(o.d->size), value.size() + 1), '\0');
    std::memcpy(buf.data(), value.c_str(), value.size());
    return sane_control_option(h, o.index, SANE_ACTION_SET_VALUE, buf.data(), nullptr) ==
           SANE_STATUS_GOOD;
}

bool setResolution(SANE_Handle h, int dpi) {
    const Option o = findOption(h, SANE_NAME_SCAN_RESOLUTION);
    if (!o.d || !SANE_OPTION_IS_SETTABLE(o.d->cap) || o.d->size != sizeof(SANE_Word))
        return false;
    SANE_Word w = o.d->type == SANE_TYPE_FIXED ? SANE_FIX(static_cast<double>(dpi)) : dpi;
    return sane_control_option(h, o.index, SANE_ACTION_SET_VALUE, &w, nullptr) == SANE_STATUS_GOOD;
}

int list() {
    Sane sane;
    if (!sane.ok)
        return fail("SANE could not be started");
    const SANE_Device** devices = nullptr;
    if (sane_get_devices(&devices, SANE_FALSE) != SANE_STATUS_GOOD)
        return fail("the scanners could not be listed");
    json out = json::array();
    for (const SANE_Device** d = devices; d && *d; ++d) {
        out.push_back({{"name", (*d)->name ? (*d)->name : ""},
                       {"vendor", (*d)->vendor ? (*d)->vendor : ""},
                       {"model", (*d)->model ? (*d)->model : ""},
                       {"type", (*d)->type ? (*d)->type : ""}});
    }
    emit({{"devices", out}});
    return 0;
}

int options(const std::string& name) {
    Sane sane;
    if (!sane.ok)
        return fail("SANE could not be started");
    Device dev(name);
    if (dev.status != SANE_STATUS_GOOD)
        return fail(sane_strstatus(dev.status));
    const Option source = findOption(dev.handle, SANE_NAME_SCAN_SOURCE);
    const Option mode = findOption(dev.handle, SANE_NAME_SCAN_MODE);
    const Option res = findOption(dev.handle, SANE_NAME_SCAN_RESOLUTION);
    emit({{"options",
           {{"sources", stringChoices(source)},
            {"source", stringValue(dev.handle, source)},
            {"modes", stringChoices(mode)},
            {"mode", stringValue(dev.handle, mode)},
            {"resolutions", resolutionChoices(res)},
            {"resolution", resolutionValue(dev.handle, res)}}}});
    return 0;
}

// One sample of the frame as 8 bits.
guchar sample(const std::vector<unsigned char>& data, const SANE_Parameters& p, int line, int x,
              int channel, int channels) {
    const size_t row = static_cast<size_t>(line) * static_cast<size_t>(p.bytes_per_line);
    const int index = x * channels + channel;
    if (p.depth == 1) {
        const unsigned char byte = data[row + static_cast<size_t>(index / 8)];
        const bool set = (byte >> (7 - index % 8)) & 1;
        // Line art: a set bit is black.
        if (channels == 1)
            return set ? 0 : 255;
        return set ? 255 : 0;
    }
    if (p.depth == 16) {
        uint16_t v;
        std::memcpy(&v, &data[row + static_cast<size_t>(index) * 2], 2);
        return static_cast<guchar>(v >> 8);
    }
    return data[row + static_cast<size_t>(index)];
}

enum class PageResult { Page, NoDocs, Cancelled, Failed };

PageResult scanPage(SANE_Handle h, const std::string& path, int dpi, std::string* error, int* width,
                    int* height) {
    GdkPixbuf* pixbuf = nullptr;
    bool last = false;
    while (!last) {
        const SANE_Status started = sane_start(h);
        if (started == SANE_STATUS_NO_DOCS) {
            if (pixbuf)
                g_object_unref(pixbuf);
            return PageResult::NoDocs;
        }
        if (started != SANE_STATUS_GOOD) {
            *error = sane_strstatus(started);
            if (pixbuf)
                g_object_unref(pixbuf);
            return started == SANE_STATUS_CANCELLED || g_stop ? PageResult::Cancelled
                                                              : PageResult::Failed;
        }
        SANE_Parameters p;
        if (sane_get_parameters(h, &p) != SANE_STATUS_GOOD || p.bytes_per_line <= 0 ||
            p.pixels_per_line <= 0 || (p.depth != 1 && p.depth != 8 && p.depth != 16)) {
            *error = "the scanner gave unusable image parameters";
            if (pixbuf)
                g_object_unref(pixbuf);
            return PageResult::Failed;
        }
        last = p.last_frame;
        const size_t expected =
            p.lines > 0 ? static_cast<size_t>(p.lines) * static_cast<size_t>(p.bytes_per_line) : 0;
        std::vector<unsigned char> data;
        data.reserve(expected);
        std::vector<unsigned char> buf(64 * 1024);
        double lastProgress = -1;
        for (;;) {
            if (g_stop) {
                sane_cancel(h);
                if (pixbuf)
                    g_object_unref(pixbuf);
                return PageResult::Cancelled;
            }
            SANE_Int got = 0;
            const SANE_Status s = sane_read(h, buf.data(), static_cast<SANE_Int>(buf.size()), &got);
            if (s == SANE_STATUS_EOF)
                break;
            if (s != SANE_STATUS_GOOD) {
                *error = sane_strstatus(s);
                if (pixbuf)
                    g_object_unref(pixbuf);
                // A stop asked for while the backend was reading may surface as any error.
                return s == SANE_STATUS_CANCELLED || g_stop ? PageResult::Cancelled
                                                            : PageResult::Failed;
            }
            data.insert(data.end(), buf.begin(), buf.begin() + got);
            if (expected > 0) {
                const double progress =
                    std::min(1.0, static_cast<double>(data.size()) / static_cast<double>(expected));
                if (progress - lastProgress >= 0.05) {
                    emit({{"progress", progress}});
                    lastProgress = progress;
                }
            }
        }
        const int lines = static_cast<int>(data.size() / static_cast<size_t>(p.bytes_per_line));
        if (lines <= 0) {
            *error = "the scanner delivered an empty page";
            if (pixbuf)
                g_object_unref(pixbuf);
            return PageResult::Failed;
        }
        if (!pixbuf) {
            pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, p.pixels_per_line, lines);
            if (!pixbuf) {
                *error = "out of memory";
                return PageResult::Failed;
            }
            gdk_pixbuf_fill(pixbuf, 0x000000ff);
        }
        const int w = std::min(p.pixels_per_line, gdk_pixbuf_get_width(pixbuf));
        const int rows = std::min(lines, gdk_pixbuf_get_height(pixbuf));
        const int stride = gdk_pixbuf_get_rowstride(pixbuf);
        guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
        for (int y = 0; y < rows; ++y) {
            guchar* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride);
            for (int x = 0; x < w; ++x) {
                guchar* px = row + x * 3;
                switch (p.format) {
                    case SANE_FRAME_GRAY:
                        px[0] = px[1] = px[2] = sample(data, p, y, x, 0, 1);
                        break;
                    case SANE_FRAME_RGB:
                        for (int c = 0; c < 3; ++c) px[c] = sample(data, p, y, x, c, 3);
                        break;
                    case SANE_FRAME_RED:
                        px[0] = sample(data, p, y, x, 0, 1);
                        break;
                    case SANE_FRAME_GREEN:
                        px[1] = sample(data, p, y, x, 0, 1);
                        break;
                    case SANE_FRAME_BLUE:
                        px[2] = sample(data, p, y, x, 0, 1);
                        break;
                    default:
                        break;
                }
            }
        }
    }
    GError* gerror = nullptr;
    const std::string dpiText = std::to_string(dpi > 0 ? dpi : 72);
    const bool saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", &gerror, "x-dpi",
                                       dpiText.c_str(), "y-dpi", dpiText.c_str(), nullptr);
    *width = gdk_pixbuf_get_width(pixbuf);
    *height = gdk_pixbuf_get_height(pixbuf);
    g_object_unref(pixbuf);
    if (!saved) {
        *error = gerror ? gerror->message : "the page could not be written";
        if (gerror)
            g_error_free(gerror);
        return PageResult::Failed;
    }
    return PageResult::Page;
}

int scan(const std::string& name, const std::string& folder, const std::string& source,
         const std::string& mode, int resolution) {
    Sane sane;
    if (!sane.ok)
        return fail("SANE could not be started", 0);
    Device dev(name);
    if (dev.status != SANE_STATUS_GOOD)
        return fail(sane_strstatus(dev.status), 0);
    // A value the scanner does not take leaves its own: the scan still runs.
    if (!source.empty())
        setString(dev.handle, SANE_NAME_SCAN_SOURCE, source);
    if (!mode.empty())
        setString(dev.handle, SANE_NAME_SCAN_MODE, mode);
    if (resolution > 0)
        setResolution(dev.handle, resolution);
    const std::string usedSource =
        lower(stringValue(dev.handle, findOption(dev.handle, SANE_NAME_SCAN_SOURCE)));
    const bool feeder = usedSource.find("feeder") != std::string::npos ||
                        usedSource.find("adf") != std::string::npos ||
                        usedSource.find("automatic") != std::string::npos ||
                        usedSource.find("duplex") != std::string::npos;
    const int dpi = resolutionValue(dev.handle, findOption(dev.handle, SANE_NAME_SCAN_RESOLUTION));

    int pages = 0;
    for (;;) {
        std::string error;
        int w = 0, h = 0;
        const std::string path = folder + (folder.empty() || folder.back() == '/' ? "" : "/") +
                                 "page-" + std::to_string(pages + 1) + ".png";
        const PageResult r = scanPage(dev.handle, path, dpi, &error, &w, &h);
        if (r == PageResult::Page) {
            ++pages;
            emit({{"page", path}, {"width", w}, {"height", h}});
            if (feeder && !g_stop)
                continue;
            break;
        }
        sane_cancel(dev.handle);
        if (r == PageResult::NoDocs) {
            if (pages == 0)
                return fail(
                    feeder ? "the document feeder is empty" : "there is no document to scan", 0);
            emit({{"done", pages}});
            return 0;
        }
        if (r == PageResult::Cancelled) {
            emit({{"done", pages}, {"cancelled", true}});
            return 0;
        }
        return fail(error, pages);
    }
    sane_cancel(dev.handle);
    if (g_stop) {
        emit({{"done", pages}, {"cancelled", true}});
        return 0;
    }
    emit({{"done", pages}});
    return 0;
}

void usage() {
    std::fputs(
        "Usage: zorvane-scan list\n"
        "       zorvane-scan options DEVICE\n"
        "       zorvane-scan scan DEVICE FOLDER [--source S] [--mode M] [--resolution DPI]\n",
        stderr);
}

}  // namespace

int main(int argc, char** argv) {
    struct sigaction sa {};
    sa.sa_handler = onTerm;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "list")
        return list();
    if (args.size() == 2 && args[0] == "options")
        return options(args[1]);
    if (args.size() >= 3 && args[0] == "scan") {
        std::string source, mode;
        int resolution = 0;
        for (size_t i = 3; i + 1 < args.size() + 1; i += 2) {
            if (i + 1 >= args.size()) {
                usage();
                return 2;
            }
            if (args[i] == "--source")
                source = args[i + 1];
            else if (args[i] == "--mode")
                mode = args[i + 1];
            else if (args[i] == "--resolution")
                resolution = std::atoi(args[i + 1].c_str());
            else {
                usage();
                return 2;
            }
        }
        return scan(args[1], args[2], source, mode, resolution);
    }
    usage();
    return 2;
}
