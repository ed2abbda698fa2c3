#include "core/session/SessionIdentity.h"

#include "core/session/Utils.h"
#include "core/util/Log.h"
#include "core/util/Text.h"

#include <cmath>
#include <filesystem>
#include <system_error>
#include <vector>

namespace zv {
namespace {

namespace fs = std::filesystem;

// The text of an identity value of the "init" record: texts as they are, numbers in decimal
// (integral values without a fraction), anything else as the empty text.
std::string identityText(const nlohmann::json& data, const char* key) {
    const auto it = data.find(key);
    if (it == data.end())
        return {};
    if (it->is_string())
        return it->get<std::string>();
    if (it->is_number_unsigned())
        return std::to_string(it->get<std::uint64_t>());
    if (it->is_number_integer())
        return std::to_string(it->get<std::int64_t>());
    if (it->is_number_float()) {
        const double d = it->get<double>();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15) {
            return std::to_string(static_cast<std::int64_t>(d));
        }
        return fmt::format("{}", d);
    }
    return {};
}

std::optional<std::string> optionalText(const nlohmann::json& data, const char* key) {
    const auto it = data.find(key);
    if (it == data.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

void setError(std::string* error, std::string text) {
    if (error)
        *error = std::move(text);
}

}  // namespace

// ---- Session hashes

std::string md5Hex(std::string_view text) {
    return Utils::MD5(text);
}

SessionHashes deriveSessionHashes(std::string_view cid, std::string_view werk,
                                  std::string_view hashKey, std::string_view legacyWord) {
    auto cat = [](std::initializer_list<std::string_view> parts) {
        std::string s;
        for (auto p : parts) s += p;
        return s;
    };
    SessionHashes h;
    h.legacyUserHash = md5Hex(cat({cid, legacyWord, werk}));
    h.userHash = md5Hex(cat({hashKey, werk}));
    h.companyUserHash = md5Hex(cat({hashKey, cid, "User", werk}));
    h.checkHash = md5Hex(h.userHash + h.companyUserHash);
    h.emptyUserHash = md5Hex(hashKey);
    h.emptyCompanyUserHash = md5Hex(cat({hashKey, "User"}));
    return h;
}

void applySessionHashes(SessionState& state, const Settings& settings) {
    SessionHashes h =
        deriveSessionHashes(state.cid, state.werk, settings.hashKey, settings.legacyWord);
    for (const std::string* secret : {&h.legacyUserHash, &h.userHash, &h.companyUserHash,
                                      &h.checkHash, &h.emptyUserHash, &h.emptyCompanyUserHash}) {
        Log::addSecret(*secret);
    }
    state.legacyUserHash = std::move(h.legacyUserHash);
    state.userHash = std::move(h.userHash);
    state.companyUserHash = std::move(h.companyUserHash);
    state.checkHash = std::move(h.checkHash);
    state.emptyUserHash = std::move(h.emptyUserHash);
    state.emptyCompanyUserHash = std::move(h.emptyCompanyUserHash);
}

bool hasIdentity(const SessionState& state) {
    if (state.userHash.empty() || state.companyUserHash.empty())
        return false;
    return !(state.userHash == state.emptyUserHash &&
             state.companyUserHash == state.emptyCompanyUserHash);
}

// ---- Authentication links

std::string getValidLink(const SessionState& state, const std::string& link) {
    if (link.find("authenticateIOS/") == std::string::npos)
        return link;
    std::string station = state.netIps;
    for (const std::string_view field : {std::string_view(state.macAddress), std::string_view(),
                                         std::string_view("1"), std::string_view("1")}) {
        station += kStationFieldSeparator;
        station += field;
    }
    return link + "&p=" + stringWithPercentEscape(base64(station));
}

// ---- Working folders

WorkingFolders workingFolders(const std::string& localRootPath) {
    WorkingFolders f;
    f.fmPath = localRootPath + "/fm/";
    f.backupPath = localRootPath + "/backup/";
    f.syncRegistryPath = f.fmPath + "sync.zv";
    f.scansPath = localRootPath + "/scans/";
    f.scansQueuePath = localRootPath + "/scans_queue/";
    return f;
}

WorkingFolders setUpWorkingFolders(SessionState& state) {
    WorkingFolders f = workingFolders(state.localRootPath);
    state.fmPath = f.fmPath;
    state.backupPath = f.backupPath;
    state.syncRegistryPath = f.syncRegistryPath;
    state.scansQueuePath = f.scansQueuePath;
    for (const std::string* folder : {&f.backupPath, &f.fmPath, &f.scansPath, &f.scansQueuePath}) {
        std::error_code ec;
        // Something already at the path (even a file) counts as present: the folder's users
        // report their own errors when they cannot write there.
        if (fs::exists(fs::symlink_status(*folder, ec)))
            continue;
        fs::create_directories(*folder, ec);
        if (ec || !fs::is_directory(*folder, ec))
            log("Error: Create folder failed {}", *folder);
    }
    return f;
}

std::size_t countFilesFromFolder(const std::string& folder) {
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec)
        return 0;
    std::size_t count = 0;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            break;
        ++count;
    }
    return count;
}

std::string countersText(const WorkingFolders& folders, bool countScans) {
    return fmt::format("backup={}, bestanden={}, scans={}, scans_q={}",
                       countFilesFromFolder(folders.backupPath),
                       countFilesFromFolder(folders.fmPath),
                       countScans ? countFilesFromFolder(folders.scansPath) : 0,
                       countFilesFromFolder(folders.scansQueuePath));
}

// ---- Session-start command arguments

std::optional<SuccessLoginArgs> parseSuccessLogin(std::string_view p1, std::string* error) {
    auto fields = split(p1, "|");
    if (fields.size() < 4) {
        setError(error, fmt::format("successlogin needs 4 fields, got {}", fields.size()));
        return std::nullopt;
    }
    return SuccessLoginArgs{std::move(fields[0]), std::move(fields[1]), std::move(fields[2]),
                            std::move(fields[3])};
}

std::optional<LoginArgs> parseLogin(std::string_view p1, std::string* error) {
    auto fields = split(p1, "|");
    if (fields.size() < 3) {
        setError(error, fmt::format("login needs 3 fields, got {}", fields.size()));
        return std::nullopt;
    }
    return LoginArgs{std::move(fields[0]), std::move(fields[2])};
}

std::optional<InitArgs> parseInit(std::string_view p1, std::string* error) {
    const auto bytes = base64Decode(p1);
    if (!bytes) {
        setError(error, "init argument is not Base64");
        return std::nullopt;
    }
    // The parser rejects text that is not valid UTF-8, so one test covers both.
    nlohmann::json record = nlohmann::json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
    if (record.is_discarded()) {
        setError(error, "init argument is not UTF-8 JSON");
        return std::nullopt;
    }
    if (!record.is_object() || !record.contains("data")) {
        setError(error, "init record has no \"data\"");
        return std::nullopt;
    }
    nlohmann::json& data = record["data"];
    if (!data.is_object()) {
        setError(error, "init \"data\" is not an object");
        return std::nullopt;
    }
    InitArgs args;
    args.cid = identityText(data, "cid");
    args.werk = identityText(data, "werk");
    args.loginName = optionalText(data, "login_email");
    args.zone = optionalText(data, "zv_zone");
    args.data = std::move(data);
    return args;
}

}  // namespace zv
