// Scene loads at the end of the frame, survivors, lookups across loaded scenes, messages.

#include <gtest/gtest.h>

#include "engine/platform/Platform.h"
#include "tests/engine/core/TestComponents.h"

using namespace engine;
using enginetest::Journal;
using enginetest::OnUpdate;
using enginetest::Recorder;

namespace {

// Follows scenes from request to replacement and checks how nodes are found and called by name. A
// load request is only noted when made; at the end of the frame the old nodes go, except marked
// survivors, and the registered builder creates the new ones. Tests therefore request, run a
// frame, then look. The last tests send messages by object and method name, and show a native host
// using that route for its answers.
class Marker : public Component {};

class EngineCoreScenes : public ::testing::Test {
protected:
    // Registering stores the builders without running them, so every test starts with no scene.
    // The listener notes each finished load by name, in order.
    EngineCoreScenes() {
        e.scenes().Register("A", [this](Engine& en) {
            en.CreateNode("a1")->AddComponent<Recorder>(j, "a1")->recordTicks = false;
            Node* keep = en.CreateNode("keep");
            keep->AddComponent<Marker>();
            Node* child = keep->CreateChild("keepChild");
            en.DontDestroyOnLoad(child);  // marks the root
        });
        e.scenes().Register("B", [](Engine& en) { en.CreateNode("b1")->AddComponent<Marker>(); });
        e.scenes().AddLoadedListener([this](const std::string& s) { loaded.push_back(s); });
    }
    Journal j;
    Engine e;
    std::vector<std::string> loaded;
};

TEST_F(EngineCoreScenes, LoadHappensAtEndOfFrameAndKeepsSurvivors) {
    EXPECT_TRUE(e.scenes().LoadScene("A"));
    EXPECT_EQ(e.scenes().rootCount(), 0u) << "nothing is built before the frame ends";
    e.RunFrame(0.016);
    ASSERT_EQ(loaded, std::vector<std::string>{"A"});
    EXPECT_EQ(e.scenes().activeSceneName(), "A");
    // A handle turns false once its node is destroyed, so it can be tested after the load, when a
    // raw pointer would dangle.
    Handle<Node> a1(e.scenes().FindNode("a1"));
    ASSERT_TRUE(a1);

    bool seenDuringFrame = false;
    a1->AddComponent<OnUpdate>([&](OnUpdate& self) {
        // The request comes from inside an update, and the lookup after it must still find the old
        // scene's node.
        self.engine().LoadScene("B");
        seenDuringFrame = self.engine().scenes().FindNode("a1") != nullptr;
    });
    // Drops the Awake and OnEnable written while A was being built. Start is still to come,
    // because the build took place at the end of the previous frame.
    j.events.clear();
    e.RunFrame(0.016);  // the new component starts and runs; the load comes at the end
    EXPECT_TRUE(seenDuringFrame);
    EXPECT_FALSE(a1);
    EXPECT_EQ(j.Joined(), "a1:Start a1:OnDisable a1:OnDestroy");
    EXPECT_EQ(e.scenes().activeSceneName(), "B");
    EXPECT_EQ(loaded, (std::vector<std::string>{"A", "B"}));
    // Only the child was passed to DontDestroyOnLoad, yet the whole tree under its root survived.
    EXPECT_NE(e.scenes().FindNode("keep/keepChild"), nullptr);
    EXPECT_NE(e.scenes().FindNode("b1"), nullptr);
    // One Marker survived on keep and one came with b1.
    EXPECT_EQ(e.FindObjectsOfType<Marker>().size(), 2u);
}

TEST_F(EngineCoreScenes, UnknownSceneIsRefusedAndChangesNothing) {
    e.LoadScene("A");
    e.RunFrame(0.016);
    // Capturing from here on counts only what the refused load logs.
    LogCapture log(e.log());
    EXPECT_FALSE(e.scenes().LoadScene("Nope"));
    // Running a frame gives a wrongly queued load its chance to show.
    e.RunFrame(0.016);
    EXPECT_EQ(e.scenes().activeSceneName(), "A");
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
    EXPECT_NE(e.scenes().FindNode("a1"), nullptr);
}

TEST_F(EngineCoreScenes, LoadRequestedWhileBuildingRunsAtTheNextFrameEnd) {
    e.scenes().Register("Boot", [](Engine& en) {
        en.CreateNode("boot");
        // This request is made while Boot itself is being built at the end of the first frame. It
        // waits for the end of the second, so Boot is active for one whole frame.
        en.LoadScene("B");
    });
    e.LoadScene("Boot");
    e.RunFrame(0.016);
    EXPECT_EQ(e.scenes().activeSceneName(), "Boot");
    e.RunFrame(0.016);
    EXPECT_EQ(e.scenes().activeSceneName(), "B");
    EXPECT_EQ(e.scenes().FindNode("boot"), nullptr);
}

TEST(EngineCoreFind, AcrossLoadedScenesRespectsActiveFlags) {
    Engine e;
    Node* r = e.CreateNode("r");
    Node* hidden = r->CreateChild("hidden");
    hidden->AddComponent<Marker>();
    hidden->SetTag("Gird");
    hidden->SetActive(false);
    Node* shown = r->CreateChild("shown");
    shown->AddComponent<Marker>();
    shown->SetTag("Gird");

    EXPECT_EQ(e.FindObjectsOfType<Marker>().size(), 1u);
    EXPECT_EQ(e.FindObjectsOfType<Marker>(true).size(), 2u);
    // The hidden node comes first in the tree, so finding the shown one proves that inactive nodes
    // are skipped.
    EXPECT_EQ(e.FindObjectOfType<Marker>(), shown->GetComponent<Marker>());
    EXPECT_EQ(e.scenes().FindNode("hidden"), nullptr);
    EXPECT_EQ(e.scenes().FindNode("r/shown"), shown);
    EXPECT_EQ(e.scenes().FindNodesWithTag("Gird"), std::vector<Node*>{shown});
    // Unlike the other lookups here, the search by name also lists inactive nodes.
    EXPECT_EQ(e.scenes().FindNodesNamed("hidden").size(), 1u);
}

// Keeps the calls it receives in order, so tests can check both delivery and sequence.
class Receiver : public Component {
public:
    std::vector<std::string> got;
    void CallBack(const std::string& msg) { got.push_back(msg); }
    void Ping() { got.push_back("ping"); }
};

TEST(EngineCoreSendMessage, ReachesNamedObjectsMethodByName) {
    Engine e;
    // Messages name their method as text, so the type and its methods must be registered before
    // SendMessage can reach them.
    e.types()
        .Register<Receiver>("Receiver")
        .Method("CallBack", &Receiver::CallBack)
        .Method("Ping", &Receiver::Ping);
    auto* rx = e.CreateNode("SDKMgr")->AddComponent<Receiver>();
    LogCapture log(e.log());

    struct Row {
        const char* object;
        const char* method;
        bool delivered;
    };
    // Ping takes no parameter, so the text sent with it is dropped. A missing method and a missing
    // object both return false.
    const std::vector<Row> rows = {
        {"SDKMgr", "CallBack", true},
        {"SDKMgr", "Ping", true},
        {"SDKMgr", "Missing", false},
        {"Nobody", "CallBack", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.object) + "." + r.method);
        EXPECT_EQ(e.SendMessage(r.object, r.method, "hello"), r.delivered);
    }
    EXPECT_EQ(rx->got, (std::vector<std::string>{"hello", "ping"}));
    // One warning for each of the two undelivered rows.
    EXPECT_EQ(log.Count(LogLevel::Warning), 2u);

