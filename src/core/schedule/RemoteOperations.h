#pragma once
// Remote operations: what the service asks a station to do through the answers of its fast
// heartbeat. An answer's "operations" member is one batch, a JSON object whose member names are
// operation names and whose values are texts (a document's service path or the name of a
// temporary file of the service). The batch is queued whole and carried out whole by the
// operations timer, one batch per tick.
//
// The operation table:
//   "openfile"      path   download, keep checked out and open it
//   "printfile"     path   print the document (printfiles3)
//   "opentmpfile"   name   download "zvtmp/NAME" and open it, not checked out
//   "printtmpfile"  name   download "zvtmp/NAME" and print it, not checked out
//   "forcelogoff"   -      the forced log-off (its value is not read)
// Any other name is ignored.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace zv {

struct RemoteOperation {
    enum class Kind {
        Download,     // downloadBestand with serverPath and the three flags below
        PrintFile,    // printfiles3 with serverPath
        ForceLogoff,  // CRM_ForceLogoff
    };
    Kind kind = Kind::Download;
    std::string name;        // the operation's name in the batch
    std::string serverPath;  // Download and PrintFile
    bool save = false;       // Download: keep the copy checked out (registered for check-in)
    bool open = false;       // Download: open it in its desktop application
    bool print = false;      // Download: print it

    bool operator==(const RemoteOperation&) const = default;
};

// The batch of a heartbeat payload: its "operations" member when the payload is a JSON object
// that has one and that member is a JSON object; otherwise nothing (no member, an array, a
// text, null, or no payload at all).
std::optional<nlohmann::ordered_json> operationBatchOf(
    const std::optional<nlohmann::ordered_json>& payload);

// The actions of one batch, in the batch's member order: the order in which the service sent
// them ("openfile", "printfile", "forcelogoff" opens, prints, then logs off). Members that are not
// in the table are ignored; so are members whose value is not a text, and temporary-file operations
// whose value is not a plain file name: the value becomes part of a path, and a name with a
// folder part could reach outside the service's temporary files. Each ignored member is
// logged.
std::vector<RemoteOperation> planOperations(const nlohmann::ordered_json& batch);

// A temporary file's name as the service hands it out: not empty, no "/" or "\", not "." or
// "..".
bool isPlainFileName(const std::string& name);

}  // namespace zv
