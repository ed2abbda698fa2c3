#pragma once
// Unpacking an update archive. Real: libarchive with its secure-extraction flags
// (src/platform/linux/LibarchiveArchives.h). Tests use the real one on temporary folders.
#include <string>

namespace zv {

struct ExtractResult {
    bool ok = false;
    std::string error;  // why the archive was refused, when !ok
};

class Archives {
  public:
    virtual ~Archives() = default;

    // Unpacks the ZIP archive into `folder`, which must not exist yet and is created. Every entry
    // must stay inside it: an absolute name, a ".." component, a link whose target is absolute or
    // climbs with "..", a hard link, a device or a write through a link refuse the whole archive,
    // as does any read or write error (a truncated archive). A refused archive leaves nothing
    // behind: the folder is removed again.
    virtual ExtractResult extractZip(const std::string& archivePath, const std::string& folder) = 0;
};

}  // namespace zv
