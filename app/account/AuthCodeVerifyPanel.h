// AuthCodeVerifyPanel: entry of the six-digit SMS code. A hidden input takes the typing and
// the row of boxes shows its digits; a full code is checked at once. The resend link counts
// down the same 60-second window that LoginMgr enforces.
#pragma once

#include <string>
#include <vector>

#include "app/ui/UIBase.h"
#include "engine/render/Color.h"
#include "engine/ui/Controls.h"

class AuthCodeVerifyPanel : public UIBase {
public:
    engine::Handle<engine::UIText> reSendTimerText;
    engine::Handle<engine::UIText> tipNumberText;
    engine::Handle<engine::Node> inputPhoneNumberTra;  // one box per digit; child 0 its text
    engine::Handle<engine::InputField> codeInputField;
    // Box outlines: [0] holding a digit, [1] empty.
    std::vector<engine::Color> codeBoxSprites;

    static constexpr int kCodeLength = 6;

    void OnEnter() override;
    void OnValueChange(const std::string& text);
    void OnEndEdit(const std::string& text);
    void ReSend();
    void NoAuthCode();
    void Back();
    void RefreshBoxes();
    // "(42s)" while the last request's 60-second window runs, else "".
    static std::string CountdownText(double now, double requestedAt);

protected:
    void Update() override;

private:
    int frames_ = 0;
    bool checking_ = false;
};
