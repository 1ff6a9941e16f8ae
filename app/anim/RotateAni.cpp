#include "app/anim/RotateAni.h"

#include "engine/core/Engine.h"

void RotateAni::Update() {
    const float step = speed * engine().time().deltaTime();
    // Z is applied first among the Euler angles, so adding to it turns in the node's own plane.
    node().SetLocalRotation(node().localRotation() * engine::Quat::AngleAxis(step, {0, 0, 1}));
}

void Rotate::Start() {
    angle = node().rotation().EulerAngles();
}

void Rotate::Update() {
    angle.y += 100 * engine().time().deltaTime();
    node().SetEulerAngles(angle);
}
