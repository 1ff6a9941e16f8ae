/*
 * Checks how long the app's shared objects live: a plain singleton lasts until it is destroyed by
 * hand, while component singletons sit on engine nodes and follow the rules for scenes. The
 * component tests start in an empty scene A and load an empty scene B, which separates what
 * survives a load from what ends with its scene. The same switch is then used to show that
 * scheduled tasks and running routines stop with the scene they were started in.
 */
#include <gtest/gtest.h>

#include "AppFixture.h"
#include "app/core/ComponentSingleton.h"
#include "app/core/InterfaceFacade.h"
#include "app/core/RoutineMgr.h"
#include "app/core/Singleton.h"
#include "app/core/TaskMgr.h"

namespace {

struct Counter : Singleton<Counter> {
    int value = 0;
};

TEST(SingletonTest, OneInstanceUntilDestroyed) {
    // Destroying is allowed when no instance exists, and it makes the test independent of earlier
    // use.
    Counter::DestroyInstance();
    EXPECT_FALSE(Counter::HasInstance());
    Counter::Instance().value = 3;
    EXPECT_EQ(&Counter::Instance(), &Counter::Instance());
    EXPECT_EQ(Counter::Instance().value, 3);
    Counter::DestroyInstance();
    // The value is back at 0 instead of 3, so this call built a new object.
    EXPECT_EQ(Counter::Instance().value, 0);
}

// Keeps the base creation hook: survives scene loads.
class Keeper : public ComponentSingleton<Keeper> {};

// Replaces it: lives and dies with its scene.
class Local : public ComponentSingleton<Local> {
protected:
    // Since the override replaces the base hook, it has to record the instance itself; what it
    // leaves out is the step that keeps the node across loads.
    void Awake() override { StoreInstance(); }
};

// Greeter has no tie to engine::Component, so it can be found only through components that also
// implement it, as Hello does.
struct Greeter {
    virtual ~Greeter() = default;
    virtual int Greet() const = 0;
};
class Hello : public engine::Component, public Greeter {
public:
    int Greet() const override { return 1; }
};

class ComponentSingletonTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        eng.scenes().Register("A", [](engine::Engine&) {});
        eng.scenes().Register("B", [](engine::Engine&) {});
        // The requested scene becomes active during the following step, so nodes made by a test
        // belong to A.
        eng.LoadScene("A");
        Step();
    }
    void Load(const char* scene) {
        eng.LoadScene(scene);
        Step();
    }
};

TEST_F(ComponentSingletonTest, CreatesANodeNamedAfterTheType) {
    Keeper* k = Keeper::Instance();
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->node().name(), "Keeper");
    EXPECT_EQ(Keeper::Instance(), k);
    EXPECT_EQ(eng.scenes().FindNodesNamed("Keeper").size(), 1u);
}

TEST_F(ComponentSingletonTest, FindsOnePlacedInTheScene) {
    // Instance() has to adopt the component already in the scene instead of making a second one.
    Local* placed = eng.CreateNode("placed")->AddComponent<Local>();
    EXPECT_EQ(Local::Instance(), placed);
}

TEST_F(ComponentSingletonTest, BaseHookSurvivesLoadsAndReplacedHookDoesNot) {
    Keeper* k = Keeper::Instance();
    // The load destroys this component, so a handle is kept: it turns empty, where a plain pointer
    // would dangle.
    engine::Handle<engine::Component> local(Local::Instance());
    Load("B");
    EXPECT_EQ(Keeper::Instance(), k);
    EXPECT_FALSE(local.Get());
    EXPECT_EQ(Local::Existing(), nullptr);
    Local* fresh = Local::Instance();
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(local != engine::Handle<engine::Component>(fresh));
}

TEST_F(ComponentSingletonTest, TasksDieWithTheirSceneAndANewSchedulerStartsEmpty) {
    int runs = 0;
    TaskMgr::Instance()->AddTask([&] { ++runs; }, 0.1f, true);
    Load("B");
    // Twenty steps are well beyond the 0.1 s delay, so a task that had survived the load would
    // have fired.
    Step(20);
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(TaskMgr::Instance()->aRunTasks.empty());
}

engine::Routine CountFrames(int* frames) {
    for (;;) {
        // Counting before the wait makes the launch itself count once: 1 + 3 steps = 4 in the test
        // below.
        ++*frames;
        co_await engine::NextFrame{};
    }
}

TEST_F(ComponentSingletonTest, RoutineHostStartsStopsAndEndsWithItsScene) {
    int a = 0, b = 0;
    RoutineMgr* host = RoutineMgr::Instance();
    const auto ha = host->LaunthRoutine(CountFrames(&a));
    host->LaunthRoutine(CountFrames(&b));
    Step(3);
    EXPECT_EQ(a, 4);  // once at launch, then each frame
    host->QuitRoutine(ha);
    Step(2);
    EXPECT_EQ(a, 4);
    // Stopping one routine leaves the other running, so b goes from 4 to 6 while a stays at 4.
    EXPECT_EQ(b, 6);
    host->QuitAllRoutine();
    Step(2);
    EXPECT_EQ(b, 6);

    int c = 0;
    RoutineMgr::Instance()->LaunthRoutine(CountFrames(&c));
    Load("B");
    // The count is taken after the load because the routine may still run during the step that
    // carries it out.
    const int atLoad = c;
    Step(3);
    EXPECT_EQ(c, atLoad);
}

TEST_F(ComponentSingletonTest, InterfaceFacadeFindsLiveImplementers) {
    eng.CreateNode("h1")->AddComponent<Hello>();
    engine::Node* h2 = eng.CreateNode("h2");
    h2->AddComponent<Hello>();
    eng.CreateNode("other")->AddComponent<Local>();
    EXPECT_EQ(InterfaceFacade::FindAllTypes<Greeter>().size(), 2u);
    // A component on an inactive node is not listed, which leaves one of the two. The Local on
    // "other" never counted, as it is no Greeter.
    h2->SetActive(false);
    const auto list = InterfaceFacade::FindAllTypesOfList<Greeter>();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->Greet(), 1);
}

}  // namespace
