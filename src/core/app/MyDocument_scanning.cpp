// Scanning paper into a document: the page command and the scan-queue timer reach the
// process-wide scanning through the context.
#include "core/app/MyDocument.h"
#include "core/scanning/Scanning.h"

namespace zv {

void MyDocument::scan(const std::string& argument) {
    if (ctx_.scanning)
        ctx_.scanning->scan(argument);
}

void MyDocument::updateTimerScans() {
    if (ctx_.scanning)
        ctx_.scanning->updateTimerScans();
}

}  // namespace zv
