/*
 * Boots the app's real scenes on a test engine and checks how GameRoot loads and saves the
 * player's data and how it drives the components registered with it. The save tests watch the file
 * on disk, deleting it after each look so that the next look sees only new writes. The registry
 * tests add Probe components that all write into one vector, so its contents show both who was
 * called and in which order. GameRoot is available only after the Boot scene has been loaded and
 * some frames have run, which is why the tests start with Boot().
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "AppFixture.h"
#include "app/core/ComponentBase.h"
#include "app/core/GameManager.h"
#include "app/core/GameRoot.h"
#include "app/root/AppMain.h"
#include "app/street/model/AssetData.h"
#include "app/street/model/Save.h"

namespace fs = std::filesystem;

namespace {

class GameRootTest : public AppFixture {
protected:
    // The base set-up prepares the engine first; the scenes must then be registered before Boot()
    // can load one by name.
    void SetUp() override {
        AppFixture::SetUp();
        RegisterAppScenes(eng);
    }
    // Loading needs frames to take effect: after these three the app has already moved on from
    // Boot to Login. Callers check the result for null before using it.
    GameRoot* Boot() {
        eng.LoadScene("Boot");
        Step(3);
        return GameRoot::Existing();
    }
    static bool SaveExists() { return fs::exists(AssetData::SaveDataPath()); }
    // True when a save was written since the last call (the file is removed to tell).
    static bool TakeSave() {
        const bool written = SaveExists();
        fs::remove(AssetData::SaveDataPath());
        return written;
    }
};

TEST_F(GameRootTest, FirstStartBootsIntoLoginWithAnEmptyMapAndNoSave) {
    GameRoot* root = Boot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(eng.scenes().activeSceneName(), "Login");
    ASSERT_TRUE(root->data);
    ASSERT_TRUE(root->localData().mapData);
    EXPECT_TRUE(root->localData().mapData->girdDic.empty());
    EXPECT_FALSE(root->localData().isAgreenPrivacy);
    EXPECT_FALSE(SaveExists());
    // A remainder of zero means the login time is held in whole seconds.
    EXPECT_EQ(root->loginTime.Ticks() % TimeSpan::TicksPerSecond, 0);
    EXPECT_FALSE(root->IsGameScene());
    root->EnterGame();
    Step(2);
    EXPECT_TRUE(root->IsGameScene());
    EXPECT_EQ(GameRoot::Existing(), root);  // the root survives scene loads
    EXPECT_NE(GameManager::instance, nullptr);
}

TEST_F(GameRootTest, SavesOncePerPauseOrQuitCycle) {
    GameRoot* root = Boot();
    ASSERT_NE(root, nullptr);
    root->localData().guideStep = 4;
    // The first pause saves and closes the cycle, so the repeated pause writes nothing. The resume
    // opens a new cycle without saving, which lets Quit save once more.
    eng.SetApplicationPaused(true);
    EXPECT_TRUE(TakeSave());
    eng.SetApplicationPaused(true);
    EXPECT_FALSE(TakeSave()) << "a second pause without a resume must not save again";
    eng.SetApplicationPaused(false);
    EXPECT_FALSE(TakeSave());
    eng.Quit();
    EXPECT_TRUE(TakeSave());
    eng.Shutdown();  // the root's tear-down belongs to the same cycle
    EXPECT_FALSE(TakeSave());
}

TEST_F(GameRootTest, TearDownSavesWhenNothingElseDid) {
    // Neither a pause nor a quit comes before the shutdown, so the cycle is still unsaved and the
    // tear-down has to write the file.
    ASSERT_NE(Boot(), nullptr);
    eng.Shutdown();
    ASSERT_TRUE(SaveExists());
    const auto back = Save::ReadData();
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->mapData->girdDic.empty());
}

TEST_F(GameRootTest, ReadsTheSaveFileOrClearsItFirst) {
    struct Case {
        bool clearingData;
        int guideStep;
        bool saveLeft;
    };
    // With clearingData off, the stored step 7 comes back and the file stays. With it on, the step
    // is 0, the privacy consent is gone and the file has been removed.
    for (const Case c : {Case{false, 7, true}, Case{true, 0, false}}) {
        TearDown();  // a fresh engine and data folder for each case
        SetUp();
        LocalData saved;
        saved.guideStep = 7;
        saved.isAgreenPrivacy = true;
        ASSERT_TRUE(Save::SaveData(saved));
        // The flag has to be set after SetUp and before Boot(), because the save is read or
        // cleared while the root starts.
        AppSettings::Instance().config.clearingData = c.clearingData;
        GameRoot* root = Boot();
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->localData().guideStep, c.guideStep) << c.clearingData;
        EXPECT_EQ(root->localData().isAgreenPrivacy, !c.clearingData);
        EXPECT_EQ(SaveExists(), c.saveLeft);
        ASSERT_TRUE(root->localData().mapData);
    }
}

// Records its ticks as its order (negated for fixed steps) and messages as 1000 + order.
class Probe : public ComponentBase {
public:
    std::vector<int>* seen = nullptr;
    void OnUpdate() override { seen->push_back(order); }
    void OnFixedUpdate() override { seen->push_back(-order); }
    void OnExecuteMessage(const std::vector<std::any>& m) override {
        seen->push_back(1000 + order + int(m.size()));
    }
};

class RegistryTest : public GameRootTest {
protected:
    // Gives the probe its order and its target vector while the node is inactive, since activation
    // registers it and ticks write through seen. Keeping the node across scene loads stops a later
    // load from removing it.
    Probe* Add(const std::string& name, int order) {
        engine::Node* n = eng.CreateNode(name);
        n->SetActive(false);  // the order is set before the creation hook registers it
        auto* p = n->AddComponent<Probe>();
        p->order = order;
        p->seen = &seen;
        n->SetActive(true);
        eng.DontDestroyOnLoad(n);
        return p;
    }
    std::vector<int> seen;
};

TEST_F(RegistryTest, HighestOrderIsTickedFirstAndDestroyedEntriesAreDropped) {
    GameRoot* root = Boot();
    ASSERT_NE(root, nullptr);
    Add("p1", 1);
    Probe* p5 = Add("p5", 5);
    Probe* p3 = Add("p3", 3);
    root->OnRegiest(p5);  // a second registration changes nothing
    ASSERT_EQ(root->monoBases.size(), 3u);

    seen.clear();
    Step(1);
    // One step runs the fixed pass and then the frame pass, hence the negated values first. Both
    // passes go 5, 3, 1 although the probes were added as 1, 5, 3.
    EXPECT_EQ(seen, (std::vector<int>{-5, -3, -1, 5, 3, 1}));

    eng.Destroy(&p3->node());
    Step(1);  // destroyed at the end of this frame
    seen.clear();
    Step(1);
    EXPECT_EQ(seen, (std::vector<int>{-5, -1, 5, 1}));
    EXPECT_EQ(root->monoBases.size(), 2u);

    seen.clear();
    // The message goes to the component on the node called "p5" and records 1000 + 5 + 2
    // parameters = 1007. A name that matches nothing is ignored.
    root->OnSendMessage("p5", {std::any(1), std::any(std::string("x"))});
    root->OnSendMessage("nobody", {});
    EXPECT_EQ(seen, std::vector<int>{1007});

    // Removal only takes p5 off the root's list. Its node still exists, but it gets no further
    // ticks.
    root->OnRemove(p5);
    seen.clear();
    Step(1);
    EXPECT_EQ(seen, (std::vector<int>{-1, 1}));
}

TEST_F(RegistryTest, CheckMonosDropsDestroyedEntries) {
    GameRoot* root = Boot();
    ASSERT_NE(root, nullptr);
    Probe* a = Add("a", 1);
    Add("b", 2);
    eng.Destroy(&a->node());
    // Destruction is carried out at the end of a frame, so a step is needed before the entry
    // counts as destroyed.
    Step(1);
    root->CheckMonos();
    EXPECT_EQ(root->monoBases.size(), 1u);
}

}  // namespace
