#include "core/documents/CopyRecords.h"

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "core/util/Log.h"

namespace zv {

std::optional<FileStat> statFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return FileStat{static_cast<std::uint64_t>(st.st_size),
                    static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                        static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

std::optional<CopyRecord> recordOfFile(const std::string& path) {
    const auto before = statFile(path);
    if (!before)
        return std::nullopt;
    const auto digest = fileDigest(path);
    if (!digest)
        return std::nullopt;
    return CopyRecord{before->size, before->mtimeNs, *digest};
}

void CopyRecords::load(const std::string& path) {
    if (loaded_ && path == path_)
        return;
    path_ = path;
    loaded_ = true;
    dirty_ = false;
    records_.clear();
    verified_.clear();
    const auto text = readWholeFile(path);
    if (!text)
        return;
    const auto json = nlohmann::json::parse(*text, nullptr, false);
    const auto copies = json.is_object() ? json.find("copies") : json.end();
    if (!json.is_object() || copies == json.end() || !copies->is_array()) {
        log("copy records {} unreadable; the registry's stamps are used alone", path);
        return;
    }
    for (const auto& j : *copies) {
        if (!j.is_object())
            continue;
        const auto p = j.find("path");
        const auto size = j.find("size");
        const auto mtime = j.find("mtime_ns");
        if (p == j.end() || !p->is_string() || size == j.end() || !size->is_number_unsigned() ||
            mtime == j.end() || !mtime->is_number_integer()) {
            continue;
        }
        CopyRecord r;
        r.size = size->get<std::uint64_t>();
        r.mtimeNs = mtime->get<std::int64_t>();
        r.sha256 = j.value("sha256", "");
        records_[p->get<std::string>()] = std::move(r);
    }
}

const CopyRecord* CopyRecords::find(const std::string& localPath) const {
    const auto it = records_.find(localPath);
    return it == records_.end() ? nullptr : &it->second;
}

void CopyRecords::set(const std::string& localPath, CopyRecord record) {
    verified_.erase(localPath);
    auto& slot = records_[localPath];
    if (slot == record)
        return;
    slot = std::move(record);
    dirty_ = true;
}

void CopyRecords::erase(const std::string& localPath) {
    verified_.erase(localPath);
    if (records_.erase(localPath))
        dirty_ = true;
}

bool CopyRecords::save() {
    if (!dirty_ || path_.empty())
        return true;
    bool ok = false;
    if (records_.empty()) {
        ok = writer_.remove(path_);
    } else {
        nlohmann::json copies = nlohmann::json::array();
        for (const auto& [p, r] : records_) {
            copies.push_back(
                {{"path", p}, {"size", r.size}, {"mtime_ns", r.mtimeNs}, {"sha256", r.sha256}});
        }
        const nlohmann::json json = {{"copies", std::move(copies)}};
        ok = writer_.writeAtomically(
            path_, json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
    if (ok)
        dirty_ = false;
    else
        log("copy records not written to {}; the next change tries again", path_);
    return ok;
}

void CopyRecords::clear() {
    records_.clear();
    verified_.clear();
    dirty_ = false;
    if (!path_.empty())
        writer_.remove(path_);
}

}  // namespace zv
