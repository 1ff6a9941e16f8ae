/*
 * Plays keyframed motions on a node, chosen by boolean parameters. Awake turns the JSON settings
 * or the preset into motions and transitions; SetBool and OnEnable then go through Evaluate, which
 * picks a transition and hands its motion to Play. Update moves time_ forward and Sample writes
 * the pose to the node and its components. Only the motion's name is kept between frames, and Find
 * looks it up again each time, so no pointer into the public motions vector can go stale.
 */
#include "engine/anim/Animator.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/core/MathJson.h"

namespace engine {

// Resets k first, so a channel absent from the JSON ends up unset rather than keeping an old
// value. A bad ease name or a wrong type throws, which Awake catches and logs.
void from_json(const nlohmann::json& j, MotionKey& k) {
    k = MotionKey{};
    k.time = j.value("time", 0.f);
    if (j.contains("scale")) {
        // A single number is a uniform scale: 2 becomes (2, 2, 2).
        const auto& s = j["scale"];
        k.scale =
            s.is_number() ? Vec3{s.get<float>(), s.get<float>(), s.get<float>()} : s.get<Vec3>();
    }
    if (j.contains("alpha")) k.alpha = j["alpha"].get<float>();
    if (j.contains("anchoredPosition")) k.anchoredPosition = j["anchoredPosition"].get<Vec2>();
    if (j.contains("localPosition")) k.localPosition = j["localPosition"].get<Vec3>();
    if (j.contains("ease")) {
        Ease e;
        if (!ParseEase(j["ease"].get<std::string>(), e))
            throw std::invalid_argument("unknown ease " + j["ease"].get<std::string>());
        k.ease = e;
    }
    if (j.contains("curve")) k.curve = j["curve"].get<AnimationCurve>();
}

void to_json(nlohmann::json& j, const MotionKey& k) {
    j = nlohmann::json{{"time", k.time}};
    // Unset channels are left out, not written as null: from_json tests with contains(), which is
    // true for a null, and would then fail converting it.
    if (k.scale) j["scale"] = *k.scale;
    if (k.alpha) j["alpha"] = *k.alpha;
    if (k.anchoredPosition) j["anchoredPosition"] = *k.anchoredPosition;
    if (k.localPosition) j["localPosition"] = *k.localPosition;
    if (k.curve) j["curve"] = *k.curve;
}

void from_json(const nlohmann::json& j, Motion& m) {
    m.name = j.at("name").get<std::string>();
    m.keys = j.value("keys", std::vector<MotionKey>{});
    // Duration() takes the last key's time and SampleChannel walks the keys forwards, so both need
    // this order. Being stable, the sort keeps keys with equal times in document order, and the
    // later one wins once that time is reached.
    std::stable_sort(m.keys.begin(), m.keys.end(),
                     [](const MotionKey& a, const MotionKey& b) { return a.time < b.time; });
}

void to_json(nlohmann::json& j, const Motion& m) {
    j = nlohmann::json{{"name", m.name}, {"keys", m.keys}};
}

void from_json(const nlohmann::json& j, AnimatorTransition& t) {
    t.parameter = j.at("parameter").get<std::string>();
    t.value = j.value("value", true);
    t.motion = j.at("motion").get<std::string>();
}

void to_json(nlohmann::json& j, const AnimatorTransition& t) {
    j = nlohmann::json{{"parameter", t.parameter}, {"value", t.value}, {"motion", t.motion}};
}

// Replaces all motions and transitions, but keeps a defaultMotion that was already set. Otherwise
// "Close" is the default, so a panel whose "isopen" was never set shows scaled to 0.85 with alpha
// 0.
void Animator::ApplyPanelPreset() {
    auto key = [](float time, float scale, float alpha, Ease ease) {
        MotionKey k;
        k.time = time;
        k.scale = Vec3{scale, scale, scale};
        k.alpha = alpha;
        k.ease = ease;
        return k;
    };
    // The ease on each first key has no effect, as a segment uses the ease of the key it arrives
    // at.
    motions = {
        Motion{"Open", {key(0, 0.85f, 0, Ease::Linear), key(0.25f, 1, 1, Ease::OutQuad)}},
        Motion{"Close", {key(0, 1, 1, Ease::Linear), key(0.25f, 0.85f, 0, Ease::InQuad)}},
    };
    transitions = {{"isopen", true, "Open"}, {"isopen", false, "Close"}};
    if (defaultMotion.empty()) defaultMotion = "Close";
}

void Animator::Awake() {
    try {
        // A throw here leaves motions as they were and skips the transitions as well, because the
        // assignment happens only after a complete parse.
        if (!motionsJson.is_null()) motions = motionsJson.get<std::vector<Motion>>();
        if (!transitionsJson.is_null())
            transitions = transitionsJson.get<std::vector<AnimatorTransition>>();
    } catch (const std::exception& e) {
        engine().log().Error(std::string("Animator: bad settings: ") + e.what());
    }
    // Runs after the JSON is read, so the preset replaces whatever the settings gave.
    if (preset == "panel")
        ApplyPanelPreset();
    else if (!preset.empty())
        engine().log().Warning("Animator: unknown preset " + preset);
}

void Animator::OnEnable() {
    // Deactivation forgets the playing motion, not the parameters.
    current_.clear();
    time_ = 0;
    Evaluate({});
    if (current_.empty() && !defaultMotion.empty()) {
        // The default pose shows at its end: a closed panel stays closed.
        if (const Motion* m = Find(defaultMotion)) {
            current_ = m->name;
            time_ = m->Duration();
            Sample(*m, time_);
        }
    }
}

const Motion* Animator::Find(std::string_view name) const {
    for (const Motion& m : motions)
        if (m.name == name) return &m;
    return nullptr;
}

// Setting false for the first time still counts as a change, although GetBool already returned
// false. While the component is inactive the value is only stored, and OnEnable acts on it later.
void Animator::SetBool(const std::string& name, bool value) {
    auto it = params_.find(name);
    if (it != params_.end() && it->second == value) return;
    params_[name] = value;
    if (isActiveAndEnabled()) Evaluate(name);
}

bool Animator::GetBool(const std::string& name) const {
    auto it = params_.find(name);
    return it != params_.end() && it->second;
}

// The first matching transition in list order decides, and later ones are not considered. An empty
// `changed` looks at every transition. A parameter that was never set matches nothing, not even a
// transition on false.
void Animator::Evaluate(const std::string& changed) {
    for (const AnimatorTransition& t : transitions) {
        if (!changed.empty() && t.parameter != changed) continue;
        auto it = params_.find(t.parameter);
        if (it == params_.end() || it->second != t.value) continue;
        // Already on this motion: let it run on rather than restart it.
        if (t.motion == current_) return;
        Play(t.motion);
        return;
    }
}

// An unknown name leaves the current motion running. A known one starts over even if it is already
// playing, and sampling at 0 shows its first pose at once instead of on the next Update.
void Animator::Play(std::string_view motion) {
    const Motion* m = Find(motion);
    if (!m) {
        engine().log().Warning("Animator: no motion named " + std::string(motion));
        return;
    }
    current_ = m->name;
    time_ = 0;
    Sample(*m, 0);
}

bool Animator::IsPlaying() const {
    const Motion* m = Find(current_);
    return m && time_ < m->Duration();
}

void Animator::Update() {
    const Motion* m = Find(current_);
    // Once the end is reached nothing more is written, so other code can move the node without
    // being overridden each frame.
    if (!m || time_ >= m->Duration()) return;
    const float dt =
        unscaledTime ? engine().time().unscaledDeltaTime() : engine().time().deltaTime();
    // Clamping makes the last sample fall exactly on the end pose, however long the frame was.
    time_ = std::min(time_ + dt, m->Duration());
    Sample(*m, time_);
}

namespace {
// Value of one channel at t from the keys that set it.
template <class T, class Get>
bool SampleChannel(const std::vector<MotionKey>& keys, float t, Get get, T& out) {
    // Keys that don't set this channel are skipped, so it interpolates straight across them.
    // Before its first key the first value holds, after its last key the last one; with no key at
    // all the result is false and out is untouched.
    const MotionKey* prev = nullptr;
    for (const MotionKey& k : keys) {
        const auto& v = get(k);
        if (!v) continue;
        if (k.time <= t) {
            prev = &k;
            continue;
        }
        if (!prev) {
            out = *v;
            return true;
        }
        const float span = k.time - prev->time;
        // In the panel's "Open" at t = 0.1, f = 0.1 / 0.25 = 0.4, which the curve or ease then
        // shapes into p. p may leave 0..1, and the value overshoots with it.
        const float f = span > 0 ? (t - prev->time) / span : 1.f;
        const float p = span <= 0 ? 1.f : k.curve ? k.curve->Evaluate(f) : EaseValue(k.ease, f);
        out = *get(*prev) + (*v - *get(*prev)) * p;
        return true;
    }
    if (!prev) return false;
    out = *get(*prev);
    return true;
}

template <class I>
I* FindOn(Node& node) {
    for (size_t i = 0; i < node.componentCount(); ++i)
        if (auto* t = dynamic_cast<I*>(node.GetComponentAt(i))) return t;
    return nullptr;
}
}  // namespace

// A channel that no key sets leaves that property of the node alone. Alpha and anchored position
// are dropped quietly when no component on the node accepts them.
void Animator::Sample(const Motion& motion, float t) {
    Vec3 v3;
    if (SampleChannel(
            motion.keys, t,
            [](const MotionKey& k) -> const std::optional<Vec3>& { return k.scale; }, v3))
        node().SetLocalScale(v3);
    if (SampleChannel(
            motion.keys, t,
            [](const MotionKey& k) -> const std::optional<Vec3>& { return k.localPosition; }, v3))
        node().SetLocalPosition(v3);
    float a = 0;
    if (SampleChannel(
            motion.keys, t,
            [](const MotionKey& k) -> const std::optional<float>& { return k.alpha; }, a))
        if (auto* target = FindOn<AlphaTarget>(node()))
            target->SetAlpha(std::clamp(a, 0.f, 1.f));  // overshooting eases
    Vec2 v2;
    if (SampleChannel(
            motion.keys, t,
            [](const MotionKey& k) -> const std::optional<Vec2>& { return k.anchoredPosition; },
            v2))
        if (auto* target = FindOn<AnchoredPositionTarget>(node())) target->SetAnchoredPosition(v2);
}

}  // namespace engine
