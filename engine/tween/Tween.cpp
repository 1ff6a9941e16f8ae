/*
 * Moves values from their current state to a target over time through getter and setter functions,
 * and arranges such moves and callbacks on timelines. Each tween or sequence is a record in a
 * pool, which the Tween and Sequence handles reach by index and generation, so an outdated handle
 * finds nothing. Advance steps the records in the active list; one that ends is first marked dead,
 * and Compact later frees its slot. A tween put into a sequence leaves the active list and is
 * driven by that sequence from then on.
 */
#include "engine/tween/Tween.h"

#include <type_traits>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>

#include "engine/core/Engine.h"
#include "engine/render/Camera.h"

namespace engine {

// Maps progress 0..1 to an eased factor that is 0 at the start and 1 at the end. The factor itself
// may leave that range: the Back curves overshoot, so OutBack at t = 0.5 gives about 1.09 and
// InBack about -0.09. Setters must therefore cope with values slightly outside from..to.
float EaseValue(Ease ease, float t) {
    t = std::clamp(t, 0.f, 1.f);
    constexpr float c1 = 1.70158f, c2 = c1 * 1.525f, c3 = c1 + 1;
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return 1 - (1 - t) * (1 - t);
        case Ease::InOutQuad:
            return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.f) / 2;
        case Ease::InCubic:
            return t * t * t;
        case Ease::OutCubic:
            return 1 - std::pow(1 - t, 3.f);
        case Ease::InOutCubic:
            return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.f) / 2;
        case Ease::InSine:
            return 1 - std::cos(t * kPi / 2);
        case Ease::OutSine:
            return std::sin(t * kPi / 2);
        case Ease::InOutSine:
            return -(std::cos(kPi * t) - 1) / 2;
        case Ease::InBack:
            return c3 * t * t * t - c1 * t * t;
        case Ease::OutBack:
            return 1 + c3 * std::pow(t - 1, 3.f) + c1 * std::pow(t - 1, 2.f);
        case Ease::InOutBack:
            return t < 0.5f ? (std::pow(2 * t, 2.f) * ((c2 + 1) * 2 * t - c2)) / 2
                            : (std::pow(2 * t - 2, 2.f) * ((c2 + 1) * (t * 2 - 2) + c2) + 2) / 2;
        case Ease::OutBounce: {
            // n1 is d1 squared (2.75 * 2.75 = 7.5625), which makes the first arc reach exactly 1
            // at t = 1 / d1. The later arcs are the same parabola shifted to its own low point:
            // the second bottoms out at 0.75 and is back at 0.25 + 0.75 = 1 at both of its ends,
            // so the pieces join without a jump.
            constexpr float n1 = 7.5625f, d1 = 2.75f;
            if (t < 1 / d1) return n1 * t * t;
            if (t < 2 / d1) {
                t -= 1.5f / d1;
                return n1 * t * t + 0.75f;
            }
            if (t < 2.5f / d1) {
                t -= 2.25f / d1;
                return n1 * t * t + 0.9375f;
            }
            t -= 2.625f / d1;
            return n1 * t * t + 0.984375f;
        }
    }
    // Reached only for an enum value without a case above, which then runs as linear on the
    // clamped t.
    return t;
}

// Case, '_', '-' and spaces do not matter: "In-Out Quad" becomes "inoutquad" and matches. For an
// unknown or empty name `out` keeps its old value.
bool ParseEase(std::string_view name, Ease& out) {
    static constexpr std::pair<std::string_view, Ease> kNames[] = {
        {"linear", Ease::Linear},         {"inquad", Ease::InQuad},
        {"outquad", Ease::OutQuad},       {"inoutquad", Ease::InOutQuad},
        {"incubic", Ease::InCubic},       {"outcubic", Ease::OutCubic},
        {"inoutcubic", Ease::InOutCubic}, {"insine", Ease::InSine},
        {"outsine", Ease::OutSine},       {"inoutsine", Ease::InOutSine},
        {"inback", Ease::InBack},         {"outback", Ease::OutBack},
        {"inoutback", Ease::InOutBack},   {"outbounce", Ease::OutBounce},
    };
    std::string lower;
    for (char c : name)
        if (c != '_' && c != '-' && c != ' ')
            lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    for (const auto& [n, e] : kNames)
        if (n == lower) {
            out = e;
            return true;
        }
    return false;
}

