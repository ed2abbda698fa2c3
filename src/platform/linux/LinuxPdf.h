#pragma once
// PDF joining on Linux: qpdf copies the pages of PDF files into the new file without touching
// their content; an image becomes a page of its own through cairo, at its own size (its pixels
// at the resolution it was scanned with, 72 dpi when it does not say).
#include "core/platform/Pdf.h"

namespace zv {

class LinuxPdf final : public PdfTools {
  public:
    PdfJoinResult join(const std::vector<PdfPart>& parts, const std::string& target) override;
};

}  // namespace zv
