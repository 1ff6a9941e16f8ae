/*
 * Starts the login scene: a development build first tries a sign-in with the configured test
 * account, and LoginPanel opens whether or not that attempt was sent.
 */
#include "app/account/Login.h"

#include "app/account/DevSettings.h"
#include "app/account/LoginMgr.h"
#include "app/core/GameRoot.h"
#include "app/core/Log.h"
#include "app/ui/Prompts.h"
#include "app/ui/UIManager.h"
#include "engine/core/Engine.h"

bool Login::DevAutoLogin() {
    // The running game's configuration wins over the application settings; it picks the test
    // account.
    const ConfigMgr config =
        GameRoot::Existing() ? GameRoot::Existing()->configMgr : AppSettings::Instance().config;
    const DevSettings& dev = DevSettings::Current();
    const std::string phone = dev.PhoneFor(config.testAccount);
    if (phone.empty() || dev.developerPassword.empty()) {
        Log::Print("development auto-login skipped: no test phone or developer password");
        return false;
    }
    LoginMgr::Instance().Login(
        phone, dev.developerPassword,
        [](const JsonValue& data) { LoginMgr::Instance().LoginSuccess(data); },
        [](const std::string&) {
            UIHelp::ShowCommonTip("账号或密码错误");
            // Without a GameRoot the main scene is loaded directly through the engine, the same
            // fallback that LoginMgr uses after a successful login.
            if (GameRoot* root = GameRoot::Existing())
                root->EnterGame();
            else if (engine::Engine* e = AppEngine::Get())
                e->LoadScene("Main");
        });
    return true;
}

void Login::Start() {
    if (LoginMgr::IsDevelopmentBuild()) DevAutoLogin();
    if (UIManager* ui = UIManager::Instance()) ui->OpenUI("LoginPanel");
}
