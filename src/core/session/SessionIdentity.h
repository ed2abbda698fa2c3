#pragma once
// Who is logged in: the arguments of the three session-start commands, the six hashes that
// identify the user to the service, the station text added to authentication links, and the
// working folders of a session with the entry counts reported to the service at login.
#include "core/session/SessionState.h"
#include "core/session/Settings.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zv {

// ---- Session hashes

struct SessionHashes {
    std::string legacyUserHash;        // MD5 of cid + legacy word + werk
    std::string userHash;              // MD5 of key + werk
    std::string companyUserHash;       // MD5 of key + cid + "User" + werk
    std::string checkHash;             // MD5 of userHash + companyUserHash
    std::string emptyUserHash;         // MD5 of key
    std::string emptyCompanyUserHash;  // MD5 of key + "User"
};

// 32 lower-case hexadecimal digits of the MD5 digest of the bytes (the texts are UTF-8).
std::string md5Hex(std::string_view text);

// The six hashes of a company id and user id under the shared hash key and legacy word.
SessionHashes deriveSessionHashes(std::string_view cid, std::string_view werk,
                                  std::string_view hashKey, std::string_view legacyWord);

// Derives the hashes from state.cid and state.werk, stores them in the state and registers every
// one of them with the log masker: they identify the user to the service and are never logged.
void applySessionHashes(SessionState& state, const Settings& settings);

// The REST calls that need a logged-in user test this: both hashes are set, and they are not the
// pair that empty user and company ids give.
bool hasIdentity(const SessionState& state);

// ---- Authentication links

// The separator of the fields of the station text.
inline constexpr std::string_view kStationFieldSeparator = "#^^~|~^^#";

// A link containing "authenticateIOS/" gets "&p=" and the percent-escaped Base64 of the station
// text (netIps, macAddress, "", "1", "1" joined by the separator above); any other link is
// returned unchanged.
std::string getValidLink(const SessionState& state, const std::string& link);

// ---- Working folders

struct WorkingFolders {
    std::string fmPath;            // documents folder: localRootPath + "/fm/"
    std::string backupPath;        // localRootPath + "/backup/"
    std::string syncRegistryPath;  // fmPath + "sync.zv"
    std::string scansPath;         // scanner output: localRootPath + "/scans/"
    std::string scansQueuePath;    // localRootPath + "/scans_queue/"
};

WorkingFolders workingFolders(const std::string& localRootPath);

// Stores the folder paths of state.localRootPath in the state and creates the backup, documents,
// scans and scans queue folders, in that order, with their missing parents. A folder that cannot
// be created is logged ("Error: Create folder failed PATH") and the others are still made.
WorkingFolders setUpWorkingFolders(SessionState& state);

// The number of entries below a folder at any depth, files and folders, hidden ones included;
// 0 for a missing folder. Symbolic links are counted but not followed.
std::size_t countFilesFromFolder(const std::string& folder);

// "backup=%d, bestanden=%d, scans=%d, scans_q=%d" of the entry counts of the backup, documents,
// scans and scans queue folders. A session started by "successlogin" reports 0 scans whatever
// the folder holds (countScans false); "login" reports the real count.
std::string countersText(const WorkingFolders& folders, bool countScans);

// ---- Session-start command arguments

// "successlogin": cid|werk|login name|zone.
struct SuccessLoginArgs {
    std::string cid;
    std::string werk;
    std::string loginName;
    std::string zone;
};

// "login": cid|(unused)|werk.
struct LoginArgs {
    std::string cid;
    std::string werk;
};

// "init": Base64 of a JSON object whose "data" holds the identity and the session parameters.
struct InitArgs {
    std::string cid;                       // "cid" as decimal text (the service sends a number)
    std::string werk;                      // "werk"
    std::optional<std::string> loginName;  // "login_email", when given as text
    std::optional<std::string> zone;       // "zv_zone", when given as text
    nlohmann::json data;                   // the whole "data" object: the session parameters
};

// Each parser answers nothing for an argument it cannot use and, when `error` is given, says why
// there. Fields beyond the ones named are ignored.
std::optional<SuccessLoginArgs> parseSuccessLogin(std::string_view p1,
                                                  std::string* error = nullptr);
std::optional<LoginArgs> parseLogin(std::string_view p1, std::string* error = nullptr);
std::optional<InitArgs> parseInit(std::string_view p1, std::string* error = nullptr);

}  // namespace zv
