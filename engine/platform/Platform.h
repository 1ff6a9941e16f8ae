#pragma once
// Platform services behind narrow interfaces, one implementation per platform:
// data folders, clipboard, web view and the native host. The engine holds one
// PlatformServices; headless defaults are in-memory or recording implementations.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Engine;

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual std::string GetText() = 0;
    virtual void SetText(const std::string& text) = 0;
};

class MemoryClipboard : public Clipboard {
public:
    std::string GetText() override { return text_; }
    void SetText(const std::string& text) override { text_ = text; }

private:
    std::string text_;
};

// In-app web view. Listeners are called on the main thread.
class WebView {
public:
    struct Listener {
        std::function<void(const std::string& url)> pageStarted;
        std::function<void(const std::string& url)> pageFinished;
        std::function<void(int code, const std::string& message)> pageError;
        std::function<bool()> shouldClose;
    };
    virtual ~WebView() = default;
    // False (with pageError) when the address cannot be shown.
    virtual bool Load(const std::string& url) = 0;
    virtual void Show() {}
    virtual void Hide() {}
    virtual void ClearCache() {}
    void SetListener(Listener l) { listener_ = std::move(l); }

protected:
    Listener listener_;
};

// Headless: remembers every address it was asked to load.
class RecordingWebView : public WebView {
public:
    bool Load(const std::string& url) override;
    void Show() override { visible_ = true; }
    void Hide() override { visible_ = false; }
    const std::vector<std::string>& loaded() const { return loaded_; }
    bool visible() const { return visible_; }

private:
    std::vector<std::string> loaded_;
    bool visible_ = false;
};

// Desktop: opens http and https addresses in the system browser (xdg-open, the address
// as one argument, no shell); other schemes are refused.
class SystemBrowserWebView : public WebView {
public:
    bool Load(const std::string& url) override;
    // The program that opens addresses; settable for tests.
    void SetOpener(std::string program) { opener_ = std::move(program); }

private:
    std::string opener_ = "xdg-open";
};

// The host the app is embedded in (on a phone, its activity). The app calls named
// methods; answers come back later as messages to a named object's named method
// (Engine::SendMessage) on the main thread.
class NativeHost {
public:
    virtual ~NativeHost() = default;
    // False when the host has no such method.
    virtual bool Call(const std::string& method, const std::vector<std::string>& args) = 0;
};

// Desktop and headless stand-in for the phone's host. Each method is a handler that may
// produce an answer; answers are delivered at the start of the next frame as
// SendMessage(answerObject, answerMethod, answer). Built in: "ReadCilpBoard" answers
// {"key":"ReadCilpBoard","msg":<clipboard text>}.
class DesktopNativeHost : public NativeHost {
public:
    using Handler = std::function<std::optional<std::string>(const std::vector<std::string>&)>;
    explicit DesktopNativeHost(Engine& engine);
    bool Call(const std::string& method, const std::vector<std::string>& args) override;
    void SetHandler(std::string method, Handler handler);
    void SetAnswerTarget(std::string objectName, std::string methodName);
    // Method names called so far, in order.
    const std::vector<std::string>& calls() const { return calls_; }

private:
    Engine& engine_;
    std::map<std::string, Handler, std::less<>> handlers_;
    std::string answerObject_;
    std::string answerMethod_;
    std::vector<std::string> calls_;
};

class PlatformServices {
public:
    PlatformServices(Engine& engine, std::string persistentDataPath, std::string assetPath,
                     bool headless);
    ~PlatformServices();

    // Per-app writable folder (made on first use) and read-only asset folder.
    const std::string& persistentDataPath() const { return dataPath_; }
    void SetPersistentDataPath(std::string path) { dataPath_ = std::move(path); }
    const std::string& assetPath() const { return assetPath_; }
    void SetAssetPath(std::string path) { assetPath_ = std::move(path); }

    Clipboard& clipboard() { return *clipboard_; }
    void SetClipboard(std::unique_ptr<Clipboard> c);
    WebView& webView() { return *webView_; }
    void SetWebView(std::unique_ptr<WebView> w);
    NativeHost& nativeHost() { return *nativeHost_; }
    void SetNativeHost(std::unique_ptr<NativeHost> h);

    // Default persistent folder: $XDG_DATA_HOME/<app>, else ~/.local/share/<app>.
    static std::string DefaultDataPath(std::string_view appName);

private:
    std::string dataPath_;
    std::string assetPath_;
    std::unique_ptr<Clipboard> clipboard_;
    std::unique_ptr<WebView> webView_;
    std::unique_ptr<NativeHost> nativeHost_;
};

}  // namespace engine
