/*
 * Holds the state that the login screens share and decides when a request may go out. A screen
 * sets phoneNumber and codeType, RequestAuthCode applies the cooldown, and CheckPhoneAuthCode
 * picks the server call by purpose. Development builds check the code locally instead. A login
 * answer then runs through LoginSuccess, which stores the user, signs the map in and enters the
 * main scene.
 */
#include "app/account/LoginMgr.h"

#include <algorithm>
#include <cctype>
#include <regex>

#include "app/account/DevSettings.h"
#include "app/account/LoginNetMgr.h"
#include "app/account/SDKMgr.h"
#include "app/account/UserMgr.h"
#include "app/core/AppEngine.h"
#include "app/core/GameRoot.h"
#include "app/core/Log.h"
#include "app/core/SeverTime.h"
#include "app/core/TaskMgr.h"
#include "app/net/MapSync.h"
#include "app/ui/Prompts.h"
#include "app/util/Guid.h"
#include "engine/core/Engine.h"

std::string CostData::phoneAuthCode() {
    return DevSettings::Current().developerSmsCode;
}

bool LoginMgr::IsDevelopmentBuild() {
    // A live GameRoot's configuration takes precedence; the application settings serve only before
    // one exists.
    if (GameRoot* root = GameRoot::Existing()) return root->configMgr.IsDevelopment();
    return AppSettings::Instance().config.IsDevelopment();
}

double LoginMgr::AppTime() {
    engine::Engine* e = AppEngine::Get();
    return e ? e->time().time() : 0.0;
}

bool LoginMgr::CheckPassWard(const std::string& passward) {
    if (passward.empty()) return false;
    std::string lower = passward;
    // Lowering first lets capitals count as letters. The unsigned char parameter keeps bytes from
    // 128 up out of tolower, so UTF-8 text stays unchanged.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return c < 128 ? char(std::tolower(c)) : char(c); });
    static const std::regex lowerCase(REG_CONTAIN_LOWERCASE_ASSERTION);
    static const std::regex digit(REG_CONTAIN_DIGIT_ASSERTION);
    static const std::regex special(REG_CONTAIN_SPECIAL_CHAR_ASSERTION);
    int matched = 0;
    for (const std::regex* r : {&lowerCase, &digit, &special})
        if (std::regex_search(lower, *r)) ++matched;
    // "ABC123" has a letter and a digit, which makes 2 and passes; "abcdef" makes 1 and fails.
    // Length is not judged here.
    return matched >= 2;
}

void LoginMgr::Login(const std::string& account, const std::string& passWard, JsonAction success,
                     TextAction failure) {
    if (IsDevelopmentBuild()) UIHelp::ShowRequestWait();
    LoginNetMgr::Instance().AccountLogin(account, passWard, std::move(success), std::move(failure));
}

void LoginMgr::RequestAuthCode(JsonAction success, TextAction failure) {
    const double now = AppTime();
    // After a request at 100, one at 130 is refused and one at 160 goes out. A refusal leaves the
    // timer alone, so repeated presses do not lengthen the wait.
    if (requestAuthCodeTimer > 0 && now - requestAuthCodeTimer < 60) {
        if (failure) failure("请求过于频繁，请稍后再试");
        return;
    }
    // Set before sending, so a second press is refused while the first request is still under way.
    requestAuthCodeTimer = static_cast<float>(now);
    LoginNetMgr::Instance().RequestAuthCode(
        phoneNumber, std::move(success), [this, failure](const std::string& msg) {
            requestAuthCodeTimer = 0;  // a failed request does not hold the cooldown
            if (failure) failure(msg);
        });
}

void LoginMgr::CheckPhoneAuthCode(const std::string& code, JsonAction success, TextAction failure) {
    if (IsDevelopmentBuild()) {
        const std::string dev = CostData::phoneAuthCode();
        // An unset developer code refuses every input, even an empty one. The empty message lets
        // the screen choose its own text.
        if (dev.empty() || code != dev) {
            if (failure) failure("");
            return;
        }
        UIHelp::ShowRequestWait();
        TaskMgr::Instance()->AddTask(
            [success] {
                UIHelp::ShowTip("校验验证码成功！");
                UIHelp::HideRequestWait();
                if (success) success(JsonValue(""));
            },
            1.0f, true);
        return;
    }
    // Must be stored before the switch: AuthCodeLogin takes no code argument and reads it from
    // here.
    phoneAuthCode = code;
    switch (codeType) {
        case CodeType::Login:
            LoginNetMgr::Instance().AuthCodeLogin(std::move(success), std::move(failure));
            break;
        case CodeType::FogetPassWard:
            LoginNetMgr::Instance().FogetPassWardCheck(code, phoneNumber, std::move(success),
                                                       std::move(failure));
            break;
        case CodeType::Bind:
            // No screen reaches it and the server has no bind operation.
            Log::PrintErr("CheckPhoneAuthCode: binding a phone is not supported");
            if (failure) failure("暂不支持绑定手机号");
            break;
    }
}

void LoginMgr::LoginSuccess(const JsonValue& data) {
    // Ends the cooldown, so a later login can ask for a code straight away.
    requestAuthCodeTimer = 0;
    LocalData& local = MapSync::Instance()->Data();
    local.isAgreenPrivacy = true;
    // Must come before SignIn, which is given the account id from the user record.
    UserMgr::Instance().UpdateLoginData(data);
    if (SDKMgr* sdk = SDKMgr::Instance()) sdk->SetAlias();
    MapSync::Instance()->SignIn(UserMgr::Instance().userData.accountId, [this] {
        // Runs in the SignIn callback and before the scene change, so the map is tested for groups
        // after sign-in and has its system group when the main scene opens.
        CreateSystemBlockData();
        if (GameRoot* root = GameRoot::Existing())
            root->EnterGame();
        else if (engine::Engine* e = AppEngine::Get())
            e->LoadScene("Main");
    });
}

void LoginMgr::CreateSystemBlockData() {
    LocalData& local = MapSync::Instance()->Data();
    if (!local.mapData) local.mapData = std::make_shared<MapData>();
    // This test makes repeated logins harmless: once a group exists, no second system group is
    // added.
    if (!local.mapData->girdDic.empty()) return;
    // One id ties it all together: it is the dictionary key and the mapGroup of both cells and
    // their blocks.
    const std::string group = NewGuid();
    SeverTime* clock = SeverTime::Instance();
    const DateTime now = clock ? clock->CurrTime() : DateTime::Now();
    GirdList cells;
    // Each pair is a cell's z and its block's type: type 2 at (0, 0, 0) and type 4 at (0, 0, 1).
    const std::pair<double, int> layout[] = {{0.0, 2}, {1.0, 4}};
    for (const auto& [z, type] : layout) {
        auto cell = std::make_shared<GirdData>();
        cell->id = NewGuid();
        cell->posX = 0;
        cell->posY = 0;
        cell->posZ = z;
        cell->girdType = 0;
        cell->groupName = "系统菜单";
        cell->mapGroup = group;
        auto block = std::make_shared<BuildData>();
        block->id = NewGuid();
        block->createTime = now.ToString();
        block->dueTime = now.AddYears(100).ToString();
        block->type = type;
        block->mapGroup = group;
        cell->buildData = block;
        cells.push_back(cell);
    }
    local.mapData->girdDic.insert(group, std::move(cells));
}
