/*
 * Runs the frame loop and takes components from Awake to OnDestroy. RunFrame advances the clock,
 * then gives posted tasks, subsystems, pending Starts, fixed steps, updates, HTTP, routines and
 * destruction their turn in a fixed order. A component enters through RegisterComponent, which
 * gives it a slot in components_ and in the hook lists; Enable queues its Start, and Tick passes
 * it over until that has run. Destroy just marks objects and the freeing waits for EndOfFrame or
 * Shutdown, so the raw pointers in these lists hold while the phases walk them. Freed entries
 * become null and CompactComponents squeezes them out, keeping creation order.
 */
#include "engine/core/Engine.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "engine/core/Access.h"
#include "engine/net/Http.h"
#include "engine/platform/Platform.h"

namespace engine {

using detail::Access;

namespace {
// User hooks must not take the loop down: an exception is logged and the loop goes on.
template <class F>
void Guard(Component& c, const char* hook, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        c.engine().log().Error(std::string(hook) + " of " + c.node().name() +
                               " threw: " + e.what());
    } catch (...) {
        c.engine().log().Error(std::string(hook) + " of " + c.node().name() + " threw");
    }
}
}  // namespace

// ---- lifecycle steps -------------------------------------------------------------------

void Access::Register(Engine& e, Component& c) {
    e.RegisterComponent(c);
}

// The flag goes up before the hook, so a cascade started from inside Awake cannot run it again,
// and an Awake that throws still counts as done.
void Access::Awake(Component& c) {
    if (c.awoken_ || c.destroying()) return;
    c.awoken_ = true;
    Guard(c, "Awake", [&] { c.Awake(); });
}

// Needs a finished Awake, the component's own flag and an active node. Callers may therefore call
// it at any time: with a condition unmet, or OnEnable already in force, nothing happens.
void Access::Enable(Component& c) {
    if (!c.awoken_ || c.onEnableCalled_ || !c.enabled_ || c.destroying()) return;
    if (!c.node_->activeInHierarchy()) return;
    c.onEnableCalled_ = true;
    // Queued before the hook, so Start still follows when OnEnable throws. Types that NoteHooks
    // has marked arrive with started_ set and skip the queue.
    if (!c.started_) c.engine().QueueStart(c);
    Guard(c, "OnEnable", [&] { c.OnEnable(); });
}

// Has no destroying() check, because DestroyNow calls it on components already marked, and those
// still need their OnDisable.
void Access::Disable(Component& c) {
    if (!c.onEnableCalled_) return;
    c.onEnableCalled_ = false;
    Guard(c, "OnDisable", [&] { c.OnDisable(); });
}

void Access::Start(Component& c) {
    if (c.started_ || !c.onEnableCalled_ || c.destroying()) return;
    c.started_ = true;
    Guard(c, "Start", [&] { c.Start(); });
}

void Access::OnDestroy(Component& c) {
    if (!c.awoken_) return;
    c.awoken_ = false;  // never twice
    Guard(c, "OnDestroy", [&] { c.OnDestroy(); });
}

// A component that waits for Start after being enabled during Update is not started when
// LateUpdate comes, so the first check holds it back until StartPending has reached it in a later
// frame.
void Access::Tick(Component& c, int which) {
    if (!c.started_ || !c.onEnableCalled_ || c.destroying()) return;
    switch (which) {
        case 0:
            Guard(c, "FixedUpdate", [&] { c.FixedUpdate(); });
            break;
        case 1:
            Guard(c, "Update", [&] { c.Update(); });
            break;
        default:
            Guard(c, "LateUpdate", [&] { c.LateUpdate(); });
            break;
    }
}

// Looks at the node and not at enabled_, so a disabled component on an active node still gets the
// notice. Quit drops the node check as well and reaches awoken components on inactive nodes.
void Access::Pause(Component& c, bool paused) {
    if (!c.awoken_ || c.destroying() || !c.node_->activeInHierarchy()) return;
    Guard(c, "OnApplicationPause", [&] { c.OnApplicationPause(paused); });
}

void Access::Quit(Component& c) {
    if (!c.awoken_ || c.destroying()) return;
    Guard(c, "OnApplicationQuit", [&] { c.OnApplicationQuit(); });
}

// A node's own components come before those of its children, so a cascade wakes parents first.
void Access::CollectComponents(Node& n, std::vector<Handle<Component>>& out) {
    for (auto& c : n.components_) out.emplace_back(c.get());
    for (auto& ch : n.children_) CollectComponents(*ch, out);
}

