// Named boolean parameters driving simple motions: keyframed scale, alpha, anchored
// position and local position over a duration. A transition names a parameter, a value and
// the motion to play when the parameter takes that value, e.g. "isopen" true -> "Open",
// false -> "Close". Settings come from templates (fields "motions", "transitions",
// "defaultMotion", or "preset": "panel" for the usual open/close of a panel).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/anim/Curve.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/tween/Tween.h"

namespace engine {

struct MotionKey {
    float time = 0;  // seconds from the motion's start
    std::optional<Vec3> scale;
    std::optional<float> alpha;            // through an AlphaTarget on the node
    std::optional<Vec2> anchoredPosition;  // through an AnchoredPositionTarget on the node
    std::optional<Vec3> localPosition;
    Ease ease = Ease::OutQuad;  // from the previous key to this one
    // Shapes that segment instead of `ease`: its value at the segment's progress (0..1).
    std::optional<AnimationCurve> curve;
};

struct Motion {
    std::string name;
    std::vector<MotionKey> keys;  // by time
    float Duration() const { return keys.empty() ? 0.f : keys.back().time; }
};

struct AnimatorTransition {
    std::string parameter;
    bool value = true;
    std::string motion;
};

void from_json(const nlohmann::json& j, MotionKey& k);
void to_json(nlohmann::json& j, const MotionKey& k);
void from_json(const nlohmann::json& j, Motion& m);
void to_json(nlohmann::json& j, const Motion& m);
void from_json(const nlohmann::json& j, AnimatorTransition& t);
void to_json(nlohmann::json& j, const AnimatorTransition& t);

class Animator : public Component {
public:
    std::vector<Motion> motions;
    std::vector<AnimatorTransition> transitions;
    std::string defaultMotion;  // played when enabled with no transition matching
    std::string preset;         // "panel": Open/Close on "isopen" (filled in at Awake)
    bool unscaledTime = false;
    // Template settings, read into motions/transitions at Awake (bad ones are logged).
    nlohmann::json motionsJson, transitionsJson;

    // Parameters outlive a deactivation; on enable the transitions are looked at again.
    void SetBool(const std::string& name, bool value);
    bool GetBool(const std::string& name) const;  // false when never set
    void Play(std::string_view motion);           // from its start
    const std::string& currentMotion() const { return current_; }
    bool IsPlaying() const;  // a motion that has not reached its end
    float motionTime() const { return time_; }

    // The panel preset: "Open" scales 0.85 -> 1 and fades 0 -> 1, "Close" the reverse,
    // each over 0.25 s; "isopen" switches between them.
    void ApplyPanelPreset();
    // Applies the motion at time t (clamped to its keys).
    void Sample(const Motion& motion, float t);

protected:
    void Awake() override;
    void OnEnable() override;
    void Update() override;

private:
    const Motion* Find(std::string_view name) const;
    void Evaluate(const std::string& changed);
    std::map<std::string, bool, std::less<>> params_;
    std::string current_;
    float time_ = 0;
};

}  // namespace engine
