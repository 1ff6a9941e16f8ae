/*
 * Drives the UI manager through opening, closing, queueing and messaging panels, and checks the
 * stack, the order of lifecycle calls, the panel states and the timing of animations. Three
 * recording panels append each call to one global list and then hand lifecycle calls on to the
 * base class, so the list shows the order in which the manager works. The fixture registers the
 * panel types and then a template of the same name for each, which lets the tests open them by
 * type or by name. Since the list outlives a test, it is cleared after set-up and wherever a check
 * needs a fresh start.
 */
#include "AppUiFixture.h"

#include "engine/anim/Animator.h"
#include "engine/tween/Tween.h"

using apptest::AppUiFixture;

namespace {
// Global because the engine builds the panels from their registered types, which leaves no place
// to hand them a list of the test's own.
std::vector<std::string> gCalls;

// The tag makes each panel a type of its own, which registration and calls such as
// OpenUI<PanelA>() need, and it starts the panel's lines in the list. Each lifecycle method
// records before it calls the base, so anything the base sets off is listed after it.
template <char Tag>
class Recorded : public UIBase {
public:
    void OnEnter() override {
        gCalls.push_back(std::string(1, Tag) + ".enter");
        UIBase::OnEnter();
    }
    void OnPasue() override {
        gCalls.push_back(std::string(1, Tag) + ".pause");
        UIBase::OnPasue();
    }
    void OnResume() override {
        gCalls.push_back(std::string(1, Tag) + ".resume");
        UIBase::OnResume();
    }
    void OnExit() override {
        gCalls.push_back(std::string(1, Tag) + ".exit");
        UIBase::OnExit();
    }
    void Execute(int code, const std::string& msg) override {
        gCalls.push_back(std::string(1, Tag) + ".execute " + std::to_string(code) + " " + msg);
    }
};
using PanelA = Recorded<'A'>;
using PanelB = Recorded<'B'>;
using PanelC = Recorded<'C'>;
class ActPanel : public ActionUIBase {};

struct Panels : AppUiFixture {
    void SetUp() override {
        AppUiFixture::SetUp();
        eng.types().Register<PanelA>("PanelA").Base<UIBase>();
        eng.types().Register<PanelB>("PanelB").Base<UIBase>();
        eng.types().Register<PanelC>("PanelC").Base<UIBase>();
        eng.types().Register<ActPanel>("ActPanel").Base<ActionUIBase>();
        // The one string serves as template name and component type, so opening PanelA by name
        // creates a node carrying the PanelA component registered above.
        for (const char* n : {"PanelA", "PanelB", "PanelC"})
            AddTemplate(std::string(R"({"name": ")") + n +
                        R"(", "rect": {"anchor": "stretch"}, "components": [{"type": ")" + n +
                        R"("}]})");
        AddTemplate(R"({"name": "ActPanel", "rect": {"anchor": "stretch"},
            "components": [{"type": "ActPanel"}, {"type": "Animator", "preset": "panel"}]})");
        gCalls.clear();
    }
    std::vector<std::string> StackNames() {
        std::vector<std::string> out;
        // Lists the stack from bottom to top. A panel destroyed while stacked shows as <gone>, so
        // a comparison fails readably and no empty handle is followed.
        for (auto& h : mgr().uIBases) out.push_back(h ? h->UIName() : "<gone>");
        return out;
    }
    // A fresh scene for the next case: panels, canvas and manager go, as on a scene load.
    void FreshScene() {
        // The canvas is reached through the manager, so it goes before the manager does. The list
        // is cleared last, which keeps calls recorded during the teardown out of the next case.
        eng.Destroy(mgr().CanvasTrans());
        eng.Destroy(&mgr().node());
        Frame();
        SceneObjectPool::DestroyInstance();
        gCalls.clear();
    }
};
}  // namespace

