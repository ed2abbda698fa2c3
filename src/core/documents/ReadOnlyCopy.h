#pragma once
// Read-only copies of documents (opened "read only" from a page): the file is made read-only for
// everybody (0444) and, where the file system and the user's rights allow it, append-only and
// immutable, so that the desktop application cannot save changes into a copy that is never
// checked in. Refused attributes are an ordinary state (an ordinary user may not set them); they
// are left out without a word.
#include <string>

namespace zv {

void lockReadOnly(const std::string& path);

}  // namespace zv
