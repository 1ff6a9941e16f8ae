/*
 * Stores curves as keys sorted by time and evaluates them at any time. Evaluate first maps the
 * time into the keys' span with WrapTime, then finds the surrounding pair of keys and joins them
 * as the earlier key asks. AddKey is the one way keys get in, for the constructor, the two-key
 * factories and the JSON reader alike, which keeps times strictly increasing, and the evaluation
 * relies on that. The JSON functions accept preset names or explicit keys and fill in tangents
 * that were not given.
 */
#include "engine/anim/Curve.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace engine {

namespace {
// Ignores case. The size test comes first because std::equal reads as many characters of b as a
// has, and the casts are needed because tolower is undefined for negative char values.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// fmod keeps the sign of a, so a negative result is moved up by one period: for a = -0.25 and m =
// 1 it gives 0.75. m must be positive.
float PositiveMod(float a, float m) {
    float r = std::fmod(a, m);
    return r < 0 ? r + m : r;
}

// These spellings serve both ways: to_json writes them and ParseKeyInterpolation compares against
// them, so renaming one changes which saved curves can be read.
const char* Name(KeyInterpolation i) {
    switch (i) {
        case KeyInterpolation::Constant:
            return "Constant";
        case KeyInterpolation::Linear:
            return "Linear";
        case KeyInterpolation::Hermite:
            return "Hermite";
    }
    return "Hermite";
}

const char* Name(CurveWrap w) {
    switch (w) {
        case CurveWrap::Clamp:
            return "Clamp";
        case CurveWrap::Loop:
            return "Loop";
        case CurveWrap::PingPong:
            return "PingPong";
    }
    return "Clamp";
}

// Each key gets the same tangent on both sides, though only the two facing each other shape the
// curve. If t0 equals t1 the second key replaces the first and a one-key curve remains.
AnimationCurve TwoKeys(float t0, float v0, float out0, float t1, float v1, float in1) {
    return AnimationCurve({CurveKey{t0, v0, out0, out0}, CurveKey{t1, v1, in1, in1}});
}
}  // namespace

AnimationCurve::AnimationCurve(std::vector<CurveKey> keys) {
    // Adding one by one sorts keys given in any order, and among keys with equal times the last
    // one stays.
    for (const CurveKey& k : keys) AddKey(k);
}

void AnimationCurve::AddKey(const CurveKey& key) {
    // Finds the first key not earlier than the new one, which is either the one to replace or the
    // place to insert. A NaN time would break the ordering this search depends on.
    auto at = std::lower_bound(keys_.begin(), keys_.end(), key.time,
                               [](const CurveKey& k, float t) { return k.time < t; });
    if (at != keys_.end() && at->time == key.time)
        *at = key;
    else
        keys_.insert(at, key);
}

