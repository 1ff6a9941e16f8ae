/*
 * Fills the profile widgets from UserMgr's record and keeps edits in those widgets until Save.
 * Collect then compares the widgets with the record, and the record takes over the sent values
 * only once the server has accepted them. Head upload and map visibility bypass Save: each has its
 * own request and updates the record in its own reply. Replies may outlive the screen, so their
 * handlers hold a Handle to the panel and test it before touching widgets, while the shared record
 * is updated either way.
 */
#include "app/account/UserInfoPanel.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "app/account/ChangeNickNamePanel.h"
#include "app/account/GenderSelectPanel.h"
#include "app/account/LoginNetMgr.h"
#include "app/account/LoginPanel.h"
#include "app/account/SetPassWardPanel.h"
#include "app/account/UserMgr.h"
#include "app/core/GameManager.h"
#include "app/guide/GuideMgr.h"
#include "app/net/Envelope.h"
#include "app/net/HttpMgr.h"
#include "app/social/FriendMgr.h"
#include "app/street/model/MapMgr.h"
#include "app/street/scene/GameSystem.h"
#include "app/ui/Prompts.h"
#include "app/ui/UIManager.h"
#include "engine/assets/Asset.h"
#include "engine/assets/AssetRegistry.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/Image.h"
#include "engine/ui/Layout.h"

