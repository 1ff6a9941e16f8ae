#pragma once
// Scene objects made from assets, recycled by instance name ("gird(Clone)"): returned
// objects are deactivated and handed out again, the one returned longest ago first.
#include <map>
#include <string>
#include <vector>

#include "app/core/Singleton.h"
#include "engine/core/Node.h"

class SceneObjectPool : public Singleton<SceneObjectPool> {
public:
    std::map<std::string, std::vector<engine::Handle<engine::Node>>> mObjDic;

    // A pooled instance of the asset `objName`, moved under `parent` keeping its world
    // placement, or a new one made from the asset.
    engine::Node* GetInstance(const std::string& objName, engine::Node* parent);
    void ReturnInstance(engine::Node* obj);
    void ReturnInstance(engine::Node* obj, float delayTime);
    // Drops entries whose object has been destroyed, walking from the end.
    void Check(std::vector<engine::Handle<engine::Node>>& list);
};

// A pool of plain objects of one type.
#include <memory>
#include <typeindex>

template <typename T>
class Pool : public Singleton<Pool<T>> {
public:
    std::map<std::type_index, std::vector<std::shared_ptr<T>>> mPool;

    std::shared_ptr<T> GetInstance() {
        auto it = mPool.find(std::type_index(typeid(T)));
        std::shared_ptr<T> out;
        if (it != mPool.end()) {
            auto& list = it->second;
            for (size_t i = list.size(); i-- > 0;)
                if (!list[i]) list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            if (!list.empty()) {
                out = list.front();
                list.erase(list.begin());
            }
        } else {
            mPool[std::type_index(typeid(T))];
        }
        return out ? out : std::make_shared<T>();
    }

    void ReturnInstance(std::shared_ptr<T> instance) {
        mPool[std::type_index(typeid(T))].push_back(std::move(instance));
    }
};
