#include "app/core/GameManager.h"

#include "app/ui/UIManager.h"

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

void GameManager::FillShareData() {}
void GameManager::ShowHeightGird(engine::Node*) {}

bool GameManager::PushModelToGird(engine::Node* target, engine::Node* gird) {
    if (!target || !gird) return false;
    return true;  // forwarded to the street scene once it is in the build
}

void GameManager::UpdateFriendList(bool) {}
void GameManager::UpdateLeaveMessage(bool) {}
void GameManager::StartGuide() {}
void GameManager::PollFriendStore() {}
