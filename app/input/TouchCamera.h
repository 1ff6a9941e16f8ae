// The street camera: grab-and-follow pan eased in the late step and kept over the street,
// pinch zoom (and the mouse wheel on desktop) with a speed that grows with the zoom, animated
// zooms and moves for other parts, and the framing that shows the whole street. The view never
// reaches past the ground: pans stop and zooming out ends where it would. CheckCamera is the friend
// view's camera, dragged through IDragCheckCamera; UILook turns street labels towards the main
// camera.
#pragma once

#include <functional>
#include <optional>

#include "app/street/model/MapData.h"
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
    // The largest size the framing zooms out to; a street that needs more is shown by its
    // central group at this size.
    float frameSize = 12;
    // The street that bounds the pan and that the framing shows; empty: the live street's map.
    std::function<const GirdDic*()> streetSource;

    static constexpr float kMinSize = 3;
    static constexpr float kHomeSize = 150;
    // From the outer cells' centres: half a cell, the road ring, and a margin beyond it.
    static constexpr float kStreetMargin = 2.5f;

    // A rectangle on the ground (world x and z).
    struct Area {
        float minX = 0, maxX = 0, minZ = 0, maxZ = 0;
    };

    void OnBegin(InputBase& input);
    void OnMove(InputBase& input);
    void OnEnd(InputBase&) {}
    void Zoom(float enlarge);
    void DoOrthographicSize(float size);
    void DoMaxOrthographicSize() { DoOrthographicSize(kHomeSize); }
    void DoMinOrthographicSize() { DoOrthographicSize(kMinSize); }
    void DoMoveTarget(engine::Vec3 pos);
    // Whether the camera may move to pos: its look point stays within the street's bounds plus
    // the margin (over the ground when there is no street) and the view stays on the ground; a
    // camera already outside may move anywhere that is no further out.
    bool ClampMove(engine::Vec3 pos) const;

    // Centres the street's bounds (plus margin) and zooms so they all fit, between kMinSize and
    // frameSize; a street that would not fit at frameSize is centred on its central group (the
    // one nearest the street's centre) at frameSize. Zoom stays as it is when camera zoom is off.
    // Animated like DoMoveTarget, or at once.
    void FrameStreet(bool animate);
    // The street's bounds plus the margin, as of the last pan or framing.
    const std::optional<Area>& panArea() const { return panArea_; }
    // The largest size the camera may zoom out to where it stands: the zoom bound, and no view
    // past the ground.
    float MaxSize() const;

    // The whole part of the ground plane's x scale / 10, at least 1.
    int PlaneSteps() const;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void LateUpdate() override;

private:
    std::optional<Area> panArea_;

    engine::Vec3 ScreenToWorld(engine::Vec3 screen) const;
    const GirdDic* Street() const;
    void RefreshPanArea();
    // Where the view's centre meets the ground (height 0) for the camera standing at pos.
    engine::Vec3 LookPoint(engine::Vec3 pos) const;
    // Half the ground the view spans along x and z per unit of size.
    engine::Vec2 ReachPerSize() const;
    std::optional<Area> GroundArea() const;
    // How far the view from pos at size reaches past the ground (0: not at all).
    float PastGround(engine::Vec3 pos, float size) const;
    float MaxSizeAt(engine::Vec3 look) const;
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
