#pragma once
// The engine context: creates and wires the subsystems (scenes, time, routines, HTTP,
// log, type registry, layers, platform services) and runs frames. No globals: every
// object reaches its engine through its node (Component::engine()).
//
// Headless, the caller sets each frame's length: engine.RunFrame(0.016). Real time:
// engine.Run() measures frames with steady_clock until Quit().

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/core/Routine.h"
#include "engine/core/Scene.h"
#include "engine/core/Subsystem.h"
#include "engine/core/Time.h"
#include "engine/core/TypeRegistry.h"

namespace engine {

class HttpClient;
class PlatformServices;

struct EngineOptions {
    bool headless = true;
    std::string appName = "street";  // names the default persistent data folder
    std::string dataPath;            // persistent data folder; default per platform
    std::string assetPath;           // read-only asset folder; default "assets"
    double fixedDeltaTime = 0.02;
    int maxFixedStepsPerFrame = 8;
    double targetFrameRate = 60;  // Run() only; 0 = as fast as possible
};

class Engine {
public:
    explicit Engine(EngineOptions options = {});
    ~Engine();  // Shutdown() if not done yet
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    const EngineOptions& options() const { return options_; }
    bool headless() const { return options_.headless; }

    Logger& log() { return log_; }
    Time& time() { return time_; }
    const Time& time() const { return time_; }
    SceneManager& scenes() { return *scenes_; }
    RoutineScheduler& routines() { return *routines_; }
    HttpClient& http() { return *http_; }
    TypeRegistry& types() { return *types_; }
    LayerTable& layers() { return layers_; }
    PlatformServices& platform() { return *platform_; }

    // Subsystems, owned by the engine and destroyed in reverse order after the scene
    // objects at shutdown.
    template <class T, class... Args>
    T& AddSubsystem(Args&&... args) {
        auto s = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *s;
        AddSubsystem(std::type_index(typeid(T)), std::move(s));
        return ref;
    }
    template <class T>
    T* GetSubsystem() const {
        for (const auto& s : subsystems_)
            if (auto* t = dynamic_cast<T*>(s.second.get())) return t;
        return nullptr;
    }

    // Scene objects.
    Node* CreateNode(std::string name, Node* parent = nullptr);
    // Marks the object (a node with its subtree, or a component) for destruction at the
    // end of this frame, or at the end of the first frame at least delaySeconds (scaled)
    // later. Repeated calls keep the earliest time.
    void Destroy(Object* object, double delaySeconds = 0);
    void DontDestroyOnLoad(Node* node) { scenes_->DontDestroyOnLoad(node); }
    void LoadScene(std::string name) { scenes_->LoadScene(std::move(name)); }

    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const {
        return scenes_->FindObjectOfType<T>(includeInactive);
    }
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        return scenes_->FindObjectsOfType<T>(includeInactive);
    }

    // Calls the named method (registered in types()) on every component of the node that
    // has it. True when at least one received it.
    bool SendMessage(Node& node, std::string_view method, const std::string& arg = {});
    // The same on the first active node of that name in the loaded scenes; logs a
    // warning and returns false when there is no such node or no receiver.
    bool SendMessage(std::string_view objectName, std::string_view method,
                     const std::string& arg = {});

    // Runs fn on the main thread at the start of the next frame. Safe from any thread.
    void Post(std::function<void()> fn);

    // One frame of dt seconds (real, unscaled). Negative dt counts as 0.
    void RunFrame(double dt);
    // Frames in real time until Quit(); each frame's length is measured.
    void Run();
    // Asks the loop to stop: OnApplicationQuit goes to every component and subsystem (once).
    void Quit();
    bool quitRequested() const { return quitRequested_; }
    // Pause/resume notices from the platform, passed to every live component and subsystem.
    void SetApplicationPaused(bool paused);
    bool applicationPaused() const { return paused_; }
    // Quit notices if not sent yet, then destroys every scene object, ends every routine
    // and request, and shuts the subsystems down. Idempotent.
    void Shutdown();

    FramePhase phase() const { return phase_; }
    bool inFrame() const { return phase_ != FramePhase::Idle; }

private:
    friend struct detail::Access;
    friend class SceneManager;
    void AddSubsystem(std::type_index type, std::unique_ptr<Subsystem> s);
    template <class F>
    void ForSubsystems(F&& f);
    void RegisterComponent(Component& c);
    void StartPending();
    void RunFixedSteps();
    void CallUpdate(int which);  // 0 fixed, 1 update, 2 late
    void ProcessDestroys();      // until none is pending
    void EndOfFrame();
    void MarkDestroy(Object* object);
    void DestroyNow(Node* node);
    void DestroyNow(Component* c);
    void RunPosted();
    void CompactComponents();
    void QueueStart(Component& c);
    void ForgetComponent(Component& c);  // before it is freed
    void CompactHookList(int which);

    friend struct CascadeScratch;

    EngineOptions options_;
    Logger log_;
    Time time_;
    LayerTable layers_;
    std::unique_ptr<TypeRegistry> types_;
    std::unique_ptr<PlatformServices> platform_;
    std::unique_ptr<HttpClient> http_;
    std::unique_ptr<RoutineScheduler> routines_;
    std::unique_ptr<SceneManager> scenes_;
    std::vector<std::pair<std::type_index, std::unique_ptr<Subsystem>>> subsystems_;

    // Every live component, in creation order; null where one was destroyed.
    std::vector<Component*> components_;
    std::size_t liveComponents_ = 0;
    // Per-frame hook k's candidates, in creation order; a component leaves once its hook
    // proves to be the empty base one. Null where one was destroyed.
    std::vector<Component*> hooks_[3];
    // Enabled but not started yet; null where one was destroyed.
    std::vector<Component*> pendingStart_;
    // While StartPending walks: a min-heap by slot, so components enabled by a Start run
    // in the same walk exactly when a walk over every component would reach them.
    std::vector<Component*> startHeap_;
    bool startWalk_ = false;
    std::size_t startCursor_ = 0, startLimit_ = 0;
    // Snapshots for activation cascades, one per nesting level (a deque keeps outer
    // levels in place while inner ones are added).
    std::deque<std::vector<Handle<Component>>> cascadeScratch_;
    std::size_t cascadeDepth_ = 0;
    std::vector<Handle<Object>> pendingDestroy_;
    struct Delayed {
        Handle<Object> object;
        std::int64_t dueNs;
    };
    std::vector<Delayed> delayed_;

    std::mutex postedMutex_;
    std::vector<std::function<void()>> posted_;

    FramePhase phase_ = FramePhase::Idle;
    bool quitRequested_ = false;
    bool quitSent_ = false;
    bool paused_ = false;
    bool shutDown_ = false;
    std::chrono::steady_clock::time_point lastFrame_{};
};

}  // namespace engine
