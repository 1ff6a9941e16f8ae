// GameManager: the coordinator of the main scene. On creation it asks the friend store for
// the friend list and inbox, fetches the streets friends shared and starts the guide; every
// frame it drives the friend store's polling. Those stores sit above the core, so the calls
// into them go through GameManager::hooks, which the composition root fills.
#pragma once

#include <functional>

#include "engine/core/Component.h"
#include "engine/core/Node.h"
#include "engine/core/Object.h"

enum class GameMode { Common = 0, Editor = 1 };

// An empty hook does nothing.
struct GameManagerHooks {
    std::function<void(bool isShowWait)> updateFriendList;
    std::function<void(bool isShowWait)> updateLeaveMessage;
    std::function<void()> fillShareData;
    std::function<void()> startGuide;
    std::function<void(float deltaTime)> pollFriendStore;
    std::function<void()> gameStart;
    std::function<void(engine::Node* target)> showHeightGird;
    std::function<void(engine::Node* target, engine::Node* gird)> pushModelToGird;
};

class GameManager : public engine::Component {
public:
    static inline GameManager* instance = nullptr;
    static inline GameManagerHooks hooks;

    engine::Handle<engine::Component> checkCamera;  // the camera of the friend-street view
    engine::Handle<engine::Node> checkTar;          // root of the friend-street view

    GameMode Mode() const { return mode; }
    void SetMode(GameMode m) { mode = m; }

    void SetCheckState(bool state);
    void GameStart();  // opens MainPanel once the guide is done or skipped
    // Shared streets into the share cache as they came: no share id is stamped on their
    // cells, since a share record's id is not a message id. The street is built after.
    void FillShareData();
    void ShowHeightGird(engine::Node* target);
    // False and nothing done when either argument is missing.
    bool PushModelToGird(engine::Node* target, engine::Node* gird);

    // Hooks into the friend store (fetch at start, polling every frame) and the guide.
    void UpdateFriendList(bool isShowWait);
    void UpdateLeaveMessage(bool isShowWait);
    void StartGuide();
    void PollFriendStore();

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    GameMode mode = GameMode::Common;
};
