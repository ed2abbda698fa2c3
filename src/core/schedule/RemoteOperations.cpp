#include "core/schedule/RemoteOperations.h"

#include "core/util/Log.h"

namespace zv {

std::optional<nlohmann::ordered_json> operationBatchOf(
    const std::optional<nlohmann::ordered_json>& payload) {
    if (!payload || !payload->is_object())
        return std::nullopt;
    const auto it = payload->find("operations");
    if (it == payload->end() || !it->is_object())
        return std::nullopt;
    return *it;
}

bool isPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    return name.find_first_of("/\\") == std::string::npos;
}

std::vector<RemoteOperation> planOperations(const nlohmann::ordered_json& batch) {
    using Kind = RemoteOperation::Kind;
    std::vector<RemoteOperation> plan;
    if (!batch.is_object())
        return plan;
    for (const auto& [name, value] : batch.items()) {
        if (name == "forcelogoff") {
            plan.push_back({Kind::ForceLogoff, name, "", false, false, false});
            continue;
        }
        const bool known = name == "openfile" || name == "printfile" || name == "opentmpfile" ||
                           name == "printtmpfile";
        if (!known) {
            log("remote operation {} ignored: not an operation of this client", name);
            continue;
        }
        if (!value.is_string()) {
            log("remote operation {} ignored: its value is not a text", name);
            continue;
        }
        const std::string& text = value.get_ref<const std::string&>();
        if (name == "openfile") {
            plan.push_back({Kind::Download, name, text, true, true, false});
        } else if (name == "printfile") {
            plan.push_back({Kind::PrintFile, name, text, false, false, false});
        } else if (!isPlainFileName(text)) {
            log("remote operation {} ignored: not a file name: {}", name, text);
        } else if (name == "opentmpfile") {
            plan.push_back({Kind::Download, name, "zvtmp/" + text, false, true, false});
        } else {
            plan.push_back({Kind::Download, name, "zvtmp/" + text, false, false, true});
        }
    }
    return plan;
}

}  // namespace zv
