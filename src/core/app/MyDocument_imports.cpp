// The page commands of the desktop data imports.
#include "core/app/MyDocument.h"
#include "core/imports/Imports.h"
#include "core/util/Log.h"

namespace zv {

void MyDocument::import_ab(const std::string& importKey) {
    if (!ctx_.imports) {
        log("import_ab: no importer");
        return;
    }
    ctx_.imports->import_ab(importKey);
}

void MyDocument::import_calendar(const std::string& importKey) {
    if (!ctx_.imports) {
        log("import_calendar: no importer");
        return;
    }
    ctx_.imports->import_calendar(importKey);
}

}  // namespace zv
