// Ray casts against box colliders through the grid, checked against a brute-force answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <type_traits>

#include "engine/core/Engine.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"

namespace engine {
namespace {

// A copy would free the shared state twice.
static_assert(!std::is_copy_constructible_v<PhysicsWorld> &&
              !std::is_copy_assignable_v<PhysicsWorld>);

class Raycast : public ::testing::Test {
protected:
    void SetUp() override { world = &engine.AddSubsystem<PhysicsWorld>(engine); }
    // The position is the centre, so a unit box at z = 5 reaches from 4.5 to 5.5 and a ray from
    // the origin meets it at 4.5.
    BoxCollider* Box(const char* name, Vec3 pos, Vec3 size = {1, 1, 1}, int layer = 0) {
        Node* n = engine.CreateNode(name);
        n->SetPosition(pos);
        n->SetLayer(layer);
        auto* c = n->AddComponent<BoxCollider>();
        // Set after AddComponent has returned. The tests do not sync before their first cast, so
        // the world has to pick up the size by itself.
        c->size = size;
        return c;
    }
    Engine engine;
    PhysicsWorld* world = nullptr;
};

TEST_F(Raycast, Table) {
    Box("a", {0, 0, 5});
    Box("b", {0, 0, 10}, {1, 1, 1}, 8);
    Box("c", {0, 0, 15});
    Box("side", {5, 0, 5});
    struct Case {
        const char* name;
        Ray ray;
        float maxDistance;
        // Bit n selects layer n: 1u << 8 sees just "b", which is the one box on layer 8.
        uint32_t mask;
        const char* hitName;  // nullptr: no hit
        float distance;
    };
    const Ray forward{{0, 0, 0}, {0, 0, 1}};
    // Distances are in world units whatever the length of the direction, so (0, 0, 3) still gives
    // 4.5, not 1.5. The maximum is inclusive: 4.5 hits and 4.4 does not. From inside "a" at z = 5
    // the next face is that of "b" at 9.5, again 4.5 away. The last ray misses because x = 0.6
    // lies beyond the half width of 0.5.
    const Case cases[] = {
        {"nearest of several", forward, kInfinity, kAllLayers, "a", 4.5f},
        {"mask skips the nearest", forward, kInfinity, 1u << 8, "b", 9.5f},
        {"mask excludes all", forward, kInfinity, 1u << 9, nullptr, 0},
        {"max distance too short", forward, 4.4f, kAllLayers, nullptr, 0},
        {"max distance just enough", forward, 4.5f, kAllLayers, "a", 4.5f},
        {"direction need not be unit", {{0, 0, 0}, {0, 0, 3}}, kInfinity, kAllLayers, "a", 4.5f},
        {"pointing away", {{0, 0, 0}, {0, 0, -1}}, kInfinity, kAllLayers, nullptr, 0},
        {"starting inside a box skips it",
         {{0, 0, 5}, {0, 0, 1}},
         kInfinity,
         kAllLayers,
         "b",
         4.5f},
        {"sideways", {{0, 0, 5}, {1, 0, 0}}, kInfinity, kAllLayers, "side", 4.5f},
        {"passes beside", {{0.6f, 0, 0}, {0, 0, 1}}, kInfinity, kAllLayers, nullptr, 0},
    };
    for (const Case& c : cases) {
        RaycastHit hit;
        const bool got = world->Raycast(c.ray, hit, c.maxDistance, c.mask);
        ASSERT_EQ(got, c.hitName != nullptr) << c.name;
        // The hit is read just after a successful cast.
        if (!got) continue;
        EXPECT_EQ(hit.node->name(), c.hitName) << c.name;
        EXPECT_NEAR(hit.distance, c.distance, 1e-4f) << c.name;
        EXPECT_TRUE(Approximately(hit.point,
                                  c.ray.origin + c.ray.direction.Normalized() * c.distance, 1e-4f))
            << c.name;
    }
}

TEST_F(Raycast, AllHitsNearestFirstWithNormals) {
    Box("far", {0, 0, 15});
    Box("near", {0, 0, 5});
    Box("mid", {0, 0, 10}, {1, 1, 1}, 2);  // Ignore Raycast
    std::vector<RaycastHit> hits;
    // The boxes were created out of order, so the order of the hits must come from their distance.
    ASSERT_EQ(world->RaycastAll({{0, 0, 0}, {0, 0, 1}}, hits, kInfinity, kAllLayers), 3);
    EXPECT_EQ(hits[0].node->name(), "near");
    EXPECT_EQ(hits[1].node->name(), "mid");
    EXPECT_EQ(hits[2].node->name(), "far");
    // The normal of the struck face points back against the ray.
    EXPECT_TRUE(Approximately(hits[0].normal, {0, 0, -1}));
    // Without a mask argument layer 2 is left out, so "mid" drops from the hits.
    EXPECT_EQ(world->RaycastAll({{0, 0, 0}, {0, 0, 1}}, hits), 2);
    // A reach of 12 takes in the faces at 4.5 and 9.5 but not the one at 14.5.
    EXPECT_EQ(world->RaycastAll({{0, 0, 0}, {0, 0, 1}}, hits, 12.f, kAllLayers), 2);
}

TEST_F(Raycast, RotatedAndScaledBoxesAreHitOnTheirRealShape) {
    BoxCollider* c = Box("turned", {0, 0, 5}, {4, 1, 1});
    c->node().SetRotation(Quat::Euler(0, 90, 0));  // long side now along z
    RaycastHit hit;
    ASSERT_TRUE(world->Raycast({{0, 0, 0}, {0, 0, 1}}, hit));
    // The turned box reaches 2 to each side of z = 5, so its front face is at 3.
    EXPECT_NEAR(hit.distance, 3.f, 1e-4f);
    EXPECT_FALSE(world->Raycast({{1.5f, 0, 0}, {0, 0, 1}}, hit));  // would hit the unrotated box
    c->node().SetLocalScale({1, 1, 4});  // local z lies along world x: now 4 wide there
    // The box changed after a cast within the same frame, so the world is told before the next
    // cast. The box now spans -2 to 2 in x, which brings the ray at 1.5 back onto it, while its
    // front stays at 3.
    world->SyncTransforms();
    ASSERT_TRUE(world->Raycast({{1.5f, 0, 0}, {0, 0, 1}}, hit));
    EXPECT_NEAR(hit.distance, 3.f, 1e-4f);
    EXPECT_TRUE(Approximately(hit.normal, {0, 0, -1}, 1e-4f));
}

TEST_F(Raycast, FollowsMovesDisablesAndDestroys) {
    BoxCollider* c = Box("mover", {0, 0, 5});
    RaycastHit hit;
    ASSERT_TRUE(world->Raycast({{0, 0, 0}, {0, 0, 1}}, hit));
    c->node().SetPosition({0, 0, 50});  // far outside the grid built so far
    world->SyncTransforms();
    ASSERT_TRUE(world->Raycast({{0, 0, 0}, {0, 0, 1}}, hit));
    EXPECT_NEAR(hit.distance, 49.5f, 1e-4f);
    engine.RunFrame(0.016);  // a new frame syncs by itself
    // Moved between two frames with no sync by hand; the next RunFrame has to carry it over.
    c->node().SetPosition({0, 0, 7});
    engine.RunFrame(0.016);
    ASSERT_TRUE(world->Raycast({{0, 0, 0}, {0, 0, 1}}, hit));
    EXPECT_NEAR(hit.distance, 6.5f, 1e-4f);
    // Switching the collider off or on shows in the very next cast, with no sync or frame between.
    // Destroying is checked after a frame.
    c->SetEnabled(false);
    EXPECT_FALSE(world->Raycast({{0, 0, 0}, {0, 0, 1}}, hit));
    c->SetEnabled(true);
    EXPECT_TRUE(world->Raycast({{0, 0, 0}, {0, 0, 1}}, hit));
    engine.Destroy(&c->node());
    engine.RunFrame(0.016);
    EXPECT_EQ(world->colliderCount(), 0u);
    EXPECT_FALSE(world->Raycast({{0, 0, 0}, {0, 0, 1}}, hit));
}

TEST_F(Raycast, ScreenPointThroughCamera) {
    Node* camNode = engine.CreateNode("cam");
    camNode->SetRotation(Quat::Euler(30, 45, 0));
    // Backs the camera 20 units away along its own view, so it looks at the origin. The rotation
    // must be set first, as forward() depends on it.
    camNode->SetPosition(Vec3{} - camNode->forward() * 20.f);
    auto* cam = camNode->AddComponent<Camera>();
    // Gives the camera a size in pixels to project with, as no real output is attached here.
    cam->SetFallbackOutputSize(640, 1136);
    Box("target", {2, 0, 1});
    // The centre of the box's top face. Projecting it to the screen and casting back through that
    // pixel must return the same point.
    const Vec3 s = cam->WorldToScreenPoint({2, 0.5f, 1});
    RaycastHit hit;
    ASSERT_TRUE(world->Raycast(*cam, {s.x, s.y}, hit));
    EXPECT_EQ(hit.node->name(), "target");
    EXPECT_TRUE(Approximately(hit.point, {2, 0.5f, 1}, 1e-3f));
    // The camera stands well over 5 units from the box, so the same ray now ends too early.
    EXPECT_FALSE(world->Raycast(*cam, {s.x, s.y}, hit, 5.f));
}

// Independent slab test over axis-aligned world boxes.
bool BruteNearest(const std::vector<std::pair<Vec3, Vec3>>& boxes, const Ray& r, float maxD,
                  int& index, float& t) {
    index = -1;
    // Starting at the maximum distance lets one comparison serve as both range limit and nearest
    // so far. Without a hit, t keeps that value and index stays -1.
    t = maxD;
    for (size_t i = 0; i < boxes.size(); ++i) {
        const Vec3 lo = boxes[i].first - boxes[i].second * 0.5f,
                   hi = boxes[i].first + boxes[i].second * 0.5f;
        // The stretch of the ray that lies within all slabs looked at so far; it begins as the
        // whole line and shrinks axis by axis.
        float t0 = -kInfinity, t1 = kInfinity;
        const float o[3] = {r.origin.x, r.origin.y, r.origin.z},
                    d[3] = {r.direction.x, r.direction.y, r.direction.z};
        const float l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
        bool miss = false;
        for (int a = 0; a < 3 && !miss; ++a) {
            // A ray parallel to this slab never crosses its faces, and dividing by zero would be
            // useless: it misses if it starts outside, otherwise the axis sets no bound.
            if (d[a] == 0) {
                miss = o[a] < l[a] || o[a] > h[a];
                continue;
            }
            float ta = (l[a] - o[a]) / d[a], tb = (h[a] - o[a]) / d[a];
            // Against the axis the higher face is met first. From 10 with direction -1, the slab 4
            // to 5 gives 6 and 5, and the swap makes 5 the entry.
            if (ta > tb) std::swap(ta, tb);
            t0 = std::max(t0, ta);
            t1 = std::min(t1, tb);
            // Entering one slab after having left another means the ray is never in all of them at
            // once.
            miss = t0 > t1;
        }
        // A negative entry means the box is behind the origin or around it; both are passed over,
        // to match the world's rule for rays that start inside a box.
        if (!miss && t0 >= 0 && t0 <= t) {
            t = t0;
            index = static_cast<int>(i);
        }
    }
    return index >= 0;
}

TEST_F(Raycast, GridAgreesWithBruteForceOnRandomScenes) {
    // A fixed seed repeats the scene from run to run, so a failing ray number can be looked up
    // again.
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> pos(-40, 40), size(0.2f, 3.f), dir(-1, 1);
    std::vector<std::pair<Vec3, Vec3>> boxes;
    std::vector<Node*> nodes;
    for (int i = 0; i < 600; ++i) {
        // Heights are squeezed to within 8 of zero, a flat layer of boxes below the rays, which
        // start at heights from 8 to 32.
        const Vec3 p{pos(rng), pos(rng) * 0.2f, pos(rng)};
        const Vec3 s{size(rng), size(rng), size(rng)};
        boxes.push_back({p, s});
        nodes.push_back(&Box("b", p, s)->node());
    }
    // Covers far more ground than the other boxes, which are at most 3 units wide, so the grid
    // also has to cope with a collider of a very different size.
    boxes.push_back({{0, -1, 0}, {200, 0.1f, 200}});  // one huge collider (a ground)
    nodes.push_back(&Box("ground", {0, -1, 0}, {200, 0.1f, 200})->node());
    int hits = 0;
    for (int i = 0; i < 400; ++i) {
        // The y part is at most -0.1 before scaling, so the rays point down towards the boxes and
        // the vector is never zero.
        Ray r{{pos(rng) * 1.5f, 20 + pos(rng) * 0.3f, pos(rng) * 1.5f},
              {dir(rng), -std::fabs(dir(rng)) - 0.1f, dir(rng)}};
        // The brute-force t counts in lengths of the direction, so it equals a distance just for a
        // unit vector.
        r.direction = r.direction.Normalized();
        // One ray in three gets a limit, so hits out of range are compared as well.
        const float maxD = i % 3 == 0 ? 30.f : kInfinity;
        int expected;
        float t;
        const bool want = BruteNearest(boxes, r, maxD, expected, t);
        RaycastHit hit;
        const bool got = world->Raycast(r, hit, maxD, kAllLayers);
        ASSERT_EQ(got, want) << "ray " << i;
        if (!got) continue;
        ++hits;
        EXPECT_NEAR(hit.distance, t, 1e-3f) << "ray " << i;
        // The mismatch is already reported above; checking the full list would repeat the same
        // failure.
        if (std::fabs(hit.distance - t) > 1e-3f) continue;
        std::vector<RaycastHit> all;
        world->RaycastAll(r, all, maxD, kAllLayers);
        ASSERT_FALSE(all.empty());
        // The single cast and the full list must agree on the nearest hit.
        EXPECT_NEAR(all.front().distance, t, 1e-3f);
        EXPECT_TRUE(std::is_sorted(
            all.begin(), all.end(),
            [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; }));
    }
    // If both sides missed all the time the loop would agree and prove nothing, so a fair number
    // of real hits is required.
    EXPECT_GT(hits, 100);
}

}  // namespace
}  // namespace engine
