/*
 * Shows the object of one level, tells the registered listeners about it, then hides lower ones
 * unless overlay is set. UpdateCom picks the static or the dynamic path by upgradeType. Both paths
 * return false before any listener runs when the index is out of range or there is no object to
 * show.
 */
#include "app/anim/UpgradeCom.h"

#include <algorithm>

#include "app/res/SceneObjectPool.h"

int UpgradeCom::AddComplete(Complete fn) {
    // Ids count up and are not reused, so removing an old id cannot hit a later listener.
    complete_.emplace_back(nextId_, std::move(fn));
    return nextId_++;
}

void UpgradeCom::RemoveComplete(int id) {
    std::erase_if(complete_, [id](const auto& c) { return c.first == id; });
}

void UpgradeCom::Notify(engine::Node* shown) {
    // A copy: a listener may remove itself.
    const auto listeners = complete_;
    for (const auto& [id, fn] : listeners)
        if (fn) fn(shown);
}

bool UpgradeCom::UpdateCom(int index, bool overlay) {
    switch (upgradeType) {
        case UpgradeType::Dynamic:
            return DynamicUpdate(index, overlay);
        case UpgradeType::Static:
            return StaticUpdate(index, overlay);
    }
    return false;
}

bool UpgradeCom::StaticUpdate(int index, bool overlay) {
    if (index < 0 || static_cast<size_t>(index) >= sceneObjs.size()) return false;
    engine::Node* shown = sceneObjs[static_cast<size_t>(index)].Get();
    if (!shown) return false;
    shown->SetActive(true);
    Notify(shown);
    // Level 2 hides entries 0 and 1; entries above the index keep their state.
    if (!overlay)
        for (int i = 0; i < index; ++i)
            if (engine::Node* n = sceneObjs[static_cast<size_t>(i)].Get()) n->SetActive(false);
    return true;
}

bool UpgradeCom::DynamicUpdate(int index, bool overlay) {
    if (index < 0 || static_cast<size_t>(index) >= resNames.size()) return false;
    engine::Node* shown =
        SceneObjectPool::Instance().GetInstance(resNames[static_cast<size_t>(index)], &node());
    if (!shown) return false;
    Notify(shown);
    if (!overlay) {
        // Goes by child position, not by level name: index 2 with five children turns off children
        // 0 and 1, sparing the shown node if it is one of them. The count is read after Notify, so
        // it includes children added by listeners.
        const size_t below = std::min(static_cast<size_t>(index), node().childCount());
        for (size_t i = 0; i < below; ++i)
            if (engine::Node* n = node().GetChild(i); n && n != shown) n->SetActive(false);
    }
    return true;
}
