// The sign-in screens in process: which controls are enabled when, what each check tells
// the user, the code boxes and the resend countdown.
#include "../ui/AppUiFixture.h"
#include "app/account/AuthCodeVerifyPanel.h"
#include "app/account/LoginMgr.h"
#include "app/account/LoginPanel.h"
#include "app/account/PassWardLoginPanel.h"
#include "app/account/SetPassWardPanel.h"
#include "app/core/ConfigMgr.h"
#include "app/net/MapSync.h"

namespace {

// Opens the sign-in panels through the UI manager, types into their fields, calls the handlers
// directly and reads back buttons, icons and the common tip. Every test starts in Release mode
// with the privacy agreement not yet given, because both values live in singletons that other
// tests change. A refusal is recognised by its tip, which TakeTip reads and then hides. The
// password panels are read after a Frame, since their buttons are expected to be up to date only
// then, while the phone check for the code button is read at once.
struct LoginScreens : apptest::AppUiFixture {
    void SetUp() override {
        apptest::AppUiFixture::SetUp();
        AppSettings::Instance().config.appMode = AppMode::Release;
        MapSync::Instance()->Data().isAgreenPrivacy = false;
    }

    // The common tip's text, then hides it so that the next one shows.
    std::string TakeTip() {
        auto* tip = mgr().GetUI<CommonTipPanel>();
        // An empty result means that no tip is on screen, so a missing refusal shows up as a
        // mismatch in the caller.
        if (!tip || !tip->isShow) return "";
        std::string text = tip->tipText->text;
        tip->Hide();
        return text;
    }
};

TEST_F(LoginScreens, GetCodeNeedsElevenCharactersOfPhone) {
    auto* panel = mgr().OpenUI<LoginPanel>();
    ASSERT_NE(panel, nullptr);
    engine::InputField& phone = *panel->accountInputField;
    // Ten characters disable the button and eleven enable it; the way back down shows that it
    // follows the text in both directions, without a frame in between.
    const std::pair<const char*, bool> steps[] = {
        {"1380000000", false}, {"13800000001", true}, {"1380000000", false}, {"", false}};
    for (const auto& [text, enabled] : steps) {
        phone.SetText(text);
        EXPECT_EQ(panel->getAuthCodeBtn->interactable, enabled) << text;
    }
}

TEST_F(LoginScreens, PasswordLoginChecksInOrder) {
    auto* panel = mgr().OpenUI<PassWardLoginPanel>();
    ASSERT_NE(panel, nullptr);
    // Each row has a single fault, so its tip names the check that refused: no tick, a phone of
    // ten digits, a password of letters alone, then one of digits alone.
    struct Case {
        bool ticked;
        const char* phone;
        const char* password;
        const char* tip;
    } cases[] = {
        {false, "13800000001", "abc123", "请先同意协议"},
        {true, "1380000000", "abc123", "请输入正确的手机号"},
        {true, "13800000001", "abcdef", "密码不符合要求"},
        {true, "13800000001", "123456", "密码不符合要求"},
    };
    for (const Case& c : cases) {
        panel->procotol->toggle->SetIsOn(c.ticked);
        panel->accountInputField->SetText(c.phone);
        panel->passWardInputField->SetText(c.password);
        // Called directly, so the checks run whatever state the button is in.
        panel->Login();
        EXPECT_EQ(TakeTip(), c.tip) << c.phone << " " << c.password;
    }
}

TEST_F(LoginScreens, PasswordLoginButtonStaysEnabledOnceEnabled) {
    auto* panel = mgr().OpenUI<PassWardLoginPanel>();
    ASSERT_NE(panel, nullptr);
    panel->accountInputField->SetText("13800000001");
    // Five characters are one short, so the button stays off even though the phone is complete.
    panel->passWardInputField->SetText("abc12");
    Frame();
    EXPECT_FALSE(panel->loginBtn->interactable);
    panel->passWardInputField->SetText("abc123");
    Frame();
    EXPECT_TRUE(panel->loginBtn->interactable);
    panel->accountInputField->SetText("1380000000");
    panel->passWardInputField->SetText("a");
    Frame();
    // Both fields are too short by now, yet the button remains on. Login therefore has to judge
    // the inputs again by itself and cannot rely on the button.
    EXPECT_TRUE(panel->loginBtn->interactable);
    // Entering the screen again starts over.
    mgr().OpenUI<PassWardLoginPanel>();
    Frame();
    EXPECT_FALSE(panel->loginBtn->interactable);
    EXPECT_EQ(panel->passWardInputField->text(), "");
}

TEST_F(LoginScreens, ShowPasswordSwapsTheDisplaysAndIcons) {
    auto* panel = mgr().OpenUI<PassWardLoginPanel>();
    ASSERT_NE(panel, nullptr);
    panel->passWardInputField->SetText("abc123");
    EXPECT_TRUE(panel->clearPasswardTra->activeSelf());
    panel->CheckPassWard();
    EXPECT_TRUE(panel->showPassWardText->node().activeSelf());
    EXPECT_EQ(panel->showPassWardText->text, "abc123");
    // The masked text is made transparent rather than switched off, while a second text object
    // shows the password in its place.
    EXPECT_EQ(panel->passWardText->color.a, 0);
    // Child 0 is the icon for a visible password and child 1 the one for a hidden password;
    // exactly one of them is active.
    EXPECT_TRUE(panel->checkBtnTra->GetChild(0)->activeSelf());
    EXPECT_FALSE(panel->checkBtnTra->GetChild(1)->activeSelf());
    panel->CheckPassWard();
    EXPECT_FALSE(panel->showPassWardText->node().activeSelf());
    EXPECT_GT(panel->passWardText->color.a, 0);
    EXPECT_TRUE(panel->checkBtnTra->GetChild(1)->activeSelf());
    panel->ClearPassWard();
    EXPECT_EQ(panel->passWardInputField->text(), "");
    EXPECT_FALSE(panel->clearPasswardTra->activeSelf());
}

TEST_F(LoginScreens, AgreementRowHiddenAndRulePassesAfterTheFirstLogin) {
    // Must be set before the panels open, as they are expected to come up with the agreement row
    // already hidden.
    MapSync::Instance()->Data().isAgreenPrivacy = true;
    auto* sms = mgr().OpenUI<LoginPanel>();
    auto* pw = mgr().OpenUI<PassWardLoginPanel>();
    ASSERT_TRUE(sms && pw);
    EXPECT_FALSE(sms->procotol->node().activeSelf());
    EXPECT_FALSE(pw->procotol->node().activeSelf());
    pw->accountInputField->SetText("1380000000");
    pw->passWardInputField->SetText("abc123");
    pw->Login();
    // The toggle was not ticked here, so reaching the tip about the ten-digit phone shows that the
    // agreement check was passed over.
    EXPECT_EQ(TakeTip(), "请输入正确的手机号");
}

TEST_F(LoginScreens, CodeBoxesShowTheTypedDigits) {
    LoginMgr::Instance().phoneNumber = "13812345678";
    auto* panel = mgr().OpenUI<AuthCodeVerifyPanel>();
    ASSERT_NE(panel, nullptr);
    // The number is grouped 3-4-4 behind the country code.
    EXPECT_EQ(panel->tipNumberText->text, "+86  138  1234  5678");
    ASSERT_EQ(panel->codeBoxSprites.size(), 2u);
    for (const std::string code : {"", "0", "0123", "012345"}) {
        // Sets the text without running the field's change listeners, so what the boxes show comes
        // from the explicit RefreshBoxes call.
        panel->codeInputField->SetTextWithoutNotify(code);
        panel->RefreshBoxes();
        engine::Node& row = *panel->inputPhoneNumberTra;
        ASSERT_EQ(row.childCount(), 6u);
        for (size_t i = 0; i < 6; ++i) {
            engine::Node* box = row.GetChild(i);
            // The boxes fill from the left: with "0123", boxes 0 to 3 hold a digit and use sprite
            // colour 0, while boxes 4 and 5 are blank and use colour 1.
            const bool filled = i < code.size();
            EXPECT_EQ(box->GetChild(0)->GetComponent<engine::UIText>()->text,
                      filled ? code.substr(i, 1) : "")
                << code << " box " << i;
            EXPECT_EQ(box->GetComponent<engine::UIImage>()->outlineColor,
                      panel->codeBoxSprites[filled ? 0 : 1])
                << code << " box " << i;
        }
    }
}

TEST_F(LoginScreens, ShortOrWrongCodeIsRefusedWithoutTheServer) {
    struct Case {
        AppMode mode;
        const char* code;
    } cases[] = {
        {AppMode::Release, "12345"},  // too short: judged here
        {AppMode::Debug, "123456"},   // not the developer code (there is none here)
    };
    for (const Case& c : cases) {
        AppSettings::Instance().config.appMode = c.mode;
        // Emptied first, so that the check at the end of the loop can tell that the refused code
        // was not stored.
        LoginMgr::Instance().phoneAuthCode.clear();
        auto* panel = mgr().OpenUI<AuthCodeVerifyPanel>();
        ASSERT_NE(panel, nullptr);
        panel->codeInputField->SetText(c.code);
        panel->OnEndEdit(c.code);
        EXPECT_EQ(TakeTip(), "验证码错误，重新输入") << c.code;
        // The field is emptied after a refusal, ready for another try.
        EXPECT_EQ(panel->codeInputField->text(), "") << c.code;
        EXPECT_EQ(LoginMgr::Instance().phoneAuthCode, "") << "nothing went to the server";
    }
}

TEST_F(LoginScreens, TheLatestTipReplacesOneStillShown) {
    // Two tips in a row with no frame between them: the second takes the place of the first and
    // does not wait behind it.
    LoginPanel::Tip("验证码已发送，请注意查收");
    LoginPanel::Tip("验证码错误");
    EXPECT_EQ(TakeTip(), "验证码错误");
}

TEST_F(LoginScreens, NewPasswordChecksStopBeforeTheServer) {
    // old is used by the change screen only. Every new password has at least six characters, so
    // length is not what refuses it. The last row passes both the character rule and the repeat
    // check, which leaves its equality with the old password as the fault.
    struct Case {
        const char* screen;
        const char* old;
        const char* password;
        const char* repeat;
        const char* tip;
    } cases[] = {
        {"SetPassWardPanel", "", "abcdef", "abcdef", "密码不符合要求"},
        {"SetPassWardPanel", "", "abc123", "abc124", "两次密码填写不一致"},
        {"ChangePassWardPanel", "abc123", "abcdef", "abcdef", "密码不合法"},
        {"ChangePassWardPanel", "abc123", "new-12", "new-13", "两次填写密码不一致"},
        {"ChangePassWardPanel", "abc123", "abc123", "abc123", "修改密码不能与原密码一致"},
    };
    for (const Case& c : cases) {
        // Both screens share the base with the two password fields; the casts below pick out what
        // belongs to one screen, and for the other they give null and are skipped.
        auto* panel = dynamic_cast<NewPassWardPairPanel*>(mgr().OpenUI(c.screen));
        ASSERT_NE(panel, nullptr) << c.screen;
        if (auto* change = dynamic_cast<ChangePassWardPanel*>(panel))
            change->oldPasswordInputField->SetText(c.old);
        panel->passwordInputField->SetText(c.password);
        panel->repeatInputField->SetText(c.repeat);
        Frame();
        // The button looks at length alone, so it is on even for a pair that the click will
        // refuse.
        EXPECT_TRUE(panel->okBtn->interactable) << c.screen << " " << c.password;
        if (auto* set = dynamic_cast<SetPassWardPanel*>(panel)) set->OkOnClick();
        if (auto* change = dynamic_cast<ChangePassWardPanel*>(panel)) change->OkOnClick();
        Run(0.5);  // an answer from anywhere would replace the tip
        EXPECT_EQ(TakeTip(), c.tip) << c.screen << " " << c.password << " " << c.repeat;
        mgr().CloseUI(panel);
    }
}

TEST_F(LoginScreens, NewPasswordButtonsNeedSixCharactersInEveryInput) {
    auto* set = mgr().OpenUI<SetPassWardPanel>();
    ASSERT_NE(set, nullptr);
    // true selects the wording for a user who has no password yet.
    set->Show(true);
    EXPECT_EQ(set->title1Text->text, "设置密码");
    EXPECT_EQ(set->title2Text->text, "你暂未设置登录密码");
    set->passwordInputField->SetText("abc123");
    // One input of five characters is enough to hold the button back.
    set->repeatInputField->SetText("abc12");
    Frame();
    EXPECT_FALSE(set->okBtn->interactable);
    set->repeatInputField->SetText("abc123");
    Frame();
    EXPECT_TRUE(set->okBtn->interactable);
    set->ClearRepeatPassWard();
    Frame();
    EXPECT_FALSE(set->okBtn->interactable) << "unlike the login button it follows the inputs";
    EXPECT_FALSE(set->clearRepeatPassWord->activeSelf());
    set->CheckPassWard();
    EXPECT_EQ(set->passwordShowText->text, "abc123");
    EXPECT_TRUE(set->checkPassWordTra->GetChild(0)->activeSelf());
    EXPECT_FALSE(set->repeatPassWordShowText->node().activeSelf()) << "each field on its own";

    auto* change = mgr().OpenUI<ChangePassWardPanel>();
    ASSERT_NE(change, nullptr);
    change->passwordInputField->SetText("abc123");
    change->repeatInputField->SetText("abc123");
    Frame();
    // The new pair is complete, so the empty current password is what keeps the button off.
    EXPECT_FALSE(change->okBtn->interactable) << "no current password yet";
    change->oldPasswordInputField->SetText("old-12");
    Frame();
    EXPECT_TRUE(change->okBtn->interactable);
}

TEST(AuthCodeCountdown, ShowsTheSecondsLeftOfTheWindow) {
    // The text is the rest of 60 s, rounded to the nearest second: 59.6 left shows 60 and 0.4 left
    // shows 0. Nothing is shown at the very moment of the request or from 60 s on. A request time
    // of 0 means that none was made; otherwise the row at 30 would read (30s).
    struct Case {
        double now, requestedAt;
        const char* text;
    } cases[] = {
        {100, 100, ""},       {118, 100, "(42s)"}, {100.4, 100, "(60s)"},
        {159.6, 100, "(0s)"}, {160, 100, ""},      {30, 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AuthCodeVerifyPanel::CountdownText(c.now, c.requestedAt), c.text)
            << c.now << " " << c.requestedAt;
}

}  // namespace
