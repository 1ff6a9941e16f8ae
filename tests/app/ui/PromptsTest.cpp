/*
 * Drives the app's prompt panels through UIHelp on the fixture's clock and checks what they show,
 * when they close and what a repeated call does. The tests open a panel, fetch the live instance
 * with mgr().GetUI, then read its text, timer, layout or UIState, stepping frames in between where
 * time matters. Closing can only be noticed between frames, so the timing checks allow about one
 * and a half frames at 60 per second.
 */
#include "AppUiFixture.h"

using apptest::AppUiFixture;

using Prompts = AppUiFixture;

TEST_F(Prompts, TipKeepsTheFirstMessageAndClosesAfterOneSecond) {
    double shown = Now();
    UIHelp::ShowTip("a");
    auto* tip = mgr().GetUI<TipPanel>();
    ASSERT_NE(tip, nullptr);
    Run(0.5);
    UIHelp::ShowTip("b");
    EXPECT_EQ(tip->tipText->text, "a");
    // The timer holds the opening time. An unchanged value proves the second call neither replaced
    // the text nor prolonged the display.
    EXPECT_DOUBLE_EQ(tip->timer, shown);
    while (mgr().GetUIState<TipPanel>() == UIState::Show && Now() < shown + 2) Frame();
    // The 1e-9 absorbs rounding in the clock. If the tip never closed, the loop would stop at 2 s
    // and the next check would fail.
    EXPECT_GE(Now() - shown, 1.0 - 1e-9);
    EXPECT_LT(Now() - shown, 1.0 + 1.5 / 60);
    EXPECT_FALSE(tip->isShow);
    EXPECT_EQ(tip->tipText->text, "a");  // "b" was never shown
}

TEST_F(Prompts, CommonTipWidthFollowsTheText) {
    struct Case {
        std::string msg;
        float width;
    };
    // The plate is 300 wide up to five characters and grows by 40 for each one more: nine
    // characters give 300 + 4 * 40 = 460. The three emoji count as six, two UTF-16 units each,
    // hence 340.
    const Case cases[] = {{"", 300},       {"修改成功", 300},           {"12345", 300},
                          {"123456", 340}, {"两次密码填写不一致", 460}, {"非法链接!", 300},
                          {"😀😀😀", 340}};
    for (const auto& c : cases) {
        UIHelp::ShowCommonTip(c.msg);
        auto* tip = mgr().GetUI<CommonTipPanel>();
        ASSERT_NE(tip, nullptr);
        auto size = tip->bg->size();
        EXPECT_FLOAT_EQ(size.x, c.width) << c.msg;
        EXPECT_FLOAT_EQ(size.y, 162) << c.msg;
        EXPECT_EQ(tip->tipText->text, c.msg);
        // A visible common tip ignores new messages, so it must be hidden before the next case.
        tip->Hide();
    }
}

TEST_F(Prompts, CommonTipIgnoresOthersUntilItHidesItselfAfterTwoSeconds) {
    double shown = Now();
    UIHelp::ShowCommonTip("保存成功");
    Run(1);
    UIHelp::ShowCommonTip("账号或密码错误");
    auto* tip = mgr().GetUI<CommonTipPanel>();
    EXPECT_EQ(tip->tipText->text, "保存成功");
    while (mgr().GetUIState<CommonTipPanel>() == UIState::Show && Now() < shown + 4) Frame();
    EXPECT_NEAR(Now() - shown, CommonTipPanel::kDisplaySeconds, 1.5 / 60);
    UIHelp::ShowCommonTip("账号或密码错误");  // after hiding a new message shows
    EXPECT_EQ(tip->tipText->text, "账号或密码错误");
}

TEST_F(Prompts, RequestWaitClosesStrictlyAfterThreeSecondsAndReArms) {
    UIHelp::ShowRequestWait();
    auto* wait = mgr().GetUI<RequestWaitPanel>();
    double shown = wait->timer;
    Run(2);
    UIHelp::ShowRequestWait();  // entered again: the 3 s start over
    shown = wait->timer;
    while (mgr().GetUIState<RequestWaitPanel>() == UIState::Show && Now() < shown + 5) Frame();
    EXPECT_GT(Now() - shown, 3.0);
    EXPECT_LT(Now() - shown, 3.0 + 1.5 / 60);
}

TEST_F(Prompts, HideRequestWaitAfterItClosedItselfStillPopsTheTop) {
    // The tip is opened first so that the wait covers it and stops it running.
    UIHelp::ShowCommonTip("x");  // something below the wait
    auto* below = mgr().GetUI<CommonTipPanel>();
    UIHelp::ShowRequestWait();
    EXPECT_EQ(below->RuningState, UIRuningState::DisRuning);
    Run(3.2);
    EXPECT_EQ(mgr().GetUIState<RequestWaitPanel>(), UIState::Hide);
    mgr().OpenUI("TipPanel");  // a new top
    auto* top = mgr().GetUI<TipPanel>();
    size_t before = mgr().uIBases.Count();
    // The call pops whatever is on top of the stack, even though the wait is already hidden.
    UIHelp::HideRequestWait();
    EXPECT_EQ(static_cast<size_t>(mgr().uIBases.Count()),
              before - 1);  // the tip went off the stack
    EXPECT_FALSE(mgr().uIBases.Contains(engine::Handle<UIBase>(top)));
}

TEST_F(Prompts, BottomSheetSlidesInLaysOutAndClosesOnTap) {
    std::string body;
    for (int i = 0; i < 40; ++i)
        body += "请您仔细阅读本协议的全部条款，特别是免除或者限制责任的条款。";
    mgr().GetUI<BottomTipPanel>()->ResetLayout();
    UIHelp::ShowBottomTip("用户协议", body, "同意并继续");
    auto* sheet = mgr().GetUI<BottomTipPanel>();
    ASSERT_NE(sheet, nullptr);
    // Laid out at once: the scroll content is taller than its view in this very frame.
    float contentH = sheet->content->size().y;
    EXPECT_GT(contentH, sheet->scrollRect->node().GetComponent<engine::RectTransform>()->size().y);
    EXPECT_EQ(sheet->titleText->text, "用户协议");
    EXPECT_EQ(sheet->buttonText->text, "同意并继续");
    Frame();
    EXPECT_LT(sheet->bg->anchoredY(), 0);  // sliding up from below
    Run(0.35);
    EXPECT_FLOAT_EQ(sheet->bg->anchoredY(), 0);
    sheet->ResetLayout();
    Frame();
    EXPECT_NEAR(sheet->scrollRect->verticalNormalizedPosition(), 1, 1e-4);
    // A tap on the sheet closes it at the end of its 0.3 s slide down.
    Tap({320, 300});
    EXPECT_EQ(mgr().GetUIState<BottomTipPanel>(), UIState::Show);
    Run(0.2);
    EXPECT_EQ(mgr().GetUIState<BottomTipPanel>(), UIState::Show);
    // 0.35 s after the tap the 0.3 s slide is over; at 0.2 s the sheet still counted as shown.
    Run(0.15);
    EXPECT_EQ(mgr().GetUIState<BottomTipPanel>(), UIState::Hide);
    EXPECT_FLOAT_EQ(sheet->bg->anchoredY(), -1000);
}
