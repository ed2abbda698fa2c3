#pragma once
// Printing local documents on the GTK desktop. A PDF goes to the printer the user picks in the
// print dialog as it is (a print job with the file as its source); an image is drawn onto one
// page, fitted to the printable area, through a print operation with its dialog. Other types are
// handed to their default application when its desktop entry offers a "Print" action; otherwise
// nothing here can print them, and the caller tells the user so.
#include "core/platform/Print.h"

#include <string>
#include <vector>

namespace zv {

class GtkDocumentPrinter final : public Printer {
  public:
    PrintResult printFile(const std::string& path) override;

    // Exposed for the tests: the content type the desktop gives the file, and the command line of
    // the "Print" action of the desktop entry at `desktopFile` with the file filled in (empty when
    // the entry has no such action).
    static std::string contentTypeOf(const std::string& path);
    static std::vector<std::string> printActionCommand(const std::string& desktopFile,
                                                       const std::string& path);

  private:
    PrintResult printPdf(const std::string& path);
    PrintResult printImage(const std::string& path);
    PrintResult printWithApplication(const std::string& path, const std::string& contentType);
};

}  // namespace zv
