// The street camera: grab-and-follow pan eased in the late step and kept over the ground,
// pinch zoom (and the mouse wheel on desktop) with a speed that grows with the zoom, and
// animated zooms and moves for other parts. CheckCamera is the friend view's camera, dragged
// through IDragCheckCamera; UILook turns street labels towards the main camera.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/ui/PointerEvents.h"

class InputBase;
namespace engine {
class Camera;
}

class TouchCamera : public engine::Component {
public:
    float moveSpeed = 8;              // fraction of the remaining way per second
    float defultScaleSpeed = 0.005f;  // zoom speed factor at the closest zoom
    float scaleSpeed = 0;
    float wheelStep = 300;  // pinch pixels one wheel notch stands for
    engine::Vec3 touchStartWorldPos;
    engine::Camera* mainCamera = nullptr;
    engine::Vec3 targetPos;  // zero: no target
    engine::Vec2 touchPos1, touchPos2;
    engine::Vec3 recordOffset;
    bool isSystem = false;

    static constexpr float kMinSize = 3;
    static constexpr float kHomeSize = 150;

    void OnBegin(InputBase& input);
    void OnMove(InputBase& input);
    void OnEnd(InputBase&) {}
    void Zoom(float enlarge);
    void DoOrthographicSize(float size);
    void DoMaxOrthographicSize() { DoOrthographicSize(kHomeSize); }
    void DoMinOrthographicSize() { DoOrthographicSize(kMinSize); }
    void DoMoveTarget(engine::Vec3 pos);
    bool ClampMove(engine::Vec3 pos) const;

    // The whole part of the ground plane's x scale / 10, at least 1.
    int PlaneSteps() const;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void LateUpdate() override;

private:
    engine::Vec3 ScreenToWorld(engine::Vec3 screen) const;
};

class CheckCamera : public engine::Component {
public:
    engine::Vec3 touchStartWorldPos;
    engine::Camera* mainCamera = nullptr;
    engine::Vec3 startPos;

    void OnBegin(const engine::PointerEventData& e);
    void OnMove(const engine::PointerEventData& e);

protected:
    void Awake() override;
    void OnDisable() override;
};

class IDragCheckCamera : public engine::Component,
                         public engine::IBeginDragHandler,
                         public engine::IDragHandler,
                         public engine::IEndDragHandler {
public:
    void OnBeginDrag(engine::PointerEventData& e) override;
    void OnDrag(engine::PointerEventData& e) override;
    void OnEndDrag(engine::PointerEventData&) override {}
};

class UILook : public engine::Component {
public:
    engine::Handle<engine::Node> cameraTra;

protected:
    void Awake() override;
    void Update() override;
};

// Zoom and pan read the build configuration: the root's when the app runs, else the settings.
bool OpenCameraScale();
