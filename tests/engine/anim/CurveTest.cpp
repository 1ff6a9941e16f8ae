// Keyframed curves: values at chosen times for each kind of segment and each wrap mode.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/anim/Curve.h"

namespace engine {
namespace {

// The curve is held by value, so each row can carry its own copy with its own wrap modes. The name
// is printed when a row fails.
struct Sample {
    const char* name;
    AnimationCurve curve;
    float time;
    float value;
};

// Works on a copy, so the curve passed in keeps its wrap modes and one base curve can serve many
// rows.
AnimationCurve Wrapped(AnimationCurve c, CurveWrap pre, CurveWrap post) {
    c.preWrap = pre;
    c.postWrap = post;
    return c;
}

// Overwrites the interpolation of every key, the last one included, so a key list can be written
// as plain time and value pairs.
AnimationCurve Keys(std::vector<CurveKey> keys, KeyInterpolation i) {
    for (CurveKey& k : keys) k.interpolation = i;
    return AnimationCurve(std::move(keys));
}

TEST(AnimationCurve, ValuesAtChosenTimes) {
    // Value equals time between 0 and 1, so in the wrap rows the expected value is simply the time
    // that the sample folds back to.
    const AnimationCurve line = AnimationCurve::Linear(0, 0, 1, 1);
    const AnimationCurve steps = Keys({{0, 1}, {1, 3}, {2, 5}}, KeyInterpolation::Constant);
    // The two segments last 1 and 2 seconds. Time 2 is therefore half way down the second one, 2 +
    // (0 - 2) * 0.5 = 1, which fails if the segment's length is not divided out.
    const AnimationCurve tent = Keys({{0, 0}, {1, 2}, {3, 0}}, KeyInterpolation::Linear);
    // Rises with slope 1, comes back with slope -1: the Hermite bump peaks half way.
    const AnimationCurve bump({CurveKey{0, 0, 0, 1}, CurveKey{2, 0, -1, 0}});
    // The eases are quadratic: in gives 0.25 * 0.25 = 0.0625, out gives 1 - 0.75 * 0.75 = 0.4375,
    // and in-out gives 3 * 0.0625 - 2 * 0.015625 = 0.15625. The scaled one is half way at time 3,
    // so 10 + 10 * 0.25 = 12.5. Hermite slopes are per second and must be multiplied by the 2
    // second span: at time 1 that is 0.125 * 2 + 0.125 * 2 = 0.5.
    const Sample samples[] = {
        {"linear start", line, 0, 0},
        {"linear quarter", line, 0.25f, 0.25f},
        {"linear end", line, 1, 1},
        {"ease in quarter", AnimationCurve::EaseIn(0, 0, 1, 1), 0.25f, 0.0625f},
        {"ease in half", AnimationCurve::EaseIn(0, 0, 1, 1), 0.5f, 0.25f},
        {"ease out quarter", AnimationCurve::EaseOut(0, 0, 1, 1), 0.25f, 0.4375f},
        {"ease out half", AnimationCurve::EaseOut(0, 0, 1, 1), 0.5f, 0.75f},
        {"ease in-out quarter", AnimationCurve::EaseInOut(0, 0, 1, 1), 0.25f, 0.15625f},
        {"ease in-out half", AnimationCurve::EaseInOut(0, 0, 1, 1), 0.5f, 0.5f},
        {"ease in-out three quarters", AnimationCurve::EaseInOut(0, 0, 1, 1), 0.75f, 0.84375f},
        {"scaled ease in", AnimationCurve::EaseIn(2, 10, 4, 20), 3, 12.5f},
        {"hermite tangents", bump, 1, 0.5f},
        {"hermite tangents quarter", bump, 0.5f, 0.375f},
        {"constant holds", steps, 0.99f, 1},
        {"constant at a key", steps, 1, 3},
        {"constant after a key", steps, 1.5f, 3},
        {"linear segments up", tent, 0.5f, 1},
        {"linear segments down", tent, 2, 1},
        {"linear segments end", tent, 3, 0},
        {"clamp before", line, -1, 0},
        {"clamp after", line, 5, 1},
        {"loop after", Wrapped(line, CurveWrap::Clamp, CurveWrap::Loop), 1.25f, 0.25f},
        {"loop far after", Wrapped(line, CurveWrap::Clamp, CurveWrap::Loop), 2.5f, 0.5f},
        {"loop before", Wrapped(line, CurveWrap::Loop, CurveWrap::Clamp), -0.25f, 0.75f},
        {"loop leaves the other end", Wrapped(line, CurveWrap::Loop, CurveWrap::Clamp), 2, 1},
        {"ping-pong after", Wrapped(line, CurveWrap::Clamp, CurveWrap::PingPong), 1.25f, 0.75f},
        {"ping-pong second lap", Wrapped(line, CurveWrap::Clamp, CurveWrap::PingPong), 2.25f,
         0.25f},
        {"ping-pong before", Wrapped(line, CurveWrap::PingPong, CurveWrap::Clamp), -0.25f, 0.25f},
        {"ping-pong eased",
         Wrapped(AnimationCurve::EaseIn(0, 0, 1, 1), CurveWrap::Clamp, CurveWrap::PingPong), 1.25f,
         0.5625f},
        {"loop over an offset span",
         Wrapped(AnimationCurve::Linear(2, 0, 4, 1), CurveWrap::Loop, CurveWrap::Loop), 5, 0.5f},
        {"one key", AnimationCurve({CurveKey{3, 7}}), -10, 7},
        {"no keys", AnimationCurve(), 1, 0},
    };
    // Loop folds a time by whole spans, ping-pong reverses every second span: 1.25 becomes 0.25 or
    // 0.75. Folding counts from the first key, so on the span 2 to 4 time 5 becomes 3, the middle.
    for (const Sample& s : samples) EXPECT_NEAR(s.curve.Evaluate(s.time), s.value, 1e-5f) << s.name;
}

TEST(AnimationCurve, AddKeyKeepsTimeOrderAndReplacesSameTime) {
    AnimationCurve c;
    c.AddKey({2, 20});
    c.AddKey({0, 0});
    c.AddKey({1, 10});
    // Same time as the key before it: the value 10 gives way to 15 and the count stays at three.
    c.AddKey({1, 15});
    ASSERT_EQ(c.keys().size(), 3u);
    EXPECT_EQ(c.keys()[0].time, 0);
    EXPECT_EQ(c.keys()[1].value, 15);
    EXPECT_EQ(c.keys()[2].time, 2);
    EXPECT_TRUE(c.RemoveKey(1));
    EXPECT_FALSE(c.RemoveKey(5));
    EXPECT_EQ(c.keys().size(), 2u);
}

TEST(AnimationCurve, SmoothTangentsFollowTheNeighbours) {
    AnimationCurve c({CurveKey{0, 0}, CurveKey{1, 1}, CurveKey{2, 4}});
    c.SmoothTangents();
    EXPECT_FLOAT_EQ(c.keys()[0].outTangent, 1);  // its one segment
    EXPECT_FLOAT_EQ(c.keys()[1].inTangent, 2);   // (4 - 0) / 2
    // The last key has one neighbour, so it takes the slope of that segment, (4 - 1) / 1.
    EXPECT_FLOAT_EQ(c.keys()[2].inTangent, 3);
}

TEST(AnimationCurve, ReadsKeysPresetsAndWraps) {
    const auto c = nlohmann::json::parse(R"({"keys": [[0, 0], [1, 1]], "postWrap": "loop"})")
                       .get<AnimationCurve>();
    EXPECT_NEAR(c.Evaluate(0.25f), 0.25f, 1e-6f);  // smooth tangents of two keys: a line
    // Past the last key by half a span, so the loop reads it as 0.5.
    EXPECT_NEAR(c.Evaluate(1.5f), 0.5f, 1e-6f);
    EXPECT_EQ(c.preWrap, CurveWrap::Clamp);

    // The first key's mode rules the segment that follows it, so 2 holds right up to time 1.
    const auto held = nlohmann::json::parse(
                          R"({"keys": [{"time": 0, "value": 2, "interpolation": "Constant"},
                                       {"time": 1, "value": 4, "in": 0, "out": 0}]})")
                          .get<AnimationCurve>();
    EXPECT_FLOAT_EQ(held.Evaluate(0.9f), 2);

