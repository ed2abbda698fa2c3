#include "platform/gtk/GtkPrint.h"

#include "core/util/Log.h"
#include "core/util/Text.h"
#include "platform/linux/CallbackGuard.h"
#include "platform/linux/GObjectPtr.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace zv {
namespace {

std::string baseName(const std::string& path) {
    // A path without a slash is its own base name.
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Replaces the desktop entry field codes in one argument of an Exec line: the file codes take
// the file (its URI for the URI codes), "%%" is a percent sign, the others say nothing here.
std::string expandFieldCodes(const std::string& arg, const std::string& path,
                             const std::string& uri, bool* usedFile) {
    // With the path /tmp/a.pdf, "--file=%f" becomes "--file=/tmp/a.pdf", "50%%" becomes "50%" and
    // "%i" becomes an empty string.
    std::string out;
    for (size_t i = 0; i < arg.size(); ++i) {
        // A percent sign at the very end has no code after it and is kept as it is.
        if (arg[i] != '%' || i + 1 == arg.size()) {
            out += arg[i];
            continue;
        }
        // Steps over the code as well. Inserted text is not scanned again, so a percent sign in
        // the file's name stays as it is.
        const char code = arg[++i];
        switch (code) {
            case 'f':
            case 'F':
                out += path;
                *usedFile = true;
                break;
            case 'u':
            case 'U':
                out += uri;
                *usedFile = true;
                break;
            case '%':
                out += '%';
                break;
            default:
                break;
        }
    }
    return out;
}

// Goes with the print job after printPdf has returned, so it owns a copy of the path; deletePdfJob
// frees it.
struct PdfJob {
    std::string path;
};

void pdfJobSent(GtkPrintJob* job, gpointer data, const GError* error) {
    guarded("printPdf", [&] {
        const auto* pj = static_cast<const PdfJob*>(data);
        if (error) {
            log("printfilelocal: the print job of {} failed: {}", pj->path, error->message);
        } else {
            log("printfilelocal: {} sent to the printer", pj->path);
        }
    });
    // Drops the reference from gtk_print_job_new, which printPdf leaves in place once the job is
    // being sent.
    g_object_unref(job);
}

void deletePdfJob(gpointer data) {
    delete static_cast<PdfJob*>(data);
}

// The pixbuf is borrowed: printImage releases it after the print operation has returned.
struct ImagePage {
    GdkPixbuf* pixbuf = nullptr;
};

void beginImagePrint(GtkPrintOperation* op, GtkPrintContext*, gpointer) {
    // One page is enough because the image is scaled to fit and not spread over several sheets.
    gtk_print_operation_set_n_pages(op, 1);
}

void drawImagePage(GtkPrintOperation*, GtkPrintContext* context, gint, gpointer data) {
    guarded("printImage", [&] {
        auto* page = static_cast<ImagePage*>(data);
        const double w = gdk_pixbuf_get_width(page->pixbuf);
        const double h = gdk_pixbuf_get_height(page->pixbuf);
        const double pw = gtk_print_context_get_width(context);
        const double ph = gtk_print_context_get_height(context);
        // Keeps the divisions below away from zero; the page then stays blank.
        if (w <= 0 || h <= 0 || pw <= 0 || ph <= 0)
            return;
        // Fitted to the printable area, never enlarged beyond the image's size at 96 dots per
        // inch, and centred.
        const double natural = gtk_print_context_get_dpi_x(context) / 96.0;
        // At 300 dots per inch natural is 3.125. An 800 by 600 image on a 2400 by 3300 area has
        // the ratios 3 and 5.5, so the scale is 3 and it fills the width. A 100 by 100 image stops
        // at 3.125 instead of growing to 24.
        const double scale = std::min({pw / w, ph / h, natural > 0 ? natural : 1.0});
        cairo_t* cr = gtk_print_context_get_cairo_context(context);
        // The move comes before the scaling, so its offsets are in page units. In the example of
        // 800 by 600 they are 0 and (3300 - 1800) / 2 = 750.
        cairo_translate(cr, (pw - w * scale) / 2, (ph - h * scale) / 2);
        cairo_scale(cr, scale, scale);
        gdk_cairo_set_source_pixbuf(cr, page->pixbuf, 0, 0);
        cairo_paint(cr);
    });
}

}  // namespace

// An empty result means that the type is unknown, because the query failed or gave no type;
// printFile then goes by the file's extension.
std::string GtkDocumentPrinter::contentTypeOf(const std::string& path) {
    auto file = GObjectPtr<GFile>::adopt(g_file_new_for_path(path.c_str()));
    GErrorHolder error;
    auto info = GObjectPtr<GFileInfo>::adopt(
        g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                          G_FILE_QUERY_INFO_NONE, nullptr, error.out()));
    if (!info)
        return "";
    const char* type = g_file_info_get_content_type(info.get());
    return type ? type : "";
}

