/*
 * Runs a two-page screen by fading and sliding canvas groups. OnEnter starts with page one faintly
 * visible and page two hidden, Open swaps them, and EnterGame slides page two out before opening
 * MainPanel. The panel reaches its pages through handles that may be empty, so each step checks
 * them first.
 */
#include "app/ui/InvitationPanel.h"

#include "app/core/AppHooks.h"
#include "app/core/GameRoot.h"
#include "app/ui/MainPanel.h"
#include "app/ui/UIManager.h"
#include "engine/core/Engine.h"
#include "engine/tween/Tween.h"

namespace {
struct GuideHook {
    std::function<void()> trigerGuide;
};
}  // namespace

std::function<void()>& InvitationPanel::trigerGuide(engine::Engine& engine) {
    return AppHooks<GuideHook>(engine).trigerGuide;
}

void InvitationPanel::OnEnter() {
    UIBase::OnEnter();
    engine::CanvasGroup* page1 = invitationGroup1.Get();
    engine::CanvasGroup* page2 = invitationGroup2.Get();
    if (page1) page1->alpha = 0.1f;
    if (page2) {
        page2->alpha = 0;
        // While hidden, this page must not take the taps meant for page one; Open turns it back
        // on.
        page2->blocksRaycasts = false;
    }
    if (auto* t = engine().GetSubsystem<engine::TweenSystem>(); t && page1) t->Fade(page1, 1, 2);
}

void InvitationPanel::Open() {
    auto* t = engine().GetSubsystem<engine::TweenSystem>();
    if (engine::CanvasGroup* page1 = invitationGroup1.Get()) {
        // A tap before the page has faded in must not have the fade-in bring it back.
        if (t) t->Kill(page1);
        if (t) t->Fade(page1, 0, 1);
        page1->blocksRaycasts = false;
    }
    if (engine::CanvasGroup* page2 = invitationGroup2.Get()) {
        if (t) t->Fade(page2, 1, 1);
        page2->blocksRaycasts = true;
    }
}

void InvitationPanel::EnterGame() {
    if (auto* bg = GetComponent<engine::UIImage>()) bg->color.a = 0;
    engine::CanvasGroup* page2 = invitationGroup2.Get();
    auto* t = engine().GetSubsystem<engine::TweenSystem>();
    engine::Handle<InvitationPanel> self(this);
    // The handle guards against the panel being gone when the slide ends. The trigger is held by
    // reference, so one installed during the slide is still called, and guideStep is already 2
    // when it runs.
    auto done = [self, &trigger = trigerGuide(engine())] {
        if (InvitationPanel* p = self.Get()) UIManager::Instance()->CloseUI(p);
        UIManager::Instance()->OpenUI<MainPanel>();
        if (GameRoot* root = GameRoot::Existing(); root && root->data) root->data->guideStep = 2;
        if (trigger) trigger();
    };
    // With nothing to animate, the handover happens at once instead of being lost.
    if (!t || !page2) {
        done();
        return;
    }
    engine::Vec3 to = page2->node().localPosition();
    to.x = -1000;
    t->LocalMove(&page2->node(), to, 0.5f).OnComplete(done);
}