namespace {

// The server takes heads up to this size.
constexpr std::size_t kMaxHeadBytes = 1024 * 1024;

void SetText(const engine::Handle<engine::UIText>& h, const std::string& text) {
    if (engine::UIText* t = h.Get()) t->SetText(text);
}

std::string TextOf(const engine::Handle<engine::UIText>& h) {
    const engine::UIText* t = h.Get();
    return t ? t->text : std::string();
}

void Show(const engine::Handle<engine::Node>& h, bool on) {
    if (engine::Node* n = h.Get()) n->SetActive(on);
}

// The whole file, or nothing with the reason.
std::optional<std::string> ReadWhole(const std::string& path, std::string* why) {
    namespace fs = std::filesystem;
    // With an error_code the filesystem calls report failure through it instead of throwing, so a
    // bad path ends as a message to the user.
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(path, ec)) {
        *why = "找不到该图片文件";
        return std::nullopt;
    }
    // The size is looked up before reading, so an oversized file is turned down without being
    // loaded into memory.
    const auto size = fs::file_size(path, ec);
    if (ec || size > kMaxHeadBytes) {
        *why = ec ? "无法读取该图片文件" : "图片不能超过1MB";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reading up to the end may set eof, which is the normal finish; a stream that is neither good
    // nor at eof broke off early.
    if (!in.good() && !in.eof()) {
        *why = "无法读取该图片文件";
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

// Tests run from cheap to costly: size, then leading bytes, then a full decode. An empty file
// passes ReadWhole and is stopped here.
std::string UserInfoPanel::HeadProblem(const std::string& bytes) {
    if (bytes.empty()) return "无法读取该图片文件";
    // The limit itself is allowed: 1048576 bytes pass, 1048577 do not.
    if (bytes.size() > kMaxHeadBytes) return "图片不能超过1MB";
    // The kind is judged by the content's first bytes and not by a file extension. Input shorter
    // than the 8-byte signature simply compares unequal.
    static const std::string png("\x89PNG\r\n\x1a\n", 8);
    const bool isPng = bytes.compare(0, png.size(), png) == 0;
    // The length test comes first so that the indexing stays in range. The casts matter where char
    // is signed: there the byte 0xFF would read as -1 and never equal 0xFF.
    const bool isJpeg = bytes.size() > 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
                        static_cast<unsigned char>(bytes[1]) == 0xD8 &&
                        static_cast<unsigned char>(bytes[2]) == 0xFF;
    if (!isPng && !isJpeg) return "请选择PNG或JPEG图片";
    // A damaged file would only fail later, as a head nobody can see.
    engine::Image img;
    if (!engine::DecodeImage(std::vector<uint8_t>(bytes.begin(), bytes.end()), img, nullptr))
        return "图片已损坏，无法使用";
    return "";
}

std::string UserInfoPanel::HeadPath(std::string typed) {
    // A path pasted with its line end, or quoted by a file manager, still names the file.
    while (!typed.empty() && (typed.back() == '\n' || typed.back() == '\r' || typed.back() == ' '))
        typed.pop_back();
    while (!typed.empty() && typed.front() == ' ') typed.erase(0, 1);
    // One matching pair of quotes is removed, and the size test keeps a lone quote from counting
    // as both ends. Spaces inside the quotes stay, since trimming is already done.
    if (typed.size() >= 2 && (typed.front() == '\'' || typed.front() == '"') &&
        typed.back() == typed.front())
        typed = typed.substr(1, typed.size() - 2);
    // This follows the unquoting so that a quoted home path works too: with HOME as /home/u,
    // "~/a.png" in quotes becomes /home/u/a.png. Without HOME the path stays as typed.
    if (typed.starts_with("~/"))
        if (const char* home = std::getenv("HOME")) typed = home + typed.substr(1);
    return typed;
}

std::string UserInfoPanel::NameShown() const {
    const UserData& u = UserMgr::Instance().userData;
    return UserMgr::DisplayName(u.userName, u.accountId);
}

// Puts every widget back to the record's values, so edits left unsaved from an earlier visit are
// dropped. It also returns to the profile tab and closes the path field.
void UserInfoPanel::OnEnter() {
    ActionUIBase::OnEnter();
    const UserData& u = UserMgr::Instance().userData;
    ShowUserInfo();
    CloseHeadPath();
    SetText(accountIdText, "id:" + u.accountId);
    SetText(birthText, u.birthday.empty() ? kUnset : u.birthday);
    ChangeName(NameShown());
    if (engine::InputField* age = ageInputField.Get()) {
        // An age once given is kept; without one the user may type it.
        age->readOnly = !u.age.empty();
        age->SetTextWithoutNotify(u.age);
    }
    if (u.gender.empty()) {
        genderValue = 0;
        SetText(genderText, kUnset);
    } else {
        // Any non-empty value other than "0" is taken as 1.
        genderValue = u.gender == "0" ? 0 : 1;
        SetText(genderText, genderValue == 0 ? "男" : "女");
    }
    ShowHead(u.avatar);
    engine::Handle<UserInfoPanel> self(this);
    for (auto& h : skinToggleGroups)
        if (ToggleCom* t = h.Get()) {
            // One skin at most: the row has no group, which would keep one always on.
            t->action = [self, h] {
                if (UserInfoPanel* p = self.Get()) p->OnSkinToggled(h.Get());
            };
            // Each visit starts with no skin selected, whatever skin the record holds.
            t->Change(false);
        }
    RefreshNameIcon();
}

void UserInfoPanel::OnExit() {
    ActionUIBase::OnExit();
    // Leaving the profile may be the guide's next step (it was opened from the guide's mark).
    if (GameManager* gm = GameManager::instance) {
        // The map tab may have set the check state to true; it is cleared here before the guide is
        // triggered.
        gm->SetCheckState(false);
        GuideMgr::Instance().TrigerGuide();
    }
}

// The picture arrives through a callback, possibly after the panel is gone. A null image leaves
// the present head in place.
void UserInfoPanel::ShowHead(const std::string& avatar) {
    engine::Handle<UserInfoPanel> self(this);
    FriendMgr::Instance().GetHead(avatar, [self](const engine::ImagePtr& image) {
        UserInfoPanel* p = self.Get();
        if (!p || !image) return;
        if (engine::UIImage* img = p->headImg.Get()) {
            img->SetSprite(engine::WholeSprite(image));
            img->color = engine::Color::White();
        }
    });
}

void UserInfoPanel::RelayoutName() {
    if (engine::RectTransform* row = nameLayout.Get()) engine::ForceRebuildLayoutImmediate(row);
}

// The icon is offered only while updateStatus is false, the same condition ChangeNameBtn tests
// before opening the nickname screen.
void UserInfoPanel::RefreshNameIcon() {
    Show(changeNameIcon, !UserMgr::Instance().userData.updateStatus);
}

void UserInfoPanel::ChangeNameBtn() {
    if (UserMgr::Instance().userData.updateStatus) return;
    UIManager::Instance()->OpenUI("ChangeNickNamePanel");
}

// Changes the shown text only; the record keeps the old name until Save succeeds. The row is laid
// out again because the new text can have another width.
void UserInfoPanel::ChangeName(const std::string& name) {
    SetText(nameText, name);
    RelayoutName();
}

void UserInfoPanel::EditorBirth() {
    if (auto* picker = UIManager::Instance()->OpenUI<TimeSelectPanel>()) picker->Init(false);
}

// Year 2001, month 3, day 7 gives "2001.3.7", without leading zeros like the record's birthday, so
// Collect can compare the two as text. The age is recomputed even when its field is read-only for
// typing.
void UserInfoPanel::SetBirth(int year, int month, int day) {
    SetText(birthText,
            std::to_string(year) + "." + std::to_string(month) + "." + std::to_string(day));
    if (engine::InputField* age = ageInputField.Get())
        age->SetTextWithoutNotify(std::to_string(UserMgr::Instance().GetAge(year, month, day)));
}

void UserInfoPanel::EditorGender() {
    if (auto* picker = UIManager::Instance()->OpenUI<GenderSelectPanel>()) picker->Show();
}

void UserInfoPanel::SetGender(int gender) {
    genderValue = gender;
    SetText(genderText, gender == 1 ? "女" : "男");
}

// Once a first password is accepted, UpdatePassWord sets hasPassword, so the next tap leads to the
// screen that asks for the current one.
void UserInfoPanel::ChangePassWord() {
    UIManager* ui = UIManager::Instance();
    if (!UserMgr::Instance().userData.hasPassword) {
        if (auto* set = ui->OpenUI<SetPassWardPanel>()) set->Show(true);
    } else {
        ui->OpenUI<ChangePassWardPanel>();
    }
}

void UserInfoPanel::ChangeHead() {
    Show(headPathPanel, true);
    if (engine::InputField* in = headPathInput.Get()) {
        in->SetTextWithoutNotify("");
        in->ActivateInputField();
    }
}

void UserInfoPanel::CloseHeadPath() {
    if (engine::InputField* in = headPathInput.Get()) in->DeactivateInputField();
    Show(headPathPanel, false);
}

// An empty reason is the signal to go on: ReadWhole gives one for each failure, and HeadProblem
// runs only on bytes that were read. On a problem the path field stays open for another try.
void UserInfoPanel::UpLoadHead() {
    const engine::InputField* in = headPathInput.Get();
    const std::string path = HeadPath(in ? in->text() : std::string());
    std::string why;
    std::optional<std::string> bytes = ReadWhole(path, &why);
    if (bytes) why = HeadProblem(*bytes);
    if (!why.empty()) {
        LoginPanel::Tip(why);
        return;
    }
    CloseHeadPath();
    engine::Handle<UserInfoPanel> self(this);
    // The wait display is taken down first thing in both handlers, so neither outcome leaves it
    // up.
    UIHelp::ShowRequestWait();
    HttpMgr::Instance()->UpLoadHead(
        *bytes,
        [self](const std::string& text) {
            UIHelp::HideRequestWait();
            Envelope::Apply(
                text,
                [self](const JsonValue& doc) {
                    // A reply without "data" yields a null value here, which then fails the object
                    // test and ends in the upload message. The reference keeps the temporary alive
                    // to the end of the handler.
                    const JsonValue& data = doc.contains("data") ? doc["data"] : JsonValue();
                    if (!data.is_object() || !data.contains("avatar") ||
                        !data["avatar"].is_string()) {
                        LoginPanel::Tip("头像上传失败");
                        return;
                    }
                    // The record gets the new avatar even if the panel has gone; only the redraw
                    // needs it.
                    UserMgr::Instance().userData.avatar = data["avatar"].get<std::string>();
                    LoginPanel::Tip("头像已更新");
                    if (UserInfoPanel* p = self.Get())
                        p->ShowHead(UserMgr::Instance().userData.avatar);
                },
                [](const std::string& msg) {
                    LoginPanel::Tip(msg.empty() ? "头像上传失败" : msg);
                });
        },
        [](const std::string& msg) {
            UIHelp::HideRequestWait();
            LoginPanel::Tip(msg.empty() ? "头像上传失败" : msg);
        });
}

// Compares what the widgets show with the record and fills in only fields that differ. Empty text
// is never taken as a change to name, age or birthday.
UserInfoPanel::Changes UserInfoPanel::Collect() const {
    const UserData& u = UserMgr::Instance().userData;
    Changes c;
    const std::string name = TextOf(nameText);
    // Without a nickname the widget shows the fallback from DisplayName. For account 42 that is
    // "Pellavine42", which differs from the empty userName but must not be sent as a chosen name.
    if (name != u.userName && !name.empty() && name != "Pellavine" + u.accountId) c.userName = name;
    const engine::InputField* ageField = ageInputField.Get();
    const std::string age = ageField ? ageField->text() : std::string();
    if (age != u.age && !age.empty()) c.age = age;
    const std::string birth = TextOf(birthText);
    if (birth != u.birthday && !birth.empty() && birth != kUnset) c.birthday = birth;
    const std::string gender = std::to_string(genderValue);
    if (gender != u.gender) c.gender = gender;
    // The skin number is the position of the first toggle that is on, so the third one gives 2.
    for (std::size_t i = 0; i < skinToggleGroups.size(); ++i)
        if (const ToggleCom* t = skinToggleGroups[i].Get(); t && t->IsOn()) {
            c.skin = static_cast<int>(i);
            break;
        }
    return c;
}

void UserInfoPanel::Save() {
    const Changes c = Collect();
    engine::Handle<UserInfoPanel> self(this);
    // The handler owns a copy of the changes, so the record receives what was sent even if the
    // user edits the widgets before the reply.
    UserInfoNetMgr::Instance()->EditorUserInfo(
        c.userName, c.age, c.birthday, c.gender, c.skin,
        [self, c](const JsonValue&) {
            LoginPanel::Tip("保存成功");
            UserData& u = UserMgr::Instance().userData;
            // Only what was sent is the account's now: a shown placeholder stays unset.
            if (c.birthday) u.birthday = *c.birthday;
            if (c.age) u.age = *c.age;
            if (c.gender) u.gender = *c.gender;
            // A saved nickname also sets updateStatus, which hides the icon and makes
            // ChangeNameBtn return at once.
            if (c.userName) {
                u.userName = *c.userName;
                u.updateStatus = true;
            }
            if (UserInfoPanel* p = self.Get()) p->RefreshNameIcon();
        },
        [](const std::string& msg) { LoginPanel::Tip(msg.empty() ? "保存失败" : msg); });
}

void UserInfoPanel::ShowUserInfo() {
    Show(userInfoPanel, true);
    Show(showMapPanel, false);
    Show(toggleUserObj, true);
    Show(toggleMapObj, false);
    if (GameManager* gm = GameManager::instance) gm->SetCheckState(false);
}

void UserInfoPanel::ShowMap() {
    Show(userInfoPanel, false);
    Show(showMapPanel, true);
    Show(toggleUserObj, false);
    Show(toggleMapObj, true);
    if (GameManager* gm = GameManager::instance) gm->SetCheckState(true);
    RefreshSelectShow();
    GameSystem* gs = GameSystem::Instance;
    // Without a GameSystem there is no own street, and the view is passed null. RefreshOtherMap is
    // the fallback when no view is bound.
    const GirdDic* own = gs ? &gs->Map().girdDic : nullptr;
    if (CheckView* v = mapView.Get())
        v->ShowStreet(own);
    else if (gs)
        gs->RefreshOtherMap(own);
}

void UserInfoPanel::RefreshSelectShow() {
    const bool visible = UserMgr::Instance().userData.mapStatus;
    Show(tipPanel, !visible);
    // Entry 0 is lit when friends may look and entry 1 when they may not; further entries would
    // stay off.
    for (std::size_t i = 0; i < selectSprite.size(); ++i)
        Show(selectSprite[i], visible ? i == 0 : i == 1);
}

void UserInfoPanel::SetSelectShow() {
    const UserData& u = UserMgr::Instance().userData;
    engine::Handle<UserInfoPanel> self(this);
    // Asks for the opposite of the current state. The flag and the switch change only on success,
    // so a failed request leaves both as they were.
    MapMgr::Instance().ViewMap(
        u.accountId, !u.mapStatus,
        [self](const JsonValue&) {
            UserData& user = UserMgr::Instance().userData;
            user.mapStatus = !user.mapStatus;
            if (UserInfoPanel* p = self.Get()) p->RefreshSelectShow();
            if (user.mapStatus) LoginPanel::Tip("好友可查看");
        },
        [](const std::string& msg) { LoginPanel::Tip(msg.empty() ? "未知错误！" : msg); });
}

// Turns off every toggle but the given one, which does the work of a group while still allowing
// none to be on.
void UserInfoPanel::OnSkinToggled(ToggleCom* on) {
    for (auto& h : skinToggleGroups)
        if (ToggleCom* t = h.Get(); t && t != on) t->Change(false);
}

void UserInfoPanel::Close() {
    UIManager::Instance()->CloseUI(this);
}

void RegisterProfileTypes(engine::TypeRegistry& t) {
    t.Register<UserInfoPanel>("UserInfoPanel")
        .Base<ActionUIBase>()
        .RequiredField("userInfoPanel", &UserInfoPanel::userInfoPanel)
        .RequiredField("showMapPanel", &UserInfoPanel::showMapPanel)
        .RequiredField("toggleUserObj", &UserInfoPanel::toggleUserObj)
        .RequiredField("toggleMapObj", &UserInfoPanel::toggleMapObj)
        .RequiredField("headImg", &UserInfoPanel::headImg)
        .RequiredField("nameText", &UserInfoPanel::nameText)
        .RequiredField("nameLayout", &UserInfoPanel::nameLayout)
        .RequiredField("changeNameIcon", &UserInfoPanel::changeNameIcon)
        .RequiredField("accountIdText", &UserInfoPanel::accountIdText)
        .RequiredField("ageInputField", &UserInfoPanel::ageInputField)
        .RequiredField("birthText", &UserInfoPanel::birthText)
        .RequiredField("genderText", &UserInfoPanel::genderText)
        .Field("skinToggleGroups", &UserInfoPanel::skinToggleGroups)
        .RequiredField("selectShowImg", &UserInfoPanel::selectShowImg)
        .Field("selectSprite", &UserInfoPanel::selectSprite)
        .RequiredField("tipPanel", &UserInfoPanel::tipPanel)
        .RequiredField("mapView", &UserInfoPanel::mapView)
        .RequiredField("headPathPanel", &UserInfoPanel::headPathPanel)
        .RequiredField("headPathInput", &UserInfoPanel::headPathInput)
        .Method("ChangeNameBtn", &UserInfoPanel::ChangeNameBtn)
        .Method("EditorBirth", &UserInfoPanel::EditorBirth)
        .Method("EditorGender", &UserInfoPanel::EditorGender)
        .Method("ChangePassWord", &UserInfoPanel::ChangePassWord)
        .Method("ChangeHead", &UserInfoPanel::ChangeHead)
        .Method("UpLoadHead", &UserInfoPanel::UpLoadHead)
        .Method("CloseHeadPath", &UserInfoPanel::CloseHeadPath)
        .Method("Save", &UserInfoPanel::Save)
        .Method("ShowUserInfo", &UserInfoPanel::ShowUserInfo)
        .Method("ShowMap", &UserInfoPanel::ShowMap)
        .Method("SetSelectShow", &UserInfoPanel::SetSelectShow)
        .Method("Close", &UserInfoPanel::Close);
    t.Register<ChangeNickNamePanel>("ChangeNickNamePanel")
        .Base<ActionUIBase>()
        .RequiredField("nameInput", &ChangeNickNamePanel::nameInput)
        .RequiredField("lengthText", &ChangeNickNamePanel::lengthText)
        .RequiredField("clearBtn", &ChangeNickNamePanel::clearBtn)
        .Method("OnValueChange", &ChangeNickNamePanel::OnValueChange)
        .Method("Clear", &ChangeNickNamePanel::Clear)
        .Method("Save", &ChangeNickNamePanel::Save)
        .Method("CLose", &ChangeNickNamePanel::CLose);
    // OnValueChange takes an argument, so it is bound through a lambda that passes an empty one.
    t.Register<GenderSelectPanel>("GenderSelectPanel")
        .Base<UIBase>()
        .RequiredField("bg", &GenderSelectPanel::bg)
        .RequiredField("genderScroll", &GenderSelectPanel::genderScroll)
        .Field("colors", &GenderSelectPanel::colors)
        .MethodFn("OnValueChange", [](GenderSelectPanel& p) { p.OnValueChange({}); })
        .Method("Close", &GenderSelectPanel::Close);
}
