/*
 * Implements short-lived panels that close themselves by comparing FrameClock with a stored start
 * time, plus a bottom sheet that slides in and out. UIHelp is the usual way in: it opens the panel
 * through UIManager and then passes the text to Show. The two tip panels use isShow to hold one
 * message at a time, and closing clears it so that the next one is accepted.
 */
#include "app/ui/Prompts.h"

#include "app/ui/UIManager.h"
#include "common/Utf8.h"
#include "engine/core/Engine.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Layout.h"

int Utf16Length(const std::string& s) {
    int n = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // Characters are counted at their lead byte. A text of one ASCII letter, one Chinese
        // character and one emoji has 1 + 3 + 4 bytes and gives 1 + 1 + 2 = 4.
        if (utf8::IsContinuation(c)) continue;
        n += (c >= 0xF0) ? 2 : 1;  // outside the basic plane: a surrogate pair
    }
    return n;
}

// ---- tip ----------------------------------------------------------------------------------

void TipPanel::Show(const std::string& msg) {
    // A message arriving while one is up is dropped: it neither replaces the text nor extends the
    // time.
    if (isShow) return;
    isShow = true;
    timer = FrameClock();
    if (engine::UIText* t = tipText.Get()) t->SetText(msg);
}

void TipPanel::Update() {
    if (FrameClock() - timer >= 1.0) {
        // Cleared before closing; if it stayed set, Show would ignore every later message on this
        // panel.
        isShow = false;
        timer = FrameClock();
        if (UIManager* m = UIManager::Instance()) m->CloseUI(this);
    }
}

// ---- common tip ---------------------------------------------------------------------------

float CommonTipPanel::WidthFor(const std::string& msg) {
    int len = Utf16Length(msg);
    // The width jumps at the limit: 5 units give 300, 6 give 340 and 10 give 500.
    return len < 6 ? 300.f : 40.f * static_cast<float>(len) + 100.f;
}

void CommonTipPanel::Show(const std::string& msg) {
    if (isShow) return;
    isShow = true;
    if (engine::RectTransform* r = bg.Get()) {
        // Axis 0 is the width and axis 1 the height; the height is the same for every message.
        r->SetSizeWithCurrentAnchors(0, WidthFor(msg));
        r->SetSizeWithCurrentAnchors(1, 162);
    }
    timer = FrameClock();
    if (engine::UIText* t = tipText.Get()) t->SetText(msg);
}

// Update calls this when the time is up, but it may also be called earlier. Clearing isShow lets
// the next Show through and stops Update from hiding again.
void CommonTipPanel::Hide() {
    isShow = false;
    timer = FrameClock();
    if (UIManager* m = UIManager::Instance()) m->CloseUI(this);
}

void CommonTipPanel::Update() {
    if (isShow && FrameClock() - timer >= kDisplaySeconds) Hide();
}

// ---- bottom sheet -------------------------------------------------------------------------

void BottomTipPanel::Show(const std::string& title, const std::string& contentStr,
                          const std::string& buttonStr) {
    auto* tweens = engine().GetSubsystem<engine::TweenSystem>();
    if (engine::RectTransform* b = bg.Get()) {
        if (tweens) {
            // The zero-length tween sets the starting position for the slide to 0. Without tweens
            // the sheet goes straight to its resting place.
            tweens->AnchorPosY(b, -1000, 0);
            tweens->AnchorPosY(b, 0, 0.3f);
        } else {
            b->SetAnchoredY(0);
        }
    }
    if (engine::UIText* t = titleText.Get()) t->SetText(title);
    if (engine::UIText* t = tipText.Get()) t->SetText(contentStr);
    if (engine::UIText* t = buttonText.Get()) t->SetText(buttonStr);
    // New texts change the sizes, so both layouts are rebuilt now instead of later. tipContent
    // goes first so that content can use its new size.
    engine::ForceRebuildLayoutImmediate(tipContent.Get());
    engine::ForceRebuildLayoutImmediate(content.Get());
}

void BottomTipPanel::ResetLayout() {
    if (engine::ScrollRect* s = scrollRect.Get()) s->SetVerticalNormalizedPosition(1);
}

void BottomTipPanel::Close() {
    // The panel may be gone before the slide ends, so the callback goes through a handle. If there
    // is nothing to animate, the same callback closes the panel at once.
    engine::Handle<BottomTipPanel> self(this);
    auto done = [self] {
        if (BottomTipPanel* p = self.Get())
            if (UIManager* m = UIManager::Instance()) m->CloseUI(p);
    };
    auto* tweens = engine().GetSubsystem<engine::TweenSystem>();
    engine::RectTransform* b = bg.Get();
    if (!tweens || !b) {
        done();
        return;
    }
    tweens->AnchorPosY(b, -1000, 0.3f).OnComplete(done);
}

// ---- request wait -------------------------------------------------------------------------

void RequestWaitPanel::OnEnter() {
    UIBase::OnEnter();
    // Restarted on each entry, so a reopened panel gets its full time.
    timer = FrameClock();
}

void RequestWaitPanel::Update() {
    // The wait ends by itself after 3 seconds even if HideRequestWait is never called.
    if (FrameClock() - timer > 3.0) {
        timer = FrameClock();
        if (UIManager* m = UIManager::Instance()) m->CloseUI(this);
    }
}

// ---- one-call helpers ---------------------------------------------------------------------

// Before the app has an engine there is no manager and nothing to show.
void UIHelp::ShowTip(const std::string& msg) {
    if (UIManager* m = UIManager::Instance())
        if (auto* p = m->OpenUI<TipPanel>()) p->Show(msg);
}

void UIHelp::ShowCommonTip(const std::string& msg) {
    if (UIManager* m = UIManager::Instance())
        if (auto* p = m->OpenUI<CommonTipPanel>()) p->Show(msg);
}

void UIHelp::ShowBottomTip(const std::string& title, const std::string& content,
                           const std::string& btnText) {
    if (UIManager* m = UIManager::Instance())
        if (auto* p = m->OpenUI<BottomTipPanel>()) p->Show(title, content, btnText);
}

void UIHelp::ShowRequestWait() {
    if (UIManager* m = UIManager::Instance()) m->OpenUI<RequestWaitPanel>();
}

void UIHelp::HideRequestWait() {
    if (UIManager* m = UIManager::Instance()) m->CloseUI<RequestWaitPanel>();
}
