// CheckView: the read-only street view shown inside a panel. Put it on the node whose
// rectangle shows the view, in a panel template:
//
//     {"name": "MapView", "rect": {...}, "components": [{"type": "CheckView"}]}
//
// It adds a CameraImage for the view's camera (so the view draws in the UI's order: above
// the panel's background, below the controls over it, inside the rectangle only) and pans
// the view by drags inside it; taps do nothing there and never reach the own street. The
// panel shows the view's root with GameManager::SetCheckState(true) (hidden: nothing draws)
// and a street with ShowStreet, which builds it under the view's parent and frames it.
// One view is on screen at a time: the one shown last takes the camera.
#pragma once

#include "app/input/TouchCamera.h"
#include "app/street/model/MapData.h"

namespace engine {
class Camera;
class CameraImage;
}  // namespace engine

class CheckView : public IDragCheckCamera {
public:
    // The largest size the framing zooms out to (a bigger street is shown from its middle).
    float maxFrameSize = 24;

    // Builds the street in the view (empty or null: an empty view) and frames it.
    void ShowStreet(const GirdDic* street);
    // Centres the street's cells with a margin and zooms so they fit the rectangle.
    void Frame(const GirdDic* street);

    engine::CameraImage* image() const;
    engine::Camera* camera() const;

    void OnBeginDrag(engine::PointerEventData& e) override;
    void OnDrag(engine::PointerEventData& e) override;

protected:
    void Awake() override;
    void OnEnable() override;

private:
    CheckCamera* Dragged() const;
};

// The camera of the read-only view: the friend-view camera of the main scene.
engine::Camera* CheckViewCamera(engine::Engine& engine);