void Access::CollectNodes(Node& n, std::vector<Node*>& out) {
    out.push_back(&n);
    for (auto& ch : n.children_) CollectNodes(*ch, out);
}

// Borrows the buffer of the current nesting level: an outermost cascade takes buffer 0, and one
// started by its hooks takes buffer 1. The destructor empties the list but leaves its capacity for
// the next cascade at that level.
struct CascadeScratch {
    Engine& e;
    std::vector<Handle<Component>>& list;
    explicit CascadeScratch(Engine& engine)
        : e(engine),
          list(e.cascadeDepth_ < e.cascadeScratch_.size() ? e.cascadeScratch_[e.cascadeDepth_]
                                                          : e.cascadeScratch_.emplace_back()) {
        ++e.cascadeDepth_;
    }
    ~CascadeScratch() {
        list.clear();
        --e.cascadeDepth_;
    }
    CascadeScratch(const CascadeScratch&) = delete;
    CascadeScratch& operator=(const CascadeScratch&) = delete;
};

void Access::CascadeActivation(Node& n, bool nowActive) {
    // A snapshot: hooks may add, move or destroy objects while we go. Hooks may also
    // cascade again, so each level has its own reused buffer.
    CascadeScratch scratch(n.engine());
    auto& list = scratch.list;
    CollectComponents(n, list);
    for (auto& h : list) {
        Component* c = h.Get();
        if (!c || c->destroying()) continue;
        if (nowActive) {
            // Read again for each component, because an earlier hook in this walk may have
            // switched the node back since the snapshot was taken.
            if (!c->node_->activeInHierarchy()) continue;
            Awake(*c);
            if (h.Alive()) Enable(*c);
        } else if (!c->node_->activeInHierarchy()) {
            Disable(*c);
        }
    }
}

// Marking the whole subtree at once makes CreateNode refuse these nodes as parents and makes
// Enable, Start and Tick skip their components, although the objects stay in memory until the end
// of the frame.
void Access::MarkSubtreeDestroying(Node& n) {
    n.destroying_ = true;
    for (auto& c : n.components_) c->destroying_ = true;
    for (auto& ch : n.children_) MarkSubtreeDestroying(*ch);
}

// ---- engine ----------------------------------------------------------------------------

Engine::Engine(EngineOptions options) : options_(std::move(options)) {
    time_.SetFixedDeltaTime(options_.fixedDeltaTime);
    time_.SetMaxFixedStepsPerFrame(options_.maxFixedStepsPerFrame);
    types_ = std::make_unique<TypeRegistry>(*this);
    // The defaults go to the platform services and are not written back, so options().dataPath
    // stays empty when the caller left it empty.
    std::string data = options_.dataPath.empty()
                           ? PlatformServices::DefaultDataPath(options_.appName)
                           : options_.dataPath;
    std::string assets = options_.assetPath.empty() ? std::string("assets") : options_.assetPath;
    platform_ = std::make_unique<PlatformServices>(*this, data, assets, options_.headless);
    http_ = std::make_unique<HttpClient>(log_);
    routines_ = std::make_unique<RoutineScheduler>(*this);
    scenes_ = std::make_unique<SceneManager>(*this);
}

Engine::~Engine() {
    Shutdown();
}

void Engine::AddSubsystem(std::type_index, std::unique_ptr<Subsystem> s) {
    subsystems_.emplace_back(std::type_index(typeid(*s)), std::move(s));
}

template <class F>
void Engine::ForSubsystems(F&& f) {
    // Index walk: a hook may add a subsystem.
    for (std::size_t i = 0; i < subsystems_.size(); ++i) {
        // Caught for each subsystem separately, so those after a failing one still get their hook.
        try {
            f(*subsystems_[i].second);
        } catch (const std::exception& e) {
            log_.Error(std::string("Subsystem hook threw: ") + e.what());
        }
    }
}

// Returns null for a dying parent, since a child added now would miss the mark already set on that
// subtree. Otherwise the parent's child list, or the root list, owns the node and the returned
// pointer does not.
Node* Engine::CreateNode(std::string name, Node* parent) {
    if (parent && parent->destroying()) {
        log_.Error("CreateNode " + name + " refused: parent " + parent->name() +
                   " is being destroyed");
        return nullptr;
    }
    std::unique_ptr<Node> n(Access::NewNode(*this, std::move(name)));
    Node* raw = n.get();
    if (parent) {
        Access::SetParentPointer(*raw, parent);
        Access::Children(*parent).push_back(std::move(n));
    } else {
        Access::Roots(*scenes_).push_back(std::move(n));
    }
    return raw;
}

