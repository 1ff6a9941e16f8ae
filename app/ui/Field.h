// Field: shows a bound input field's text as a spaced phone number ("138  0013  8000"),
// centred, with its own blinking cursor at the text's right end.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/Controls.h"

class Field : public engine::Component {
public:
    engine::Handle<engine::UIText> showText;
    engine::Handle<engine::RectTransform> cursor;
    engine::Handle<engine::RectTransform> showTextRect;
    engine::Handle<engine::UIImage> cursorImg;
    engine::Handle<engine::InputField> bindField;
    float rate = 0.85f;  // blink period, seconds
    float timer = 0;

    void Show(const std::string& text);
    void ShowCursor();
    void HideCursor();
    void OnValueChange(const std::string& value);

protected:
    void Awake() override;
    void Update() override;
};