TEST_F(Panels, StackPauseResumeAndClose) {
    // ops are pairs of operation and panel name, run in order; stack is the expected stack from
    // bottom to top, and calls the full list expected since the scene began.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> ops;
        std::vector<std::string> stack;
        std::vector<std::string> calls;
    };
    // A close pops the top, resumes the panel below and then exits the panel that was named, even
    // if that is not the one popped. With A, B and C open, the first close of C pops C, resumes B
    // and exits C; the second pops B, resumes A and exits C again, leaving A. In the last case A
    // is still shown under B, so it waits in the queue and enters once B has exited.
    const std::vector<Case> cases = {
        {"opening B pauses A; closing B resumes A",
         {{"open", "PanelA"}, {"open", "PanelB"}, {"close", "PanelB"}},
         {"PanelA"},
         {"A.enter", "A.pause", "B.enter", "A.resume", "B.exit"}},
        {"reopening a stacked panel moves it to the top, not twice",
         {{"open", "PanelA"}, {"open", "PanelB"}, {"open", "PanelA"}},
         {"PanelB", "PanelA"},
         {"A.enter", "A.pause", "B.enter", "B.pause", "A.enter"}},
        {"reopening the only panel does not pause it",
         {{"open", "PanelA"}, {"open", "PanelA"}},
         {"PanelA"},
         {"A.enter", "A.enter"}},
        {"close removes the top even when another panel is named",
         {{"open", "PanelA"}, {"open", "PanelB"}, {"close", "PanelA"}},
         {"PanelA"},
         {"A.enter", "A.pause", "B.enter", "A.resume", "A.exit"}},
        {"closing a hidden panel still pops and resumes",
         {{"open", "PanelA"},
          {"open", "PanelB"},
          {"open", "PanelC"},
          {"close", "PanelC"},
          {"close", "PanelC"}},
         {"PanelA"},
         {"A.enter", "A.pause", "B.enter", "B.pause", "C.enter", "B.resume", "C.exit", "A.resume",
          "C.exit"}},
        {"closing an unregistered name changes nothing",
         {{"open", "PanelA"}, {"close", "PanelC"}},
         {"PanelA"},
         {"A.enter"}},
        {"GetUI of a new panel stacks it hidden, pausing the top",
         {{"open", "PanelA"}, {"get", "PanelB"}},
         {"PanelA", "PanelB"},
         {"A.enter", "A.pause", "B.enter"}},
        {"close all exits from the top down and resumes nothing",
         {{"open", "PanelA"}, {"open", "PanelB"}, {"closeall", ""}},
         {},
         {"A.enter", "A.pause", "B.enter", "B.exit", "A.exit"}},
        {"close all but some walks the registry and skips hidden panels",
         {{"open", "PanelA"},
          {"open", "PanelB"},
          {"open", "PanelC"},
          {"close", "PanelC"},
          {"closeallbut", "PanelB"}},
         {"PanelA"},
         {"A.enter", "A.pause", "B.enter", "B.pause", "C.enter", "B.resume", "C.exit", "A.resume",
          "A.exit"}},
        {"a waiting pop-up opens when the panel in front of it closes",
         {{"open", "PanelA"}, {"open", "PanelB"}, {"popup", "PanelA"}, {"close", "PanelB"}},
         {"PanelA"},
         {"A.enter", "A.pause", "B.enter", "A.resume", "B.exit", "A.enter"}},
    };
    for (const auto& c : cases) {
        for (const auto& [op, name] : c.ops) {
            // A new operation needs its own branch here, since a name that matches none is passed
            // over without an error.
            if (op == "open")
                mgr().OpenUI(name);
            else if (op == "close")
                mgr().CloseUI(name);
            else if (op == "get")
                mgr().GetUI(name);
            else if (op == "closeall")
                mgr().CloseAllUI();
            else if (op == "closeallbut")
                mgr().CloseAllUI(std::vector<std::string>{name});
            else if (op == "popup")
                mgr().AddPopUPUI(name);
            Frame();
        }
        // These checks do not stop the test, so FreshScene() still runs and a failed case leaves
        // nothing behind for the next.
        EXPECT_EQ(StackNames(), c.stack) << c.what;
        EXPECT_EQ(gCalls, c.calls) << c.what;
        FreshScene();
    }
}

TEST_F(Panels, StatesRunningFlagsAndLogLines) {
    EXPECT_EQ(mgr().GetUIState("PanelA"), UIState::Null);
    auto* a = mgr().OpenUI<PanelA>();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->node().name(), "PanelA(Clone)");
    EXPECT_EQ(a->node().parent(), mgr().CanvasTrans());
    EXPECT_TRUE(a->mCanvasGroup);
    auto* b = mgr().OpenUI<PanelB>();
    EXPECT_EQ(a->RuningState, UIRuningState::DisRuning);  // paused, still shown
    EXPECT_EQ(mgr().GetUIState<PanelA>(), UIState::Show);
    EXPECT_EQ(b->RuningState, UIRuningState::Runing);
    // A is paused under B but still shown, so both count.
    EXPECT_EQ(mgr().GetShowUICount(), 2);
    mgr().CloseUI<PanelB>();
    EXPECT_EQ(mgr().GetUIState<PanelB>(), UIState::Hide);
    EXPECT_EQ(a->RuningState, UIRuningState::Runing);
    EXPECT_TRUE(Logged("退出UI面板:PanelB(Clone)"));
    // B is hidden by now but stays registered, so adding it again only logs.
    mgr().AddUI(b);
    EXPECT_TRUE(Logged("已经添加过 PanelB"));
    mgr().Dispatch("PanelA", 7, "hi");
    mgr().Dispatch("Nope", 1, "");
    // A's line is still the last one, so the message to the unknown name reached no recording
    // panel.
    EXPECT_EQ(gCalls.back(), "A.execute 7 hi");
    EXPECT_TRUE(Logged("派发消息给Nope失败！"));
    // A panel reopened after closing is the same object, reused.
    EXPECT_EQ(mgr().OpenUI<PanelB>(), b);
    // A name without a template gives null and two log lines, one from the lookup and one from the
    // attempt to instantiate.
    EXPECT_EQ(mgr().OpenUI("Missing"), nullptr);
    EXPECT_TRUE(Logged("查找资源失败：res:Missing"));
    EXPECT_TRUE(Logged("不能实例化空的资源：res:Missing"));
}

