/*
 * Supplies the desktop side of the platform services: web views, a host for named native calls,
 * and the object that owns both along with the clipboard. Web views report through listener
 * callbacks, which are optional and run before Load returns. Native calls are looked up by name,
 * and their answers go back through the engine's queue to a chosen object. A headless run differs
 * only in its web view, which records addresses instead of opening them.
 */
#include "engine/platform/Platform.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"

// Passed to posix_spawnp so that the opener inherits this process's environment.
extern char** environ;

namespace engine {

namespace {
// Declared early because the first Load uses it ahead of its definition.
bool IsWebAddress(const std::string& url);
}  // namespace

bool RecordingWebView::Load(const std::string& url) {
    // The same rule as the desktop's, so headless runs see what a user would.
    if (!IsWebAddress(url)) {
        if (listener_.pageError) listener_.pageError(-1, "not a web address: " + url);
        return false;
    }
    loaded_.push_back(url);
    if (listener_.pageStarted) listener_.pageStarted(url);
    if (listener_.pageFinished) listener_.pageFinished(url);
    return true;
}

namespace {
bool IsWebAddress(const std::string& url) {
    auto lower = url.substr(0, 8);
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.starts_with("http://") || lower.starts_with("https://");
}
}  // namespace

bool SystemBrowserWebView::Load(const std::string& url) {
    // Links come from users: only web addresses go to the opener, so a link cannot make
    // it launch a local file or program.
    if (!IsWebAddress(url)) {
        if (listener_.pageError) listener_.pageError(-1, "not a web address: " + url);
        return false;
    }
    // posix_spawnp wants writable char pointers, hence the copies. No shell is involved, so an &
    // in the address reaches the opener as part of one argument.
    std::string prog = opener_;
    std::string arg = url;
    char* argv[] = {prog.data(), arg.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, argv, environ);
    // The error comes back as the return value, not in errno.
    if (rc != 0) {
        if (listener_.pageError) listener_.pageError(-1, "cannot start " + prog);
        return false;
    }
    int status = 0;
    // Blocks the caller until the opener exits, and also collects the child so that it does not
    // stay behind as a zombie.
    waitpid(pid, &status, 0);  // xdg-open hands off to the browser and returns
    // The exit code means something only after a normal exit; an opener killed by a signal counts
    // as failed.
    bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!ok) {
        if (listener_.pageError) listener_.pageError(-1, prog + " failed for " + url);
        return false;
    }
    // Both events follow at once and mean that the opener succeeded; nothing here knows whether
    // the page has loaded.
    if (listener_.pageStarted) listener_.pageStarted(url);
    if (listener_.pageFinished) listener_.pageFinished(url);
    return true;
}

DesktopNativeHost::DesktopNativeHost(Engine& engine) : engine_(engine) {
    // This spelling is both the lookup name and the key in the answer, so the two must change
    // together with whoever calls or reads it. The clipboard is fetched when the handler runs, so
    // one set later through SetClipboard is used.
    SetHandler("ReadCilpBoard",
               [this](const std::vector<std::string>&) -> std::optional<std::string> {
                   nlohmann::json answer = {{"key", "ReadCilpBoard"},
                                            {"msg", engine_.platform().clipboard().GetText()}};
                   return answer.dump();
               });
}

// Records the name even when no handler exists, and returns false only in that case; a handler
// without an answer still counts as handled.
bool DesktopNativeHost::Call(const std::string& method, const std::vector<std::string>& args) {
    calls_.push_back(method);
    auto it = handlers_.find(method);
    if (it == handlers_.end()) return false;
    std::optional<std::string> answer = it->second(args);
    if (answer && !answerObject_.empty()) {
        // Like the phone, the answer arrives later, on the main thread.
        engine_.Post([this, text = std::move(*answer)] {
            // The target is read when the task runs, so a change made after the call decides where
            // the answer goes.
            engine_.SendMessage(answerObject_, answerMethod_, text);
        });
    }
    return true;
}

void DesktopNativeHost::SetHandler(std::string method, Handler handler) {
    // Setting a name again replaces its handler, including the one installed by the constructor.
    handlers_[std::move(method)] = std::move(handler);
}

// An empty object name turns answers off: Call still runs the handler but drops its result.
void DesktopNativeHost::SetAnswerTarget(std::string objectName, std::string methodName) {
    answerObject_ = std::move(objectName);
    answerMethod_ = std::move(methodName);
}

PlatformServices::PlatformServices(Engine& engine, std::string persistentDataPath,
                                   std::string assetPath, bool headless)
    : dataPath_(std::move(persistentDataPath)), assetPath_(std::move(assetPath)) {
    clipboard_ = std::make_unique<MemoryClipboard>();
    if (headless)
        webView_ = std::make_unique<RecordingWebView>();
    else
        webView_ = std::make_unique<SystemBrowserWebView>();
    nativeHost_ = std::make_unique<DesktopNativeHost>(engine);
}

PlatformServices::~PlatformServices() = default;

// Null is ignored here and in the two setters below, so there is always a service in place. The
// replaced one is destroyed at once.
void PlatformServices::SetClipboard(std::unique_ptr<Clipboard> c) {
    if (c) clipboard_ = std::move(c);
}

void PlatformServices::SetWebView(std::unique_ptr<WebView> w) {
    if (w) webView_ = std::move(w);
}

void PlatformServices::SetNativeHost(std::unique_ptr<NativeHost> h) {
    if (h) nativeHost_ = std::move(h);
}

// Only builds the path; no folder is made. An empty variable counts as unset: with HOME=/home/u
// and no XDG_DATA_HOME, "demo" gives /home/u/.local/share/demo, and without HOME the path starts
// at the current folder.
std::string PlatformServices::DefaultDataPath(std::string_view appName) {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::string base;
    if (xdg && *xdg) {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : ".") + "/.local/share";
    }
    return base + "/" + std::string(appName);
}

}  // namespace engine
