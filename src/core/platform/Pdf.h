#pragma once
// Joining scanned pages into one PDF file. Real: qpdf joins the pages of PDF files losslessly,
// cairo makes an image into a one-page PDF at the image's own size
// (src/platform/linux/LinuxPdf.h). Tests: tests/support/FakePdf.h.
#include <string>
#include <vector>

namespace zv {

struct PdfPart {
    std::string path;
    bool image = false;  // an image file (one page); otherwise a PDF file (all its pages)
};

struct PdfJoinResult {
    bool written = false;             // the target file was written
    int pages = 0;                    // pages it holds
    std::vector<std::string> failed;  // parts that gave no page, by path
    std::string error;                // why the target could not be written
};

class PdfTools {
  public:
    virtual ~PdfTools() = default;
    // Writes one PDF at `target` with the pages of the parts in order (also when no part gave a
    // page). Replaces an existing target.
    virtual PdfJoinResult join(const std::vector<PdfPart>& parts, const std::string& target) = 0;
};

}  // namespace zv
