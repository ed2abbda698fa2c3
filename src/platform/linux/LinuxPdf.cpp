#include "platform/linux/LinuxPdf.h"

#include "core/util/Log.h"
#include "platform/linux/GObjectPtr.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>

namespace zv {
namespace {

cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

double dpiOption(GdkPixbuf* pixbuf, const char* key) {
    const char* text = gdk_pixbuf_get_option(pixbuf, key);
    const double dpi = text ? std::atof(text) : 0;
    return dpi >= 10 && dpi <= 10000 ? dpi : 72.0;
}

// The pixbuf's pixels as a cairo image surface (cairo wants premultiplied native-endian ARGB).
cairo_surface_t* surfaceFromPixbuf(GdkPixbuf* pixbuf) {
    const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    const int srcStride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* src = gdk_pixbuf_read_pixels(pixbuf);
    cairo_surface_t* surface =
        cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, w, h);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        return surface;
    cairo_surface_flush(surface);
    unsigned char* dst = cairo_image_surface_get_data(surface);
    const int dstStride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y) {
        const guchar* s = src + static_cast<size_t>(y) * static_cast<size_t>(srcStride);
        auto* d = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) *
                                                        static_cast<size_t>(dstStride));
        for (int x = 0; x < w; ++x, s += channels) {
            const uint32_t a = alpha ? s[3] : 255;
            const auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
            d[x] = (a << 24) | (pre(s[0]) << 16) | (pre(s[1]) << 8) | pre(s[2]);
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

// One page at the image's size; nothing when the file is not an image gdk-pixbuf can read.
std::optional<std::string> imagePage(const std::string& path, std::string* why) {
    GError* error = nullptr;
    GObjectPtr<GdkPixbuf> loaded =
        GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_file(path.c_str(), &error));
    if (!loaded) {
        *why = error ? error->message : "not an image";
        if (error)
            g_error_free(error);
        return std::nullopt;
    }
    // The orientation the scanner or camera recorded is applied, as a viewer would.
    GObjectPtr<GdkPixbuf> pixbuf =
        GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_apply_embedded_orientation(loaded.get()));
    if (!pixbuf)
        pixbuf = loaded;
    const int w = gdk_pixbuf_get_width(pixbuf.get()), h = gdk_pixbuf_get_height(pixbuf.get());
    const double pw = w * 72.0 / dpiOption(pixbuf.get(), "x-dpi");
    const double ph = h * 72.0 / dpiOption(pixbuf.get(), "y-dpi");

    std::string pdf;
    cairo_surface_t* page = cairo_pdf_surface_create_for_stream(appendToString, &pdf, pw, ph);
    cairo_surface_t* image = surfaceFromPixbuf(pixbuf.get());
    // A JPEG keeps its own bytes in the PDF instead of being encoded again.
    gchar* format = nullptr;
    if (GdkPixbufFormat* f = gdk_pixbuf_get_file_info(path.c_str(), nullptr, nullptr))
        format = gdk_pixbuf_format_get_name(f);
    if (format && std::strcmp(format, "jpeg") == 0 && loaded.get() == pixbuf.get()) {
        std::ifstream in(path, std::ios::binary);
        auto* bytes = new std::string(std::istreambuf_iterator<char>(in), {});
        cairo_surface_set_mime_data(
            image, CAIRO_MIME_TYPE_JPEG, reinterpret_cast<const unsigned char*>(bytes->data()),
            bytes->size(), [](void* p) { delete static_cast<std::string*>(p); }, bytes);
    }
    g_free(format);
    cairo_t* cr = cairo_create(page);
    cairo_scale(cr, pw / w, ph / h);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_show_page(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(image);
    cairo_surface_finish(page);
    const cairo_status_t status = cairo_surface_status(page);
    cairo_surface_destroy(page);
    if (status != CAIRO_STATUS_SUCCESS) {
        *why = cairo_status_to_string(status);
        return std::nullopt;
    }
    return pdf;
}

}  // namespace

PdfJoinResult LinuxPdf::join(const std::vector<PdfPart>& parts, const std::string& target) {
    PdfJoinResult result;
    try {
        QPDF out;
        out.emptyPDF();
        QPDFPageDocumentHelper outPages(out);
        // Every source stays open until the new file is written: its pages are copied then.
        std::vector<std::unique_ptr<std::string>> buffers;
        std::vector<std::unique_ptr<QPDF>> sources;
        for (const PdfPart& part : parts) {
            try {
                auto source = std::make_unique<QPDF>();
                source->setSuppressWarnings(true);
                if (part.image) {
                    std::string why;
                    auto pdf = imagePage(part.path, &why);
                    if (!pdf) {
                        log("Scan: {} is not an image: {}", part.path, why);
                        result.failed.push_back(part.path);
                        continue;
                    }
                    buffers.push_back(std::make_unique<std::string>(std::move(*pdf)));
                    source->processMemoryFile(part.path.c_str(), buffers.back()->data(),
                                              buffers.back()->size());
                } else {
                    source->processFile(part.path.c_str());
                }
                const auto pages = QPDFPageDocumentHelper(*source).getAllPages();
                if (pages.empty())
                    result.failed.push_back(part.path);
                for (const auto& page : pages) {
                    outPages.addPage(page, false);
                    ++result.pages;
                }
                sources.push_back(std::move(source));
            } catch (const std::exception& e) {
                log("Scan: {} gives no page: {}", part.path, e.what());
                result.failed.push_back(part.path);
            }
        }
        QPDFWriter writer(out, target.c_str());
        writer.setStaticID(false);
        writer.write();
        result.written = true;
    } catch (const std::exception& e) {
        result.error = e.what();
        result.written = false;
    }
    return result;
}

}  // namespace zv
