// Keyframed curves: values at key times joined by a step, a straight line or a cubic Hermite
// segment shaped by the keys' tangents, with what happens before the first and after the last
// key chosen per end (hold, repeat, mirror). Used for easing and for any value animated by time.
//
//   AnimationCurve c = AnimationCurve::EaseIn(0, 0, 1, 1);
//   c.postWrap = CurveWrap::PingPong;
//   float v = c.Evaluate(1.25f);  // 0.5625: back down the way it came
#pragma once

#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace engine {

// How a key is joined to the next one.
enum class KeyInterpolation {
    Constant,  // the key's value holds until the next key
    Linear,    // a straight line (tangents ignored)
    Hermite,   // out tangent of this key, in tangent of the next
};

enum class CurveWrap {
    Clamp,     // the end key's value
    Loop,      // the keys' span again and again
    PingPong,  // forwards, then backwards
};

struct CurveKey {
    float time = 0;
    float value = 0;
    float inTangent = 0;  // slope (value per second) arriving at the key
    float outTangent = 0;
    KeyInterpolation interpolation = KeyInterpolation::Hermite;
    bool operator==(const CurveKey&) const = default;
};

class AnimationCurve {
public:
    AnimationCurve() = default;
    explicit AnimationCurve(std::vector<CurveKey> keys);

    CurveWrap preWrap = CurveWrap::Clamp;
    CurveWrap postWrap = CurveWrap::Clamp;

    // 0 for a curve without keys.
    float Evaluate(float time) const;

    const std::vector<CurveKey>& keys() const { return keys_; }
    // Keeps the keys by time; a key at the time of an existing one replaces it.
    void AddKey(const CurveKey& key);
    bool RemoveKey(size_t index);
    // Tangents from the neighbours (Catmull-Rom slopes; an end key takes its one segment's).
    void SmoothTangents();
    float StartTime() const { return keys_.empty() ? 0.f : keys_.front().time; }
    float EndTime() const { return keys_.empty() ? 0.f : keys_.back().time; }

    // Two-key curves: a straight line, and Hermite ones flat at the start, the end, or both.
    static AnimationCurve Linear(float t0, float v0, float t1, float v1);
    static AnimationCurve EaseIn(float t0, float v0, float t1, float v1);
    static AnimationCurve EaseOut(float t0, float v0, float t1, float v1);
    static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);
    static AnimationCurve Constant(float t0, float t1, float value);

    bool operator==(const AnimationCurve&) const = default;

private:
    float WrapTime(float time) const;
    std::vector<CurveKey> keys_;
};

bool ParseKeyInterpolation(std::string_view name, KeyInterpolation& out);
bool ParseCurveWrap(std::string_view name, CurveWrap& out);

// {"keys": [[t, v], [t, v, in, out], {"time":, "value":, "in":, "out":, "interpolation":}],
//  "preWrap": "Clamp", "postWrap": "Loop"}, or a preset name ("Linear", "EaseIn", "EaseOut",
// "EaseInOut") over 0..1. Keys given without tangents get smooth ones. Bad input throws.
void from_json(const nlohmann::json& j, AnimationCurve& c);
void to_json(nlohmann::json& j, const AnimationCurve& c);

}  // namespace engine
