// Motions stepped once a frame by MotionMgr (from AnimationMgr's frame walk): a parabolic hop
// of a node towards a world point.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/core/Singleton.h"
#include "engine/core/Math.h"
#include "engine/core/Node.h"

class Motion {
public:
    using MyAction = std::function<void()>;
    virtual ~Motion() = default;

    float duration = 0;
    engine::Vec3 targetValue;  // world
    engine::Vec3 startValue;   // world
    engine::Handle<engine::Node> currValue;
    bool isDone = false;
    float timer = 0;
    MyAction complete;
    MyAction durationAction;  // after every step

    bool IsDone() const { return isDone; }
    // One step of dt seconds.
    virtual void ExecuteMotion(float dt);
    virtual void Clear();
};

// A straight line in plan at constant speed, rising at constant speed for the first half of
// the duration and falling for the second; it ends near the target, not exactly on it.
class ParabolaMotion : public Motion {
public:
    float hight = 0;
    float moveSpeedX = 0;
    float moveSpeedY = 0;
    void ExecuteMotion(float dt) override;
    void Clear() override;
};

class MotionMgr : public Singleton<MotionMgr> {
public:
    std::vector<std::shared_ptr<Motion>> motionList;

    std::shared_ptr<ParabolaMotion> DoParabolaMotion(engine::Node* node, float duration,
                                                     engine::Vec3 targetPos, float hight);
    // Fills and starts a given motion (again, when it ran before).
    std::shared_ptr<ParabolaMotion> DoParabolaMotion(std::shared_ptr<ParabolaMotion> motion,
                                                     engine::Node* node, float duration,
                                                     engine::Vec3 targetPos, float hight);
    // Any motion, stepped from the next frame on (once only, however often it is added).
    void AddMotion(std::shared_ptr<Motion> motion);
    // One step of every motion, in list order; done ones are cleared and dropped.
    void OnUpdate();  // by the frame's length
    void OnUpdate(float dt);
};
