// Street objects hop into place: a new sugar block onto its cell, a received street's tiles
// onto the map; a hop lets go of a node the street has taken back.
#include <gtest/gtest.h>

#include <algorithm>

#include "../street/scene/StreetFixture.h"
#include "app/anim/AnimationMgr.h"
#include "app/anim/Arrival.h"

using streettest::Cell;

namespace {

// Places blocks and streets on a real map and follows the nodes frame by frame to see the hop
// Arrival gives them. Each test notes the resting position before the first frame, then compares
// the highest point and the end with it. AnimationMgr is reset before and after, so no motion
// passes from one test to another.
struct ArrivalTest : streettest::StreetFixture {
    void SetUp() override {
        StreetFixture::SetUp();
        AnimationMgr::Reset();
    }
    void TearDown() override {
        AnimationMgr::Reset();
        StreetFixture::TearDown();
    }
    // The highest world height a node reaches over `frames` frames, and where it ends.
    std::pair<float, engine::Vec3> Watch(engine::Node* n, int frames) {
        // Starting from the current height makes a node that never rises report its own resting
        // height.
        float top = n->position().y;
        for (int i = 0; i < frames; ++i) {
            Frame();
            top = std::max(top, n->position().y);
        }
        return {top, n->localPosition()};
    }
};

TEST_F(ArrivalTest, ANewBlockHopsOntoItsCell) {
    AddGroup("g1", {Cell(0, 0), Cell(1, 0)});
    gs->RefreshMap();
    engine::Node* tile = TileAt(0, 0);
    ASSERT_NE(tile, nullptr);
    // CreateLink isn't told which tile to build on; it uses the selected one.
    BuildSystem::Instance().SetSelectObj(tile);
    BuildSystem::Instance().CreateLink(0, "糖果", "https://item.jd.com/1.html", 1,
                                       "2999/1/1 0:00:00", 0, "b1");
    Gird* g = tile->GetComponent<Gird>();
    ASSERT_TRUE(g->model());
    engine::Node* model = &g->model()->node();
    // Read before any frame has run, while the model is still at rest.
    const engine::Vec3 rest = model->localPosition();
    const float restY = model->position().y;
    const auto [top, end] = Watch(model, 40);
    EXPECT_NEAR(top - restY, Arrival::kHight, 0.05f);
    EXPECT_EQ(end, rest);  // exactly back, not merely near
    // 40 frames outlast the hop, so its motion must have been taken off the list by then.
    EXPECT_TRUE(MotionMgr::Instance().motionList.empty());
}

TEST_F(ArrivalTest, AReceivedStreetsTilesHopAndTheOthersStay) {
    AddGroup("g1", {Cell(0, 0), Cell(1, 0)});
    gs->RefreshMap();
    auto street = std::make_shared<GirdDic>();
    street->insert("s1", std::vector<GirdPtr>{Cell(0, 0, "s1"), Cell(1, 0, "s1")});
    bool placed = false;
    // The offset moves the street's cells (0,0) and (1,0) to (10,0) and (11,0), clear of the group
    // already there.
    gs->FillShareData(
        {10, 0, 0}, street, [&] { placed = true; }, [] {});
    ASSERT_TRUE(placed);
    gs->RefreshMap();  // as the placing screens do
    engine::Node* mine = TileAt(0, 0);
    engine::Node* theirs = TileAt(10, 0);
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(theirs, nullptr);
    const float mineY = mine->position().y, theirsY = theirs->position().y;
    const engine::Vec3 rest = theirs->localPosition();
    float mineTop = mineY;
    float theirsTop = theirsY;
    for (int i = 0; i < 40; ++i) {
        Frame();
        mineTop = std::max(mineTop, mine->position().y);
        theirsTop = std::max(theirsTop, theirs->position().y);
    }
    // Tiles that were there before must not move at all, hence no tolerance beyond float rounding.
    EXPECT_FLOAT_EQ(mineTop, mineY);
    EXPECT_NEAR(theirsTop - theirsY, Arrival::kHight, 0.05f);
    EXPECT_EQ(theirs->localPosition(), rest);
}

TEST_F(ArrivalTest, AHopLetsGoOfANodeGivenAway) {
    engine::Node* home = eng.CreateNode("Home");
    engine::Node* other = eng.CreateNode("Other");
    struct Case {
        const char* what;
        std::function<void(engine::Node*)> takeAway;
    };
    // Read by the check passed to Hop; clearing it tells the hop that the node now shows something
    // else.
    bool mine = true;
    const Case cases[] = {
        {"moved under another parent", [&](engine::Node* n) { n->SetParent(other, false); }},
        {"put away", [](engine::Node* n) { n->SetActive(false); }},
        {"showing something else", [&](engine::Node*) { mine = false; }},
    };
    for (const Case& c : cases) {
        // Set again for each case, since the last one clears it.
        mine = true;
        engine::Node* n = eng.CreateNode("Hopper", home);
        n->SetLocalPosition({1, 0, 0});
        Arrival::Hop(n, [&] { return mine; });
        // Five frames stop in the middle of the hop, so the node is off the ground when it is
        // taken away.
        Frames(5);
        const float raised = n->localPosition().y;
        ASSERT_GT(raised, 0.f) << c.what;
        c.takeAway(n);
        // Read after takeAway, so that only movement made by the hop afterwards would count.
        const engine::Vec3 at = n->localPosition();
        Frames(40);
        EXPECT_EQ(n->localPosition(), at) << c.what;  // neither moved on nor put back
        EXPECT_TRUE(MotionMgr::Instance().motionList.empty()) << c.what;
    }
}

}  // namespace