namespace {
// Slack in seconds when testing whether a tween or sequence has reached its end.
constexpr float kTimeEpsilon = 1e-5f;
}  // namespace

struct TweenSystem::Impl {
    // One entry on a sequence's timeline, either a child tween or a callback. `fired` serves
    // callbacks only; whether a child is done is told by its own `alive`.
    struct Item {
        float at = 0;
        uint32_t tween = 0;  // pool index, or none when a callback
        bool isTween = false;
        std::function<void()> callback;
        bool fired = false;
    };
    // One pool slot, used for single tweens and sequences alike; `isSequence` tells which of the
    // fields below count.
    struct Data {
        // Goes up when the slot is released, so handles to the previous user no longer match in
        // Get.
        uint32_t generation = 1;
        bool alive = false;
        bool isSequence = false;
        bool inSequence = false;
        // Keeps a tween that never had an owner apart from one whose owner is gone; only the
        // latter is stopped by OwnerGone.
        bool hasOwner = false;
        Handle<Object> owner;
        int dims = 1;
        std::function<Vec4()> get;
        std::function<void(const Vec4&)> set;
        // `from` is not known at creation; it is read through `get` when the tween really starts.
        Vec4 from, to;
        // `elapsed` runs from creation and includes the delay.
        float duration = 0, delay = 0, elapsed = 0;
        bool started = false;
        Ease ease = Ease::OutQuad;
        bool unscaled = false;
        // -1 repeats without end. With yoyo each single leg counts as a loop, so there and back is
        // 2.
        int loops = 1;
        bool yoyo = false;
        std::function<void()> onComplete, onUpdate;
        std::vector<Item> items;
        // `seqDuration` is the end of the timeline so far, where Append places the next tween;
        // `lastAt` is the start of the tween inserted last, which Join reuses.
        float seqDuration = 0, lastAt = 0;
    };

    explicit Impl(Engine& e) : engine(e) {}
    Engine& engine;
    // Records are allocated one by one, so a Data& held while a callback runs stays valid even
    // when that callback creates tweens and the vector grows.
    std::vector<std::unique_ptr<Data>> pool;
    std::vector<uint32_t> freeList;
    std::vector<uint32_t> active;  // creation order
    bool advancing = false;

    Data* Get(uint32_t index, uint32_t gen) {
        if (index >= pool.size()) return nullptr;
        Data* d = pool[index].get();
        return d->alive && d->generation == gen ? d : nullptr;
    }

    // Takes a freed slot if there is one. The record is reset to defaults except for its
    // generation, which must survive or old handles could match the new tween.
    uint32_t New() {
        uint32_t id;
        if (!freeList.empty()) {
            id = freeList.back();
            freeList.pop_back();
        } else {
            id = static_cast<uint32_t>(pool.size());
            pool.push_back(std::make_unique<Data>());
        }
        Data& d = *pool[id];
        const uint32_t gen = d.generation;
        d = Data{};
        d.generation = gen;
        d.alive = true;
        active.push_back(id);
        return id;
    }

    // A std::exception from a user callback is logged and goes no further, so the remaining tweens
    // of the same pass are still stepped.
    void Call(const std::function<void()>& fn) {
        if (!fn) return;
        try {
            fn();
        } catch (const std::exception& e) {
            engine.log().Error(std::string("tween callback failed: ") + e.what());
        }
    }

    bool OwnerGone(const Data& d) const { return d.hasOwner && !d.owner.Alive(); }

    // Length from creation to end, delay included: delay 0.2, duration 0.5 and 3 loops give 1.7.
    // An endless tween counts as a single loop here, so it cannot make a sequence endless.
    float Total(const Data& d) const {
        if (d.isSequence) return d.delay + d.seqDuration;
        return d.delay + d.duration * static_cast<float>(std::max(d.loops, 1));
    }

    void Apply(Data& d, float p) {
        const float k = EaseValue(d.ease, p);
        d.set(d.from + (d.to - d.from) * k);
    }

