// UnitWebPanel: the in-app page of a sugar block's link, over the platform's web view (the
// system browser on the desktop, a recorder headless). Only web addresses are opened.
#pragma once

#include <string>

#include "app/ui/UIBase.h"

namespace engine {
class WebView;
}

class UnitWebPanel : public UIBase {
public:
    engine::WebView* webView = nullptr;  // the platform's; outlives every panel

    // False when the web view refused the address.
    bool Load(const std::string& url);
    void Show();
    bool LoadAndShow(const std::string& url);
    void Close();
    void OnClose();

protected:
    void Awake() override;
};