// Slots are handed out at the end of the list, so comparing two slots compares creation order. The
// component joins all three hook lists because its overrides are not known yet; CallUpdate removes
// it where the base hook turns up.
void Engine::RegisterComponent(Component& c) {
    Access::Slot(c) = components_.size();
    components_.push_back(&c);
    ++liveComponents_;
    for (int k = 0; k < 3; ++k) {
        c.hookSlot_[k] = hooks_[k].size();
        hooks_[k].push_back(&c);
    }
}

// During a Start walk, a component whose turn is still ahead joins that walk and others wait for
// the next one. With the cursor at 3 and the limit at 10, slot 7 starts in this walk, while slot 2
// (already passed) and slot 10 (created since) wait.
void Engine::QueueStart(Component& c) {
    if (c.startQueued_) return;
    c.startQueued_ = true;
    if (startWalk_ && c.slot_ > startCursor_ && c.slot_ < startLimit_) {
        startHeap_.push_back(&c);
        std::push_heap(startHeap_.begin(), startHeap_.end(),
                       [](Component* a, Component* b) { return a->slot_ > b->slot_; });
        return;
    }
    c.startSlot_ = pendingStart_.size();
    pendingStart_.push_back(&c);
}

// Entries are set to null and not erased, because erasing would shift the indexes that later
// components store about themselves.
void Engine::ForgetComponent(Component& c) {
    components_[c.slot_] = nullptr;
    --liveComponents_;
    for (int k = 0; k < 3; ++k)
        if (c.hookSlot_[k] != Component::kNoSlot) {
            hooks_[k][c.hookSlot_[k]] = nullptr;
            c.hookSlot_[k] = Component::kNoSlot;
        }
    if (c.startQueued_) {
        pendingStart_[c.startSlot_] = nullptr;
        c.startQueued_ = false;
    }
}

// Delays count in scaled time: asked for at 1.0 s with a delay of 0.5, the object is due at 1.5 s,
// and a time scale of 0 holds it off. An object may have several entries; the earliest destroys
// it, and the others then find a dead handle and are dropped.
void Engine::Destroy(Object* object, double delaySeconds) {
    if (!object || object->destroying()) return;
    if (delaySeconds > 0) {
        auto ns = static_cast<std::int64_t>(std::llround(delaySeconds * 1e9));
        delayed_.push_back({Handle<Object>(object), time_.timeNs_ + ns});
        return;
    }
    MarkDestroy(object);
}

// For a node, just the node itself is queued; its descendants are marked here and freed along with
// it.
void Engine::MarkDestroy(Object* object) {
    if (object->destroying()) return;
    if (auto* n = dynamic_cast<Node*>(object))
        Access::MarkSubtreeDestroying(*n);
    else
        Access::MarkDestroying(*object);
    pendingDestroy_.emplace_back(object);
}

// The order matters: the hooks need a whole component, ForgetComponent reads the slots stored in
// it, and the erase at the end frees it.
void Engine::DestroyNow(Component* c) {
    Access::Disable(*c);
    Access::OnDestroy(*c);
    ForgetComponent(*c);
    auto& list = Access::Components(c->node());
    std::erase_if(list, [c](auto& p) { return p.get() == c; });
}

void Engine::DestroyNow(Node* node) {
    std::vector<Handle<Component>> comps;
    Access::CollectComponents(*node, comps);
    // Every OnDisable first, then every OnDestroy, as a whole subtree goes at once.
    for (auto& h : comps)
        if (auto* c = h.Get()) Access::Disable(*c);
    for (auto& h : comps)
        if (auto* c = h.Get()) Access::OnDestroy(*c);
    // Hooks may have added components or children to the dying subtree's nodes only
    // through paths that refuse destroying nodes, so the subtree is what it was.
    comps.clear();
    Access::CollectComponents(*node, comps);
    for (auto& h : comps)
        if (auto* c = h.Get()) ForgetComponent(*c);
    Node* parent = node->parent();
    auto& list = parent ? Access::Children(*parent) : Access::Roots(*scenes_);
    auto it = std::find_if(list.begin(), list.end(), [node](auto& p) { return p.get() == node; });
    if (it != list.end()) {
        // Taken out of the list before it is freed, so the list no longer holds the node while its
        // destructor runs.
        std::unique_ptr<Node> doomed = std::move(*it);
        list.erase(it);
        doomed.reset();
    }
}

