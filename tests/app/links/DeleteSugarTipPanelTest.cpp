// The delete confirmation, from its real template, driven by taps on its buttons.

#include "../ui/AppUiFixture.h"

#include "app/links/DeleteSugarTipPanel.h"

namespace {

struct DeletePrompt : apptest::AppUiFixture {
    void SetUp() override {
        AppUiFixture::SetUp();
        RegisterLinkTypes(eng.types());
    }
};

// Button centres in reference pixels (origin bottom-left): the card is centred 40 above
// the middle, the buttons 50 above its bottom edge.
constexpr engine::Vec2 kOk{440, 478};
constexpr engine::Vec2 kCancel{200, 478};

TEST_F(DeletePrompt, RunsTheActionOnceOnConfirmAndNeverOnCancel) {
    struct Case {
        const char* what;
        std::vector<engine::Vec2> taps;
        int runs;
    };
    const std::vector<Case> cases = {
        {"confirm", {kOk}, 1},
        {"confirm twice from one opening", {kOk, kOk}, 1},
        {"cancel", {kCancel}, 0},
        {"cancel, then a tap where confirm was", {kCancel, kOk}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int runs = 0;
        auto* panel = mgr().OpenUI<DeleteSugarTipPanel>();
        ASSERT_NE(panel, nullptr);
        panel->SetConfirmAction(std::make_shared<std::function<void()>>([&runs] { ++runs; }));
        Run(0.5);  // the open motion
        for (engine::Vec2 at : c.taps) Tap(at);
        Run(0.5);  // the close motion and the delayed exit
        EXPECT_EQ(runs, c.runs);
        EXPECT_EQ(mgr().GetUIState<DeleteSugarTipPanel>(), UIState::Hide);
    }
}

}  // namespace

namespace {
// A second confirm that reaches the panel before it has gone (a double tap) runs nothing.
TEST_F(DeletePrompt, ASecondConfirmBeforeTheCloseRunsNothing) {
    int runs = 0;
    auto* panel = mgr().OpenUI<DeleteSugarTipPanel>();
    ASSERT_NE(panel, nullptr);
    panel->SetConfirmAction(std::make_shared<std::function<void()>>([&runs] { ++runs; }));
    panel->OkOnClick();
    panel->OkOnClick();
    EXPECT_EQ(runs, 1);
}
}  // namespace
