/*
 * Checks how BrokerMgr stores callbacks by key and calls them. The single registries hold one
 * callback a key, while groups hold a list that may contain equal entries and may change while it
 * is being called. The fixture starts each test with a new broker and catches log lines through a
 * sink, since refused registrations and missing keys show up only as logged errors.
 */
#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "app/core/BrokerMgr.h"

namespace {

// Both texts are compared in full, with the key appended, so they must match the broker's wording
// to the letter.
const std::string kDuplicate = "注册委托失败！存在同名的委托事件，请先移除:";
const std::string kMissing = "执行委托失败！不存在事件";

class BrokerMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        BrokerMgr::DestroyInstance();
        Log::IsLog = true;
        Log::SetSink([this](Log::Level level, std::string_view text, std::string_view) {
            lines.emplace_back(level, std::string(text));
        });
    }
    void TearDown() override {
        // The sink captures this fixture, so it has to go before the fixture does.
        Log::SetSink({});
        Log::IsLog = true;
        BrokerMgr::DestroyInstance();
    }
    // Keeps the order of logging, so a test can compare the whole sequence of errors at once.
    std::vector<std::string> Errors() const {
        std::vector<std::string> out;
        for (const auto& l : lines)
            if (l.first == Log::Level::Error) out.push_back(l.second);
        return out;
    }
    BrokerMgr& broker() { return BrokerMgr::Instance(); }
    std::vector<std::pair<Log::Level, std::string>> lines;
};

// Offers a member function to bind, for callbacks that compare by object and method. On takes only
// an int; any_cast throws on other types.
struct Listener {
    std::vector<int> got;
    void On(const std::any& v) { got.push_back(std::any_cast<int>(v)); }
};

TEST_F(BrokerMgrTest, SingleRegistriesKeepTheFirstCallbackAndReportMissingKeys) {
    std::vector<std::string> calls;
    broker().RegisterFunction(
        "k", [&](const std::any& v) { calls.push_back("first:" + std::any_cast<std::string>(v)); });
    broker().RegisterFunction("k", [&](const std::any&) { calls.push_back("second"); });
    broker().ExecuteFunction("k", std::string("x"));
    broker().RemoveFunction("k");
    // With "k" removed this only logs the error. Were the first callback still there, the int
    // would make its any_cast to string throw.
    broker().ExecuteFunction("k", 1);

    broker().RegisterNoParmFunction("n", [&] { calls.push_back("n"); });
    broker().RegisterNoParmFunction("n", [&] { calls.push_back("n2"); });
    broker().ExecuteNoParmFunction("n");
    broker().RemoveNoParmFunction("n");
    broker().ExecuteNoParmFunction("n");
    broker().RemoveNoParmFunction("never");  // removing a missing key is silent

    EXPECT_EQ(calls, (std::vector<std::string>{"first:x", "n"}));
    EXPECT_EQ(Errors(), (std::vector<std::string>{kDuplicate + "k", kMissing + "k",
                                                  kDuplicate + "n", kMissing + "n"}));
}

TEST_F(BrokerMgrTest, GroupsKeepDuplicatesAndRemoveOneOccurrenceEach) {
    Listener l;
    const BrokerAction cb(&l, &Listener::On);
    broker().RegisterFunctionGroups("g", cb);
    broker().RegisterFunctionGroups("g", BrokerAction(&l, &Listener::On));  // equal to cb
    broker().ExecuteGroupsFunction("g", 1);
    EXPECT_EQ(l.got, (std::vector<int>{1, 1}));

    // One of the two equal entries goes, so the next call adds a single 2. Removal without a list,
    // further down, drops the whole key.
    broker().RemoveGroupsFunction("g", {cb});
    l.got.clear();
    broker().ExecuteGroupsFunction("g", 2);
    EXPECT_EQ(l.got, std::vector<int>{2});

    broker().RemoveGroupsFunction("g");
    broker().ExecuteGroupsFunction("g", 3);
    EXPECT_EQ(l.got, std::vector<int>{2});
    EXPECT_EQ(Errors(), std::vector<std::string>{kMissing + "g"});
}

// Bindings to the same object and method are equal even when made separately. A lambda equals only
// copies of its own BrokerAction, not another one with the same body.
TEST_F(BrokerMgrTest, CallbackIdentity) {
    Listener a, b;
    int lambdaCalls = 0;
    const BrokerAction lambda([&](const std::any&) { ++lambdaCalls; });
    const BrokerAction otherLambda([&](const std::any&) { ++lambdaCalls; });
    EXPECT_EQ(BrokerAction(&a, &Listener::On), BrokerAction(&a, &Listener::On));
    EXPECT_FALSE(BrokerAction(&a, &Listener::On) == BrokerAction(&b, &Listener::On));
    EXPECT_EQ(lambda, BrokerAction(lambda));
    EXPECT_FALSE(lambda == otherLambda);

    broker().RegisterFunctionGroups("g", std::vector<BrokerAction>{lambda, otherLambda, lambda});
    // Takes out one of the two `lambda` entries; the listener that was never in the group is
    // ignored. Two entries are left to call.
    broker().RemoveGroupsFunction("g", {lambda, BrokerAction(&a, &Listener::On)});
    broker().ExecuteGroupsFunction("g", 0);
    EXPECT_EQ(lambdaCalls, 2);  // otherLambda and the second lambda
}

// The walk reads the live list. The adder appends `late` and removes `victim`, so the list goes
// from adder, victim to adder, late, and the walk continues with late. Walking a copy would call
// victim and miss late.
TEST_F(BrokerMgrTest, GroupWalkSeesChangesMadeDuringIt) {
    std::vector<std::string> calls;
    BrokerAction late([&](const std::any&) { calls.push_back("late"); });
    BrokerAction victim([&](const std::any&) { calls.push_back("victim"); });
    broker().RegisterFunctionGroups("g", BrokerAction([&](const std::any&) {
                                        calls.push_back("adder");
                                        broker().RegisterFunctionGroups("g", late);
                                        broker().RemoveGroupsFunction("g", {victim});
                                    }));
    broker().RegisterFunctionGroups("g", victim);
    broker().ExecuteGroupsFunction("g", 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"adder", "late"}));

    // A callback that drops the whole key ends the walk cleanly.
    broker().RegisterFunctionGroups(
        "h", BrokerAction([&](const std::any&) { broker().RemoveGroupsFunction("h"); }));
    // `late` stands behind the callback that drops the key, so it would be recorded if the walk
    // went on.
    broker().RegisterFunctionGroups("h", late);
    calls.clear();
    broker().ExecuteGroupsFunction("h", 0);
    EXPECT_TRUE(calls.empty());
}

// With IsLog off, the broker's own missing-key error is silenced too. Once on again, numbers and
// bools arrive as text, with true written "True", and the second argument of Print doesn't appear
// in the text.
TEST_F(BrokerMgrTest, LogSwitch) {
    Log::IsLog = false;
    Log::Print("quiet");
    Log::PrintErr("quiet");
    broker().ExecuteFunction("missing", 0);
    EXPECT_TRUE(lines.empty());
    Log::IsLog = true;
    Log::Print(42);
    Log::Print(2.5f, "ctx");
    Log::PrintErr(true);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].second, "42");
    EXPECT_EQ(lines[1].second, "2.5");
    EXPECT_EQ(lines[2], (std::pair<Log::Level, std::string>{Log::Level::Error, "True"}));
}

}  // namespace
