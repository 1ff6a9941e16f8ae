/*
 * Fires onClick at the press, then from Update in each frame once the hold passes mCheckTime;
 * mIsDown links the two.
 */
#include "app/ui/LongPressButton.h"

#include "engine/core/Engine.h"

void LongPressButton::OnPointerDown(engine::PointerEventData& e) {
    engine::Button::OnPointerDown(e);
    if (!IsInteractable()) return;
    mDownTime = static_cast<float>(engine().time().time());
    mIsDown = true;
    onClick.Invoke();
}

void LongPressButton::OnPointerUp(engine::PointerEventData& e) {
    engine::Button::OnPointerUp(e);
    mIsDown = false;
    mDownTime = 0;
}

void LongPressButton::Update() {
    if (!IsInteractable()) return;
    if (mIsDown && static_cast<float>(engine().time().time()) - mDownTime > mCheckTime)
        onClick.Invoke();
}

void LongPressButton::OnDisable() {
    engine::Button::OnDisable();
    // Ends the hold, so enabling the button again does not resume the repeat.
    mIsDown = false;
}
