// zorvane-utils: the companion program that the client starts when the service forces a
// log-off, with the client's program path and the word "forcelogoff":
//
//   zorvane-utils APPLICATION_PATH forcelogoff
//
// The client closes itself right after starting it and does not wait. For now the program
// records the hand-over in the log ("[zv] " lines on standard error, like the client's) and
// ends; its wider work arrives with the self-update.
#include "core/util/Log.h"

#include <exception>
#include <string>

namespace {

constexpr int kUsageError = 2;

int usage() {
    zv::logText("zorvane-utils: usage: zorvane-utils APPLICATION_PATH forcelogoff");
    return kUsageError;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc != 3)
            return usage();
        const std::string application = argv[1];
        const std::string word = argv[2];
        if (word != "forcelogoff")
            return usage();
        zv::log("zorvane-utils: forcelogoff");
        zv::log("zorvane-utils: application={}", application);
        return 0;
    } catch (const std::exception& e) {
        zv::logException("zorvane-utils", e.what());
        return 1;
    }
}