void Engine::ProcessDestroys() {
    // Destroy hooks may destroy more; bounded so a hook that keeps re-creating and
    // destroying cannot hang the frame (the rest waits for the next frame).
    for (int round = 0; round < 64 && !pendingDestroy_.empty(); ++round) {
        // Requests made by destroy hooks collect in the emptied pendingDestroy_ for the next
        // round, so the batch does not change while it is walked.
        auto batch = std::move(pendingDestroy_);
        pendingDestroy_.clear();
        for (auto& h : batch) {
            Object* o = h.Get();
            if (!o) continue;
            if (auto* n = dynamic_cast<Node*>(o))
                DestroyNow(n);
            else
                DestroyNow(static_cast<Component*>(o));
        }
    }
}

// Delayed destroys that have come due join this frame's batch. The scene load follows the
// destruction, then routines whose hosts died in either step are ended, and compaction comes last
// because it renumbers slots, which no walk may be using then.
void Engine::EndOfFrame() {
    if (!delayed_.empty()) {
        auto due = std::move(delayed_);
        delayed_.clear();
        for (auto& d : due) {
            if (!d.object) continue;
            if (d.dueNs <= time_.timeNs_)
                MarkDestroy(d.object.Get());
            else
                delayed_.push_back(std::move(d));
        }
    }
    ProcessDestroys();
    if (scenes_->loadPending()) scenes_->ApplyPendingLoad();
    routines_->EndRoutinesOfDeadHosts();
    CompactComponents();
}

// The write index never passes the read position, so an entry is overwritten after it has been
// read. From A, null, C, the last moves from index 2 to 1 and its stored slot follows.
void Engine::CompactHookList(int which) {
    auto& list = hooks_[which];
    std::size_t w = 0;
    for (Component* c : list) {
        if (!c) continue;
        c->hookSlot_[which] = w;
        list[w++] = c;
    }
    list.resize(w);
}

void Engine::CompactComponents() {
    // The counts agree when nothing was destroyed since the last compaction, so a frame without
    // destruction stops here.
    if (liveComponents_ == components_.size()) return;
    for (int k = 0; k < 3; ++k) CompactHookList(k);
    std::size_t w = 0;
    for (std::size_t r = 0; r < pendingStart_.size(); ++r)
        if (Component* c = pendingStart_[r]) {
            c->startSlot_ = w;
            pendingStart_[w++] = c;
        }
    pendingStart_.resize(w);
    w = 0;
    for (std::size_t r = 0; r < components_.size(); ++r) {
        if (!components_[r]) continue;
        Access::Slot(*components_[r]) = w;
        components_[w++] = components_[r];
    }
    components_.resize(w);
}

void Engine::StartPending() {
    // In creation order, as far as the components that existed when the walk began.
    const auto later = [](Component* a, Component* b) { return a->slot_ > b->slot_; };
    startHeap_.clear();
    for (Component* c : pendingStart_)
        if (c) startHeap_.push_back(c);
    // Emptied before the walk, so whatever QueueStart puts here meanwhile is kept for the next
    // frame.
    pendingStart_.clear();
    // QueueStart pushes with the same comparison; the two must agree, or pop_heap would not
    // deliver the lowest slot first.
    std::make_heap(startHeap_.begin(), startHeap_.end(), later);
    startLimit_ = components_.size();
    startWalk_ = true;
    while (!startHeap_.empty()) {
        std::pop_heap(startHeap_.begin(), startHeap_.end(), later);
        Component* c = startHeap_.back();
        startHeap_.pop_back();
        if (c->slot_ >= startLimit_) {
            c->startSlot_ = pendingStart_.size();
            pendingStart_.push_back(c);
            continue;
        }
        // Set before Start runs, because QueueStart compares against it when this Start enables
        // another component.
        startCursor_ = c->slot_;
        // Dropped if disabled meanwhile: the next OnEnable queues it again.
        c->startQueued_ = false;
        Access::Start(*c);
    }
    startWalk_ = false;
}