std::vector<std::string> GtkDocumentPrinter::printActionCommand(const std::string& desktopFile,
                                                                const std::string& path) {
    std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> keys(g_key_file_new(), g_key_file_free);
    if (!g_key_file_load_from_file(keys.get(), desktopFile.c_str(), G_KEY_FILE_NONE, nullptr))
        return {};
    gchar** actions = g_key_file_get_string_list(keys.get(), G_KEY_FILE_DESKTOP_GROUP,
                                                 G_KEY_FILE_DESKTOP_KEY_ACTIONS, nullptr, nullptr);
    std::string exec;
    for (gchar** a = actions; a && *a && exec.empty(); ++a) {
        const std::string group = std::string("Desktop Action ") + *a;
        GCharPtr name(g_key_file_get_string(keys.get(), group.c_str(), "Name", nullptr));
        const bool print =
            toLowerAscii(*a) == "print" || (name.get() && toLowerAscii(name.get()) == "print");
        if (!print)
            continue;
        GCharPtr e(g_key_file_get_string(keys.get(), group.c_str(), "Exec", nullptr));
        if (e.get())
            exec = e.get();
    }
    g_strfreev(actions);
    if (exec.empty())
        return {};

    gchar** argv = nullptr;
    if (!g_shell_parse_argv(exec.c_str(), nullptr, &argv, nullptr))
        return {};
    GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    const std::string fileUri = uri.get() ? uri.get() : "";
    std::vector<std::string> command;
    bool usedFile = false;
    for (gchar** p = argv; *p; ++p) {
        const std::string arg = expandFieldCodes(*p, path, fileUri, &usedFile);
        // An argument that was nothing but a field code without a value here goes away.
        if (!arg.empty() || std::string(*p).empty())
            command.push_back(arg);
    }
    g_strfreev(argv);
    // The file is always one argument of its own, never parsed by a shell.
    if (!usedFile)
        command.push_back(path);
    return command;
}

PrintResult GtkDocumentPrinter::printFile(const std::string& path) {
    const std::string type = contentTypeOf(path);
    const std::string name = baseName(path);
    const auto dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : toLowerAscii(name.substr(dot + 1));
    if (type == "application/pdf" || (type.empty() && ext == "pdf"))
        return printPdf(path);
    if (type.rfind("image/", 0) == 0) {
        const PrintResult image = printImage(path);
        // A type that the image loader does not read (a vector format) may still have an
        // application that prints it.
        if (image.outcome != PrintOutcome::NotPrintable)
            return image;
    }
    return printWithApplication(path, type);
}

PrintResult GtkDocumentPrinter::printPdf(const std::string& path) {
    GtkWidget* dialog = gtk_print_unix_dialog_new("Print", nullptr);
    // GTK_PRINT_CAPABILITY_GENERATE_PDF tells the dialog that the program delivers its output as
    // PDF data.
    gtk_print_unix_dialog_set_manual_capabilities(
        GTK_PRINT_UNIX_DIALOG(dialog),
        static_cast<GtkPrintCapabilities>(
            GTK_PRINT_CAPABILITY_COPIES | GTK_PRINT_CAPABILITY_COLLATE |
            GTK_PRINT_CAPABILITY_REVERSE | GTK_PRINT_CAPABILITY_SCALE |
            GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_GENERATE_PDF));
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    // Stands for every response other than OK, closing the dialog included.
    PrintResult result{PrintOutcome::Cancelled, ""};
    if (response == GTK_RESPONSE_OK) {
        GtkPrinter* printer =
            gtk_print_unix_dialog_get_selected_printer(GTK_PRINT_UNIX_DIALOG(dialog));
        if (!printer) {
            // An accepted dialog may still have no selected printer.
            result = {PrintOutcome::Failed, "No printer was chosen."};
        } else if (!gtk_printer_accepts_pdf(printer)) {
            result = {PrintOutcome::Failed, std::string("The printer \"") +
                                                gtk_printer_get_name(printer) +
                                                "\" does not take PDF documents."};
        } else {
            GtkPrintSettings* settings =
                gtk_print_unix_dialog_get_settings(GTK_PRINT_UNIX_DIALOG(dialog));
            GtkPageSetup* setup =
                gtk_print_unix_dialog_get_page_setup(GTK_PRINT_UNIX_DIALOG(dialog));
            GtkPrintJob* job = gtk_print_job_new(baseName(path).c_str(), printer, settings, setup);
            // The settings came with a reference of their own, which is released here; the job
            // keeps what it needs. The printer and the page setup are only borrowed from the
            // dialog.
            g_object_unref(settings);
            GErrorHolder error;
            if (!gtk_print_job_set_source_file(job, path.c_str(), error.out())) {
                result = {PrintOutcome::Failed, error.message()};
                // The job was not sent, so pdfJobSent will not run and the reference has to be
                // dropped here.
                g_object_unref(job);
            } else {
                // The job keeps its own reference until it has been sent.
                gtk_print_job_send(job, pdfJobSent, new PdfJob{path}, deletePdfJob);
                result = {PrintOutcome::Started, ""};
            }
        }
    }
    // Destroyed only now, because the printer and page setup used above belong to the dialog.
    gtk_widget_destroy(dialog);
    return result;
}