    // Puts a single tween at `time` since its creation; true once it has finished.
    bool ApplyAt(Data& d, float time) {
        // Must come before any use of `get` or `set`, since those usually hold a raw pointer to
        // the owner. The tween then ends without onComplete.
        if (OwnerGone(d)) {
            d.alive = false;
            return true;
        }
        d.elapsed = time;
        if (time < d.delay) return false;
        if (!d.started) {
            d.started = true;
            // Reading the start value only after the delay lets a tween pick up where earlier ones
            // left the value, for example the previous step of a sequence.
            d.from = d.get();
        }
        const float local = time - d.delay;
        bool done = false;
        float p = 1;
        bool backwards = false;
        // Without a length there is nothing to interpolate or repeat: the tween jumps to `to` on
        // the first step past its delay, even if set to loop endlessly.
        if (d.duration <= 0) {
            done = true;
        } else {
            // With duration 0.5, 3 loops and yoyo, local = 0.7 gives loopsDone = 1 and p = 0.4.
            // The second leg runs backwards, so the curve is evaluated at 0.6.
            const float loopsDone = std::floor(local / d.duration);
            const float loops = static_cast<float>(std::max(d.loops, 1));
            // The epsilon keeps float sums of frame times from costing an extra frame.
            if (d.loops >= 0 && local >= d.duration * loops - kTimeEpsilon) {
                done = true;
                backwards = d.yoyo && (std::max(d.loops, 1) % 2 == 0);
            } else {
                p = (local - loopsDone * d.duration) / d.duration;
                backwards = d.yoyo && (static_cast<long>(loopsDone) % 2 == 1);
            }
        }
        if (done) {
            // Writes the exact end value instead of an eased one, so no rounding is left over.
            // After an even number of yoyo legs that is the start value.
            d.set(backwards ? d.from : d.to);
        } else {
            Apply(d, backwards ? 1 - p : p);
        }
        Call(d.onUpdate);
        if (done) {
            // Cleared before onComplete, so inside the callback the handle already reads as
            // inactive and killing the tween again does nothing.
            d.alive = false;
            Call(d.onComplete);
        }
        return done;
    }

    // Puts a sequence at `time` since its creation, delay included; true once it has ended. Items
    // are visited in the order they were inserted, not sorted by their time.
    bool SequenceAt(Data& s, float time) {
        s.elapsed = time;
        if (time < s.delay) return false;
        const float local = time - s.delay;
        // By index: callbacks may append to nothing here, but may kill children.
        for (size_t i = 0; i < s.items.size(); ++i) {
            Item& it = s.items[i];
            if (!it.isTween) {
                if (!it.fired && local >= it.at) {
                    it.fired = true;
                    Call(it.callback);
                }
                continue;
            }
            Data& child = *pool[it.tween];
            if (!child.alive || local < it.at) continue;
            // A long frame may pass the child's end, so its time is capped: a child at 1 with
            // total 0.5 gets 0.5, not 0.8, when local is 1.8. The child runs on the sequence's
            // clock, so its own `unscaled` setting has no effect here.
            ApplyAt(child, std::min(local - it.at, Total(child)));
        }
        // A sequence without length passes this test on its first step after the delay.
        if (local >= s.seqDuration - kTimeEpsilon) {
            // Whatever rounding left short of its end finishes now, in timeline order.
            for (size_t i = 0; i < s.items.size(); ++i) {
                Item& it = s.items[i];
                if (!it.isTween && !it.fired) {
                    it.fired = true;
                    Call(it.callback);
                } else if (it.isTween && pool[it.tween]->alive) {
                    Finish(*pool[it.tween], true);
                }
            }
            s.alive = false;
            // Comes before onComplete, so handles to the children are already outdated when that
            // callback runs.
            ReleaseChildren(s);
            Call(s.onComplete);
            return true;
        }
        return false;
    }

    // Children are not in the active list, so Compact does not get to see them; their slots go
    // back to the free list here. Raising the generation makes the handles to them fail.
    void ReleaseChildren(Data& s) {
        for (Item& it : s.items)
            if (it.isTween) {
                Data& child = *pool[it.tween];
                child.alive = false;
                child.generation++;
                freeList.push_back(it.tween);
            }
        s.items.clear();
    }

    void Step(Data& d, float scaled, float unscaled) {
        const float dt = d.unscaled ? unscaled : scaled;
        if (d.isSequence)
            SequenceAt(d, d.elapsed + dt);
        else
            ApplyAt(d, d.elapsed + dt);
    }

