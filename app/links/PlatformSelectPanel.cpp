/*
 * Shows a sheet whose scroll position is the choice: UpdateScroll turns the position into a
 * platform number and recolours the labels to match. OnEnter leads to Show, which slides the sheet
 * in; Close reads the position once more, hands the result to whichever link editor is showing,
 * and slides the sheet out before closing the panel.
 */
#include "app/links/PlatformSelectPanel.h"

#include <algorithm>

#include "app/links/LinkInfoPanel.h"
#include "app/ui/UIManager.h"
#include "engine/core/Engine.h"
#include "engine/ui/Layout.h"

void PlatformSelectPanel::OnEnter() {
    UIBase::OnEnter();
    Show();
}

void PlatformSelectPanel::Show() {
    closing_ = false;
    if (engine::RectTransform* b = bg.Get()) {
        b->SetAnchoredY(-1000);
        SlideSheetY(b, 0, {});
    }
    if (engine::ScrollRect* s = platformScroll.Get()) {
        // The list may not have been laid out yet on the first opening.
        if (engine::RectTransform* c = s->content.Get()) engine::ForceRebuildLayoutImmediate(c);
        s->StopMovement();
        s->SetVerticalNormalizedPosition(0);
    }
    UpdateScroll();
}

void PlatformSelectPanel::UpdateScroll() {
    engine::ScrollRect* s = platformScroll.Get();
    engine::RectTransform* content = s ? s->content.Get() : nullptr;
    if (!content) return;
    const float v = std::clamp(s->verticalNormalizedPosition(), 0.f, 1.f);
    // Position 1 is the top of the list and 0 the bottom, so 0.5 lights child 3 and means platform
    // 1.
    std::size_t lit;
    if (v < 0.3f) {
        lit = 4;
        platform = 2;
    } else if (v < 0.65f) {
        lit = 3;
        platform = 1;
    } else {
        lit = 2;
        platform = 0;
    }
    // platform is already set here, so the choice holds even without colours.
    if (colors.size() < 2) return;
    const engine::Node& list = content->node();
    for (std::size_t i = 2; i <= 4 && i < list.childCount(); ++i)
        if (auto* text = list.GetChild(i)->GetComponentInChildren<engine::UIText>(true))
            text->color = colors[i == lit ? 1 : 0];
}

void PlatformSelectPanel::OnValueChange(engine::Vec2) {
    UpdateScroll();
}

void PlatformSelectPanel::Close() {
    // A second call during the slide would hand over the choice and start the animation again.
    if (closing_) return;
    closing_ = true;
    UpdateScroll();
    UIManager* ui = UIManager::Instance();
    if (ui->GetUIState<LinkInfoPanel>() == UIState::Show)
        if (auto* p = ui->GetUI<LinkInfoPanel>()) p->SetPlatform(platform);
    if (ui->GetUIState<EditorLinkInfoPanel>() == UIState::Show)
        if (auto* p = ui->GetUI<EditorLinkInfoPanel>()) p->SetPlatform(platform);
    // A handle, since the panel may be gone when the slide ends.
    engine::Handle<PlatformSelectPanel> self(this);
    SlideSheetY(bg.Get(), -1000, [self] {
        if (PlatformSelectPanel* p = self.Get()) UIManager::Instance()->CloseUI(p);
    });
}
