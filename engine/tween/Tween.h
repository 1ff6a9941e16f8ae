// The tweening library: values of scene objects moved towards an end value over time,
// updated once per frame in the tween phase on the main thread.
//
//   tweens.AnchorPosX(rect, 0, 0.4f).OnComplete([&] { ... });
//   tweens.OrthoSize(camera, 6, 0.3f).SetEase(Ease::Linear);
//   Sequence s = tweens.CreateSequence();
//   s.Append(tweens.Scale(node, 1.2f, 0.1f)).Append(tweens.Scale(node, 1.f, 0.1f));
//
// The start value is read when the tween starts (after its delay), so a zero-length tween
// issued just before another on the same value sets the value the second one starts from.
// Tweens run in creation order; one created during the tween phase starts the next frame.
// Targets are held weakly: a destroyed target ends its tweens silently (no callbacks).
// The default easing is ease-out quad.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Subsystem.h"

namespace engine {

class Camera;
class Component;
class Engine;
class Node;
class TweenSystem;

enum class Ease {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InSine,
    OutSine,
    InOutSine,
    InBack,
    OutBack,
    InOutBack,
    OutBounce,
};
float EaseValue(Ease ease, float t);               // t in 0..1; Back easings overshoot
bool ParseEase(std::string_view name, Ease& out);  // "Linear", "OutQuad", ... (case-insensitive)

// Implemented by the UI's layout rectangle and group control so tweens and the animator
// can drive them without knowing the UI classes.
class AnchoredPositionTarget {
public:
    virtual ~AnchoredPositionTarget() = default;
    virtual Vec2 GetAnchoredPosition() const = 0;
    virtual void SetAnchoredPosition(Vec2 position) = 0;
};
class AlphaTarget {
public:
    virtual ~AlphaTarget() = default;
    virtual float GetAlpha() const = 0;
    virtual void SetAlpha(float alpha) = 0;
};

// Weak reference to a running tween or sequence; calls on a finished one do nothing.
class Tween {
public:
    Tween() = default;
    bool IsActive() const;  // not finished or killed yet
    Tween& SetEase(Ease ease);
    Tween& SetDelay(float seconds);
    Tween& SetUnscaled(bool unscaled = true);       // ignore the time scale
    Tween& SetLoops(int loops, bool yoyo = false);  // -1: forever
    Tween& OnComplete(std::function<void()> fn);
    Tween& OnUpdate(std::function<void()> fn);
    // Ends it now; complete = jump to the end value and run OnComplete first.
    void Kill(bool complete = false);
    void Complete() { Kill(true); }
    float Duration() const;  // one loop, without the delay
    float Elapsed() const;   // since it started, without the delay

protected:
    friend class TweenSystem;
    friend class Sequence;
    Tween(TweenSystem* s, uint32_t index, uint32_t generation)
        : system_(s), index_(index), generation_(generation) {}
    TweenSystem* system_ = nullptr;
    uint32_t index_ = 0, generation_ = 0;
};

// Tweens and callbacks on one timeline. Added tweens leave the system's own list and play
// when the sequence reaches them.
class Sequence : public Tween {
public:
    Sequence() = default;
    Sequence& Append(Tween t);            // after everything so far
    Sequence& Join(Tween t);              // with the previously added one
    Sequence& Insert(float at, Tween t);  // at a time from the sequence's start
    Sequence& AppendInterval(float seconds);
    Sequence& AppendCallback(std::function<void()> fn);
    Sequence& InsertCallback(float at, std::function<void()> fn);

private:
    friend class TweenSystem;
    using Tween::Tween;
};

class TweenSystem : public Subsystem {
public:
    explicit TweenSystem(Engine& engine);
    ~TweenSystem() override;
    // Tween handles and the engine point at this one system; it never moves.
    TweenSystem(const TweenSystem&) = delete;
    TweenSystem& operator=(const TweenSystem&) = delete;

    Ease defaultEase = Ease::OutQuad;

    // Generic: the owner is what Kill(target) matches and whose destruction ends the tween.
    Tween To(Object* owner, std::function<float()> get, std::function<void(float)> set, float end,
             float duration);
    Tween To(Object* owner, std::function<Vec2()> get, std::function<void(Vec2)> set, Vec2 end,
             float duration);
    Tween To(Object* owner, std::function<Vec3()> get, std::function<void(Vec3)> set, Vec3 end,
             float duration);

    // A component implementing AnchoredPositionTarget (the UI's layout rectangle).
    Tween AnchorPos(Component* rect, Vec2 end, float duration);
    Tween AnchorPosX(Component* rect, float x, float duration);
    Tween AnchorPosY(Component* rect, float y, float duration);
    Tween LocalMove(Node* node, Vec3 end, float duration);
    Tween Move(Node* node, Vec3 worldEnd, float duration);
    Tween Scale(Node* node, Vec3 end, float duration);
    Tween Scale(Node* node, float uniform, float duration) {
        return Scale(node, Vec3{uniform, uniform, uniform}, duration);
    }
    // A component implementing AlphaTarget (the UI's group control).
    Tween Fade(Component* group, float alpha, float duration);
    Tween OrthoSize(Camera* camera, float size, float duration);

    Sequence CreateSequence();

    // Tweens whose owner is target (or, for a node, one of its components). Returns how many.
    int Kill(const Object* target, bool complete = false);
    int KillAll(bool complete = false);
    bool IsTweening(const Object* target) const;
    size_t activeCount() const;

    // What the tween phase runs; public for tests that drive time themselves.
    void Advance(float scaledDt, float unscaledDt);
    void OnTweens() override;
    void OnShutdown() override;

private:
    friend class Tween;
    friend class Sequence;
    template <class V>
    Tween ToValue(Object* owner, std::function<V()> get, std::function<void(V)> set, V end,
                  float duration);
    struct Impl;
    std::unique_ptr<Impl> impl_;
    Engine& engine_;
};

}  // namespace engine
