/*
 * Forwards game-level events to the callbacks in hooks, and does nothing for a hook that is not
 * set. Awake runs the startup hooks in a fixed order, and Update passes the frame time to the
 * friend store poll.
 */
#include "app/core/GameManager.h"

#include "engine/core/Engine.h"
#include "engine/core/Time.h"

void GameManager::Awake() {
    // Set before the hooks run, so they can already reach this manager through instance.
    instance = this;
    UpdateFriendList(false);
    UpdateLeaveMessage(false);
    FillShareData();
    StartGuide();
}

void GameManager::Update() {
    PollFriendStore();
}

void GameManager::OnDestroy() {
    // The check keeps a newer manager registered when an older one is destroyed after it.
    if (instance == this) instance = nullptr;
}

void GameManager::SetCheckState(bool state) {
    if (engine::Node* n = checkTar.Get()) n->SetActive(state);
}

namespace {

template <typename Fn, typename... Args>
void Call(const Fn& hook, Args... args) {
    if (hook) hook(args...);
}

}  // namespace

void GameManager::GameStart() {
    Call(hooks.gameStart);
}

void GameManager::FillShareData() {
    Call(hooks.fillShareData);
}

void GameManager::ShowHeightGird(engine::Node* target) {
    if (target) Call(hooks.showHeightGird, target);
}

bool GameManager::PushModelToGird(engine::Node* target, engine::Node* gird) {
    if (!target || !gird) return false;
    // The result only says that both nodes were given; it is true even when no hook is set.
    Call(hooks.pushModelToGird, target, gird);
    return true;
}

void GameManager::UpdateFriendList(bool isShowWait) {
    Call(hooks.updateFriendList, isShowWait);
}
void GameManager::UpdateLeaveMessage(bool isShowWait) {
    Call(hooks.updateLeaveMessage, isShowWait);
}
void GameManager::StartGuide() {
    Call(hooks.startGuide);
}
void GameManager::PollFriendStore() {
    Call(hooks.pollFriendStore, engine().time().deltaTime());
}