    // Ends a tween or sequence at once. Without `complete` the value stays where it is and no
    // callback runs; with it the value jumps to its end, a sequence fires its remaining callbacks,
    // and onComplete follows. The slot itself stays taken until Compact.
    void Finish(Data& d, bool complete) {
        if (!d.alive) return;
        if (!complete) {
            d.alive = false;
            if (d.isSequence) ReleaseChildren(d);
            return;
        }
        if (d.isSequence) {
            // A time just past the end makes SequenceAt take its closing branch, which finishes
            // the children and calls onComplete.
            SequenceAt(d, d.delay + d.seqDuration + 1e-6f);
            // Children that could not finish (endless loops) end here.
            for (Item& it : d.items)
                if (it.isTween && pool[it.tween]->alive) Finish(*pool[it.tween], true);
            // After the call above the sequence has normally ended and its items are cleared, so
            // this only acts if the end was not reached.
            if (d.alive) {
                d.alive = false;
                ReleaseChildren(d);
                Call(d.onComplete);
            }
            return;
        }
        if (OwnerGone(d)) {
            d.alive = false;
            return;
        }
        // A tween finished during its delay still needs its start value, because an even yoyo ends
        // there.
        if (!d.started) {
            d.started = true;
            d.from = d.get();
        }
        // Two yoyo loops end at `from`, three at `to`; an endless tween (-1) is taken to `to`.
        const bool backwards = d.yoyo && d.loops > 0 && d.loops % 2 == 0;
        d.set(backwards ? d.from : d.to);
        d.alive = false;
        Call(d.onComplete);
    }

    // Filters the active list in place, keeping creation order, and frees the dead slots. It
    // shifts positions in the list, so it must not run while Advance is walking it by index.
    void Compact() {
        size_t w = 0;
        for (uint32_t id : active) {
            Data& d = *pool[id];
            if (d.alive && !d.inSequence) {
                active[w++] = id;
            } else if (!d.alive && !d.inSequence) {
                d.generation++;
                // Dropping the functions now releases whatever they captured, instead of holding
                // it until the slot is reused.
                d.get = nullptr;
                d.set = nullptr;
                d.onComplete = d.onUpdate = nullptr;
                d.owner.Reset();
                freeList.push_back(id);
            }
        }
        active.resize(w);
    }

    void KillAllSilently() {
        for (uint32_t id : active) Finish(*pool[id], false);
        Compact();
    }

    // A tween owned by a component also matches the node that component sits on, but a tween owned
    // by a node does not match its components. A tween without an owner matches nothing.
    static bool Matches(const Data& d, const Object* target) {
        if (!d.hasOwner) return false;
        const Object* o = d.owner.Get();
        if (!o) return false;
        if (o == target) return true;
        const auto* c = dynamic_cast<const Component*>(o);
        // Both sides are compared as Object pointers, so they refer to the same base part of the
        // node.
        return c && static_cast<const Object*>(&c->node()) == target;
    }
};

// --- Tween handle -----------------------------------------------------------------------

// NOLINTNEXTLINE(bugprone-macro-parentheses): var names the declared variable
#define TWEEN_DATA(var) auto* var = system_ ? system_->impl_->Get(index_, generation_) : nullptr;

// False for an empty handle, for a tween that has ended, and for a slot that has since gone to
// another tween. The setters below look the tween up the same way and then do nothing but return
// the handle, so chained calls need no check.
bool Tween::IsActive() const {
    TWEEN_DATA(d);
    return d != nullptr;
}
Tween& Tween::SetEase(Ease ease) {
    TWEEN_DATA(d);
    if (d) d->ease = ease;
    return *this;
}
Tween& Tween::SetDelay(float seconds) {
    TWEEN_DATA(d);
    if (d) d->delay = std::max(seconds, 0.f);
    return *this;
}
Tween& Tween::SetUnscaled(bool unscaled) {
    TWEEN_DATA(d);
    if (d) d->unscaled = unscaled;
    return *this;
}
// Any negative count means endless and 0 becomes 1. Sequences ignore the call.
Tween& Tween::SetLoops(int loops, bool yoyo) {
    TWEEN_DATA(d);
    if (d && !d->isSequence) {
        d->loops = loops < 0 ? -1 : std::max(loops, 1);
        d->yoyo = yoyo;
    }
    return *this;
}
Tween& Tween::OnComplete(std::function<void()> fn) {
    TWEEN_DATA(d);
    if (d) d->onComplete = std::move(fn);
    return *this;
}
Tween& Tween::OnUpdate(std::function<void()> fn) {
    TWEEN_DATA(d);
    if (d) d->onUpdate = std::move(fn);
    return *this;
}
void Tween::Kill(bool complete) {
    TWEEN_DATA(d);
    if (d) system_->impl_->Finish(*d, complete);
    // While Advance is running, freeing is left to the Compact at its end; a callback that kills a
    // tween must not shift the list being walked.
    if (system_ && !system_->impl_->advancing) system_->impl_->Compact();
}
// Length of one loop without the delay, or the whole timeline for a sequence; 0 for an inactive
// handle.
float Tween::Duration() const {
    TWEEN_DATA(d);
    return d ? (d->isSequence ? d->seqDuration : d->duration) : 0.f;
}
// 0 while the delay is still running. It does not restart with each loop.
float Tween::Elapsed() const {
    TWEEN_DATA(d);
    return d ? std::max(d->elapsed - d->delay, 0.f) : 0.f;
}

