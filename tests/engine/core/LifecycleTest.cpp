// Lifecycle order, weak handles and mutation during the engine's walks.

#include <gtest/gtest.h>

#include "tests/engine/core/TestComponents.h"

using namespace engine;
using enginetest::Journal;
using enginetest::OnUpdate;
using enginetest::Recorder;

namespace {

// The script drives the engine by hand, and expected is the whole journal joined with spaces. A
// "|" pushed by a script marks a moment, so the hooks before and after it can be told apart.
struct LifecycleCase {
    const char* name;
    std::function<void(Engine&, Node&, Journal&)> script;
    const char* expected;
};

// One frame of exactly one fixed step, so every tick hook appears once per frame.
constexpr double kFrame = 0.02;

TEST(EngineCoreLifecycle, HookOrderAcrossScenarios) {
    const std::vector<LifecycleCase> cases = {
        {"added to an active node, two frames, destroyed (no ticks once marked)",
         [](Engine& e, Node& n, Journal& j) {
             auto* r = n.AddComponent<Recorder>(j);
             e.RunFrame(kFrame);
             e.RunFrame(kFrame);
             // Only marks the component. The next frame skips its ticks and runs OnDisable and
             // OnDestroy at the end.
             e.Destroy(r);
             e.RunFrame(kFrame);
         },
         "Awake OnEnable Start FixedUpdate Update LateUpdate FixedUpdate Update LateUpdate "
         "OnDisable OnDestroy"},
        {"added to an inactive node: nothing until the node is activated",
         [](Engine& e, Node& n, Journal& j) {
             // Must come before the component is added, since adding to an active node runs Awake
             // and OnEnable at once.
             n.SetActive(false);
             n.AddComponent<Recorder>(j)->recordTicks = false;
             e.RunFrame(kFrame);
             j.events.push_back("|");
             n.SetActive(true);
             e.RunFrame(kFrame);
         },
         "| Awake OnEnable Start"},
        {"disabled component: Awake only; enabling later starts it",
         [](Engine& e, Node& n, Journal& j) {
             auto* r = n.AddComponent<Recorder>(j);
             // By now AddComponent has already run Awake and OnEnable, hence the OnDisable in the
             // journal. Start has not run, and it waits until the component is enabled again.
             r->SetEnabled(false);
             e.RunFrame(kFrame);
             j.events.push_back("|");
             r->SetEnabled(true);
             e.RunFrame(kFrame);
         },
         "Awake OnEnable OnDisable | OnEnable Start FixedUpdate Update LateUpdate"},
        {"destroyed before its first frame: no Start, no ticks",
         [](Engine& e, Node& n, Journal& j) {
             auto* r = n.AddComponent<Recorder>(j);
             e.Destroy(r);
             e.RunFrame(kFrame);
         },
         "Awake OnEnable OnDisable OnDestroy"},
        {"parent deactivated and reactivated: no second Awake or Start",
         [](Engine& e, Node& n, Journal& j) {
             Node* child = n.CreateChild("child");
             // With recordTicks off, the tick hooks stay out of the journal and only the state
             // changes are compared.
             child->AddComponent<Recorder>(j)->recordTicks = false;
             e.RunFrame(kFrame);
             n.SetActive(false);
             e.RunFrame(kFrame);
             n.SetActive(true);
             e.RunFrame(kFrame);
         },
         "Awake OnEnable Start OnDisable OnEnable"},
        {"never active, then destroyed: no hooks at all",
         [](Engine& e, Node& n, Journal& j) {
             n.SetActive(false);
             n.AddComponent<Recorder>(j);
             // The node is gone after the frame below, so nothing may use n from there on.
             e.Destroy(&n);
             e.RunFrame(kFrame);
         },
         ""},
        {"inactive when its node is destroyed: OnDestroy without OnDisable",
         [](Engine& e, Node& n, Journal& j) {
             n.AddComponent<Recorder>(j)->recordTicks = false;
             // OnDisable runs here, so the later destruction must not send it a second time.
             n.SetActive(false);
             e.Destroy(&n);
             e.RunFrame(kFrame);
         },
         "Awake OnEnable OnDisable OnDestroy"},
        {"pause, resume and quit reach live components",
         [](Engine& e, Node& n, Journal& j) {
             n.AddComponent<Recorder>(j)->recordTicks = false;
             e.SetApplicationPaused(true);
             e.SetApplicationPaused(false);
             e.Quit();
             // A repeated quit sends nothing: the journal expects a single Quit.
             e.Quit();
         },
         "Awake OnEnable Pause Resume Quit"},
        {"shutdown sends quit, then disables and destroys",
         [](Engine& e, Node& n, Journal& j) {
             n.AddComponent<Recorder>(j)->recordTicks = false;
             // Needs no frame afterwards; the components are disabled and destroyed before this
             // returns.
             e.Shutdown();
         },
         "Awake OnEnable Quit OnDisable OnDestroy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the engine so that it is destroyed after it, and a hook that runs while
        // the engine goes down still has a journal to write to.
        Journal j;
        Engine e;
        Node* n = e.CreateNode("n");
        c.script(e, *n, j);
        EXPECT_EQ(j.Joined(), c.expected);
    }
}

TEST(EngineCoreLifecycle, SiblingsInOneSubtreeAllDisableBeforeAnyDestroy) {
    Journal j;
    Engine e;
    Node* root = e.CreateNode("root");
    root->AddComponent<Recorder>(j, "a")->recordTicks = false;
    root->CreateChild("c")->AddComponent<Recorder>(j, "b")->recordTicks = false;
    // Drops the Awake and OnEnable entries of the setup, leaving just the destruction to compare.
    j.events.clear();
    e.Destroy(root);
    e.RunFrame(kFrame);
    // The whole subtree is disabled first, then destroyed, parent before child in both passes. An
    // OnDisable can therefore still reach components elsewhere in the subtree.
    EXPECT_EQ(j.Joined(), "a:OnDisable b:OnDisable a:OnDestroy b:OnDestroy");
}

TEST(EngineCoreHandles, ReadEmptyOnceTheObjectIsDestroyed) {
    Journal j;
    auto e = std::make_unique<Engine>();
    Node* parent = e->CreateNode("parent");
    Node* child = parent->CreateChild("child");
    Handle<Node> hp(parent), hc(child);
    Handle<Recorder> hr(child->AddComponent<Recorder>(j));
    Handle<Component> asBase = hr;

    e->Destroy(parent);
    EXPECT_TRUE(hc) << "destruction waits for the end of the frame";
    // Between the mark and the end of the frame a handle still reads as set, and Alive is what
    // tells that the object is going.
    EXPECT_FALSE(hc.Alive());
    e->RunFrame(kFrame);
    EXPECT_FALSE(hp);
    EXPECT_FALSE(hc);
    EXPECT_FALSE(hr);
    EXPECT_FALSE(asBase);
    // Tells a handle whose object has gone from one that never held any.
    EXPECT_TRUE(hr.WasSet());

    Node* other = e->CreateNode("other");
    Handle<Node> ho(other);
    Handle<Node> copy = ho;
    e.reset();  // handles outlive the engine and read empty
    EXPECT_FALSE(ho);
    EXPECT_FALSE(copy);
    EXPECT_TRUE(ho == copy);
}

TEST(EngineCoreHandles, DelayedDestroyWaitsForScaledTime) {
    Engine e;
    Handle<Node> h(e.CreateNode("n"));
    e.Destroy(h.Get(), 0.05);
    e.RunFrame(0.02);
    e.RunFrame(0.02);
    // Two frames make 0.04 s, short of the 0.05 s asked for.
    EXPECT_TRUE(h);
    e.RunFrame(0.02);  // 0.06 s
    EXPECT_FALSE(h);
}

TEST(EngineCoreDeferredMutation, ChangesDuringUpdateTakeEffectSafely) {
    Journal j;
    Engine e;
    Node* a = e.CreateNode("a");
    Node* b = e.CreateNode("b");
    Node* c = e.CreateNode("c");
    Handle<Node> hb(b);
    // a's Update runs first: it destroys b, deactivates c, adds to a, makes a node.
    a->AddComponent<OnUpdate>(
        [&](OnUpdate& self) {
            j.events.push_back("a");
            // b is only marked. Its recorder has ticks on, yet it logs no Update or LateUpdate in
            // this frame, just OnDisable and OnDestroy at the end.
            e.Destroy(b);
            // Takes effect at once, so c:OnDisable comes before the hooks of the components added
            // below.
            c->SetActive(false);
            // Awake and OnEnable run inside this call, while Start and the ticks wait for the next
            // frame.
            self.node().AddComponent<Recorder>(j, "new");
            e.CreateNode("made")->AddComponent<Recorder>(j, "made")->recordTicks = false;
            // The callback is still running on this object, so it has to stay in memory until the
            // frame ends.
            self.engine().Destroy(&self);
        },
        2);
    b->AddComponent<Recorder>(j, "b")->recordTicks = true;
    c->AddComponent<Recorder>(j, "c")->recordTicks = false;
    e.RunFrame(0.0);  // Start pass; no fixed step
    j.events.clear();
    // The callback of a acts in this second frame, after the others have had their Start.
    e.RunFrame(0.0);
    EXPECT_EQ(j.Joined(),
              "a c:OnDisable new:Awake new:OnEnable made:Awake made:OnEnable "
              "b:OnDisable b:OnDestroy");
    EXPECT_FALSE(hb);
    EXPECT_EQ(a->GetComponent<OnUpdate>(), nullptr);
    j.events.clear();
    e.RunFrame(0.0);
    // Both Starts run before any Update, although the two components sit on different nodes.
    EXPECT_EQ(j.Joined(), "new:Start made:Start new:Update new:LateUpdate");
}

TEST(EngineCoreDeferredMutation, LookupsSkipObjectsMarkedForDestruction) {
    Journal j;
    Engine e;
    Node* n = e.CreateNode("n");
    auto* r = n->AddComponent<Recorder>(j);
    // No frame is run in this test: lookups must skip the object from the moment it is marked,
    // while it is still in memory.
    e.Destroy(r);
    EXPECT_EQ(n->GetComponent<Recorder>(), nullptr);
    EXPECT_EQ(e.FindObjectOfType<Recorder>(), nullptr);
    Node* m = e.CreateNode("m");
    e.Destroy(m);
    EXPECT_EQ(e.scenes().FindNode("m"), nullptr);
    EXPECT_EQ(m->AddComponent<Recorder>(j), nullptr) << "adding to a dying node is refused";
    // A dying node also refuses new children, whether created under it or moved to it.
    EXPECT_EQ(e.CreateNode("x", m), nullptr);
    EXPECT_FALSE(n->SetParent(m));
}

TEST(EngineCoreDeferredMutation, DestroyHooksThatDestroyMoreAreFollowedThrough) {
    Journal j;
    Engine e;
    Node* first = e.CreateNode("first");
    Handle<Node> second(e.CreateNode("second"));
    struct Chain : Component {
        Handle<Node> next;
        void OnDestroy() override {
            // Marks another node while the engine is already destroying. The one frame below must
            // take both, so the work has to go on until no marked object is left.
            if (next) engine().Destroy(next.Get());
        }
    };
    first->AddComponent<Chain>()->next = second;
    e.Destroy(first);
    e.RunFrame(kFrame);
    EXPECT_FALSE(second);
    EXPECT_EQ(e.scenes().rootCount(), 0u);
}

}  // namespace

namespace {

// Components with one hook of their own each, for the registry: they write to the journal
// of the running case.
Journal* ownJournal = nullptr;
// Takes no constructor arguments, so the registry can make it from its name alone; the journal
// therefore comes through the pointer above.
class StartOnly : public Component {
protected:
    void Start() override { ownJournal->events.push_back("Start"); }
};
// Has no Start of its own, so the engine must also find a hook that is overridden in a base class.
class StartFromBase : public StartOnly {};
class LateOnly : public Component {
private:
    // Private here, but still reached through the virtual call on Component.
    void LateUpdate() override { ownJournal->events.push_back("LateUpdate"); }
};
class AwakeOnly : public Component {
protected:
    void Awake() override { ownJournal->events.push_back("Awake"); }
};

}  // namespace

TEST(EngineCoreLifecycle, OwnStartAndTicksRunHoweverTheComponentIsMade) {
    // Added during frame 1's Update: nothing of it ticks until frame 2.
    struct Case {
        const char* type;
        const char* expected;
    };
    // What stands before the "|" happened in frame 1, the rest in frame 2. Awake runs as soon as
    // the component is added, Start and LateUpdate one frame later.
    const std::vector<Case> cases = {
        {"StartOnly", "| Start"},
        {"StartFromBase", "| Start"},
        {"LateOnly", "| LateUpdate"},
        {"AwakeOnly", "Awake |"},
    };
    // Runs every case twice, since making a component by name and by type must give the same
    // hooks.
    for (bool byName : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.type) + (byName ? " by name" : " by type"));
            Journal j;
            // Set before any component exists, because the hooks write through it without a null
            // check.
            ownJournal = &j;
            Engine e;
            e.types().Register<StartOnly>("StartOnly");
            e.types().Register<StartFromBase>("StartFromBase");
            e.types().Register<LateOnly>("LateOnly");
            e.types().Register<AwakeOnly>("AwakeOnly");
            Node* n = e.CreateNode("n");
            const std::string type = c.type;
            // The callback runs later, inside RunFrame, and keeps its own copy of the type name.
            n->AddComponent<OnUpdate>([&e, n, type, byName](OnUpdate&) {
                if (byName)
                    e.types().AddTo(*n, type);
                else if (type == "StartOnly")
                    n->AddComponent<StartOnly>();
                else if (type == "StartFromBase")
                    n->AddComponent<StartFromBase>();
                else if (type == "LateOnly")
                    n->AddComponent<LateOnly>();
                else
                    n->AddComponent<AwakeOnly>();
            });
            e.RunFrame(kFrame);
            j.events.push_back("|");
            e.RunFrame(kFrame);
            EXPECT_EQ(j.Joined(), c.expected);
            // Shuts down while the journal is still valid, so that no hook runs after the pointer
            // is cleared below.
            e.Shutdown();
            ownJournal = nullptr;
        }
}