void Engine::CallUpdate(int which) {
    // Components added during the walk wait; the list is compacted as we go.
    auto& list = hooks_[which];
    const unsigned char bit = static_cast<unsigned char>(1u << which);
    const std::size_t n = list.size();
    std::size_t w = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        Component* c = list[i];
        if (!c) continue;
        if (i < n) {
            Access::Tick(*c, which);
            // The base hook that just ran has set this bit, so the component leaves the list and
            // costs nothing here in later frames.
            if (c->noHooks_ & bit) {
                c->hookSlot_[which] = Component::kNoSlot;
                continue;
            }
        }
        c->hookSlot_[which] = w;
        list[w++] = c;
    }
    list.resize(w);
}

// Time left over carries to the next frame: with a step of 0.02, a frame of 0.05 runs two steps
// and keeps 0.01. With at most 8 steps, a stall of 1.005 runs 8 and leaves 0.845, of which the
// remainder 0.005 is kept, so later frames do not have to catch up.
void Engine::RunFixedSteps() {
    const std::int64_t step = time_.fixedStepNs_;
    time_.fixedAccumNs_ += time_.deltaNs_;
    int steps = 0;
    while (time_.fixedAccumNs_ >= step && steps < time_.maxFixedSteps_) {
        time_.fixedAccumNs_ -= step;
        time_.fixedTimeNs_ += step;
        time_.inFixedStep_ = true;
        CallUpdate(0);
        ForSubsystems([](Subsystem& s) { s.OnFixedStep(); });
        time_.inFixedStep_ = false;
        ++steps;
    }
    if (time_.fixedAccumNs_ >= step) time_.fixedAccumNs_ %= step;  // dropped after a stall
}

void Engine::RunPosted() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(postedMutex_);
        // Swapped out under the lock and run without it, so a task may call Post without deadlock;
        // what it posts runs in the next frame.
        batch.swap(posted_);
    }
    for (auto& fn : batch) {
        try {
            fn();
        } catch (const std::exception& e) {
            log_.Error(std::string("Posted task threw: ") + e.what());
        }
    }
}

void Engine::Post(std::function<void()> fn) {
    std::lock_guard lock(postedMutex_);
    posted_.push_back(std::move(fn));
}

void Engine::RunFrame(double dt) {
    if (shutDown_) return;
    if (phase_ != FramePhase::Idle) {
        log_.Error("RunFrame called from inside a frame; ignored");
        return;
    }
    // Lengths are whole nanoseconds: a dt of 0.016 gives 16,000,000, and a time scale of 0.5 makes
    // that 8,000,000 scaled. A NaN dt fails the comparison and counts as 0.
    auto dtNs = static_cast<std::int64_t>(std::llround((dt > 0 ? dt : 0) * 1e9));
    auto scaled =
        static_cast<std::int64_t>(std::llround(static_cast<double>(dtNs) * time_.timeScale_));
    ++time_.frameCount_;
    time_.unscaledDeltaNs_ = dtNs;
    time_.unscaledTimeNs_ += dtNs;
    time_.deltaNs_ = scaled;
    time_.timeNs_ += scaled;

    phase_ = FramePhase::Events;
    RunPosted();
    ForSubsystems([](Subsystem& s) { s.OnEvents(); });
    phase_ = FramePhase::UiPointer;
    ForSubsystems([](Subsystem& s) { s.OnUiPointer(); });
    phase_ = FramePhase::Start;
    // Comes before the fixed steps and updates, so a component started here can be ticked in the
    // same frame.
    StartPending();
    phase_ = FramePhase::FixedStep;
    RunFixedSteps();
    phase_ = FramePhase::Update;
    CallUpdate(1);
    ForSubsystems([](Subsystem& s) { s.OnUpdate(); });
    phase_ = FramePhase::Http;
    http_->Poll();
    phase_ = FramePhase::Routines;
    routines_->ResumeDue();
    phase_ = FramePhase::Tweens;
    ForSubsystems([](Subsystem& s) { s.OnTweens(); });
    phase_ = FramePhase::LateUpdate;
    CallUpdate(2);
    ForSubsystems([](Subsystem& s) { s.OnLateUpdate(); });
    phase_ = FramePhase::EndOfFrame;
    // Destruction is done before the subsystems' end-of-frame and render hooks, so they work on
    // the scene as it is afterwards.
    EndOfFrame();
    ForSubsystems([](Subsystem& s) { s.OnEndOfFrame(); });
    phase_ = FramePhase::Render;
    ForSubsystems([](Subsystem& s) { s.OnRender(); });
    phase_ = FramePhase::Idle;
}