// --- Sequence ---------------------------------------------------------------------------

Sequence& Sequence::Insert(float at, Tween t) {
    TWEEN_DATA(s);
    // An index only has meaning in the pool it came from, so a tween of another system is refused.
    if (!s || t.system_ != system_) return *this;
    auto* impl = system_->impl_.get();
    auto* child = impl->Get(t.index_, t.generation_);
    // A tween can belong to one sequence only, and sequences cannot be nested. A refused tween is
    // left as it was and keeps running on its own if still active.
    if (!child || child->inSequence || child == s || child->isSequence) return *this;
    child->inSequence = true;
    at = std::max(at, 0.f);
    TweenSystem::Impl::Item item;
    item.at = at;
    item.tween = t.index_;
    item.isTween = true;
    s->items.push_back(std::move(item));
    s->lastAt = at;
    // The child's length is read once, here, so delay and loops must be set before inserting. At 1
    // with delay 0.2 and duration 0.5 it moves the end to at least 1.7.
    s->seqDuration = std::max(s->seqDuration, at + impl->Total(*child));
    // Without this the child would be stepped twice, by Advance and by its sequence.
    std::erase(impl->active, t.index_);
    return *this;
}
// Starts at the current end: after a 0.5 tween, one of 0.3 runs from 0.5 to 0.8.
Sequence& Sequence::Append(Tween t) {
    TWEEN_DATA(s);
    return s ? Insert(s->seqDuration, t) : *this;
}
// Starts together with the tween inserted last, or at 0 if there is none yet. Callbacks and
// intervals do not move that point.
Sequence& Sequence::Join(Tween t) {
    TWEEN_DATA(s);
    return s ? Insert(s->lastAt, t) : *this;
}
// Only pushes the end back without adding an item, so an interval at the very end delays
// onComplete.
Sequence& Sequence::AppendInterval(float seconds) {
    TWEEN_DATA(s);
    if (s) s->seqDuration += std::max(seconds, 0.f);
    return *this;
}
Sequence& Sequence::InsertCallback(float at, std::function<void()> fn) {
    TWEEN_DATA(s);
    if (!s) return *this;
    TweenSystem::Impl::Item item;
    item.at = std::max(at, 0.f);
    item.callback = std::move(fn);
    s->seqDuration = std::max(s->seqDuration, item.at);
    s->items.push_back(std::move(item));
    return *this;
}
Sequence& Sequence::AppendCallback(std::function<void()> fn) {
    TWEEN_DATA(s);
    return s ? InsertCallback(s->seqDuration, std::move(fn)) : *this;
}

#undef TWEEN_DATA

// --- TweenSystem ------------------------------------------------------------------------

TweenSystem::TweenSystem(Engine& engine) : impl_(std::make_unique<Impl>(engine)), engine_(engine) {}
// Defined here because unique_ptr needs the complete Impl to destroy it.
TweenSystem::~TweenSystem() = default;

namespace {
Vec4 Pack(float v) {
    return {v, 0, 0, 0};
}
Vec4 Pack(Vec2 v) {
    return {v.x, v.y, 0, 0};
}
Vec4 Pack(const Vec3& v) {
    return {v.x, v.y, v.z, 0};
}
// Reverse of Pack; a type other than float and Vec2 is read as a Vec3.
template <class V>
V Unpack(const Vec4& v) {
    if constexpr (std::is_same_v<V, float>)
        return v.x;
    else if constexpr (std::is_same_v<V, Vec2>)
        return Vec2{v.x, v.y};
    else
        return Vec3{v.x, v.y, v.z};
}
template <class V>
constexpr int Dims() {
    return std::is_same_v<V, float> ? 1 : std::is_same_v<V, Vec2> ? 2 : 3;
}
}  // namespace

