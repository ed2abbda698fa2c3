#pragma once
// The client's log sink: every line goes to standard error and to the systemd journal.
#include "core/util/Log.h"

namespace zv {

// A sink for Log::setSink(). Writing to the journal never fails the caller: without a journal
// (a container, a test machine) the line still reaches standard error.
LogSink journalLogSink();

}  // namespace zv