    EXPECT_EQ(nlohmann::json("EaseIn").get<AnimationCurve>(), AnimationCurve::EaseIn(0, 0, 1, 1));

    // The out tangent of 2 differs from the slope (3 - 1) / 2 = 1 that smoothing would give, so
    // the JSON has to carry tangents. The two wrap modes differ, so a swap would show.
    const AnimationCurve original =
        Wrapped(AnimationCurve({CurveKey{0, 1, 0, 2, KeyInterpolation::Linear}, CurveKey{2, 3}}),
                CurveWrap::PingPong, CurveWrap::Loop);
    EXPECT_EQ(nlohmann::json(original).get<AnimationCurve>(), original);
}

TEST(AnimationCurve, RefusesBadSettings) {
    const char* bad[] = {
        R"("Bounce")",
        R"({"keys": [[0]]})",
        R"({"keys": [5]})",
        R"({"keys": [{"time": 0}]})",
        R"({"keys": [[0, 1]], "postWrap": "Spin"})",
        R"({"keys": [{"time": 0, "value": 1, "interpolation": "Cubic"}]})",
        R"(3)",
    };
    for (const char* text : bad) {
        AnimationCurve c;
        // The check covers the parse as well, so each text must be well-formed JSON. Otherwise a
        // row would pass without ever reaching the curve's reader.
        EXPECT_ANY_THROW(nlohmann::json::parse(text).get_to(c)) << text;
    }
}

}  // namespace
}  // namespace engine
