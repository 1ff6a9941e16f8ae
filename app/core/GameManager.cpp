#include "app/core/GameManager.h"

#include "app/guide/GuideMgr.h"
#include "app/social/FriendMgr.h"
#include "app/street/scene/GameSystem.h"
#include "app/street/scene/StreetObjects.h"
#include "app/street/scene/StreetScene.h"
#include "app/ui/UIManager.h"
#include "engine/core/Engine.h"
#include "engine/core/Time.h"

void GameManager::Awake() {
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
    if (instance == this) instance = nullptr;
}

void GameManager::SetCheckState(bool state) {
    if (engine::Node* n = checkTar.Get()) n->SetActive(state);
}

void GameManager::GameStart() {
    if (UIManager* ui = UIManager::Instance()) ui->OpenUI("MainPanel");
}

void GameManager::FillShareData() {
    FillSharesThenBuild();
}

void GameManager::ShowHeightGird(engine::Node* target) {
    if (!target || !GameSystem::Instance) return;
    GameSystem::Instance->ShowHeight(target->GetComponent<Gird>());
}

bool GameManager::PushModelToGird(engine::Node* target, engine::Node* gird) {
    if (!target || !gird) return false;
    if (GameSystem::Instance) GameSystem::Instance->PushModel(target, gird->GetComponent<Gird>());
    return true;
}

void GameManager::UpdateFriendList(bool isShowWait) {
    FriendMgr::Instance().UpdateFriendList(isShowWait);
}
void GameManager::UpdateLeaveMessage(bool isShowWait) {
    FriendMgr::Instance().UpdateLeaveMessage(isShowWait);
}
void GameManager::StartGuide() {
    GuideMgr::Instance().Init();
}
void GameManager::PollFriendStore() {
    FriendMgr::Instance().OnUpdate(engine().time().deltaTime());
}
