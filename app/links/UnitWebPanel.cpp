/*
 * Connects the panel to the platform's shared web view. Awake must run first, as it fetches the
 * view and installs the listener; until then Load returns false and Show does nothing.
 */
#include "app/links/UnitWebPanel.h"

#include "app/core/Log.h"
#include "app/ui/UIManager.h"
#include "engine/core/Engine.h"
#include "engine/platform/Platform.h"

namespace {
// The web view's code for a host name that cannot be looked up.
constexpr int kHostLookup = -2;
}  // namespace

void UnitWebPanel::Awake() {
    UIBase::Awake();
    webView = &engine().platform().webView();
    // The web view outlives the panel and keeps the listener, so the callbacks hold a handle and
    // check it instead of capturing this.
    engine::Handle<UnitWebPanel> self(this);
    engine::WebView::Listener l;
    l.pageStarted = [](const std::string& url) {
        Log::Print("[UbiWebPresenter]  OnPageStarted " + url);
    };
    l.pageFinished = [](const std::string& url) {
        Log::Print("[UbiWebPresenter]  OnPageFinished statusCode:statusCode:200,url" + url);
    };
    l.pageError = [self](int code, const std::string& message) {
        if (code == kHostLookup)
            if (UnitWebPanel* p = self.Get()) p->OnClose();
        Log::Print("[UbiWebPresenter]  OnPageErrorReceived ：errorCode:" + std::to_string(code) +
                   ",errorMessage" + message);
    };
    l.shouldClose = [self] {
        if (UnitWebPanel* p = self.Get()) p->OnClose();
        return true;
    };
    // File addresses stay refused by the web view: a block's link is outside input.
    webView->SetListener(std::move(l));
}

bool UnitWebPanel::Load(const std::string& url) {
    return webView && webView->Load(url);
}

void UnitWebPanel::Show() {
    if (webView) webView->Show();
}

bool UnitWebPanel::LoadAndShow(const std::string& url) {
    // A refused address leaves the view as it was, so no stale page is brought up.
    if (!Load(url)) return false;
    Show();
    return true;
}

void UnitWebPanel::OnClose() {
    if (UIManager* ui = UIManager::Instance()) ui->CloseUI(this);
}

void UnitWebPanel::Close() {
    if (webView) {
        // The view is shared, so it is emptied and hidden here; closing the panel alone would do
        // neither.
        webView->ClearCache();
        webView->Hide();
    }
    OnClose();
}
