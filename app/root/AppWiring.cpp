/*
 * Fills the static hooks of GameRoot, HttpMgr and GameManager with lambdas that call into the
 * account, resource, social, guide, street and UI code. The lower layers can thus trigger those
 * features without including their headers. RunStreetApp calls it before any scene loads.
 */
#include "app/root/AppWiring.h"

#include "app/account/SDKMgr.h"
#include "app/core/GameManager.h"
#include "app/core/GameRoot.h"
#include "app/guide/GuideMgr.h"
#include "app/net/HttpMgr.h"
#include "app/res/ResourcesManager.h"
#include "app/social/FriendMgr.h"
#include "app/street/scene/GameSystem.h"
#include "app/street/scene/StreetObjects.h"
#include "app/street/scene/StreetScene.h"
#include "app/ui/Prompts.h"
#include "app/ui/UIManager.h"

void WireAppLayers() {
    // Like the other hooks here, this one captures nothing and looks up its target when it runs,
    // so it can be set before the scene objects exist.
    GameRoot::hooks.initNativeBridge = [] {
        if (SDKMgr* sdk = SDKMgr::Instance()) sdk->OnInit();
    };
    GameRoot::hooks.loadResources = [] {
        ResourcesManager::Instance()->LoadAll(LoaderType::Resources, "");
    };
    HttpMgr::waitOverlay = {[] { UIHelp::ShowRequestWait(); }, [] { UIHelp::HideRequestWait(); }};

    GameManagerHooks& gm = GameManager::hooks;
    gm.updateFriendList = [](bool wait) { FriendMgr::Instance().UpdateFriendList(wait); };
    gm.updateLeaveMessage = [](bool wait) { FriendMgr::Instance().UpdateLeaveMessage(wait); };
    gm.fillShareData = [] { FillSharesThenBuild(); };
    gm.startGuide = [] { GuideMgr::Instance().Init(); };
    gm.pollFriendStore = [](float deltaTime) { FriendMgr::Instance().OnUpdate(deltaTime); };
    gm.gameStart = [] {
        if (UIManager* ui = UIManager::Instance()) ui->OpenUI("MainPanel");
    };
    gm.showHeightGird = [](engine::Node* target) {
        // Without a street the call does nothing, but target itself must not be null.
        if (GameSystem::Instance) GameSystem::Instance->ShowHeight(target->GetComponent<Gird>());
    };
    gm.pushModelToGird = [](engine::Node* target, engine::Node* gird) {
        if (GameSystem::Instance)
            GameSystem::Instance->PushModel(target, gird->GetComponent<Gird>());
    };
}