void Engine::Run() {
    using clock = std::chrono::steady_clock;
    // A target of 60 gives about 16.7 ms; zero or less gives no waiting at all.
    auto period = options_.targetFrameRate > 0
                      ? std::chrono::duration_cast<clock::duration>(
                            std::chrono::duration<double>(1.0 / options_.targetFrameRate))
                      : clock::duration::zero();
    lastFrame_ = clock::now();
    double dt = 0;
    while (!quitRequested_ && !shutDown_) {
        auto start = clock::now();
        dt = std::chrono::duration<double>(start - lastFrame_).count();
        lastFrame_ = start;
        RunFrame(dt);
        // Counted from the start of the frame, so its own work is part of the period; after a
        // frame that ran over, this returns at once.
        if (period > clock::duration::zero()) std::this_thread::sleep_until(start + period);
    }
}

void Engine::Quit() {
    quitRequested_ = true;
    if (quitSent_) return;
    // Set before the notices go out, so a hook that calls Quit does not send them a second time.
    // The frame in progress still completes, since Run tests the flag between frames.
    quitSent_ = true;
    std::size_t n = components_.size();
    for (std::size_t i = 0; i < n; ++i)
        if (Component* c = components_[i]) Access::Quit(*c);
    ForSubsystems([](Subsystem& s) { s.OnApplicationQuit(); });
}

void Engine::SetApplicationPaused(bool paused) {
    paused_ = paused;
    // The count is taken first, so components added by the hooks are not notified, and the index
    // walk survives a reallocation of the list.
    std::size_t n = components_.size();
    for (std::size_t i = 0; i < n; ++i)
        if (Component* c = components_[i]) Access::Pause(*c, paused);
    ForSubsystems([paused](Subsystem& s) { s.OnApplicationPause(paused); });
}

bool Engine::SendMessage(Node& node, std::string_view method, const std::string& arg) {
    bool any = false;
    std::vector<Handle<Component>> list;
    for (auto& c : Access::Components(node)) list.emplace_back(c.get());
    for (auto& h : list) {
        Component* c = h.Get();
        if (!c || c->destroying()) continue;
        try {
            // Invoke stands on the left of the || so that it runs for every component reached,
            // even after one has taken the message. One that throws counts as a receiver too.
            any = types_->Invoke(*c, method, arg) || any;
        } catch (const std::exception& e) {
            any = true;
            log_.Error("SendMessage " + std::string(method) + " to " + node.name() +
                       " threw: " + e.what());
        }
    }
    return any;
}

bool Engine::SendMessage(std::string_view objectName, std::string_view method,
                         const std::string& arg) {
    Node* n = scenes_->FindNode(objectName);
    if (!n) {
        log_.Warning("SendMessage: no active object named " + std::string(objectName));
        return false;
    }
    if (!SendMessage(*n, method, arg)) {
        log_.Warning("SendMessage " + std::string(method) + " has no receiver on " +
                     std::string(objectName));
        return false;
    }
    return true;
}

void Engine::Shutdown() {
    if (shutDown_) return;
    if (phase_ != FramePhase::Idle) {
        // From inside a frame: finish the frame first.
        quitRequested_ = true;
        return;
    }
    if (!quitSent_) Quit();
    ForSubsystems([](Subsystem& s) { s.OnShutdown(); });
    // Leaving Idle makes a RunFrame or Shutdown called from a destroy hook return without doing
    // anything.
    phase_ = FramePhase::EndOfFrame;
    scenes_->pending_.clear();
    // Destroy hooks may create new root nodes, so the sweep repeats, at most 8 times. Pending
    // scene loads are cleared before and after each round so that none outlives the scene objects.
    for (int round = 0; round < 8 && scenes_->rootCount() > 0; ++round) {
        for (Node* r : scenes_->roots()) MarkDestroy(r);
        ProcessDestroys();
        scenes_->pending_.clear();
    }
    delayed_.clear();
    routines_->StopAll();
    http_->CancelAll();
    CompactComponents();
    phase_ = FramePhase::Idle;
    shutDown_ = true;
    while (!subsystems_.empty()) subsystems_.pop_back();
}

}  // namespace engine
