/*
 * Turns a scroll position into a gender. Show slides the sheet up and scrolls to position 0,
 * Settle derives the choice and row colours after each scroll, and Close hands the choice to the
 * profile before sliding away.
 */
#include "app/account/GenderSelectPanel.h"

#include <algorithm>
#include <functional>

#include "app/account/UserInfoPanel.h"
#include "app/ui/UIManager.h"
#include "engine/core/Engine.h"
#include "engine/ui/Layout.h"

int GenderSelectPanel::GenderAt(float position) {
    // Clamping covers a list pulled past its ends: -0.1 gives 0 and 1.2 gives 1. The middle, 0.5,
    // counts as 1.
    return std::clamp(position, 0.f, 1.f) < 0.5f ? 0 : 1;
}

void GenderSelectPanel::OnEnter() {
    UIBase::OnEnter();
    Show();
}

void GenderSelectPanel::Show() {
    closing_ = false;
    if (engine::RectTransform* b = bg.Get()) {
        b->SetAnchoredY(-1000);
        SlideSheetY(b, 0, {});
    }
    if (engine::ScrollRect* s = genderScroll.Get()) {
        // The list may not have been laid out yet on the first opening.
        if (engine::RectTransform* c = s->content.Get()) engine::ForceRebuildLayoutImmediate(c);
        s->StopMovement();
        s->SetVerticalNormalizedPosition(0);
    }
    Settle();
}

void GenderSelectPanel::Settle() {
    engine::ScrollRect* s = genderScroll.Get();
    engine::RectTransform* content = s ? s->content.Get() : nullptr;
    if (!content) return;
    // Set before the early returns below, so the choice is right even when colours or labels are
    // missing.
    gender = GenderAt(s->verticalNormalizedPosition());
    if (colors.size() < 2) return;
    // The two rows with a label, in list order: 女 first, 男 second.
    std::vector<engine::UIText*> rows;
    for (engine::Node* child : content->node().children())
        if (auto* text = child->GetComponentInChildren<engine::UIText>(true)) rows.push_back(text);
    if (rows.size() < 2) return;
    // The rows run opposite to the values: gender 1 highlights rows[0], gender 0 highlights
    // rows[1].
    rows[0]->color = colors[gender == 1 ? 1 : 0];
    rows[1]->color = colors[gender == 0 ? 1 : 0];
}

void GenderSelectPanel::OnValueChange(engine::Vec2) {
    Settle();
}

void GenderSelectPanel::Close() {
    // The sheet stays open while it slides, so a second press must not hand over the choice or
    // start the slide again.
    if (closing_) return;
    closing_ = true;
    Settle();
    UIManager* ui = UIManager::Instance();
    if (auto* profile = ui->GetUI<UserInfoPanel>()) profile->SetGender(gender);
    engine::Handle<GenderSelectPanel> self(this);
    SlideSheetY(bg.Get(), -1000, [self] {
        if (GenderSelectPanel* p = self.Get()) UIManager::Instance()->CloseUI(p);
    });
}
