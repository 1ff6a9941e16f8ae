// Routes the reader's gestures to tap picking and model dragging (TouchModel) and to the
// street camera (TouchCamera on the same node), but only for gestures that began on the
// street: InputMask raises blockRayCast at the press, the readers clear it at the end.
//
// InputMask sits on a touch-catching widget behind every panel. The UI pointer pass runs
// before the readers in each frame, so the press that lands on it is forwarded in full.
#pragma once

#include <memory>

#include "app/input/TouchModel.h"
#include "engine/core/Component.h"
#include "engine/ui/PointerEvents.h"

class InputBase;
class TouchCamera;
namespace engine {
class Camera;
}

class InputDriver : public engine::Component {
public:
    static inline InputDriver* instance = nullptr;

    std::unique_ptr<TouchModel> touchModel;
    TouchCamera* touchCamera = nullptr;
    bool blockRayCast = false;

    // The camera on this node: the street's main camera.
    engine::Camera* mainCamera() const;

    void OnClickDown(InputBase& input);
    void OnClickUp(InputBase& input);
    void OnBeigin(InputBase& input);
    void OnMove(InputBase& input);
    void OnTouchStationary(InputBase& input) { OnMove(input); }
    void OnEnd(InputBase& input);

protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    bool CanMoveCamera() const;
    InputBase* subscribed_ = nullptr;
};

class InputMask : public engine::Component,
                  public engine::IPointerDownHandler,
                  public engine::IPointerUpHandler {
public:
    void OnPointerDown(engine::PointerEventData& e) override;
    void OnPointerUp(engine::PointerEventData&) override {}
};
