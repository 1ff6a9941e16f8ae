// The profile screen and its pickers in process: what the screen shows of the record, what a
// save would send, the nickname count, the gender sheet, the head checks and where the
// password entry leads. The server side of each is in the profile journeys.
#include <cstdlib>
#include <filesystem>

#include "../ui/AppUiFixture.h"
#include "app/account/ChangeNickNamePanel.h"
#include "app/account/GenderSelectPanel.h"
#include "app/account/SetPassWardPanel.h"
#include "app/account/UserInfoPanel.h"
#include "app/account/UserMgr.h"
#include "engine/render/Image.h"
#include "support/Files.h"

namespace {

// Writes the user record in UserMgr, opens the profile screen on it and checks what is shown, what
// Collect would send and how the pickers hand their choice back to the open profile. The panel
// takes over the record when it opens, so tests set the fields first and open again after a
// change. Edits stay in the panel until a save: Collect compares them with the record and leaves
// out what is equal. The record outlives a panel, so tests that depend on blank fields reset it
// first.
struct ProfileScreens : apptest::AppUiFixture {
    UserData& user() { return UserMgr::Instance().userData; }

    // Runs one frame after opening, so the panel has been through an update before it is read. The
    // result may be null, which callers check before use.
    UserInfoPanel* Open() {
        auto* panel = mgr().OpenUI<UserInfoPanel>();
        Frame();
        return panel;
    }

    // Gives an empty string when no tip is shown, which the nickname cases use to mean accepted.
    // The text is copied and the tip hidden, so the next case cannot read it a second time.
    std::string TakeTip() {
        auto* tip = mgr().GetUI<CommonTipPanel>();
        if (!tip || !tip->isShow) return "";
        std::string text = tip->tipText->text;
        tip->Hide();
        return text;
    }
};

TEST_F(ProfileScreens, ShowsTheRecord) {
    // An empty gender and "0" both give genderValue 0 and differ only in the text shown. The age
    // field is locked once the record has an age; the third row has a birthday but no age and
    // stays editable.
    struct Case {
        const char *userName, *birthday, *age, *gender;
        const char *name, *birth, *genderShown;
        int genderValue;
        bool ageLocked;
    } cases[] = {
        {"", "", "", "", "Pellavine1001", "未填写", "未填写", 0, false},
        {"糖果", "1996.7.16", "30", "0", "糖果", "1996.7.16", "男", 0, true},
        {"糖果", "2000.1.2", "", "1", "糖果", "2000.1.2", "女", 1, false},
    };
    user().accountId = "1001";
    for (const Case& c : cases) {
        user().userName = c.userName;
        user().birthday = c.birthday;
        user().age = c.age;
        user().gender = c.gender;
        UserInfoPanel* p = Open();
        ASSERT_NE(p, nullptr);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(p->nameText->text, c.name);
        EXPECT_EQ(p->accountIdText->text, "id:1001");
        EXPECT_EQ(p->birthText->text, c.birth);
        EXPECT_EQ(p->genderText->text, c.genderShown);
        EXPECT_EQ(p->genderValue, c.genderValue);
        EXPECT_EQ(p->ageInputField->text(), c.age);
        EXPECT_EQ(p->ageInputField->readOnly, c.ageLocked);
        EXPECT_TRUE(p->userInfoPanel->activeSelf());
        EXPECT_FALSE(p->showMapPanel->activeSelf());
        // Opening the screen selects no skin toggle.
        for (auto& t : p->skinToggleGroups) EXPECT_FALSE(t->IsOn());
        mgr().CloseUI(p);
        Run(0.4);
    }
}

TEST_F(ProfileScreens, SaveSendsOnlyWhatChanged) {
    // Starts from a blank record, so that a nickname or birthday from another test does not change
    // what is sent.
    user() = UserData{};
    user().accountId = "1001";
    UserInfoPanel* p = Open();
    ASSERT_NE(p, nullptr);
    // Untouched, a user without a nickname sends no name; an unset gender goes as "0".
    UserInfoPanel::Changes c = p->Collect();
    EXPECT_FALSE(c.userName);
    EXPECT_FALSE(c.age);
    EXPECT_FALSE(c.birthday);
    EXPECT_EQ(c.gender, "0");
    // No toggle is on, and that gives 0, the same value as choosing the first skin.
    EXPECT_EQ(c.skin, 0);

    p->ChangeName("糖果小铺");
    p->SetBirth(2000, 12, 31);
    p->SetGender(1);
    p->skinToggleGroups[2]->IsOn(true);
    c = p->Collect();
    EXPECT_EQ(c.userName, "糖果小铺");
    EXPECT_EQ(c.birthday, "2000.12.31");
    // Setting the birthday also fills in the age. The expected value is worked out from today's
    // date, as a fixed number would go out of date within a year.
    EXPECT_EQ(c.age, std::to_string(UserMgr::Instance().GetAge(2000, 12, 31)));
    EXPECT_EQ(c.gender, "1");
    EXPECT_EQ(c.skin, 2);
    EXPECT_EQ(p->genderText->text, "女");
    EXPECT_EQ(p->ageInputField->text(), *c.age);

    // Values equal to the record's go as null.
    user().userName = "糖果小铺";
    user().birthday = "2000.12.31";
    user().gender = "1";
    user().age = *c.age;
    c = p->Collect();
    EXPECT_FALSE(c.userName);
    EXPECT_FALSE(c.birthday);
    EXPECT_FALSE(c.gender);
    EXPECT_FALSE(c.age);
}

TEST_F(ProfileScreens, OneSkinAtMost) {
    UserInfoPanel* p = Open();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->skinToggleGroups.size(), 3u);
    Tap({0, 0});  // nothing under it; lets the first frame's starts run
    // Going from 1 to 0 to 2 makes each later click switch off the toggle chosen before it, both
    // to its left and to its right.
    for (int pick : {1, 0, 2}) {
        ToggleCom* t = p->skinToggleGroups[static_cast<size_t>(pick)].Get();
        engine::PointerEventData e;
        t->OnPointerClick(e);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(p->skinToggleGroups[static_cast<size_t>(i)]->IsOn(), i == pick) << pick;
        EXPECT_EQ(p->Collect().skin, pick);
    }
}

