#pragma once
// Printing a local document file. PDFs and images go through the desktop's print dialog; other
// types are handed to their default application when it offers to print. Real: GTK printing
// (src/platform/gtk/GtkPrint.h). Tests: recorded requests (tests/support/FakePrinter.h).
#include <string>

namespace zv {

enum class PrintOutcome {
    Started,       // the file went to the printer, or to the application that prints it
    Cancelled,     // the user closed the print dialog
    NotPrintable,  // nothing on this desktop can print files of this type
    Failed,        // the printer or the application refused the file
};

struct PrintResult {
    PrintOutcome outcome = PrintOutcome::Failed;
    // For NotPrintable and Failed: what the user is told (the type, the application, the
    // printer's reason).
    std::string detail;
};

class Printer {
  public:
    virtual ~Printer() = default;
    // Prints the file at the absolute path. May show a modal print dialog and return after it.
    virtual PrintResult printFile(const std::string& path) = 0;
};

}  // namespace zv
