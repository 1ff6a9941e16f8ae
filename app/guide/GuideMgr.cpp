/*
 * Picks the screen to open from the step number held in the game root's data. Init settles the
 * step, registers the callback that InvitationPanel uses to re-enter the guide, and runs
 * TrigerGuide, which branches on the step. Guide1 and Guide2 only open screens; Guide3 moves the
 * step from 2 to 3 and closes the highlight.
 */
#include "app/guide/GuideMgr.h"

#include "app/core/AppEngine.h"
#include "app/core/GameManager.h"
#include "app/core/GameRoot.h"
#include "app/guide/GuideHighLightPanel.h"
#include "app/ui/InvitationPanel.h"
#include "app/ui/MainPanel.h"
#include "app/ui/UIManager.h"
#include "app/util/ExPend.h"

namespace {
constexpr int kGuideOff = 100;
}

int GuideMgr::Step() {
    GameRoot* root = GameRoot::Existing();
    // Without a root or its data the step reads 0, which TrigerGuide treats as the welcome screen.
    return root && root->data ? root->data->guideStep : 0;
}

void GuideMgr::SetStep(int step) {
    if (GameRoot* root = GameRoot::Existing(); root && root->data) root->data->guideStep = step;
}

void GuideMgr::Init() {
    GameRoot* root = GameRoot::Existing();
    const bool on = root ? root->configMgr.isGuide : AppSettings::Instance().config.isGuide;
    // Must come before TrigerGuide below, so that a disabled guide goes straight to the main
    // screen.
    if (!on) SetStep(kGuideOff);
    if (engine::Engine* e = AppEngine::Get())
        InvitationPanel::trigerGuide(*e) = [] { GuideMgr::Instance().TrigerGuide(); };
    TrigerGuide();
}

void GuideMgr::TrigerGuide() {
    const int step = Step();
    if (step <= 1) {
        Guide1();
    } else if (step == 2) {
        Guide2();
    } else {
        // Past the guide (also at a later start after step 3): the main screen, once.
        UIManager* ui = UIManager::Instance();
        if (ui && ui->GetUIState<MainPanel>() == UIState::Show) return;
        // GameManager gets to start the game if it exists; opening the panel directly is the
        // fallback.
        if (GameManager* gm = GameManager::instance)
            gm->GameStart();
        else if (ui)
            ui->OpenUI<MainPanel>();
    }
}

void GuideMgr::Guide1() {
    if (UIManager* ui = UIManager::Instance()) ui->OpenUI<InvitationPanel>();
}

void GuideMgr::Guide2() {
    UIManager* ui = UIManager::Instance();
    if (!ui) return;
    // A start at this step (after a restart) has no main screen open yet.
    if (ui->GetUIState<MainPanel>() != UIState::Show) ui->OpenUI<MainPanel>();
    MainPanel* main = ui->GetUI<MainPanel>();
    auto* panel = ui->OpenUI<GuideHighLightPanel>();
    if (!panel) return;
    engine::Node* rect = main ? ExPend::FindAll(&main->node(), "GuideInfoRect") : nullptr;
    auto* target = rect ? rect->GetComponent<engine::RectTransform>() : nullptr;
    // Without the node the overlay has no hole and takes every touch.
    panel->SetCircleTarget(target);
    if (target) panel->FollowStreetTag("Menu");
}

void GuideMgr::Guide3() {
    // Makes repeated calls harmless: after the first one the step is 3, so nothing is set or
    // closed again.
    if (Step() != 2) return;
    SetStep(3);
    if (UIManager* ui = UIManager::Instance()) ui->CloseUI<GuideHighLightPanel>();
}
