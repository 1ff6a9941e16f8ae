/*
 * Recycles scene nodes through one list per instance name. ReturnInstance deactivates a node and
 * files a handle to it; GetInstance takes the oldest live one and reactivates it, or has
 * ResourcesManager build a new one. Lists hold handles, so a node destroyed while pooled is
 * skipped.
 */
#include "app/res/SceneObjectPool.h"

#include <algorithm>

#include "app/core/TaskMgr.h"
#include "app/res/ResourcesManager.h"

bool PooledList::Add(Entry h) {
    if (!filed_.insert(h.key())) return false;
    items_.push_back(std::move(h));
    return true;
}

engine::Node* PooledList::TakeFirst() {
    while (!items_.empty()) {
        Entry h = std::move(items_.front());
        items_.pop_front();
        // The key leaves together with the entry; otherwise Add would refuse this object when it
        // is returned again.
        filed_.erase(h.key());
        if (h.Alive()) return h.Get();
    }
    return nullptr;
}

void PooledList::DropDead() {
    // A partition keeps the dead handles intact behind the live ones, so their keys can still be
    // read below, and being stable it preserves the oldest-first order.
    auto dead = std::stable_partition(items_.begin(), items_.end(),
                                      [](const Entry& h) { return h.Alive(); });
    for (auto it = dead; it != items_.end(); ++it) filed_.erase(it->key());
    items_.erase(dead, items_.end());
}

// For asset "gird", "gird(Clone)" matches the head and then the suffix, giving 0; "gi" matches but
// is too short, giving -1.
int CloneKeyLess::Compare(std::string_view a, std::string_view asset) {
    const std::string_view head = a.substr(0, asset.size());
    if (int c = head.compare(asset.substr(0, head.size()))) return c;
    if (head.size() < asset.size()) return -1;  // `a` is a proper prefix of the asset name
    return a.substr(asset.size()).compare(kSuffix);
}

void SceneObjectPool::Check(PooledList& list) {
    list.DropDead();
}

engine::Node* SceneObjectPool::GetInstance(const std::string& objName, engine::Node* parent) {
    auto it = mObjDic.find(CloneKeyLess::CloneOf{objName});
    if (it == mObjDic.end()) {
        mObjDic.emplace(objName + std::string(CloneKeyLess::kSuffix), PooledList{});
    } else if (engine::Node* obj = it->second.TakeFirst()) {
        // Dead entries behind the first live one are dropped when they reach the front:
        // which object is handed out is the same as after a full Check, at O(1) a take.
        obj->SetActive(true);
        // With a null parent a recycled node stays under the parent it had.
        if (parent) obj->SetParent(parent, true);
        return obj;
    }
    ResourcesManager* res = ResourcesManager::Instance();
    return res ? res->GetObjInstance(objName, parent) : nullptr;
}

void SceneObjectPool::ReturnInstance(engine::Node* obj) {
    if (!obj || obj->destroying()) return;
    obj->SetActive(false);
    // Filed under the node's current name, so one renamed while in use joins a different list.
    mObjDic[obj->name()].Add(engine::Handle<engine::Node>(obj));
}

void SceneObjectPool::ReturnInstance(engine::Node* obj, float delayTime) {
    engine::Handle<engine::Node> h(obj);
    // The handle lets a node destroyed during the delay be skipped. Without a TaskMgr the return
    // happens at once.
    auto back = [this, h] {
        if (engine::Node* n = h.Get()) ReturnInstance(n);
    };
    if (TaskMgr* tasks = TaskMgr::Instance())
        tasks->AddTask(back, delayTime, true);
    else
        back();
}
