/*
 * Lets a listed street be dragged out of the UI and dropped onto the ground of the scene. While a
 * drag runs the item itself is transparent and a pooled preview follows the pointer. On release, a
 * short drag or a missed ground puts the item back, and otherwise the street goes to the
 * GameSystem, whose callbacks either return the item to the pool or restore it. The start position
 * stored when the drag begins is what the release is measured against.
 */
#include "app/street/scene/ShareStreetItem.h"

#include <cmath>

#include "app/res/SceneObjectPool.h"
#include "app/street/scene/GameSystem.h"
#include "app/street/scene/StreetScene.h"
#include "app/ui/Prompts.h"
#include "app/ui/UIManager.h"
#include "engine/core/Engine.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Widgets.h"

void ShareStreetItem::SetAlpha(float a) {
    auto* g = GetComponent<engine::CanvasGroup>();
    if (!g) g = node().AddComponent<engine::CanvasGroup>();
    if (g) g->alpha = a;
}

// A placed item goes back to the pool still at alpha 0, so it has to be made visible again here
// when it is reused.
void ShareStreetItem::OnEnable() {
    SetAlpha(1);
}

// The street is dropped with the item, so a reused item needs its street set again before it can
// be dragged.
void ShareStreetItem::OnDisable() {
    streetDatas = nullptr;
}

void ShareStreetItem::MovePreview(engine::Vec2 screen) {
    engine::Node* preview = dragStreetObj.Get();
    if (!preview) return;
    auto* rect = preview->GetComponent<engine::RectTransform>();
    auto* parentRect =
        preview->parent() ? preview->parent()->GetComponent<engine::RectTransform>() : nullptr;
    if (rect && parentRect) rect->SetAnchoredPosition(parentRect->ScreenToLocal(screen));
}

// Maps the pivot point to canvas units, then to pixels: with an identity map, x 10, width 100,
// pivot 0.5 and scale 2 give (10 + 50) * 2 = 120.
engine::Vec2 ShareStreetItem::ScreenPosition() const {
    auto* rect = GetComponent<engine::RectTransform>();
    if (!rect) return {};
    const engine::Canvas* canvas = rect->canvas();
    const float s = canvas ? canvas->scaleFactor() : 1.f;
    const engine::UiRect r = rect->layoutRect();
    const engine::Vec2 pivot{r.x + r.w * rect->pivot().x, r.y + r.h * rect->pivot().y};
    const engine::Vec2 p = rect->worldMap().Apply(pivot);
    return {p.x * s, p.y * s};
}

void ShareStreetItem::OnBeginDrag(engine::PointerEventData&) {
    // Hidden by alpha because deactivating the item would run OnDisable and lose the street that
    // the drop needs.
    SetAlpha(0);
    startScreen_ = ScreenPosition();
    engine::Node* preview = dragStreetObj.Get();
    if (preview && !preview->destroying()) {
        preview->SetActive(true);
    } else {
        preview = SceneObjectPool::Instance().GetInstance("DragStreetItem",
                                                          UIManager::Instance()->CanvasTrans());
        dragStreetObj = engine::Handle<engine::Node>(preview);
    }
    if (preview) preview->SetAsLastSibling();
    MovePreview(startScreen_);
}

void ShareStreetItem::OnDrag(engine::PointerEventData& e) {
    MovePreview(e.position);
}

void ShareStreetItem::ResetState() {
    if (engine::Node* preview = dragStreetObj.Get())
        SceneObjectPool::Instance().ReturnInstance(preview);
    SetAlpha(1);
}

void ShareStreetItem::OnEndDrag(engine::PointerEventData& e) {
    // The preview follows the pointer: its distance from the item is the pointer's.
    const float dx = e.position.x - startScreen_.x, dy = e.position.y - startScreen_.y;
    // In screen pixels: an offset of (150, 200) is exactly 250 and already counts as a drop.
    if (std::sqrt(dx * dx + dy * dy) < 250) {
        ResetState();
        return;
    }
    GameSystem* gs = GameSystem::Instance;
    engine::Camera* cam = StreetMainCamera(engine());
    auto* physics = engine().GetSubsystem<engine::PhysicsWorld>();
    engine::RaycastHit hit;
    const uint32_t mask = (1u << StreetLayers::kGird) | (1u << StreetLayers::kGround);
    // The checks run left to right, so the hit is read only after a successful raycast.
    if (!gs || !cam || !physics || !physics->Raycast(*cam, e.position, hit, 1000, mask) ||
        !hit.node || !hit.node->CompareTag("Ground")) {
        ResetState();
        UIHelp::ShowCommonTip(kPlaceFailed);
        return;
    }
    // Snaps to the nearest whole cell, halves going up: 2.5 becomes 3 and -2.5 becomes -2.
    const ::Vec3 at{std::floor(hit.point.x + 0.5f), 0, std::floor(hit.point.z + 0.5f)};
    engine::Handle<ShareStreetItem> self(this);
    // Held here: success returns this item to the pool, which lets go of its street while
    // the placement still reads it.
    const StreetPtr street = streetDatas;
    gs->FillShareData(
        at, street,
        [self, gs] {
            ShareStreetItem* item = self.Get();
            if (!item) return;
            if (engine::Node* preview = item->dragStreetObj.Get())
                SceneObjectPool::Instance().ReturnInstance(preview);
            // From here on only the captured gs is used, since the item now belongs to the pool.
            SceneObjectPool::Instance().ReturnInstance(&item->node());
            gs->RefreshChanged();
        },
        [self] {
            if (ShareStreetItem* item = self.Get()) item->ResetState();
            UIHelp::ShowCommonTip(kPlaceFailed);
        });
}
