/*
 * Keeps a bounded list of JSON entries under one mutex; ids go on rising after clear, so a reader
 * can poll list with the last id it saw.
 */
#include "RequestLog.h"

#include "Store.h"

namespace zvs {
using nlohmann::json;

int64_t RequestLog::add(json entry) {
    std::lock_guard lock(mutex_);
    const int64_t id = nextId_++;
    entry["id"] = id;
    entry["at"] = nowText();
    entries_.push_back(std::move(entry));
    while (entries_.size() > capacity_) entries_.pop_front();
    return id;
}

// Searches from the newest entry and keeps the original id and time. An entry already dropped or
// cleared is ignored.
void RequestLog::replace(int64_t id, json entry) {
    std::lock_guard lock(mutex_);
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if ((*it)["id"] != id)
            continue;
        entry["id"] = id;
        entry["at"] = (*it)["at"];
        *it = std::move(entry);
        return;
    }
}

json RequestLog::list(int64_t afterId) {
    std::lock_guard lock(mutex_);
    json out = json::array();
    for (const auto& e : entries_) {
        if (e["id"].get<int64_t>() > afterId)
            out.push_back(e);
    }
    return out;
}

void RequestLog::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

}  // namespace zvs
