#pragma once
// Update archives unpacked with libarchive: the names and link targets of every entry are
// checked before anything is written, and the writer runs with its secure-extraction flags
// (no "..", no writing through a link) as a second line.
#include "core/platform/Archives.h"

namespace zv {

class LibarchiveArchives final : public Archives {
  public:
    ExtractResult extractZip(const std::string& archivePath, const std::string& folder) override;
};

}  // namespace zv