// Every value kind is tweened as a Vec4 with the unused components left at 0.
template <class V>
Tween TweenSystem::ToValue(Object* owner, std::function<V()> get, std::function<void(V)> set, V end,
                           float duration) {
    // A missing getter or setter yields an empty handle and takes no slot.
    if (!get || !set) return {};
    const uint32_t id = impl_->New();
    auto& d = *impl_->pool[id];
    d.hasOwner = owner != nullptr;
    d.owner = Handle<Object>(owner);
    d.dims = Dims<V>();
    d.get = [g = std::move(get)] { return Pack(g()); };
    d.set = [s = std::move(set)](const Vec4& v) { s(Unpack<V>(v)); };
    d.to = Pack(end);
    // A negative duration becomes 0, which ends the tween on its first step.
    d.duration = std::max(duration, 0.f);
    d.ease = defaultEase;
    return Tween(this, id, d.generation);
}

Tween TweenSystem::To(Object* owner, std::function<float()> get, std::function<void(float)> set,
                      float end, float duration) {
    return ToValue<float>(owner, std::move(get), std::move(set), end, duration);
}

Tween TweenSystem::To(Object* owner, std::function<Vec2()> get, std::function<void(Vec2)> set,
                      Vec2 end, float duration) {
    return ToValue<Vec2>(owner, std::move(get), std::move(set), end, duration);
}

Tween TweenSystem::To(Object* owner, std::function<Vec3()> get, std::function<void(Vec3)> set,
                      Vec3 end, float duration) {
    return ToValue<Vec3>(owner, std::move(get), std::move(set), end, duration);
}

namespace {
// Null for a null component as well as for one of the wrong kind, but only the wrong kind is
// logged.
template <class I>
I* As(Component* c, Engine& engine, const char* what) {
    auto* t = dynamic_cast<I*>(c);
    if (c && !t) engine.log().Error(std::string("tween target is not ") + what);
    return t;
}
}  // namespace

Tween TweenSystem::AnchorPos(Component* rect, Vec2 end, float duration) {
    auto* t = As<AnchoredPositionTarget>(rect, engine_, "a layout rectangle");
    if (!t) return {};
    // `rect` is passed as owner of the object behind `t`, so the captured pointer is no longer
    // used once the component is gone.
    return To(rect, std::function<Vec2()>([t] { return t->GetAnchoredPosition(); }),
              std::function<void(Vec2)>([t](Vec2 v) { t->SetAnchoredPosition(v); }), end, duration);
}

Tween TweenSystem::AnchorPosX(Component* rect, float x, float duration) {
    auto* t = As<AnchoredPositionTarget>(rect, engine_, "a layout rectangle");
    if (!t) return {};
    return To(rect, std::function<float()>([t] { return t->GetAnchoredPosition().x; }),
              std::function<void(float)>([t](float v) {
                  // The other coordinate is read anew at each write, so X and Y can be tweened at
                  // the same time without undoing each other.
                  t->SetAnchoredPosition({v, t->GetAnchoredPosition().y});
              }),
              x, duration);
}

Tween TweenSystem::AnchorPosY(Component* rect, float y, float duration) {
    auto* t = As<AnchoredPositionTarget>(rect, engine_, "a layout rectangle");
    if (!t) return {};
    return To(rect, std::function<float()>([t] { return t->GetAnchoredPosition().y; }),
              std::function<void(float)>([t](float v) {
                  t->SetAnchoredPosition({t->GetAnchoredPosition().x, v});
              }),
              y, duration);
}

Tween TweenSystem::LocalMove(Node* node, Vec3 end, float duration) {
    if (!node) return {};
    return To(node, std::function<Vec3()>([node] { return node->localPosition(); }),
              std::function<void(Vec3)>([node](Vec3 v) { node->SetLocalPosition(v); }), end,
              duration);
}

// Works on position() instead of localPosition(), so the start and each step are in the same space
// as `worldEnd`.
Tween TweenSystem::Move(Node* node, Vec3 worldEnd, float duration) {
    if (!node) return {};
    return To(node, std::function<Vec3()>([node] { return node->position(); }),
              std::function<void(Vec3)>([node](Vec3 v) { node->SetPosition(v); }), worldEnd,
              duration);
}

