/*
 * Keeps three separate registries of callbacks by text key: without a parameter, with one, and
 * lists with one. Since they are separate maps, the same key may stand in each of them. Execution
 * looks the key up, copies the callback out of the map and runs the copy, so a callback may change
 * the registry it was called from.
 */
#include "app/core/BrokerMgr.h"

#include <algorithm>

#include "app/core/Log.h"

namespace {
const char* const kDuplicate = "注册委托失败！存在同名的委托事件，请先移除:";
const char* const kMissing = "执行委托失败！不存在事件";
}  // namespace

void BrokerMgr::RegisterNoParmFunction(const std::string& key, std::function<void()> action) {
    // The first registration wins: a second one under the same key is reported and dropped, so
    // replacing a callback takes a Remove first.
    if (singleNoParmFunctions.contains(key)) {
        Log::PrintErr(kDuplicate + key);
        return;
    }
    singleNoParmFunctions.emplace(key, std::move(action));
}

void BrokerMgr::RemoveNoParmFunction(const std::string& key) {
    singleNoParmFunctions.erase(key);
}

void BrokerMgr::ExecuteNoParmFunction(const std::string& key) {
    const auto it = singleNoParmFunctions.find(key);
    if (it == singleNoParmFunctions.end()) {
        Log::PrintErr(kMissing + key);
        return;
    }
    const auto fn = it->second;  // the callback may remove its own key
    if (fn) fn();
}

void BrokerMgr::RegisterFunction(const std::string& key, BrokerAction action) {
    if (singleFunctions.contains(key)) {
        Log::PrintErr(kDuplicate + key);
        return;
    }
    singleFunctions.emplace(key, std::move(action));
}

void BrokerMgr::RemoveFunction(const std::string& key) {
    singleFunctions.erase(key);
}

void BrokerMgr::ExecuteFunction(const std::string& key, const std::any& parm) {
    const auto it = singleFunctions.find(key);
    if (it == singleFunctions.end()) {
        Log::PrintErr(kMissing + key);
        return;
    }
    // Copied so that the callable outlives its map entry if the callback removes its own key.
    const BrokerAction fn = it->second;
    if (fn) fn(parm);
}

void BrokerMgr::RegisterFunctionGroups(const std::string& key, BrokerAction action) {
    mulFunctions[key].push_back(std::move(action));
}

void BrokerMgr::RegisterFunctionGroups(const std::string& key,
                                       const std::vector<BrokerAction>& actions) {
    // Creates the key even when actions is empty; executing it then runs nothing and reports
    // nothing.
    auto& list = mulFunctions[key];
    list.insert(list.end(), actions.begin(), actions.end());
}

void BrokerMgr::ExecuteGroupsFunction(const std::string& key, const std::any& parm) {
    // Only a key missing at the start is reported; one dropped during the walk ends the loop
    // quietly.
    if (!mulFunctions.contains(key)) {
        Log::PrintErr(kMissing + key);
        return;
    }
    // By index, reading the list afresh each step: callbacks may change it (or drop the key).
    for (std::size_t i = 0;; ++i) {
        const auto it = mulFunctions.find(key);
        if (it == mulFunctions.end() || i >= it->second.size()) break;
        // A copy, since a callback that adds to this list may make the vector reallocate while it
        // runs. With A and B listed and A adding C, the walk runs A, B, C.
        const BrokerAction fn = it->second[i];
        if (fn) fn(parm);
    }
}

void BrokerMgr::RemoveGroupsFunction(const std::string& key) {
    mulFunctions.erase(key);
}

void BrokerMgr::RemoveGroupsFunction(const std::string& key,
                                     const std::vector<BrokerAction>& actions) {
    const auto it = mulFunctions.find(key);
    if (it == mulFunctions.end()) return;
    for (const BrokerAction& a : actions) {
        // Matching uses BrokerAction's identity, so a lambda is found only through a copy of the
        // BrokerAction that was registered. The key stays even when its last callback goes.
        const auto pos = std::find(it->second.begin(), it->second.end(), a);
        if (pos != it->second.end()) it->second.erase(pos);
    }
}
