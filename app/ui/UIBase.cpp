/*
 * Gives panels their open, pause and close states and the slides that move them. OnEnter and
 * OnExit switch the node's active flag together with RuningState, while OnPasue and OnResume
 * change RuningState alone, so a paused panel keeps its node active. ActionUIBase adds an
 * animator: it enters at once but leaves in two stages, with the base OnExit run by a delayed
 * task.
 */
#include "app/ui/UIBase.h"

#include "app/core/Log.h"
#include "app/core/TaskMgr.h"
#include "engine/core/Engine.h"
#include "engine/tween/Tween.h"
#include "engine/ui/RectTransform.h"

std::string UIBase::UIName() const {
    const engine::TypeInfo* info = engine().types().TypeOf(*this);
    return info ? info->name() : std::string();
}

double UIBase::FrameClock() const {
    return engine().time().time();
}

void UIBase::Awake() {
    auto* g = node().GetComponent<engine::CanvasGroup>();
    mCanvasGroup = g ? g : node().AddComponent<engine::CanvasGroup>();
}

void UIBase::OnEnter() {
    node().SetActive(true);
    RuningState = UIRuningState::Runing;
}

void UIBase::OnPasue() {
    RuningState = UIRuningState::DisRuning;
}

void UIBase::OnResume() {
    RuningState = UIRuningState::Runing;
}

void UIBase::OnExit() {
    Log::Verbose("退出UI面板:" + node().name());
    node().SetActive(false);
    RuningState = UIRuningState::DisRuning;
}

void UIBase::Slide(float from, bool jump, float to, std::function<void()> complete) {
    auto* rt = node().GetComponent<engine::RectTransform>();
    auto* tweens = engine().GetSubsystem<engine::TweenSystem>();
    // Without a rectangle or a tween system nothing can animate, so complete runs before Slide
    // returns; callers cannot count on it running later.
    if (!rt || !tweens) {
        if (rt) rt->SetAnchoredX(to);
        if (complete) complete();
        return;
    }
    // The from value counts only with jump, where a zero-length tween puts the panel there first.
    // The exit slides pass 0 without jump, so they start from the panel's current position.
    if (jump) tweens->AnchorPosX(rt, from, 0);
    auto t = tweens->AnchorPosX(rt, to, 0.4f);
    if (complete) t.OnComplete(std::move(complete));
}

void UIBase::ShowEnterRightAni() {
    Slide(1000, true, 0, {});
}
void UIBase::ShowEnterLeftAni() {
    Slide(-1000, true, 0, {});
}
void UIBase::ShowExitLeftAni(std::function<void()> complete) {
    Slide(0, false, -1000, std::move(complete));
}
void UIBase::ShowExitRightAni(std::function<void()> complete) {
    Slide(0, false, 1000, std::move(complete));
}

void ActionUIBase::Awake() {
    mAni = node().GetComponentInChildren<engine::Animator>(true);
    if (engine::Animator* a = mAni.Get()) mGroup = a->node().GetComponent<engine::CanvasGroup>();
}

void ActionUIBase::OnEnter() {
    if (!mAni) mAni = node().GetComponentInChildren<engine::Animator>(true);
    if (engine::Animator* a = mAni.Get()) {
        if (!mGroup) {
            auto* g = a->node().GetComponent<engine::CanvasGroup>();
            mGroup = g ? g : a->node().AddComponent<engine::CanvasGroup>();
        }
    }
    if (engine::CanvasGroup* g = mGroup.Get()) g->blocksRaycasts = true;
    if (engine::Animator* a = mAni.Get()) a->SetBool("isopen", true);
    UIBase::OnEnter();
}

void ActionUIBase::OnExit() {
    if (engine::CanvasGroup* g = mGroup.Get()) g->blocksRaycasts = false;
    if (engine::Animator* a = mAni.Get()) a->SetBool("isopen", false);
    engine::Handle<ActionUIBase> self(this);
    // The task can outlive the panel, so it holds a handle rather than this. The qualified
    // UIBase::OnExit skips virtual dispatch, which would otherwise enter the closing code again.
    auto hide = [self] {
        if (ActionUIBase* p = self.Get(); p && !p->destroying()) p->UIBase::OnExit();
    };
    // The closing animation plays in these 0.3 s; the panel hides afterwards.
    if (TaskMgr* tasks = TaskMgr::Instance())
        tasks->AddTask(hide, 0.3f, true);
    else
        hide();
}

void SlideSheetY(engine::Component* rect, float y, std::function<void()> done) {
    auto* tweens = rect ? rect->engine().GetSubsystem<engine::TweenSystem>() : nullptr;
    if (!tweens) {
        // A null rect lands here too: the cast gives null, nothing moves and done still runs.
        if (auto* rt = dynamic_cast<engine::RectTransform*>(rect)) rt->SetAnchoredY(y);
        if (done) done();
        return;
    }
    auto t = tweens->AnchorPosY(rect, y, 0.3f);
    if (done) t.OnComplete(std::move(done));
}
