#pragma once
// Short feedback panels: the one-line tip, the common tip sized to its text, the bottom
// sheet with a scrollable text, and the request wait; UIHelp opens them in one call.
#include <string>

#include "app/ui/UIBase.h"
#include "engine/ui/Controls.h"

class TipPanel : public UIBase {
public:
    engine::Handle<engine::UIText> tipText;
    double timer = 0;
    bool isShow = false;

    void Show(const std::string& msg);

protected:
    void Update() override;  // closes itself 1 s after the shown tip
};

class CommonTipPanel : public UIBase {
public:
    engine::Handle<engine::RectTransform> bg;
    engine::Handle<engine::UIText> tipText;
    double timer = 0;
    bool isShow = false;
    // How long a message stays before Hide() runs.
    static constexpr double kDisplaySeconds = 2.0;

    void Show(const std::string& msg);
    void Hide();
    // Width of the plate for a message: 300 under 6 characters, else 40 per character + 100.
    static float WidthFor(const std::string& msg);

protected:
    void Update() override;
};

class BottomTipPanel : public UIBase {
public:
    engine::Handle<engine::RectTransform> tipContent;
    engine::Handle<engine::RectTransform> content;
    engine::Handle<engine::UIText> tipText;
    engine::Handle<engine::UIText> titleText;
    engine::Handle<engine::UIText> buttonText;
    engine::Handle<engine::RectTransform> bg;
    engine::Handle<engine::ScrollRect> scrollRect;

    void Show(const std::string& title, const std::string& contentStr,
              const std::string& buttonStr);
    void ResetLayout();
    void Close();
};

class RequestWaitPanel : public UIBase {
public:
    double timer = 0;
    void OnEnter() override;

protected:
    void Update() override;  // closes itself after 3 s at most
};

class UIHelp {
public:
    static void ShowTip(const std::string& msg);
    static void ShowCommonTip(const std::string& msg);
    static void ShowBottomTip(const std::string& title, const std::string& content,
                              const std::string& btnText);
    static void ShowRequestWait();
    static void HideRequestWait();
};

// Number of UTF-16 code units of a UTF-8 text (how the message length is counted).
int Utf16Length(const std::string& utf8);
