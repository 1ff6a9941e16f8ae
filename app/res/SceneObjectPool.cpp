#include "app/res/SceneObjectPool.h"

#include <algorithm>

#include "app/core/TaskMgr.h"
#include "app/res/ResourcesManager.h"

void SceneObjectPool::Check(std::vector<engine::Handle<engine::Node>>& list) {
    for (size_t i = list.size(); i-- > 0;)
        if (!list[i].Alive()) list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
}

engine::Node* SceneObjectPool::GetInstance(const std::string& objName, engine::Node* parent) {
    std::string key = objName + "(Clone)";
    auto it = mObjDic.find(key);
    if (it != mObjDic.end()) {
        Check(it->second);
        if (!it->second.empty()) {
            engine::Node* obj = it->second.front().Get();
            it->second.erase(it->second.begin());
            obj->SetActive(true);
            if (parent) obj->SetParent(parent, true);
            return obj;
        }
    } else {
        mObjDic[key];
    }
    ResourcesManager* res = ResourcesManager::Instance();
    return res ? res->GetObjInstance(objName, parent) : nullptr;
}

void SceneObjectPool::ReturnInstance(engine::Node* obj) {
    if (!obj || obj->destroying()) return;
    obj->SetActive(false);
    auto& list = mObjDic[obj->name()];
    engine::Handle<engine::Node> h(obj);
    if (std::find(list.begin(), list.end(), h) == list.end()) list.push_back(h);
}

void SceneObjectPool::ReturnInstance(engine::Node* obj, float delayTime) {
    engine::Handle<engine::Node> h(obj);
    auto back = [this, h] {
        if (engine::Node* n = h.Get()) ReturnInstance(n);
    };
    if (TaskMgr* tasks = TaskMgr::Instance())
        tasks->AddTask(back, delayTime, true);
    else
        back();
}
