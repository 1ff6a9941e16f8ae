#pragma once
// Scene objects made from assets, recycled by instance name ("gird(Clone)"): returned
// objects are deactivated and handed out again, the one returned longest ago first.
#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/Singleton.h"
#include "app/res/PtrSet.h"
#include "engine/core/Node.h"

// Returned objects of one name, oldest first, each filed at most once. Filing and taking
// cost O(1) amortised, so a street rebuild stays linear in its cells. Destroyed objects
// are dropped as they reach the front, so size() may still count some.
class PooledList {
public:
    using Entry = engine::Handle<engine::Node>;

    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    // Files `h` at the back unless it is already filed; false if it was.
    bool Add(Entry h);
    // The oldest live object, removed from the list; dead ones in front of it are dropped.
    engine::Node* TakeFirst();
    // Drops every entry whose object has been destroyed.
    void DropDead();

private:
    std::deque<Entry> items_;
    PtrSet filed_;  // handle keys of items_
};

// Orders names as text, and finds "<asset>(Clone)" from the asset name alone, so a take
// builds no string.
struct CloneKeyLess {
    using is_transparent = void;
    struct CloneOf {
        std::string_view asset;
    };
    static constexpr std::string_view kSuffix = "(Clone)";
    // <0, 0, >0 as `a` sorts before, equal to or after asset + kSuffix.
    static int Compare(std::string_view a, std::string_view asset);
    bool operator()(std::string_view a, std::string_view b) const { return a < b; }
    bool operator()(std::string_view a, CloneOf b) const { return Compare(a, b.asset) < 0; }
    bool operator()(CloneOf a, std::string_view b) const { return Compare(b, a.asset) > 0; }
};

class SceneObjectPool : public Singleton<SceneObjectPool> {
public:
    std::map<std::string, PooledList, CloneKeyLess> mObjDic;

    // A pooled instance of the asset `objName`, moved under `parent` keeping its world
    // placement, or a new one made from the asset.
    engine::Node* GetInstance(const std::string& objName, engine::Node* parent);
    void ReturnInstance(engine::Node* obj);
    void ReturnInstance(engine::Node* obj, float delayTime);
    // Drops entries whose object has been destroyed.
    void Check(PooledList& list);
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