PrintResult GtkDocumentPrinter::printImage(const std::string& path) {
    GErrorHolder error;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), error.out());
    // NotPrintable and not Failed, because printFile takes this value as the sign to try the
    // default application.
    if (!pixbuf)
        return {PrintOutcome::NotPrintable, "The image cannot be read."};
    ImagePage page{pixbuf};
    auto op = GObjectPtr<GtkPrintOperation>::adopt(gtk_print_operation_new());
    gtk_print_operation_set_job_name(op.get(), baseName(path).c_str());
    gtk_print_operation_set_embed_page_setup(op.get(), TRUE);
    g_signal_connect(op.get(), "begin-print", G_CALLBACK(beginImagePrint), nullptr);
    g_signal_connect(op.get(), "draw-page", G_CALLBACK(drawImagePage), &page);
    GErrorHolder runError;
    // Asynchronous running is not enabled, so this returns when the drawing is over; the page and
    // the pixbuf must last until then.
    const GtkPrintOperationResult r = gtk_print_operation_run(
        op.get(), GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG, nullptr, runError.out());
    // The page data lives on this stack: the handlers go before it does.
    g_signal_handlers_disconnect_by_data(op.get(), &page);
    g_object_unref(pixbuf);
    switch (r) {
        case GTK_PRINT_OPERATION_RESULT_APPLY:
        case GTK_PRINT_OPERATION_RESULT_IN_PROGRESS:
            return {PrintOutcome::Started, ""};
        case GTK_PRINT_OPERATION_RESULT_CANCEL:
            return {PrintOutcome::Cancelled, ""};
        case GTK_PRINT_OPERATION_RESULT_ERROR:
        default:
            return {PrintOutcome::Failed, runError.message()};
    }
}

PrintResult GtkDocumentPrinter::printWithApplication(const std::string& path,
                                                     const std::string& contentType) {
    const std::string typeText =
        contentType.empty() ? std::string("this type") : std::string("the type ") + contentType;
    // The lookup needs a type. FALSE accepts applications that take only paths and not URIs.
    GAppInfo* app =
        contentType.empty() ? nullptr : g_app_info_get_default_for_type(contentType.c_str(), FALSE);
    if (!app)
        return {PrintOutcome::NotPrintable,
                "No application on this computer opens files of " + typeText + "."};
    auto owned = GObjectPtr<GAppInfo>::adopt(app);
    const std::string appName =
        g_app_info_get_display_name(app) ? g_app_info_get_display_name(app) : "";
    // GAppInfo is an interface, and only the desktop entry kind has a file whose actions can be
    // read; even that file name may be null.
    const char* desktopFile = G_IS_DESKTOP_APP_INFO(app)
                                  ? g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(app))
                                  : nullptr;
    const auto command =
        desktopFile ? printActionCommand(desktopFile, path) : std::vector<std::string>{};
    if (command.empty()) {
        return {
            PrintOutcome::NotPrintable,
            appName + " cannot be asked to print it; open the document and print it from there."};
    }
    // GLib wants a null-terminated array of pointers. They point into command, which must not
    // change until the call has returned.
    std::vector<gchar*> argv;
    for (const auto& a : command) argv.push_back(const_cast<gchar*>(a.c_str()));
    argv.push_back(nullptr);
    GErrorHolder error;
    // Looks the program up in PATH and does not wait for it. Only a failure to start is reported;
    // what the application does afterwards is not known here.
    if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                       nullptr, error.out())) {
        return {PrintOutcome::Failed, appName + " could not be started: " + error.message()};
    }
    log("printfilelocal: {} prints {}", appName, path);
    return {PrintOutcome::Started, ""};
}

}  // namespace zv
