// A general touch dispatcher for scene objects that take clicks (ITouchClick) or drags
// (ITouchDrag) through the first finger, switched by ConfigMgr.rayCast. A click fires on
// release unless the finger moved touchSomness pixels on either axis.
#pragma once

#include <vector>

#include "app/core/ComponentSingleton.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"

class ITouchClick;

struct TouchData {
    engine::Vec3 touchPos;
    engine::Vec3 point;
    ITouchClick* touchClick = nullptr;
    engine::Handle<engine::Component> receiver;  // reads empty once the receiver is gone
};

class ITouchClick {
public:
    virtual ~ITouchClick() = default;
    virtual void OnClick(const TouchData& data) = 0;
};

class ITouchDrag {
public:
    virtual ~ITouchDrag() = default;
    virtual void OnBeginDrag(const TouchData& data) = 0;
    virtual void OnDrag(const TouchData& data) = 0;
    virtual void OnEndDrag(const TouchData& data) = 0;
};

struct DragData {
    TouchData touchData;
    ITouchDrag* touchDrag = nullptr;
    engine::Handle<engine::Component> receiver;
};

class RayCastMgr : public ComponentSingleton<RayCastMgr> {
public:
    std::vector<DragData> touchDrags;
    std::vector<TouchData> touchDatas;
    engine::Vec3 startTouchPos;
    float touchSomness = 1;

    static constexpr float kReach = 100000;

protected:
    void Awake() override { StoreInstance(); }  // lives with its scene
    void Update() override;
};
