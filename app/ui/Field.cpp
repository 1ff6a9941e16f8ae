/*
 * Mirrors the text of a bound InputField as a formatted phone number and draws its own cursor.
 * Value changes run through OnValueChange to Show, which refits the text and moves the cursor,
 * while Update handles focus and blinking.
 */
#include "app/ui/Field.h"

#include "app/util/ExPend.h"
#include "engine/core/Engine.h"
#include "engine/ui/Layout.h"

void Field::Awake() {
    if (engine::RectTransform* c = cursor.Get())
        cursorImg = engine::Handle<engine::UIImage>(c->node().GetComponent<engine::UIImage>());
    HideCursor();
    if (engine::InputField* f = bindField.Get()) {
        // The listener is held by the input field and may outlast this component, so it captures a
        // handle, not a raw pointer.
        engine::Handle<Field> self(this);
        f->onValueChanged.AddListener([self](const std::string& v) {
            if (Field* me = self.Get()) me->OnValueChange(v);
        });
    }
}

void Field::OnValueChange(const std::string&) {
    engine::InputField* f = bindField.Get();
    Show(ExPend::ToPhoneNumberString(f ? f->text() : std::string()));
}

void Field::Show(const std::string& text) {
    if (engine::UIText* t = showText.Get()) t->SetText(text);
    engine::RectTransform* rect = showTextRect.Get();
    if (!rect) return;
    // The text rectangle fits its text now, so the cursor sits at its right end.
    engine::ForceRebuildLayoutImmediate(rect);
    // Half the width is the right end of a centred text: a width of 120 puts the cursor at x = 60.
    if (engine::RectTransform* c = cursor.Get()) c->SetAnchoredPosition({rect->size().x / 2, 0});
}

void Field::ShowCursor() {
    if (engine::RectTransform* c = cursor.Get()) c->node().SetActive(true);
}

void Field::HideCursor() {
    if (engine::RectTransform* c = cursor.Get()) c->node().SetActive(false);
}

void Field::Update() {
    if (engine::InputField* f = bindField.Get()) {
        if (f->isFocused())
            ShowCursor();
        else
            HideCursor();
    }
    // Blinking toggles the image while focus toggles the node, so neither undoes the other. One
    // toggle per 0.85 s makes a full cycle 1.7 s.
    timer += engine().time().deltaTime();
    if (timer >= rate) {
        if (engine::UIImage* img = cursorImg.Get()) img->SetEnabled(!img->enabled());
        timer = 0;
    }
}
