/*
 * Hands the reader's events to the touch model first and then, if the model leaves the camera
 * free, to the street camera. Start hooks the handlers into the reader and OnDestroy takes them
 * out again. The handlers drop their event while blockRayCast is down, so the press must reach
 * InputMask before the reader raises its callbacks.
 */
#include "app/input/InputDriver.h"

#include "app/input/InputBase.h"
#include "app/input/InputSystem.h"
#include "app/input/TouchCamera.h"
#include "engine/core/Node.h"
#include "engine/render/Camera.h"

void InputDriver::Awake() {
    instance = this;
}

void InputDriver::Start() {
    touchModel = std::make_unique<TouchModel>(engine(), *this);
    touchCamera = GetComponent<TouchCamera>();
    // The reader is made in InputSystem's Awake, so that has to have run by now. With no reader
    // here, nothing is hooked and the driver gets no gestures.
    InputSystem* sys = InputSystem::instance;
    InputBase* in = sys ? sys->input.get() : nullptr;
    if (!in) return;
    in->onBegin = [this](InputBase& i) { OnBeigin(i); };
    in->onMove = [this](InputBase& i) { OnMove(i); };
    in->onEnd = [this](InputBase& i) { OnEnd(i); };
    in->onTouchStationary = [this](InputBase& i) { OnTouchStationary(i); };
    in->onClickDown = [this](InputBase& i) { OnClickDown(i); };
    in->onClickUp = [this](InputBase& i) { OnClickUp(i); };
    subscribed_ = in;
}

void InputDriver::OnDestroy() {
    // The reader may outlive this driver (it belongs to InputSystem): unhook our callbacks.
    InputSystem* sys = InputSystem::instance;
    // Comparing with the reader held now shows whether subscribed_ still exists; if it was
    // replaced or freed, the pointer is not followed.
    if (sys && sys->input.get() == subscribed_ && subscribed_) {
        subscribed_->onBegin = subscribed_->onMove = subscribed_->onEnd = nullptr;
        subscribed_->onTouchStationary = subscribed_->onClickDown = subscribed_->onClickUp =
            nullptr;
    }
    if (instance == this) instance = nullptr;
}

engine::Camera* InputDriver::mainCamera() const {
    return GetComponent<engine::Camera>();
}

bool InputDriver::CanMoveCamera() const {
    return touchCamera && touchModel && touchModel->CanMoveCamera();
}

void InputDriver::OnClickDown(InputBase& input) {
    if (blockRayCast && touchModel) touchModel->ModelOnClickDown(input);
}

void InputDriver::OnClickUp(InputBase& input) {
    if (blockRayCast && touchModel) touchModel->ModelOnClickUp(input);
}

void InputDriver::OnBeigin(InputBase& input) {
    if (!blockRayCast || !touchModel) return;
    touchModel->ModelOnBegin(input);
    // Asked after the model has handled the event, so a claim the model makes on this very press
    // already counts.
    if (CanMoveCamera()) touchCamera->OnBegin(input);
}

void InputDriver::OnMove(InputBase& input) {
    if (!blockRayCast || !touchModel) return;
    touchModel->ModelOnMove(input);
    if (CanMoveCamera()) touchCamera->OnMove(input);
}

void InputDriver::OnEnd(InputBase& input) {
    if (!blockRayCast || !touchModel) return;
    touchModel->ModelOnEnd(input);
    if (CanMoveCamera()) touchCamera->OnEnd(input);
}

void InputMask::OnPointerDown(engine::PointerEventData&) {
    if (InputDriver* d = InputDriver::instance) d->blockRayCast = true;
}
