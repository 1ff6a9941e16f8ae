/*
 * Carries calls to the native host and its answers back, opens links in the web view and sends
 * desktop notices. An answer is matched to its callback by key alone, so RegisterCallFunc has to
 * run before the Call it serves, as ReadCilpBoard does. Calls made before Start has set hostReady_
 * are dropped silently. Notices take a separate path, from NotificationMgr to whichever sender is
 * installed.
 */
#include "app/account/SDKMgr.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "app/account/UserMgr.h"
#include "app/core/Log.h"
#include "app/links/MatchRegex.h"
#include "app/links/UnitWebPanel.h"
#include "app/ui/Prompts.h"
#include "app/ui/UIManager.h"
#include "engine/core/Engine.h"
#include "engine/core/TypeRegistry.h"
#include "engine/platform/Platform.h"

void RegisterAccountTypes(engine::TypeRegistry& types) {
    types.Register<SDKMgr>("SDKMgr").Method("CallBack", &SDKMgr::CallBack);
}

void SDKMgr::Start() {
    engine::NativeHost& host = engine().platform().nativeHost();
    // The desktop stand-in answers through the same named-object path as the phone.
    if (auto* desktop = dynamic_cast<engine::DesktopNativeHost*>(&host))
        desktop->SetAnswerTarget(node().name(), "CallBack");
    hostReady_ = true;
    if (!engine().headless())
        NotificationMgr::Instance().SetSender(std::make_unique<DesktopNotificationSender>());
}

void SDKMgr::Call(const std::string& key) {
    if (!hostReady_) return;
    try {
        engine().platform().nativeHost().Call(key, {});
    } catch (...) {
        // The host's own failures never reach the app.
    }
}

void SDKMgr::Call(const std::string& key, const std::string& message) {
    if (!hostReady_) return;
    engine().platform().nativeHost().Call(key, {message});
}

// Because emplace does not overwrite, a second ReadCilpBoard still answers to the first callback;
// a callback should therefore not capture anything short-lived.
void SDKMgr::RegisterCallFunc(const std::string& key, Answer action) {
    if (!funcDir) funcDir = std::make_unique<std::map<std::string, Answer>>();
    funcDir->emplace(key, std::move(action));  // an existing key keeps its first callback
}

void SDKMgr::CallBack(const std::string& message) {
    if (!funcDir) return;
    // Parsing with exceptions off turns malformed text into a discarded value, which is not an
    // object and so leaves through the same check as an array or a number.
    const nlohmann::json doc = nlohmann::json::parse(message, nullptr, false);
    if (!doc.is_object()) {
        Log::PrintErr("SDKMgr.CallBack: not a JSON object: " + message);
        return;
    }
    const std::string key = JsonText(doc.value("key", nlohmann::json()));
    Log::Verbose("key" + key);
    const std::string msg = JsonText(doc.value("msg", nlohmann::json()));
    Log::Verbose("mes" + msg);
    auto it = funcDir->find(key);
    // Unknown keys are ignored, and an empty function is skipped because calling it would throw.
    if (it != funcDir->end() && it->second) it->second(msg);
}

void SDKMgr::ReadCilpBoard(Answer callback) {
    RegisterCallFunc("ReadCilpBoard", std::move(callback));
    Call("ReadCilpBoard");
}

// The type is only logged; the link alone decides what opens.
void SDKMgr::JumpLink(int type, const std::string& link) {
    Log::Verbose("type:" + std::to_string(type) + " link:" + link);
    if (link.empty()) {
        UIHelp::ShowCommonTip("链接无效");
        return;
    }
    // A bare address from a share text is a web address; other schemes stay refused by
    // the web view.
    const std::string url =
        MatchRegex::CheckCompletion(link) ? link : MatchRegex::CompletionHttps(link);
    auto* panel = UIManager::Instance()->OpenUI<UnitWebPanel>();
    // The panel is already open when the address is refused, so it has to be closed before the
    // tip.
    if (!panel || !panel->LoadAndShow(url)) {
        if (panel) panel->OnClose();
        UIHelp::ShowCommonTip("链接无效");
        return;
    }
    Log::Print("web view: " + url);
}

// --- notifications ------------------------------------------------------------------------

extern char** environ;

namespace {

// A name with a slash is tested as a path and not searched for. Otherwise, with PATH
// "/usr/bin::/bin", the empty entry is skipped and the two directories are tried in order.
bool OnPath(const std::string& program) {
    if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    return false;
}

}  // namespace

void DesktopNotificationSender::SendNotification(const std::string& title, const std::string& text,
                                                 int, int, int, int, int, const std::string&, bool,
                                                 const std::string&, const std::string&,
                                                 const std::string&) {
    if (!OnPath(program_)) {
        Log::Verbose("notification: no " + program_ + " on this desktop");
        return;
    }
    // Block names are the user's: "--" keeps one that starts with "-" from reading as an option.
    std::string prog = program_, app = "--app-name=Sugar Street", end = "--", t = title, b = text;
    // The array points into the local strings above, which must outlive the spawn call, and the
    // null pointer marks its end.
    char* argv[] = {prog.data(), app.data(), end.data(), t.data(), b.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp returns an error number, with 0 for success. On failure there is no child, so
    // no waiting thread is started.
    if (posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, argv, environ) != 0) {
        Log::PrintErr("notification: cannot start " + program_);
        return;
    }
    // Reaped aside, so a slow daemon never holds a frame.
    std::thread([pid] {
        // The pid is captured by value because the thread outlives this call. Without waitpid the
        // finished child would remain as a zombie.
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
}

NotificationSender& NotificationMgr::sender() {
    // Created on first use, so a notice sent before Start is recorded instead of meeting a null
    // sender.
    if (!sender_) sender_ = std::make_unique<RecordingNotificationSender>();
    return *sender_;
}

void NotificationMgr::Notify(const std::string& title, const std::string& text) {
    Log::Print("notification: " + title + ": " + text);
    // The zeros fill the time arguments, which the desktop sender ignores.
    sender().SendNotification(title, text, 0, 0, 0, 0, 0, "", false, "street", "", "");
}
