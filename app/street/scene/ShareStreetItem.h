// ShareStreetItem: one received street in the main screen's tray. Dragged onto open ground
// it places the street there; dropped too close to the street, or off the ground, it goes
// back to the tray with a tip. An empty street places nothing and leaves the tray. A drop
// less than 250 pixels from the item (not from where the finger pressed) cancels.
#pragma once

#include "app/street/model/MapData.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/PointerEvents.h"

class ShareStreetItem : public engine::Component,
                        public engine::IBeginDragHandler,
                        public engine::IDragHandler,
                        public engine::IEndDragHandler {
public:
    static constexpr const char* kPlaceFailed = "放置分享的街区/糖块失败";

    StreetPtr streetDatas;  // the cached street itself, not a copy
    engine::Handle<engine::Node> dragStreetObj;

    void SetData(StreetPtr data) { streetDatas = std::move(data); }
    void ResetState();

    void OnBeginDrag(engine::PointerEventData& e) override;
    void OnDrag(engine::PointerEventData& e) override;
    void OnEndDrag(engine::PointerEventData& e) override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void SetAlpha(float a);
    void MovePreview(engine::Vec2 screen);
    engine::Vec2 ScreenPosition() const;  // the item's pivot in screen pixels
    engine::Vec2 startScreen_;            // the item's position when the drag began
};