TEST_F(Panels, DestroyedPanelIsReplacedByAFreshOne) {
    auto* a = mgr().OpenUI<PanelA>();
    eng.Destroy(&a->node());
    Frame();
    auto* again = mgr().OpenUI<PanelA>();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->node().activeSelf());
    // The new panel took over the dead one's entry; a second entry would make this 2.
    EXPECT_EQ(mgr().mUIDic.size(), 1u);
}

TEST_F(Panels, PopUpQueue) {
    mgr().OpenUI<PanelA>();
    auto* b = mgr().GetUI<PanelB>();  // made hidden
    // Pops B and resumes A, so B is known to the manager but hidden, and opening C next makes the
    // stack A, C.
    mgr().CloseUI<PanelB>();
    auto* c = mgr().OpenUI<PanelC>();  // shown
    gCalls.clear();
    mgr().AddPopUPUI(b);  // hidden: opens at once and stays queued
    EXPECT_EQ(gCalls, (std::vector<std::string>{"C.pause", "B.enter"}));
    mgr().AddPopUPUI(b);  // already queued: nothing
    EXPECT_EQ(mgr().popUpQueue.size(), 1u);
    mgr().AddPopUPUI(c);  // shown: waits in the queue
    EXPECT_EQ(mgr().popUpQueue.size(), 2u);
    gCalls.clear();
    mgr().CloseUI(b);  // the head is the closed panel itself: the next one opens
    // Closing B resumes C and exits B; B then leaves the queue and C, next in line, is opened. C
    // is already on top but has A below it, and here it gets a pause before its enter, unlike a
    // panel alone in the stack.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"C.resume", "B.exit", "C.pause", "C.enter"}));
    EXPECT_TRUE(mgr().popUpQueue.empty());
}

TEST_F(Panels, AnimatedPanelHidesThreeTenthsAfterClose) {
    auto* p = mgr().OpenUI<ActPanel>();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->mAni);
    EXPECT_TRUE(p->mAni->GetBool("isopen"));
    EXPECT_TRUE(p->mGroup->blocksRaycasts);
    EXPECT_FALSE(p->mCanvasGroup);  // the animated base replaces the creation hook
    mgr().CloseUI(p);
    EXPECT_FALSE(p->mAni->GetBool("isopen"));
    // Touches are refused as soon as the close begins, while the panel is still shown.
    EXPECT_FALSE(p->mGroup->blocksRaycasts);
    EXPECT_EQ(mgr().GetUIState<ActPanel>(), UIState::Show);  // the close animation plays
    Run(0.2);
    EXPECT_EQ(mgr().GetUIState<ActPanel>(), UIState::Show);
    mgr().OpenUI<ActPanel>();  // reopened inside the 0.3 s: the pending exit still hides it
    // The two runs make 0.4 s since the close, past the 0.3 s at which the exit hides the panel.
    Run(0.2);
    EXPECT_EQ(mgr().GetUIState<ActPanel>(), UIState::Hide);
    EXPECT_EQ(p->RuningState, UIRuningState::DisRuning);
}

TEST_F(Panels, SlidesEndWhereTheyShould) {
    auto* a = mgr().OpenUI<PanelA>();
    auto* rt = a->node().GetComponent<engine::RectTransform>();
    struct Case {
        const char* what;
        std::function<void(bool&)> start;
        // mid is the x the slide sets out from and end the x it stops at: entering from the right
        // goes from 1000 to 0, leaving to the left from 0 to -1000.
        float mid, end;
        bool completes;
    };
    const Case cases[] = {
        {"enter from the right", [&](bool&) { a->ShowEnterRightAni(); }, 1000, 0, false},
        {"enter from the left", [&](bool&) { a->ShowEnterLeftAni(); }, -1000, 0, false},
        {"exit to the left", [&](bool& done) { a->ShowExitLeftAni([&done] { done = true; }); }, 0,
         -1000, true},
        {"exit to the right", [&](bool& done) { a->ShowExitRightAni([&done] { done = true; }); }, 0,
         1000, true},
    };
    for (const auto& c : cases) {
        // The exit cases leave the panel 1000 to one side, so each case starts again from 0.
        rt->SetAnchoredX(0);
        bool done = false;
        c.start(done);
        Frame();
        float first = rt->anchoredX();
        // After one frame it has left the start but not reached the end.
        EXPECT_NE(first, c.end) << c.what;
        // The distance left may not exceed the full 1000, give or take rounding: an entry from the
        // right found at 1010 after one frame would be moving away from its end.
        EXPECT_LT(std::fabs(first - c.end), std::fabs(c.mid - c.end) + 1e-3f) << c.what;
        Run(0.45);
        EXPECT_FLOAT_EQ(rt->anchoredX(), c.end) << c.what;
        // The enter slides take no callback, so done has to stay false for them; for the exits it
        // shows that the callback ran within the 0.45 s.
        EXPECT_EQ(done, c.completes) << c.what;
    }
}
