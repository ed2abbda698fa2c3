#include "platform/linux/JournalLogSink.h"

#include <syslog.h>
#include <systemd/sd-journal.h>

#include <cstdio>

namespace zv {

LogSink journalLogSink() {
    return [](const std::string& line) {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
        // The return value only tells whether a journal was there to take the line.
        (void)sd_journal_send("MESSAGE=%s", line.c_str(), "PRIORITY=%i", LOG_INFO,
                              "SYSLOG_IDENTIFIER=zorvane", nullptr);
    };
}

}  // namespace zv