// An index past the end changes nothing and returns false. The neighbours keep their tangents;
// call SmoothTangents to refit them.
bool AnimationCurve::RemoveKey(size_t index) {
    if (index >= keys_.size()) return false;
    keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

// Overwrites both tangents of every key. For keys (0, 0), (1, 1), (3, 0) the slopes are 1 for the
// first, (0 - 0) / 3 = 0 for the middle one and (0 - 1) / 2 = -0.5 for the last.
void AnimationCurve::SmoothTangents() {
    const size_t n = keys_.size();
    if (n < 2) {
        for (CurveKey& k : keys_) k.inTangent = k.outTangent = 0;
        return;
    }
    auto slope = [&](size_t a, size_t b) {
        const float dt = keys_[b].time - keys_[a].time;
        return dt > 0 ? (keys_[b].value - keys_[a].value) / dt : 0.f;
    };
    std::vector<float> s(n);
    s[0] = slope(0, 1);
    s[n - 1] = slope(n - 2, n - 1);
    for (size_t i = 1; i + 1 < n; ++i) s[i] = slope(i - 1, i + 1);
    for (size_t i = 0; i < n; ++i) keys_[i].inTangent = keys_[i].outTangent = s[i];
}

float AnimationCurve::WrapTime(float time) const {
    const float start = StartTime(), end = EndTime();
    const float span = end - start;
    // Both ends count as inside, so a looping curve asked for exactly its end time gives the last
    // key's value, not the first's.
    if (time >= start && time <= end) return time;
    const CurveWrap wrap = time < start ? preWrap : postWrap;
    // A zero span must stop here, since fmod by zero gives NaN.
    if (wrap == CurveWrap::Clamp || span <= 0) return std::clamp(time, start, end);
    // Over keys from 0 to 1, 1.25 becomes 0.25 and -0.25 becomes 0.75.
    if (wrap == CurveWrap::Loop) return start + PositiveMod(time - start, span);
    // One period is there and back, twice the span, and its second half is mirrored. Over 0 to 1,
    // 1.25 becomes 2 - 1.25 = 0.75, and -0.25 wraps to 1.75 and becomes 0.25.
    const float m = PositiveMod(time - start, 2 * span);
    return start + (m > span ? 2 * span - m : m);
}

float AnimationCurve::Evaluate(float time) const {
    if (keys_.empty()) return 0;
    // NaN compares false with everything and would pass through WrapTime unchanged, so it is given
    // the first key's value here.
    if (keys_.size() == 1 || std::isnan(time)) return keys_.front().value;
    const float t = WrapTime(time);
    // The segment whose start is the last key at or before t.
    auto next = std::upper_bound(keys_.begin(), keys_.end(), t,
                                 [](float v, const CurveKey& k) { return v < k.time; });
    // These two returns keep next - 1 and *next inside the vector. The second is the normal path
    // for a time at the end; an infinite time under Loop or PingPong, whose fmod is NaN, gets
    // there too.
    if (next == keys_.begin()) return keys_.front().value;
    if (next == keys_.end()) return keys_.back().value;
    const CurveKey& a = *(next - 1);
    const CurveKey& b = *next;
    // Never zero, because AddKey allows no two keys at the same time.
    const float dt = b.time - a.time;
    const float s = (t - a.time) / dt;
    switch (a.interpolation) {
        case KeyInterpolation::Constant:
            return a.value;
        case KeyInterpolation::Linear:
            return a.value + (b.value - a.value) * s;
        case KeyInterpolation::Hermite:
            break;
    }
    const float s2 = s * s, s3 = s2 * s;
    const float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s;
    const float h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
    // Tangents are slopes per unit of time, so dt scales them to the segment's 0..1 progress.
    // EaseIn(0, 0, 1, 1) at 0.75: h01 = 0.84375 and h11 = -0.140625, giving 0.84375 - 2 * 0.140625
    // = 0.5625.
    return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

// The keys stay Hermite; with both tangents equal to the mean slope the cubic reduces to a
// straight line.
AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
    const float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0.f;
    return TwoKeys(t0, v0, slope, t1, v1, slope);
}

AnimationCurve AnimationCurve::EaseIn(float t0, float v0, float t1, float v1) {
    // In tangent of twice the mean slope: a quadratic from rest.
    const float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0.f;
    return TwoKeys(t0, v0, 0, t1, v1, 2 * slope);
}

AnimationCurve AnimationCurve::EaseOut(float t0, float v0, float t1, float v1) {
    const float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0.f;
    // The mirror of EaseIn: from (0, 0) to (1, 1) this is 2s - s², so 0.75 at the halfway point.
    return TwoKeys(t0, v0, 2 * slope, t1, v1, 0);
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
    // Flat at both ends: from (0, 0) to (1, 1) this is 3s² - 2s³, which gives 0.15625 at 0.25.
    return TwoKeys(t0, v0, 0, t1, v1, 0);
}

AnimationCurve AnimationCurve::Constant(float t0, float t1, float value) {
    // Two equal keys with zero tangents rather than one, so that StartTime and EndTime still
    // report t0 and t1.
    AnimationCurve c({CurveKey{t0, value}, CurveKey{t1, value}});
    return c;
}

// Case is ignored; on an unknown name the result is false and out keeps its value.
bool ParseKeyInterpolation(std::string_view name, KeyInterpolation& out) {
    for (KeyInterpolation i :
         {KeyInterpolation::Constant, KeyInterpolation::Linear, KeyInterpolation::Hermite})
        if (SameName(name, Name(i))) {
            out = i;
            return true;
        }
    return false;
}

bool ParseCurveWrap(std::string_view name, CurveWrap& out) {
    for (CurveWrap w : {CurveWrap::Clamp, CurveWrap::Loop, CurveWrap::PingPong})
        if (SameName(name, Name(w))) {
            out = w;
            return true;
        }
    return false;
}

// A preset name replaces the whole curve, wraps included, which go back to Clamp. An object
// without "keys" gives an empty curve, which evaluates to 0.
void from_json(const nlohmann::json& j, AnimationCurve& c) {
    if (j.is_string()) {
        const std::string name = j.get<std::string>();
        if (SameName(name, "Linear"))
            c = AnimationCurve::Linear(0, 0, 1, 1);
        else if (SameName(name, "EaseIn"))
            c = AnimationCurve::EaseIn(0, 0, 1, 1);
        else if (SameName(name, "EaseOut"))
            c = AnimationCurve::EaseOut(0, 0, 1, 1);
        else if (SameName(name, "EaseInOut"))
            c = AnimationCurve::EaseInOut(0, 0, 1, 1);
        else
            throw std::invalid_argument("unknown curve " + name);
        return;
    }
    if (!j.is_object()) throw std::invalid_argument("a curve is an object or a preset name");
    AnimationCurve out;
    std::vector<bool> given;  // tangents given, by key as read
    std::vector<CurveKey> read;
    for (const auto& k : j.value("keys", nlohmann::json::array())) {
        CurveKey key;
        bool tangents = false;
        if (k.is_array()) {
            if (k.size() != 2 && k.size() != 4)
                throw std::invalid_argument("a key is [time, value] or [time, value, in, out]");
            key.time = k[0].get<float>();
            key.value = k[1].get<float>();
            if (k.size() == 4) {
                key.inTangent = k[2].get<float>();
                key.outTangent = k[3].get<float>();
                tangents = true;
            }
        } else if (k.is_object()) {
            key.time = k.at("time").get<float>();
            key.value = k.at("value").get<float>();
            if (k.contains("in") || k.contains("out")) {
                // "in" alone is used for both sides, while "out" alone leaves the arriving slope
                // at 0. Either one marks the key as having tangents, so it is not smoothed for
                // lack of them.
                key.inTangent = k.value("in", 0.f);
                key.outTangent = k.value("out", key.inTangent);
                tangents = true;
            }
            if (k.contains("interpolation")) {
                const std::string name = k["interpolation"].get<std::string>();
                if (!ParseKeyInterpolation(name, key.interpolation))
                    throw std::invalid_argument("unknown interpolation " + name);
            }
        } else {
            throw std::invalid_argument("a key is an array or an object");
        }
        // Keeps NaN out of the times, which AddKey could not put in order.
        if (!std::isfinite(key.time) || !std::isfinite(key.value))
            throw std::invalid_argument("a key's time and value are finite numbers");
        read.push_back(key);
        given.push_back(tangents);
    }
    for (const CurveKey& k : read) out.AddKey(k);
    // Smooth tangents only for the keys that came without any.
    AnimationCurve smooth = out;
    // Works on a copy because it overwrites every key's tangents, and only some of them are
    // wanted.
    smooth.SmoothTangents();
    std::vector<CurveKey> keys = out.keys();
    // `read` is in document order and may repeat a time, while `keys` is sorted without repeats,
    // so indices don't correspond and keys are matched by time. Exact comparison works because the
    // times are plain copies.
    for (size_t i = 0; i < read.size(); ++i) {
        if (given[i]) continue;
        for (size_t k = 0; k < keys.size(); ++k)
            if (keys[k].time == read[i].time) {
                keys[k].inTangent = smooth.keys()[k].inTangent;
                keys[k].outTangent = smooth.keys()[k].outTangent;
            }
    }
    // Has to come before the wraps are read: the assignment sets both to Clamp and would undo them
    // afterwards.
    c = AnimationCurve(std::move(keys));
    for (auto [field, wrap] : {std::pair{"preWrap", &c.preWrap}, {"postWrap", &c.postWrap}}) {
        if (!j.contains(field)) continue;
        const std::string name = j[field].get<std::string>();
        if (!ParseCurveWrap(name, *wrap)) throw std::invalid_argument("unknown wrap " + name);
    }
}

// Both tangents are written for every key, so reading the result back smooths nothing.
// Interpolation and wraps are left out at their defaults, which from_json restores. A curve read
// from a preset name is written as keys.
void to_json(nlohmann::json& j, const AnimationCurve& c) {
    nlohmann::json keys = nlohmann::json::array();
    for (const CurveKey& k : c.keys()) {
        nlohmann::json o{
            {"time", k.time}, {"value", k.value}, {"in", k.inTangent}, {"out", k.outTangent}};
        if (k.interpolation != KeyInterpolation::Hermite)
            o["interpolation"] = Name(k.interpolation);
        keys.push_back(std::move(o));
    }
    j = nlohmann::json{{"keys", std::move(keys)}};
    if (c.preWrap != CurveWrap::Clamp) j["preWrap"] = Name(c.preWrap);
    if (c.postWrap != CurveWrap::Clamp) j["postWrap"] = Name(c.postWrap);
}

}  // namespace engine