    // The method is still registered, but an inactive node receives no messages.
    rx->node().SetActive(false);
    EXPECT_FALSE(e.SendMessage("SDKMgr", "Ping"));
}

TEST(EngineCoreNativeHost, DesktopHostAnswersClipboardReadOnTheNextFrame) {
    Engine e;
    e.types().Register<Receiver>("Receiver").Method("CallBack", &Receiver::CallBack);
    auto* rx = e.CreateNode("SDKMgr")->AddComponent<Receiver>();
    e.platform().clipboard().SetText("复制 https://example.com/item?id=1");
    auto* host = dynamic_cast<DesktopNativeHost*>(&e.platform().nativeHost());
    ASSERT_NE(host, nullptr);
    // Names the node and method that will get the answers, which then arrive as ordinary messages.
    host->SetAnswerTarget("SDKMgr", "CallBack");

    // The result tells only whether the host knows the method; the clipboard text comes later. The
    // name must match letter for letter, in this spelling.
    EXPECT_TRUE(e.platform().nativeHost().Call("ReadCilpBoard", {}));
    EXPECT_FALSE(e.platform().nativeHost().Call("NoSuchMethod", {}));
    EXPECT_TRUE(rx->got.empty()) << "answers arrive later, not inside the call";
    e.RunFrame(0.016);
    ASSERT_EQ(rx->got.size(), 1u);
    // The answer is one JSON text: key repeats the name of the called method so the receiver can
    // tell answers apart, and msg holds the clipboard content.
    auto answer = nlohmann::json::parse(rx->got[0]);
    EXPECT_EQ(answer["key"], "ReadCilpBoard");
    EXPECT_EQ(answer["msg"], "复制 https://example.com/item?id=1");
}

}  // namespace
