// Spinners: RotateAni turns a node about its local Z axis at `speed` degrees a second;
// Rotate turns it about the world Y axis at 100 degrees a second.
#pragma once

#include "engine/core/Math.h"
#include "engine/core/Node.h"

class RotateAni : public engine::Component {
public:
    float speed = 0;

protected:
    void Update() override;
};

class Rotate : public engine::Component {
public:
    engine::Vec3 angle;  // Euler angles, degrees

protected:
    void Start() override;
    void Update() override;
};
