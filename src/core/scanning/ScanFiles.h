#pragma once
// The scans folder and the scans queue on disk: the listing in scan order, the names pages get
// as they arrive, and the one PDF per document that closing the scanner window builds.
#include <optional>
#include <string>
#include <vector>

namespace zv {

class PdfTools;

namespace scanfiles {

// The files of the folder (".DS_Store", hidden entries and folders skipped) in scan order: names
// compared with their runs of digits as numbers, so "Scan 2" comes before "Scan 10".
std::vector<std::string> listFiles(const std::string& folder);

// Removes every entry of the folder except ".DS_Store".
void clearFolder(const std::string& folder);

// The name the next scanned page gets in the folder: "Scan" + ext, then "Scan 1" + ext,
// "Scan 2" + ext, … (the first that is not taken, counting "Scan 0" as the first page's).
std::string nextPageName(const std::string& folder, const std::string& extension);

// A file id as it may name a file of the client: one plain name component (no "/", NUL or
// other control character, not "." or ".."). Nothing otherwise.
std::optional<std::string> safeFileId(const std::string& fileId);

struct BuildResult {
    bool queued = false;  // a file was put at the target
    int files = 0;        // files found in the scans folder
    int pages = 0;        // pages of the joined PDF (0 when one PDF was moved as it is)
    std::vector<std::string> failed;
};

// What closing the scanner window does with the scans folder: nothing when it is empty; a single
// PDF is moved to `target` unchanged; otherwise every file becomes pages of one PDF written at
// `target` (a PDF with all its pages, an image as one page), in scan order. Before joining, a
// first page named "Scan.EXT" is renamed "Scan 0.EXT". The PDF is written beside the target
// under a hidden name first and then moved into place, so that the queue never sees half a file.
BuildResult buildQueuedDocument(const std::string& scansFolder, const std::string& target,
                                PdfTools& pdf);

}  // namespace scanfiles
}  // namespace zv