TEST_F(ProfileScreens, TheNicknameChangesOnce) {
    user() = UserData{};
    user().accountId = "1001";
    UserInfoPanel* p = Open();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->changeNameIcon->activeSelf());
    p->ChangeNameBtn();
    EXPECT_EQ(mgr().GetUIState<ChangeNickNamePanel>(), UIState::Show);
    mgr().CloseUI<ChangeNickNamePanel>();
    Run(0.4);

    // updateStatus marks that the one nickname change is used up.
    user().updateStatus = true;
    p = Open();
    EXPECT_FALSE(p->changeNameIcon->activeSelf());
    // Called although its icon is hidden: the method itself must refuse, not just the icon.
    p->ChangeNameBtn();
    EXPECT_NE(mgr().GetUIState<ChangeNickNamePanel>(), UIState::Show);
}

TEST_F(ProfileScreens, NicknameCountsWideCharactersTwice) {
    UserInfoPanel* profile = Open();
    ASSERT_NE(profile, nullptr);
    // The shown name is the yardstick for refused cases and is put back after each one.
    const std::string before = profile->nameText->text;
    // Wide characters count two and the limit is 16: eight of them just fit, nine make 18, and
    // fifteen letters plus one wide character make 17. Tom糖 gives 3 + 2 = 5, where counting UTF-8
    // bytes would give 6.
    struct Case {
        std::string name;
        const char* count;  // "" = counter hidden
        const char* tip;    // "" = accepted
    } cases[] = {
        {"", "", "昵称不能为空"},
        {"abcdefghijklmnop", "16/16", ""},
        {"糖果糖果糖果糖果", "16/16", ""},
        {"糖果糖果糖果糖果糖", "18/16", "昵称超出字符限制"},
        {"abcdefghijklmno糖", "17/16", "昵称超出字符限制"},
        {"Tom糖", "5/16", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* picker = mgr().OpenUI<ChangeNickNamePanel>();
        ASSERT_NE(picker, nullptr);
        picker->nameInput->SetText(c.name);
        // The counter and the clear button appear together, and both are hidden for an empty name.
        const bool counted = *c.count != 0;
        EXPECT_EQ(picker->lengthText->node().activeSelf(), counted);
        EXPECT_EQ(picker->clearBtn->activeSelf(), counted);
        if (counted) {
            EXPECT_EQ(picker->lengthText->text, c.count);
        }
        picker->Save();
        EXPECT_EQ(TakeTip(), c.tip);
        // An accepted name shows up in the open profile; a refused one must leave the old name
        // there.
        EXPECT_EQ(profile->nameText->text, *c.tip ? before : c.name);
        // A refused save keeps the picker open, so the test closes it; after an accepted one it
        // has to close by itself, which the state check below confirms.
        if (*c.tip) mgr().CloseUI(picker);
        Run(0.4);
        EXPECT_NE(mgr().GetUIState<ChangeNickNamePanel>(), UIState::Show);
        profile->ChangeName(before);
    }
    auto* picker = mgr().OpenUI<ChangeNickNamePanel>();
    picker->nameInput->SetText("糖果");
    picker->Clear();
    EXPECT_EQ(picker->nameInput->text(), "");
    EXPECT_FALSE(picker->lengthText->node().activeSelf());
    EXPECT_FALSE(picker->clearBtn->activeSelf());
}

TEST_F(ProfileScreens, GenderSheetHandsTheRowUnderTheBand) {
    // The scroll position is cut at one half, with 0.5 itself going to 1. Positions outside 0 to 1
    // fall to the nearer end.
    struct Case {
        float position;
        int gender;
    } cases[] = {{-0.2f, 0}, {0, 0}, {0.49f, 0}, {0.5f, 1}, {1, 1}, {1.3f, 1}};
    for (const Case& c : cases) EXPECT_EQ(GenderSelectPanel::GenderAt(c.position), c.gender);

    UserInfoPanel* profile = Open();
    ASSERT_NE(profile, nullptr);
    // The row for 1 comes first, so the second round opens the sheet while the profile holds 1 and
    // shows that the sheet still starts on 0.
    for (const Case& c : {Case{1, 1}, Case{0, 0}}) {
        profile->EditorGender();
        auto* sheet = mgr().GetUI<GenderSelectPanel>();
        ASSERT_NE(sheet, nullptr);
        Run(0.5);
        EXPECT_EQ(sheet->gender, 0) << "opens on 男";
        sheet->genderScroll->SetVerticalNormalizedPosition(c.position);
        // A frame passes between the scroll and Close, so the sheet can take up the new position
        // before it hands the gender over.
        Frame();
        sheet->Close();
        Run(0.5);
        EXPECT_NE(mgr().GetUIState<GenderSelectPanel>(), UIState::Show);
        EXPECT_EQ(profile->genderValue, c.gender);
        EXPECT_EQ(profile->genderText->text, c.gender ? "女" : "男");
    }
}

TEST_F(ProfileScreens, HeadChecksSizeAndKind) {
    const std::string dir = support::MakeTempDir("profile-head");
    engine::Image img;
    img.width = img.height = 4;
    // 4 by 4 pixels with four bytes each.
    img.rgba.assign(4 * 4 * 4, 200);
    ASSERT_TRUE(img.SavePng(dir + "/head.png"));
    const std::string png = support::ReadFile(dir + "/head.png");
    // The first 20 bytes keep the 8-byte PNG signature but break off inside the header chunk, so
    // the kind is recognised and decoding fails. The oversized file is a valid picture followed by
    // 1 MB of zeros, so size is its only fault.
    struct Case {
        const char* what;
        std::string bytes;
        const char* problem;
    } cases[] = {
        {"empty", "", "无法读取该图片文件"},
        {"text", "just some words", "请选择PNG或JPEG图片"},
        {"damaged png", png.substr(0, 20), "图片已损坏，无法使用"},
        {"too big", png + std::string(1024 * 1024, '\0'), "图片不能超过1MB"},
        {"png", png, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(UserInfoPanel::HeadProblem(c.bytes), c.problem) << c.what;

    const char* home = std::getenv("HOME");
    // With HOME unset the tilde has nothing to stand for, and the path is expected back unchanged.
    const std::string inHome = home ? std::string(home) + "/head.png" : "~/head.png";
    // A pasted path loses the white space and the quotes around it, while spaces inside it are
    // kept.
    const std::pair<const char*, std::string> paths[] = {
        {"/tmp/a b/head.png", "/tmp/a b/head.png"},
        {"  /tmp/head.png\n", "/tmp/head.png"},
        {"'/tmp/a b/head.png'", "/tmp/a b/head.png"},
        {"\"/tmp/head.png\"", "/tmp/head.png"},
        {"~/head.png", inHome},
        {"", ""},
    };
    for (const auto& [typed, file] : paths)
        EXPECT_EQ(UserInfoPanel::HeadPath(typed), file) << typed;

    // Refused before anything is sent: the path field stays open for another try.
    UserInfoPanel* p = Open();
    ASSERT_NE(p, nullptr);
    p->ChangeHead();
    EXPECT_TRUE(p->headPathPanel->activeSelf());
    // The second path exists but is a directory, and it gets the same answer as a missing file.
    for (const std::string& path : {dir + "/missing.png", dir}) {
        p->headPathInput->SetText(path);
        p->UpLoadHead();
        EXPECT_EQ(TakeTip(), "找不到该图片文件") << path;
        EXPECT_TRUE(p->headPathPanel->activeSelf());
    }
    p->CloseHeadPath();
    EXPECT_FALSE(p->headPathPanel->activeSelf());
    std::filesystem::remove_all(dir);
}

TEST_F(ProfileScreens, PasswordEntryDependsOnWhetherOneIsSet) {
    UserInfoPanel* p = Open();
    ASSERT_NE(p, nullptr);
    // Set after opening: the choice of screen is made from the record when the entry is pressed.
    user().hasPassword = false;
    p->ChangePassWord();
    auto* set = mgr().GetUI<SetPassWardPanel>();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(mgr().GetUIState<SetPassWardPanel>(), UIState::Show);
    // Without a password the screen opens in its first-time form, which also decides the title.
    EXPECT_TRUE(set->isFirst);
    EXPECT_EQ(set->title1Text->text, "设置密码");
    mgr().CloseUI(set);
    Run(0.5);

    user().hasPassword = true;
    p->ChangePassWord();
    EXPECT_EQ(mgr().GetUIState<ChangePassWardPanel>(), UIState::Show);
    EXPECT_NE(mgr().GetUIState<SetPassWardPanel>(), UIState::Show);
}

TEST_F(ProfileScreens, MapTabShowsTheVisibility) {
    for (bool visible : {true, false}) {
        // Set before opening, as the map tab shows the visibility the record had then.
        user().mapStatus = visible;
        UserInfoPanel* p = Open();
        ASSERT_NE(p, nullptr);
        p->ShowMap();
        EXPECT_FALSE(p->userInfoPanel->activeSelf());
        EXPECT_TRUE(p->showMapPanel->activeSelf());
        EXPECT_FALSE(p->toggleUserObj->activeSelf());
        EXPECT_TRUE(p->toggleMapObj->activeSelf());
        // The tip belongs to a hidden map; of the two marks below, the first stands for visible
        // and the second for hidden.
        EXPECT_EQ(p->tipPanel->activeSelf(), !visible);
        ASSERT_EQ(p->selectSprite.size(), 2u);
        EXPECT_EQ(p->selectSprite[0]->activeSelf(), visible);
        EXPECT_EQ(p->selectSprite[1]->activeSelf(), !visible);
        p->ShowUserInfo();
        EXPECT_TRUE(p->userInfoPanel->activeSelf());
        EXPECT_FALSE(p->showMapPanel->activeSelf());
        mgr().CloseUI(p);
        Run(0.4);
    }
}

}  // namespace