Tween TweenSystem::Scale(Node* node, Vec3 end, float duration) {
    if (!node) return {};
    return To(node, std::function<Vec3()>([node] { return node->localScale(); }),
              std::function<void(Vec3)>([node](Vec3 v) { node->SetLocalScale(v); }), end, duration);
}

Tween TweenSystem::Fade(Component* group, float alpha, float duration) {
    auto* t = As<AlphaTarget>(group, engine_, "an alpha target");
    if (!t) return {};
    return To(group, std::function<float()>([t] { return t->GetAlpha(); }),
              std::function<void(float)>([t](float v) { t->SetAlpha(v); }), alpha, duration);
}

Tween TweenSystem::OrthoSize(Camera* camera, float size, float duration) {
    if (!camera) return {};
    return To(camera, std::function<float()>([camera] { return camera->orthographicSize; }),
              std::function<void(float)>([camera](float v) { camera->orthographicSize = v; }), size,
              duration);
}

// A sequence has no owner of its own, so Kill and IsTweening find it through its children. It is
// active at once and must be filled before the next Advance, or it ends there as an empty one
// unless it has a delay.
Sequence TweenSystem::CreateSequence() {
    const uint32_t id = impl_->New();
    auto& d = *impl_->pool[id];
    d.isSequence = true;
    return Sequence(this, id, d.generation);
}

// Inside a sequence only the matching children are ended; the sequence runs on and their time
// stays as a gap. Each ended tween counts separately in the result.
int TweenSystem::Kill(const Object* target, bool complete) {
    if (!target) return 0;
    int n = 0;
    // By index and over a snapshot length: completion callbacks may start new tweens.
    const size_t count = impl_->active.size();
    for (size_t i = 0; i < count; ++i) {
        // The list is indexed afresh on each turn because a new tween may reallocate it, while the
        // record itself does not move.
        Impl::Data& d = *impl_->pool[impl_->active[i]];
        if (!d.alive) continue;
        if (d.isSequence) {
            for (auto& it : d.items)
                if (it.isTween) {
                    Impl::Data& c = *impl_->pool[it.tween];
                    if (c.alive && Impl::Matches(c, target)) {
                        impl_->Finish(c, complete);
                        ++n;
                    }
                }
        } else if (Impl::Matches(d, target)) {
            impl_->Finish(d, complete);
            ++n;
        }
    }
    if (!impl_->advancing) impl_->Compact();
    return n;
}

// A sequence counts as one, however many children end with it.
int TweenSystem::KillAll(bool complete) {
    int n = 0;
    const size_t count = impl_->active.size();
    for (size_t i = 0; i < count; ++i) {
        Impl::Data& d = *impl_->pool[impl_->active[i]];
        if (!d.alive) continue;
        impl_->Finish(d, complete);
        ++n;
    }
    if (!impl_->advancing) impl_->Compact();
    return n;
}

// Looks into sequences too, including children whose turn has not come yet.
bool TweenSystem::IsTweening(const Object* target) const {
    for (uint32_t id : impl_->active) {
        const Impl::Data& d = *impl_->pool[id];
        if (!d.alive) continue;
        if (Impl::Matches(d, target)) return true;
        if (d.isSequence)
            for (const auto& it : d.items)
                if (it.isTween && impl_->pool[it.tween]->alive &&
                    Impl::Matches(*impl_->pool[it.tween], target))
                    return true;
    }
    return false;
}

// Children are counted as part of their sequence. Tweens that ended but still await Compact are
// left out.
size_t TweenSystem::activeCount() const {
    size_t n = 0;
    for (uint32_t id : impl_->active)
        if (impl_->pool[id]->alive) ++n;
    return n;
}

void TweenSystem::Advance(float scaledDt, float unscaledDt) {
    impl_->advancing = true;
    // The length is fixed up front, so tweens created by callbacks during this pass take their
    // first step in the next one.
    const size_t count = impl_->active.size();
    for (size_t i = 0; i < count; ++i) {
        Impl::Data& d = *impl_->pool[impl_->active[i]];
        if (d.alive && !d.inSequence) impl_->Step(d, scaledDt, unscaledDt);
    }
    impl_->advancing = false;
    impl_->Compact();
}

void TweenSystem::OnTweens() {
    Advance(engine_.time().deltaTime(), engine_.time().unscaledDeltaTime());
}

// Ends everything where it stands, without calling onComplete.
void TweenSystem::OnShutdown() {
    impl_->KillAllSilently();
}

}  // namespace engine
